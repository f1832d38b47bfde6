#include "ui/FontSet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "ui/IScreen.h"
#include "ui/UiContext.h"

using namespace irr;

namespace altivue {

namespace {

const char* const kFontsIni = "media/font/fonts.ini";
const char* const kFontFolder = "media/font/";
// Beyond these a value of fonts.ini is damaged: a character is never more than four times as wide as high,
// and no glyph is higher than a large screen.
constexpr double kMaxWidthRatio = 4.0;
constexpr s32 kMaxFontHeight = 4096;

// The value held to [low, high] (a ratio that is not a number reads as 0), with a log line when it was not.
template <class T>
T clampFontValue(const std::string& typeface, const std::string& key, T value, T low, T high) {
    if (!(value == value)) value = low;
    const T clamped = value < low ? low : value > high ? high : value;
    if (clamped != value)
        logMessage("fonts.ini: [" + typeface + "] " + key + " out of range, clamped to " +
                   doubleToString(static_cast<double>(clamped)) + "\n");
    return clamped;
}

}  // namespace

FontSet::LoadedFont::LoadedFont(gui::IGUIFont* font_, gui::IGUIEnvironment* environment_)
    : font(font_), environment(environment_) {
    // Our own reference: another set or the skin may remove the same font from the environment.
    if (font) font->grab();
}

FontSet::LoadedFont::~LoadedFont() {
    if (!font) return;
    environment->removeFont(font);
    font->drop();
}

FontSet::FontSet(gui::IGUIEnvironment* environment_, std::uint64_t physicalMemory_)
    : cache(kCacheCapacity), environment(environment_), physicalMemory(physicalMemory_) {}

FontSet::~FontSet() {
    cache.clear();
}

void FontSet::addSize(const std::string& path, s32 charWidth, s32 height) {
    if (physicalMemory == 0)
        logMessage("No memory info available.\n");
    else if (height > kLargeFontHeight && physicalMemory < kLargeFontMemory)
        return;
    paths.push_back(path);
    sizes.emplace_back(charWidth, height);
}

s32 FontSet::pickSize(s32 count, s32 maxWidth, s32 maxHeight) const {
    s32 index = 0;
    while (index < getSizeCount() && count * sizes[index].first <= maxWidth && sizes[index].second <= maxHeight)
        ++index;
    // index is the first size that fails (or the count); the one before it is the largest that fits.
    return index > 0 ? index - 1 : 0;
}

gui::IGUIFont* FontSet::getFont(s32 index) {
    if (index == currentIndex) return environment->getSkin()->getFont(gui::EGDF_DEFAULT);
    if (index < 0 || index >= getSizeCount()) return nullptr;
    if (LoadedFont* entry = cache.get(index)) return entry->font;
    logMessage("Font cache miss\n");
    ++loads;
    // A font that cannot be loaded is cached as null like any other.
    gui::IGUIFont* font = environment->getFont(paths[index].c_str());
    cache.put(index, std::make_unique<LoadedFont>(font, environment));
    return font;
}

s32 FontSet::getFittingSize(const wchar_t* text, s32 width, s32 fromIndex) {
    auto key = std::make_tuple(std::wstring(text ? text : L""), width, fromIndex);
    const auto known = fits.find(key);
    if (known != fits.end()) return known->second;
    s32 fitting = 0;
    for (s32 index = std::min(fromIndex, getSizeCount() - 1); index > 0 && fitting == 0; --index) {
        gui::IGUIFont* font = getFont(index);
        if (font && static_cast<s32>(font->getDimension(text).Width) <= width) fitting = index;
    }
    if (fits.size() >= kFitMemoCapacity) fits.clear();
    fits.emplace(std::move(key), fitting);
    return fitting;
}

void FontSet::setSkinFont(s32 index) {
    if (index < 0 || sizes.empty()) return;
    if (index >= getSizeCount()) index = getSizeCount() - 1;
    currentIndex = index;
    cache.clear();
    gui::IGUIFont* font = environment->getFont(paths[index].c_str());
    environment->getSkin()->setFont(font, gui::EGDF_DEFAULT);
}

bool readIniFile(io::IFileSystem* fileSystem, const std::string& path, IniFile& ini) {
    io::IReadFile* file = fileSystem->createAndOpenFile(path.c_str());
    if (!file) return false;
    const long size = file->getSize();
    std::vector<char> text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
    const s32 read = size > 0 ? file->read(text.data(), static_cast<u32>(size)) : 0;
    text[static_cast<size_t>(read > 0 ? read : 0)] = '\0';
    file->drop();
    ini.parseText(text.data());
    return true;
}

std::unique_ptr<FontSet> loadFontSet(IrrlichtDevice* device, const std::string& typeface,
                                     std::uint64_t physicalMemory) {
    auto set = std::make_unique<FontSet>(device->getGUIEnvironment(), physicalMemory);
    IniFile ini;
    readIniFile(device->getFileSystem(), kFontsIni, ini);
    if (!ini.hasKey(typeface, "TTF")) return set;
    // Read with atof and atoi like the rest of the file's readers: a missing number is 0.
    const double widthRatio =
        clampFontValue(typeface, "ORatio", std::atof(ini.getValue(typeface, "ORatio").c_str()), 0.0, kMaxWidthRatio);
    // Every size has its keys in the section, so the count is held to the section's keys.
    const int keys = static_cast<int>(std::min<std::size_t>(ini.getKeyCount(typeface), kMaxFontHeight));
    const int count =
        clampFontValue(typeface, "BITMAPS", std::atoi(ini.getValue(typeface, "BITMAPS").c_str()), 0, keys);
    const std::string folder = kFontFolder;
    for (int i = 0; i < count; ++i) {
        const std::string heightKey = "OH" + std::to_string(i);
        const s32 height = clampFontValue(typeface, heightKey, std::atoi(ini.getValue(typeface, heightKey).c_str()), 0,
                                          kMaxFontHeight);
        const std::string file = ini.getValue(typeface, "B" + std::to_string(i));
        set->addSize(folder + file, static_cast<s32>(widthRatio * height), height);
    }
    return set;
}

std::unique_ptr<FontSet> loadBoldFontSet(IrrlichtDevice* device, const std::string& typeface,
                                         std::uint64_t physicalMemory) {
    IniFile ini;
    readIniFile(device->getFileSystem(), kFontsIni, ini);
    const std::string bold = ini.getValue(typeface, "Bold");
    if (bold.empty()) return nullptr;
    return loadFontSet(device, bold, physicalMemory);
}

gui::IGUIFont* getScreenFont(UiContext* context) {
    if (!context || !context->screen) return nullptr;
    FontSet* fonts = context->screen->getFontSet(false);
    if (!fonts || fonts->getSizeCount() == 0) return nullptr;
    const core::dimension2du screen = context->device->getVideoDriver()->getScreenSize();
    return fonts->getFont(
        fonts->pickSize(1, static_cast<s32>(0.075 * screen.Width), static_cast<s32>(0.075 * screen.Height)));
}

}  // namespace altivue
