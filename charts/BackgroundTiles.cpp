/*
 * Reads and writes the text index of a tile set, loads its tiles as textures, and builds coarse
 * tiles by averaging finer ones. The index text is produced and parsed here as a matched pair, so
 * a change to the line order or kind names on one side must be made on the other. A set object
 * parses its index once, on construction, and answers lookups from that copy. Coarse tiles pass
 * through PNG files on disk: each composed tile becomes input for the level above, so levels must
 * run from deepest to root.
 */
#include "charts/BackgroundTiles.h"

#include "charts/AreaTree.h"
#include "charts/ChartContext.h"
#include "core/FileTree.h"
#include "core/Logger.h"
#include "core/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace altivue {

namespace {

// Must not be empty: the parser skips empty lines while it waits for this one and would take the
// kind line in its place.
constexpr const char* kReservedLine = "-";
// Written without a line end, so the parser returns it as the last text and never tries it as a
// cell index.
constexpr const char* kReservedLast = "end";

irr::video::IVideoDriver* driverOf(ChartContext* context) {
    return context && context->device ? context->device->getVideoDriver() : nullptr;
}

std::string tilePath(const std::string& prefix, std::int32_t index) {
    return prefix + intToString(index) + ".png";
}

// Counts the steps up to the cell without a parent: 0 for the root, 1 for its children. An index
// outside the grid also gives 0, because no cell is found for it.
std::int32_t depthOf(AreaTree& cells, std::int32_t index) {
    std::int32_t depth = 0;
    for (IArea* area = cells.getArea(index); area && area->getParent() >= 0; area = cells.getArea(area->getParent()))
        ++depth;
    return depth;
}

// The image in 32-bit ARGB; the argument is released when a converted copy replaces it.
irr::video::IImage* toArgb(irr::video::IVideoDriver* driver, irr::video::IImage* image) {
    if (!image || image->getColorFormat() == irr::video::ECF_A8R8G8B8) return image;
    irr::video::IImage* converted = driver->createImage(irr::video::ECF_A8R8G8B8, image->getDimension());
    if (converted) image->copyTo(converted);
    image->drop();
    return converted;
}

}  // namespace

BgIndex parseBgIndex(const std::string& bytes) {
    BgIndex out;
    // Counts the header lines taken so far; from 4 on it stays put and each line is tried as a
    // cell index.
    int field = 0;  // vendor, reserved line, kind, flag, then indices
    const auto takeLine = [&out, &field](const std::string& line) {
        switch (field) {
            case 0:
            case 1:
                // Returns before the counter moves, so the next line is tried for the same field.
                if (line.empty()) return;
                (field == 0 ? out.vendor : out.reserved) = line;
                break;
            case 2:
                // Any text other than the first two names, not just "ifrh", gives kind 2.
                out.kind = line == "vfr" ? 0 : line == "ifr" ? 1 : 2;
                break;
            case 3:
                out.generated = toInt(line) != 0;
                break;
            default:
                if (!line.empty() && isDigits(line)) out.indices.push_back(toInt(line));
                return;
        }
        ++field;
    };
    std::string line;
    for (const char c : bytes) {
        if (c == '\n') {
            takeLine(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Text without a line end is never parsed as a field, so an index cut off in the middle of its
    // digits is not mistaken for a shorter number.
    out.lastText = line;
    return out;
}

BgIndex readBgFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return BgIndex();
    return parseBgIndex(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The vendor must be non-empty and free of line ends, or the fields shift when read back: with an
// empty vendor, "-" would become the vendor, the kind name the reserved line and the flag the
// kind.
std::string formatBgIndex(const std::string& vendor, std::int32_t kind, bool generated,
                          const std::vector<std::int32_t>& indices) {
    std::string text = vendor + "\n" + kReservedLine + "\n" + kindName(kind) + "\n" + (generated ? "1" : "0") + "\n";
    for (const std::int32_t index : indices) text += intToString(index) + "\n";
    return text + kReservedLast;
}

bool writeBgFile(const std::string& path, const std::string& vendor, std::int32_t kind, bool generated,
                 const std::vector<std::int32_t>& indices) {
    return writeFileAtomically(path, formatBgIndex(vendor, kind, generated, indices));
}

bool isSafeVendorName(const std::string& vendor) {
    if (vendor.empty() || vendor.find('/') != std::string::npos || vendor.find("..") != std::string::npos) return false;
    return std::none_of(vendor.begin(), vendor.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control bytes;
        // the cast keeps names with UTF-8 letters valid.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

const char* tilePrefix(std::int32_t kind) {
    return kind == 0 ? "vfr_" : kind == 1 ? "ifr_" : "ifrh_";
}

const char* kindName(std::int32_t kind) {
    return kind == 0 ? "vfr" : kind == 1 ? "ifr" : "ifrh";
}

VendorBackgrounds::VendorBackgrounds(ChartContext* context, const std::string& indexPath,
                                     const std::string& imagesFolder)
    : context_(context), indexPath_(indexPath) {
    logPrintf("Load VendorBackgrounds: %s\n", indexPath.c_str());
    const BgIndex index = readBgFile(indexPath);
    vendor_ = index.vendor;
    kind_ = index.kind;
    generated_ = index.generated;
    // No separator is added, so the images folder has to end with one.
    tileFolder_ = imagesFolder + vendor_ + "_Backgrounds/";
    // Cells are keyed by their decimal text, the same form the lookup builds; the value 1 only
    // marks presence.
    for (const std::int32_t cell : index.indices) tiles_.insert(intToString(cell), 1);
}

bool VendorBackgrounds::hasTile(std::int32_t kind, std::int32_t index) const {
    return kind == kind_ && tiles_.contains(intToString(index));
}

irr::video::ITexture* VendorBackgrounds::loadTileTexture(std::int32_t kind, std::int32_t index) const {
    irr::video::IVideoDriver* driver = driverOf(context_);
    if (!driver) return nullptr;
    // The range is checked first because the prefix function answers "ifrh_" for every kind other
    // than 0 and 1.
    const std::string prefix = kind >= 0 && kind <= 2 ? tilePrefix(kind) : "";
    const std::string path = tileFolder_ + prefix + intToString(index) + ".png";
    if (!fileExists(path)) return nullptr;
    return driver->getTexture(path.c_str());
}

std::vector<std::int32_t> VendorBackgrounds::getTileIndices() const {
    std::vector<std::int32_t> out;
    for (const std::string& key : tiles_.getAllKeys("")) out.push_back(toInt(key));
    return out;
}

void VendorBackgrounds::removeGenerated() {
    std::remove(indexPath_.c_str());
    for (const std::string& key : tiles_.getAllKeys(tilePrefix(kind_))) {
        const std::string path = tileFolder_ + key + ".png";
        std::remove(path.c_str());
    }
}

bool composeParentTile(AreaTree& cells, std::int32_t index, std::int32_t size, const std::string& prefix,
                       irr::video::IVideoDriver* driver) {
    AreaNode* parent = cells.getNode(index);
    // The size is checked before it is cast to an unsigned type, where a negative value would turn
    // into a huge buffer.
    if (!parent || !driver || size <= 0) return false;
    const auto cellsInRow = static_cast<std::size_t>(size);
    // Sums of alpha, red, green and blue and the sample count of each target pixel.
    std::vector<std::uint32_t> sums(cellsInRow * cellsInRow * 5, 0);
    const double parentWest = parent->northWestLongitude;
    const double parentSouth = parent->southEastLatitude;
    const double parentWidth = parent->southEastLongitude - parent->northWestLongitude;
    const double parentHeight = parent->northWestLatitude - parent->southEastLatitude;

    std::vector<std::int32_t> columns;
    std::vector<std::int32_t> rows;
    for (const std::int32_t childIndex : parent->getChildren()) {
        const IArea* child = cells.getArea(childIndex);
        const std::string path = tilePath(prefix, childIndex);
        // A child without a tile is skipped, and its part of the parent stays transparent unless a
        // neighbour's samples reach it.
        if (!child || !fileExists(path)) continue;
        irr::video::IImage* image = toArgb(driver, driver->createImageFromFile(path.c_str()));
        if (!image) continue;
        const irr::u32 w = image->getDimension().Width;
        const irr::u32 h = image->getDimension().Height;
        const double childWest = child->getNorthWest().X;
        const double childSouth = child->getSouthEast().Y;
        const double childWidth = child->getSouthEast().X - childWest;
        const double childHeight = child->getNorthWest().Y - childSouth;
        columns.resize(w);
        rows.resize(h);
        // Maps each image column to a target column through longitude. With size 512 and a 512
        // pixel child over the parent's west half, pixel 100 lands in column 50 and pixel 511 at
        // 255.5, rounded to 256.
        for (irr::u32 i = 0; i < w; ++i)
            columns[i] = static_cast<std::int32_t>(
                std::round(size * (childWest + childWidth * i / w - parentWest) / parentWidth));
        // Image rows run from north to south while latitude grows northward, hence the two
        // subtractions from 1: row 0 of a child touching the parent's north edge lands in target
        // row 0.
        for (irr::u32 j = 0; j < h; ++j)
            rows[j] = static_cast<std::int32_t>(
                std::round(size * (1.0 - (childSouth + childHeight * (1.0 - static_cast<double>(j) / h) - parentSouth) /
                                             parentHeight)));
        const auto* pixels = static_cast<const irr::u32*>(image->lock());
        // The pitch is in bytes and may exceed the visible width, so rows are stepped by pitch in
        // 32-bit pixels and not by w.
        const irr::u32 pitch = image->getPitch() / 4;
        for (irr::u32 j = 0; pixels && j < h; ++j) {
            const std::int32_t y = rows[j];
            // Rounding can push the last row or column onto the parent's far edge, for example
            // 511.5 to 512, which lies outside the buffer.
            if (y < 0 || y >= size) continue;
            for (irr::u32 i = 0; i < w; ++i) {
                const std::int32_t x = columns[i];
                const irr::video::SColor color(pixels[j * pitch + i]);
                if (x < 0 || x >= size || color.getAlpha() == 0) continue;
                std::uint32_t* sum =
                    &sums[(static_cast<std::size_t>(y) * cellsInRow + static_cast<std::size_t>(x)) * 5];
                sum[0] += color.getAlpha();
                sum[1] += color.getRed();
                sum[2] += color.getGreen();
                sum[3] += color.getBlue();
                sum[4] += 1;
            }
        }
        image->unlock();
        image->drop();
    }

    irr::video::IImage* tile =
        driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(cellsInRow, cellsInRow));
    if (!tile) return false;
    auto* out = static_cast<irr::u32*>(tile->lock());
    const irr::u32 pitch = tile->getPitch() / 4;
    for (std::size_t y = 0; out && y < cellsInRow; ++y) {
        for (std::size_t x = 0; x < cellsInRow; ++x) {
            const std::uint32_t* sum = &sums[(y * cellsInRow + x) * 5];
            const std::uint32_t n = sum[4];
            // Any pixel with at least one sample becomes fully opaque, its colour a plain mean not
            // weighted by alpha. The test on n also prevents a division by zero.
            out[y * pitch + x] =
                n ? irr::video::SColor(255, sum[1] / n, sum[2] / n, sum[3] / n).color : irr::video::SColor(0).color;
        }
    }
    tile->unlock();
    const std::string path = tilePath(prefix, index);
    // The engine picks the writer by the extension, so the temporary name ends in ".png" too.
    const std::string temporary = prefix + intToString(index) + ".tmp.png";
    logPrintf("writing: %s\n", path.c_str());
    // The rename happens only after a complete write, so a failed write leaves an earlier tile at
    // the target path untouched.
    const bool written =
        driver->writeImageToFile(tile, temporary.c_str()) && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        std::remove(temporary.c_str());
        logMessage("Background tile not written: " + path + "\n", 3, 0);
    }
    tile->drop();
    return written;
}

MipMapResult buildMipMapLevels(const std::vector<std::int32_t>& indices, std::int32_t size, const std::string& prefix,
                               AreaTree& cells, irr::video::IVideoDriver* driver, const std::wstring& message,
                               const TileProgress& progress, const std::vector<std::int32_t>& keep) {
    // Every ancestor of the given cells, grouped by depth. Composing the deepest group first gives each
    // parent its children's final tiles, also when the given cells lie on different levels.
    std::map<std::int32_t, std::set<std::int32_t>, std::greater<std::int32_t>> byDepth;
    // The depth of the deepest given cell, which equals the number of groups: a cell at depth 3
    // has ancestors at depths 2, 1 and 0. If only the root is given there are no groups, so the
    // divisions by this value are never reached.
    std::int32_t levels = 0;
    for (const std::int32_t index : indices) {
        const std::int32_t depth = depthOf(cells, index);
        levels = std::max(levels, depth);
        const IArea* area = cells.getArea(index);
        // Walks up to the root, lowering d with each parent; the set absorbs ancestors shared by
        // several cells.
        for (std::int32_t d = depth - 1; area && area->getParent() >= 0; --d) {
            byDepth[d].insert(area->getParent());
            area = cells.getArea(area->getParent());
        }
    }
    const std::set<std::int32_t> kept(keep.begin(), keep.end());
    MipMapResult result;
    std::int32_t level = 0;
    for (const auto& group : byDepth) {
        std::int32_t n = 0;
        for (const std::int32_t cell : group.second) {
            const std::wstring text =
                message + L"Processing level " + std::to_wstring(level + 1) + L" of " + std::to_wstring(levels) + L".";
            const float share = static_cast<float>(n) / static_cast<float>(group.second.size());
            // Asked before each cell with the share already done: in the second of 3 levels,
            // before the second of 4 cells, it is (1 + 0.25) / 3, about 0.42. It stays below 1, so
            // completion shows only by the return.
            if (progress && progress(text, (static_cast<float>(level) + share) / static_cast<float>(levels))) {
                result.cancelled = true;
                // Only the list is emptied; tiles composed before the cancel remain on disk.
                result.composed.clear();
                return result;
            }
            if (!kept.count(cell)) {
                composeParentTile(cells, cell, size, prefix, driver);
                result.composed.push_back(cell);
            }
            ++n;
        }
        ++level;
    }
    return result;
}

}  // namespace altivue
