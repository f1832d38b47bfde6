#pragma once
// One terrain tile's heights and the compressed tile file format: a 4-byte little-endian size followed by a
// zlib stream of 1201 x 1201 signed 16-bit little-endian heights, row 0 on the north edge, column 0 on the
// west edge; -32768 marks a void.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

namespace altivue {

constexpr int kTileSamples = 1201;           // samples per tile side
constexpr int kTileLast = kTileSamples - 1;  // index of the last row and column
constexpr std::int32_t kTileBytes = kTileSamples * kTileSamples * 2;
constexpr std::int16_t kVoidHeight = -32768;

class ITerrainData {
public:
    virtual ~ITerrainData() = default;
};

// The heights of one tile, or none: an empty tile stands for a tile that is not available.
class MMData : public ITerrainData {
public:
    MMData() = default;
    explicit MMData(std::vector<std::int16_t> heights) : heights(std::move(heights)) {}

    bool hasHeights() const { return !heights.empty(); }
    std::int16_t at(int column, int row) const {
        return heights[static_cast<std::size_t>(row) * kTileSamples + column];
    }
    std::int16_t& at(int column, int row) { return heights[static_cast<std::size_t>(row) * kTileSamples + column]; }

    // kTileSamples x kTileSamples values, row-major; empty for an empty tile.
    std::vector<std::int16_t> heights;
};

// Writes size (4 bytes, little-endian) and the bytes deflated at level 9 in 256 KiB pieces. 0 on success, else
// the zlib error of the initialisation or of a step; a stream that fails to take the output gives Z_ERRNO.
int writeCompressed(std::ostream& out, const void* bytes, std::int32_t size);

// Reads a stream written by writeCompressed; a stream that ends without its last block or checksum is taken
// as far as it goes. The stored size goes to size; a size that is not positive or above maxSize is refused
// before anything is allocated. produced receives the number of bytes inflated. Null on a refused size or a
// broken stream; the bytes past produced are zero.
std::unique_ptr<std::vector<std::uint8_t>> readCompressed(std::istream& in, std::int32_t& size, std::int32_t maxSize,
                                                          std::int32_t& produced);

// Heights <-> their little-endian bytes.
std::vector<std::uint8_t> heightsToBytes(const std::vector<std::int16_t>& heights);
std::vector<std::int16_t> bytesToHeights(const std::vector<std::uint8_t>& bytes);

}  // namespace altivue
