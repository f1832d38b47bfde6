// Renders the program's bitmap fonts from TrueType faces at build time.
//
//   fontgen OUTPUT_DIR NAME TTF BOLD [NAME TTF BOLD ...]
//
// For every typeface NAME (a section of fonts.ini) and every pixel size below it writes NAME_SIZE.xml, the
// engine's XML bitmap-font description, with its page NAME_SIZE.png, and finally OUTPUT_DIR/fonts.ini.
// BOLD names the section of the bold variant, "-" for none. The fonts carry the printable Latin-1
// characters, since the program's text is Latin-1 widened byte by byte.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <irrlicht.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace irr;

namespace {

// Pixel sizes of the em square, small phones to large desktop windows; each set lists them rising.
const int kEmSizes[] = {7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 18, 20, 22,  24,  26,  28, 30,
                        33, 36, 40, 44, 48, 53, 58, 64, 70, 77, 85, 94, 104, 115, 128, 142};
constexpr int kPadding = 2;         // empty pixels around every glyph cell of a page
constexpr u32 kMaxPageSide = 2048;  // one page per size, no larger than this

struct Glyph {
    unsigned code = 0;
    int advance = 0, left = 0, top = 0;
    int bitmapWidth = 0, bitmapRows = 0;
    std::vector<unsigned char> coverage;  // bitmapWidth x bitmapRows, one byte per pixel
    int cellX = 0, cellWidth = 0;         // cell spans [cellX, cellX + cellWidth) around the pen position
    int pageX = 0, pageY = 0;
};

struct RenderedSize {
    int lineHeight = 0, ascender = 0;
    std::vector<Glyph> glyphs;
    double meanAdvance = 0;
};

std::vector<unsigned> latin1Codes() {
    std::vector<unsigned> codes;
    for (unsigned c = 32; c < 127; ++c) codes.push_back(c);
    for (unsigned c = 160; c < 256; ++c) codes.push_back(c);
    return codes;
}

bool renderSize(FT_Face face, int emSize, RenderedSize& out) {
    if (FT_Set_Pixel_Sizes(face, 0, emSize)) return false;
    out.ascender = static_cast<int>(std::ceil(face->size->metrics.ascender / 64.0));
    const int descender = static_cast<int>(std::ceil(-face->size->metrics.descender / 64.0));
    out.lineHeight = out.ascender + descender;
    int advanceSum = 0, advanceCount = 0;
    for (unsigned code : latin1Codes()) {
        if (FT_Get_Char_Index(face, code) == 0) {
            std::fprintf(stderr, "fontgen: %s has no glyph for character %u\n", face->family_name, code);
            return false;
        }
        if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return false;
        const FT_GlyphSlot slot = face->glyph;
        Glyph g;
        g.code = code;
        g.advance = static_cast<int>(slot->advance.x >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.bitmapWidth = static_cast<int>(slot->bitmap.width);
        g.bitmapRows = static_cast<int>(slot->bitmap.rows);
        g.coverage.resize(static_cast<size_t>(g.bitmapWidth) * g.bitmapRows);
        for (int y = 0; y < g.bitmapRows; ++y)
            for (int x = 0; x < g.bitmapWidth; ++x)
                g.coverage[static_cast<size_t>(y) * g.bitmapWidth + x] =
                    slot->bitmap.buffer[y * slot->bitmap.pitch + x];
        // The cell covers the advance and any ink outside it; the engine steps back and on by the overhangs.
        g.cellX = std::min(0, g.left);
        g.cellWidth = std::max(1, std::max(g.advance, g.left + g.bitmapWidth) - g.cellX);
        const bool alphanumeric =
            (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
        if (alphanumeric) {
            advanceSum += g.advance;
            ++advanceCount;
        }
        out.glyphs.push_back(std::move(g));
    }
    out.meanAdvance = static_cast<double>(advanceSum) / advanceCount;
    return true;
}

// Shelf packing into a power-of-two page; false when the glyphs do not fit the largest page.
bool pack(RenderedSize& size, u32& pageWidth, u32& pageHeight) {
    const int rowHeight = size.lineHeight + kPadding;
    long area = 0;
    for (const Glyph& g : size.glyphs) area += static_cast<long>(g.cellWidth + kPadding) * rowHeight;
    pageWidth = 64;
    while (pageWidth < kMaxPageSide && static_cast<long>(pageWidth) * pageWidth < area) pageWidth *= 2;
    int x = kPadding, y = kPadding;
    for (Glyph& g : size.glyphs) {
        if (x + g.cellWidth + kPadding > static_cast<int>(pageWidth)) {
            x = kPadding;
            y += rowHeight;
        }
        g.pageX = x;
        g.pageY = y;
        x += g.cellWidth + kPadding;
    }
    const u32 used = static_cast<u32>(y + rowHeight);
    pageHeight = 64;
    while (pageHeight < used) pageHeight *= 2;
    return pageHeight <= kMaxPageSide;
}

bool writePage(video::IVideoDriver* driver, const RenderedSize& size, u32 width, u32 height, const std::string& path) {
    video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(width, height));
    if (!image) return false;
    // Transparent white: filtered edges fade to the text colour, never to black.
    image->fill(video::SColor(0, 255, 255, 255));
    for (const Glyph& g : size.glyphs) {
        const int originX = g.pageX - g.cellX;  // pen position inside the page
        const int originY = g.pageY + size.ascender;
        for (int y = 0; y < g.bitmapRows; ++y) {
            const int cellRow = size.ascender - g.top + y;
            if (cellRow < 0 || cellRow >= size.lineHeight) continue;  // ink beyond the line is clipped
            for (int x = 0; x < g.bitmapWidth; ++x) {
                const unsigned char a = g.coverage[static_cast<size_t>(y) * g.bitmapWidth + x];
                if (a) image->setPixel(originX + g.left + x, originY - g.top + y, video::SColor(a, 255, 255, 255));
            }
        }
    }
    const bool written = driver->writeImageToFile(image, path.c_str());
    image->drop();
    return written;
}

std::string xmlAttribute(unsigned code) {
    switch (code) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        default:
            return std::string(1, static_cast<char>(code));
    }
}

// The engine's XML reader keeps characters above 127 only from UTF-16 (or Latin-1) files, so the
// description is written as UTF-16 little-endian with a byte-order mark.
bool writeDescription(const RenderedSize& size, const std::string& pageName, const std::string& path) {
    std::string text = "<?xml version=\"1.0\"?>\n<font type=\"bitmap\">\n";
    text += "<Texture index=\"0\" filename=\"" + pageName + "\" hasAlpha=\"true\" />\n";
    for (const Glyph& g : size.glyphs) {
        const int underhang = g.cellX;
        const int overhang = g.advance - g.cellWidth - underhang;
        char rect[96];
        std::snprintf(rect, sizeof rect, "%d,%d,%d,%d", g.pageX, g.pageY, g.pageX + g.cellWidth,
                      g.pageY + size.lineHeight);
        text += "<c c=\"" + xmlAttribute(g.code) + "\" r=\"" + rect + "\" u=\"" + std::to_string(underhang) +
                "\" o=\"" + std::to_string(overhang) + "\" i=\"0\" />\n";
    }
    text += "</font>\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<unsigned char> bytes = {0xff, 0xfe};
    for (unsigned char c : text) {  // every character is Latin-1, one UTF-16 unit each
        bytes.push_back(c);
        bytes.push_back(0);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

struct Typeface {
    std::string name, ttf, bold;
};

bool renderTypeface(FT_Library library, video::IVideoDriver* driver, const Typeface& typeface,
                    const std::string& outDir, std::map<std::string, std::string>& keys) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, typeface.ttf.c_str(), 0, &face)) {
        std::fprintf(stderr, "fontgen: cannot open %s\n", typeface.ttf.c_str());
        return false;
    }
    std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> faceOwner(face, &FT_Done_Face);
    double widthRatio = 0;
    int index = 0, previousLineHeight = 0;
    for (int emSize : kEmSizes) {
        RenderedSize size;
        u32 pageWidth = 0, pageHeight = 0;
        if (!renderSize(face, emSize, size) || !pack(size, pageWidth, pageHeight)) {
            std::fprintf(stderr, "fontgen: cannot render %s at %d pixels\n", typeface.name.c_str(), emSize);
            return false;
        }
        if (size.lineHeight <= previousLineHeight) continue;  // hinting can round two sizes alike
        previousLineHeight = size.lineHeight;
        const std::string base = typeface.name + "_" + std::to_string(emSize);
        if (!writePage(driver, size, pageWidth, pageHeight, outDir + "/" + base + ".png") ||
            !writeDescription(size, base + ".png", outDir + "/" + base + ".xml")) {
            std::fprintf(stderr, "fontgen: cannot write %s\n", base.c_str());
            return false;
        }
        // The widest mean character of any size, so that a count of characters always fits its width.
        widthRatio = std::max(widthRatio, size.meanAdvance / size.lineHeight);
        keys["OH" + std::to_string(index)] = std::to_string(size.lineHeight);
        keys["B" + std::to_string(index)] = base + ".xml";
        ++index;
    }
    const std::string ttf = typeface.ttf.substr(typeface.ttf.find_last_of('/') + 1);
    keys["TTF"] = ttf;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.3f", std::ceil(widthRatio * 1000) / 1000);
    keys["ORatio"] = ratio;
    keys["BITMAPS"] = std::to_string(index);
    if (typeface.bold != "-") keys["Bold"] = typeface.bold;
    return true;
}

// Written the way the program's ini store saves: sections and keys sorted byte by byte, a blank line after each.
bool writeIni(const std::map<std::string, std::map<std::string, std::string>>& sections, const std::string& path) {
    std::string text;
    for (const auto& [section, keys] : sections) {
        text += "[" + section + "]\n";
        for (const auto& [key, value] : keys) text += key + " = " + value + "\n";
        text += "\n";
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: fontgen OUTPUT_DIR NAME TTF BOLD [NAME TTF BOLD ...]\n");
        return 2;
    }
    const std::string outDir = argv[1];
    std::vector<Typeface> typefaces;
    for (int i = 2; i + 2 < argc; i += 3) typefaces.push_back({argv[i], argv[i + 1], argv[i + 2]});

    SIrrlichtCreationParameters parameters;
    parameters.DriverType = video::EDT_NULL;
    parameters.LoggingLevel = ELL_WARNING;
    IrrlichtDevice* device = createDeviceEx(parameters);
    if (!device) return 1;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        device->drop();
        return 1;
    }
    std::map<std::string, std::map<std::string, std::string>> sections;
    bool ok = true;
    for (const Typeface& typeface : typefaces) {
        if (!renderTypeface(library, device->getVideoDriver(), typeface, outDir, sections[typeface.name])) {
            ok = false;
            break;
        }
    }
    FT_Done_FreeType(library);
    device->drop();
    // fonts.ini last: it is the build's output, so a failed run is repeated by the next build.
    if (!ok || !writeIni(sections, outDir + "/fonts.ini")) return 1;
    return 0;
}
