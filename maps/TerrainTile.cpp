/*
 * Packs a block of bytes into a size-prefixed zlib stream and unpacks it again, and converts
 * heights to and from the bytes such a stream carries. Both directions work through a 256 KiB
 * buffer on the file side, while the uncompressed data lies in memory as a whole. The stored size
 * lets the reader allocate its result once and detect a stream that yields too much.
 */
#include "maps/TerrainTile.h"

#include "core/ByteStream.h"

#include <zlib.h>

#include <istream>
#include <ostream>

namespace altivue {

namespace {

constexpr std::size_t kChunk = 262144;  // 256 KiB pieces in both directions

// A stream that has failed stays failed, so this also reports an earlier failure, such as that of
// the size header.
bool writeOut(std::ostream& out, const std::vector<std::uint8_t>& area, std::size_t count) {
    out.write(reinterpret_cast<const char*>(area.data()), static_cast<std::streamsize>(count));
    return static_cast<bool>(out);
}

}  // namespace

int writeCompressed(std::ostream& out, const void* bytes, std::int32_t size) {
    ByteWriter header;
    header.s32(size);
    out.write(reinterpret_cast<const char*>(header.data().data()), 4);

    z_stream stream{};
    const int init = deflateInit(&stream, 9);
    if (init != Z_OK) return init;
    std::vector<std::uint8_t> area(kChunk);
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    // A size of 0 or less still produces a valid empty zlib stream, but readCompressed refuses its
    // header.
    stream.avail_in = size > 0 ? static_cast<uInt>(size) : 0;
    // Input in pieces; once the rest fits one piece, finish with fresh output areas until the stream ends.
    int result = Z_OK;
    do {
        // avail_in only shrinks, so once Z_FINISH is chosen it stays chosen until the end, as zlib
        // requires. A full tile of 2884802 bytes starts with Z_NO_FLUSH.
        const int flush = stream.avail_in <= kChunk ? Z_FINISH : Z_NO_FLUSH;
        stream.next_out = area.data();
        stream.avail_out = kChunk;
        result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) {
            deflateEnd(&stream);
            return result;
        }
        if (!writeOut(out, area, kChunk - stream.avail_out)) {
            deflateEnd(&stream);
            return Z_ERRNO;
        }
    } while (result != Z_STREAM_END);
    deflateEnd(&stream);
    return Z_OK;
}

std::unique_ptr<std::vector<std::uint8_t>> readCompressed(std::istream& in, std::int32_t& size, std::int32_t maxSize,
                                                          std::int32_t& produced) {
    produced = 0;
    size = 0;
    std::uint8_t header[4] = {};
    in.read(reinterpret_cast<char*>(header), 4);
    if (in.gcount() != 4) return nullptr;
    ByteReader reader(header, 4);
    size = reader.s32();
    // The refused value stays in size, so the caller can see what the header held.
    if (size <= 0 || size > maxSize) return nullptr;

    auto buffer = std::make_unique<std::vector<std::uint8_t>>(static_cast<std::size_t>(size), 0);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return nullptr;
    stream.next_out = buffer->data();
    stream.avail_out = static_cast<uInt>(size);
    std::vector<std::uint8_t> input(kChunk);
    bool failed = false;
    bool ended = false;
    // The last, partial read ends in.good() but its bytes are still inflated first; a stream cut
    // short therefore leaves the loop without failed being set.
    while (!failed && !ended && in.good()) {
        in.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(kChunk));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        while (stream.avail_in > 0) {
            const int result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (result == Z_MEM_ERROR || result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR) {
                failed = true;
                break;
            }
            if (stream.avail_out == 0 && stream.avail_in > 0) {
                // More data than the stored size announced: no room left for it.
                failed = true;
                break;
            }
            // No progress is possible with what is left of this piece, so go on to the next one.
            if (result == Z_BUF_ERROR) break;
        }
    }
    // Example: size 2884802 with 1000 bytes of room left gives 2883802. A caller must compare
    // produced with size to notice a short stream, because the buffer has the full size either
    // way.
    produced = static_cast<std::int32_t>(static_cast<std::uint32_t>(size) - stream.avail_out);
    inflateEnd(&stream);
    if (failed) return nullptr;
    return buffer;
}

std::vector<std::uint8_t> heightsToBytes(const std::vector<std::int16_t>& heights) {
    ByteWriter writer;
    writer.data().reserve(heights.size() * 2);
    for (std::int16_t h : heights) writer.s16(h);
    return std::move(writer.data());
}

std::vector<std::int16_t> bytesToHeights(const std::vector<std::uint8_t>& bytes) {
    ByteReader reader(bytes.data(), bytes.size());
    // The division drops an odd trailing byte, so 5 bytes give 2 heights.
    std::vector<std::int16_t> heights(bytes.size() / 2);
    for (std::int16_t& h : heights) h = reader.s16();
    return heights;
}

}  // namespace altivue
