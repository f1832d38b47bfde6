#pragma once
// The bitmap fonts of one typeface, from the smallest size to the largest, as media/font/fonts.ini lists
// them. A set picks the size that fits a space, loads fonts on demand and keeps at most three loaded
// besides the one it made the skin's default font.

#include <irrlicht.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/LruCache.h"

namespace altivue {

class IniFile;

class FontSet {
public:
    static constexpr std::int32_t kCacheCapacity = 3;
    static constexpr std::size_t kFitMemoCapacity = 256;
    // Sizes higher than this are left out on devices with less than kLargeFontMemory bytes.
    static constexpr irr::s32 kLargeFontHeight = 72;
    static constexpr std::uint64_t kLargeFontMemory = 1ull << 30;

    // `physicalMemory` is the device's installed memory in bytes, 0 when unknown.
    FontSet(irr::gui::IGUIEnvironment* environment, std::uint64_t physicalMemory);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // Appends a size unless it is large and the device small.
    void addSize(const std::string& path, irr::s32 charWidth, irr::s32 height);
    irr::s32 getSizeCount() const { return static_cast<irr::s32>(sizes.size()); }
    // Index of the largest size of which `count` characters fit `maxWidth` and whose height fits
    // `maxHeight`, walking up from the smallest; 0 when none fits or the set is empty.
    irr::s32 pickSize(irr::s32 count, irr::s32 maxWidth, irr::s32 maxHeight) const;
    // The font of a size, loaded on demand; the skin's font for the current index; null for an index out of
    // range or a font that cannot be loaded.
    irr::gui::IGUIFont* getFont(irr::s32 index);
    // The largest size at or below `fromIndex` in which the text is no wider than `width`; 0 when none is.
    // Loads the fonts it measures: a font pointer taken before may be gone after. An answer given before is
    // remembered, so that a text that is drawn every frame (a caption, a still value) is measured once: the
    // walk down the sizes loads more fonts than the cache keeps.
    irr::s32 getFittingSize(const wchar_t* text, irr::s32 width, irr::s32 fromIndex);
    // Makes a size (clamped to the largest) the skin's default font; nothing for a negative index or an
    // empty set.
    void setSkinFont(irr::s32 index);
    irr::s32 getCurrentIndex() const { return currentIndex; }

    irr::s32 getCharWidth(irr::s32 index) const { return sizes[index].first; }
    irr::s32 getHeight(irr::s32 index) const { return sizes[index].second; }
    const std::string& getPath(irr::s32 index) const { return paths[index]; }
    // Fonts loaded through the cache right now (the skin's font not counted).
    irr::s32 getLoadedCount() const { return cache.getCount(); }
    // Fonts loaded through the cache since the set was made, unloaded ones included.
    irr::s32 getLoadCount() const { return loads; }

private:
    // A font loaded through the cache; deleting the entry removes the font from the environment.
    struct LoadedFont {
        LoadedFont(irr::gui::IGUIFont* font, irr::gui::IGUIEnvironment* environment);
        ~LoadedFont();
        LoadedFont(const LoadedFont&) = delete;
        LoadedFont& operator=(const LoadedFont&) = delete;
        irr::gui::IGUIFont* font;
        irr::gui::IGUIEnvironment* environment;
    };

    LruCache<LoadedFont> cache;
    // Answers of getFittingSize by (text, width, fromIndex); emptied when it reaches kFitMemoCapacity.
    std::map<std::tuple<std::wstring, irr::s32, irr::s32>, irr::s32> fits;
    std::vector<std::string> paths;
    std::vector<std::pair<irr::s32, irr::s32>> sizes;  // (charWidth, height)
    irr::s32 currentIndex = -1;
    irr::s32 loads = 0;
    irr::gui::IGUIEnvironment* environment;
    std::uint64_t physicalMemory;
};

// Reads a file through the engine's file system into the ini store. False, and the store unchanged, when
// the file cannot be opened.
bool readIniFile(irr::io::IFileSystem* fileSystem, const std::string& path, IniFile& ini);

// The set of one typeface from media/font/fonts.ini; an empty set when the typeface is not there. Never null.
// `physicalMemory` is the device's installed memory in bytes (0: unknown), for the large sizes. The fonts
// lie in the bundle's media/, whose paths the data location passes on unchanged.
std::unique_ptr<FontSet> loadFontSet(irr::IrrlichtDevice* device, const std::string& typeface,
                                     std::uint64_t physicalMemory);
// The set of the typeface's bold variant (its "Bold" key), null when it names none.
std::unique_ptr<FontSet> loadBoldFontSet(irr::IrrlichtDevice* device, const std::string& typeface,
                                         std::uint64_t physicalMemory);

class UiContext;
// The regular font set's size that fits one character into 0.075 of the screen width and height; the
// on-screen input methods preview their text with it. Null while no font set is loaded.
irr::gui::IGUIFont* getScreenFont(UiContext* context);

}  // namespace altivue
