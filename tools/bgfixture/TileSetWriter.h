#pragma once
// Writes background tile sets for tests: a .bg index file and the set's PNG tiles. Written from the
// description of the formats alone and sharing no code with the program's reader or the engine's image
// writer, so that a misreading on either side shows up as a failing test.
//
// The .bg file: line 1 the vendor, line 2 a reserved text (never empty), line 3 "vfr", "ifr" or "ifrh",
// line 4 the generated flag (0 or 1), then one cell index per line, then a reserved last text without a
// line end. Tiles lie in "<images>/<vendor>_Backgrounds/" and are named "<prefix><cell>.png" with the prefix
// "vfr_", "ifr_" or "ifrh_" of the kind.

#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace altivue::bgfixture {

// One pixel in 8-bit channels.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

inline const char* kindLine(int kind) {
    return kind == 0 ? "vfr" : kind == 1 ? "ifr" : "ifrh";
}
inline const char* kindPrefix(int kind) {
    return kind == 0 ? "vfr_" : kind == 1 ? "ifr_" : "ifrh_";
}

// The index file's text; lines may be given verbatim to build damaged files.
inline std::string bgText(const std::string& vendor, int kind, bool generated, const std::vector<int>& cells) {
    std::string text = vendor + "\nreserved\n" + kindLine(kind) + "\n" + (generated ? "1" : "0") + "\n";
    for (const int cell : cells) text += std::to_string(cell) + "\n";
    return text + "last";
}

inline bool writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

inline void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A PNG file (8-bit RGBA, no filtering) of the pixels, row by row from the top.
inline std::string pngBytes(int width, int height, const std::vector<Rgba>& pixels) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const Rgba& p = pixels[static_cast<std::size_t>(y * width + x)];
            raw += static_cast<char>(p.r);
            raw += static_cast<char>(p.g);
            raw += static_cast<char>(p.b);
            raw += static_cast<char>(p.a);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // depth 8, RGBA, deflate, no filter, no interlace
    std::string out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", std::string());
    return out;
}

// A tile set of one kind under the Images folder: its index file (named file) and a tile of one colour for
// each cell. Returns the tile folder.
inline std::string writeTileSet(const std::string& images, const std::string& file, const std::string& vendor, int kind,
                                bool generated, const std::vector<int>& cells, int tileSize, Rgba color) {
    ::mkdir(images.c_str(), 0770);
    const std::string folder = images + "/" + vendor + "_Backgrounds/";
    ::mkdir(folder.c_str(), 0770);
    writeBytes(images + "/" + file, bgText(vendor, kind, generated, cells));
    const std::vector<Rgba> pixels(static_cast<std::size_t>(tileSize * tileSize), color);
    for (const int cell : cells)
        writeBytes(folder + kindPrefix(kind) + std::to_string(cell) + ".png", pngBytes(tileSize, tileSize, pixels));
    return folder;
}

// Marks the vendor's tile folder dirty (or clean).
inline void writeDirtyFlag(const std::string& tileFolder, int value) {
    writeBytes(tileFolder + "dirty.ini", "dirty = " + std::to_string(value) + "\n");
}

}  // namespace altivue::bgfixture
