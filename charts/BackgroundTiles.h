#pragma once
// Background tile sets: square PNG tiles of one vendor and one kind (0 vfr, 1 ifr, 2 ifrh), one per cell of
// the world grid, listed by a .bg index file in the Images folder and stored in the vendor's tile folder
// ("Images/" + vendor + "_Backgrounds/"). Also the texture cache of the chart and the composition of the
// coarse tiles from their children's tiles.

#include "charts/NameTrie.h"
#include "core/LruCache.h"

#include <irrlicht.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class AreaTree;
class ChartContext;

// What a .bg index file holds. A file that ends before its kind line gives kind 4, which matches no request;
// one that ends before its flag line leaves the set marked generated.
struct BgIndex {
    std::string vendor;
    std::string reserved;
    std::int32_t kind = 4;
    bool generated = true;
    std::string lastText;
    std::vector<std::int32_t> indices;
};

// Parses the bytes of a .bg file: the first two non-empty lines are the vendor and a reserved line, then
// the kind and the generated flag, then one cell index per line of decimal digits; empty lines and lines
// holding anything else are skipped. The text after the last line end is the reserved last text.
BgIndex parseBgIndex(const std::string& bytes);
// A file that does not open yields an empty vendor and no indices.
BgIndex readBgFile(const std::string& path);
// The text of an index file.
std::string formatBgIndex(const std::string& vendor, std::int32_t kind, bool generated,
                          const std::vector<std::int32_t>& indices);
// Writes the index file (through a temporary file renamed over the target); false when it cannot be written.
bool writeBgFile(const std::string& path, const std::string& vendor, std::int32_t kind, bool generated,
                 const std::vector<std::int32_t>& indices);

// A vendor name becomes part of paths that are written and deleted: it must not be empty, hold "/" or "\",
// be "." or contain "..", nor hold control bytes.
bool isSafeVendorName(const std::string& vendor);
// "vfr_", "ifr_" or "ifrh_" for kind 0, 1 or any other.
const char* tilePrefix(std::int32_t kind);
// The kind's line in a .bg file.
const char* kindName(std::int32_t kind);

// One tile set.
class VendorBackgrounds {
public:
    VendorBackgrounds(ChartContext* context, const std::string& indexPath, const std::string& imagesFolder);
    VendorBackgrounds(const VendorBackgrounds&) = delete;
    VendorBackgrounds& operator=(const VendorBackgrounds&) = delete;

    bool hasTile(std::int32_t kind, std::int32_t index) const;
    // The tile's texture through the video driver's texture cache; null when it cannot be loaded.
    irr::video::ITexture* loadTileTexture(std::int32_t kind, std::int32_t index) const;
    // The cell indices in ascending text order (so 123 comes before 7).
    std::vector<std::int32_t> getTileIndices() const;
    // Deletes the index file and the set's tiles; the object stays.
    void removeGenerated();

    const std::string& getVendor() const { return vendor_; }
    const std::string& getTileFolder() const { return tileFolder_; }
    std::int32_t getKind() const { return kind_; }
    bool isGenerated() const { return generated_; }

private:
    ChartContext* context_;
    std::string indexPath_;
    std::string vendor_;
    std::string tileFolder_;
    std::int32_t kind_ = 4;
    bool generated_ = true;
    NameTrie tiles_;
};

// A cached tile texture, null when no set has the tile. Dropping the entry removes its texture from the
// driver.
struct TextureEntry {
    TextureEntry(irr::video::ITexture* texture, irr::video::IVideoDriver* driver) : texture(texture), driver(driver) {}
    ~TextureEntry() {
        if (texture && driver) driver->removeTexture(texture);
    }
    TextureEntry(const TextureEntry&) = delete;
    TextureEntry& operator=(const TextureEntry&) = delete;

    irr::video::ITexture* texture;
    irr::video::IVideoDriver* driver;
};

using TextureCache = LruCache<TextureEntry>;

// Edge length of a composed tile in pixels.
constexpr std::int32_t kComposedTileSize = 512;

// Builds the tile of a cell that is not a leaf as the average of its children's tiles: prefix + child +
// ".png" for each child, pixels with alpha 0 left out, a pixel without samples transparent black. The tile is
// written to a temporary file that is renamed to prefix + index + ".png". False when it was not written.
bool composeParentTile(AreaTree& cells, std::int32_t index, std::int32_t size, const std::string& prefix,
                       irr::video::IVideoDriver* driver);

// Reports progress (message, 0 to 1); true asks to cancel.
using TileProgress = std::function<bool(const std::wstring& text, float progress)>;

struct MipMapResult {
    bool cancelled = false;
    std::vector<std::int32_t> composed;  // in the order of composition
};

// Composes every ancestor of the cells, deepest level first, up to the root (a cell is composed once, after
// all its children). Cells listed in `keep` (downloaded tiles) are never overwritten: they take part as they
// are and are not listed as composed. The progress counts the levels from the deepest given cell.
MipMapResult buildMipMapLevels(const std::vector<std::int32_t>& indices, std::int32_t size, const std::string& prefix,
                               AreaTree& cells, irr::video::IVideoDriver* driver, const std::wstring& message,
                               const TileProgress& progress, const std::vector<std::int32_t>& keep);

}  // namespace altivue
