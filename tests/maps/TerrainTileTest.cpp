/*
 * Checks the compressed height tile format from both ends. Tiles made by the fixture writer go
 * through readCompressed and bytesToHeights, while the output of writeCompressed is unpacked by
 * zlib itself, so neither side is judged only by its own counterpart. Damaged input must give a
 * null buffer, except a stream that merely ends early, which shows in the byte count instead.
 */
#include "maps/TerrainTile.h"

#include "tools/terrain/TerrainFixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>

using namespace altivue;

namespace {

// Heights change by 7 per column and by -3 per row, so swapped axes show up: column 10, row 0
// holds -1930, but column 0, row 10 holds -2030. The void at (5, 5) replaces what would be -1980.
fixture::Tile rampTile() {
    fixture::Tile tile = fixture::voidTile();
    for (int row = 0; row < fixture::kSide; ++row)
        for (int column = 0; column < fixture::kSide; ++column)
            fixture::at(tile, column, row) = static_cast<std::int16_t>(column * 7 - row * 3 - 2000);
    fixture::at(tile, 5, 5) = fixture::kVoid;
    return tile;
}

// On success size holds the length the file announces and produced the bytes really unpacked; null
// means the input was refused.
std::unique_ptr<std::vector<std::uint8_t>> readBytes(const std::string& bytes, std::int32_t& size,
                                                     std::int32_t& produced) {
    std::istringstream in(bytes, std::ios::binary);
    return readCompressed(in, size, kTileBytes, produced);
}

}  // namespace

TEST(TerrainTile, ReadsTilesOfTheFixtureWriterWholeOrWithoutTheirLastBlock) {
    const fixture::Tile tile = rampTile();
    for (const bool truncated : {false, true}) {
        std::int32_t size = 0, produced = 0;
        const auto bytes = readBytes(fixture::encodeTile(tile, truncated), size, produced);
        ASSERT_NE(bytes, nullptr) << truncated;
        EXPECT_EQ(size, kTileBytes);
        // Holds for the truncated file too: losing the last block must not cost any height.
        EXPECT_EQ(produced, kTileBytes);
        EXPECT_EQ(bytesToHeights(*bytes), tile) << truncated;
    }
}

TEST(TerrainTile, WrittenStreamsAreStandardZlibOfLittleEndianBytes) {
    // Larger than one 256 KiB piece and incompressible, so deflate runs several rounds in both modes.
    std::vector<std::uint8_t> data(700000);
    std::mt19937 random(7);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    std::ostringstream out(std::ios::binary);
    ASSERT_EQ(writeCompressed(out, data.data(), static_cast<std::int32_t>(data.size())), 0);
    const std::string file = out.str();
    ASSERT_GT(file.size(), 4u);
    // 700000 is 0x0AAE60, stored low byte first as 60 AE 0A. Without the casts a char of 0xAE
    // could be negative and set the upper bits of the result.
    EXPECT_EQ(static_cast<std::uint8_t>(file[0]) | static_cast<std::uint8_t>(file[1]) << 8 |
                  static_cast<std::uint8_t>(file[2]) << 16,
              700000);
    std::vector<std::uint8_t> back(data.size());
    uLongf length = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &length, reinterpret_cast<const Bytef*>(file.data() + 4),
                         static_cast<uLong>(file.size() - 4)),
              Z_OK);
    EXPECT_EQ(back, data);

    const std::vector<std::int16_t> heights = {0, 1, -1, 300, -32768, 32767};
    EXPECT_EQ(heightsToBytes(heights),
              (std::vector<std::uint8_t>{0, 0, 1, 0, 0xff, 0xff, 0x2c, 0x01, 0, 0x80, 0xff, 0x7f}));
    EXPECT_EQ(bytesToHeights(heightsToBytes(heights)), heights);
}

TEST(TerrainTile, RefusesDamagedFilesWithoutCrashing) {
    const std::string good = fixture::encodeTile(rampTile());
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    // Starts past the four size bytes and the two-byte zlib header, so the damage hits the
    // compressed data itself.
    for (std::size_t i = 20; i < 400; ++i) flipped[i] = static_cast<char>(~flipped[i]);
    const Case cases[] = {
        {"empty file", ""},
        {"short size field", good.substr(0, 3)},
        {"size zero", fixture::encodeTile(rampTile(), false, 0)},
        {"negative size", fixture::encodeTile(rampTile(), false, -5)},
        {"size beyond the limit", fixture::encodeTile(rampTile(), false, 0x7fffffff)},
        {"size smaller than the data", fixture::encodeTile(rampTile(), false, 1000)},
        {"broken stream", flipped},
        {"not zlib", std::string(4, '\0') + "not a zlib stream at all"},
    };
    for (const Case& c : cases) {
        std::int32_t size = 0, produced = 0;
        EXPECT_EQ(readBytes(c.bytes, size, produced), nullptr) << c.what;
    }
    // A stream cut short reads what is there; the caller sees that fewer bytes came than announced.
    std::int32_t size = 0, produced = 0;
    // The first third keeps the size field, so size is still the full length while produced falls
    // short.
    const auto partial = readBytes(good.substr(0, good.size() / 3), size, produced);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(size, kTileBytes);
    EXPECT_LT(produced, kTileBytes);
}
