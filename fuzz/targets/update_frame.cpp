// The data server's byte stream: frames cut out of it fit what was received and carry a payload within the
// limit, and the package records and strings read from a payload stay inside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "update/UpdateProtocol.h"

using namespace altivue;

namespace {

void readPayload(const std::uint8_t* payload, std::uint32_t length) {
    std::uint32_t position = 1;  // after the message type
    std::string text;
    if (readString(payload, length, position, text)) fuzz::require(position <= length, "string inside");
    position = 1;
    PackageEntry entry;
    while (position < length && entry.read(payload, length, position)) {
        fuzz::require(position <= length, "record inside");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets the size of the reads the stream arrives in.
    const std::size_t chunk = 1 + data[0] % 64;
    MessageBuffer buffer;
    std::size_t received = 0;
    std::size_t delivered = 0;
    for (std::size_t offset = 1; offset < size || delivered < size; offset += chunk) {
        const bool more = offset < size;
        const std::size_t n = more ? std::min(chunk, size - offset) : 0;
        received += n;
        const int result = buffer.append(more ? data + offset : nullptr, static_cast<std::uint32_t>(n));
        if (result == MessageBuffer::kPayloadReady) {
            const std::uint32_t length = buffer.getPayloadLength();
            fuzz::require(length <= kMaxPayload, "payload within the limit");
            fuzz::require(length + kFrameHeaderSize <= received, "payload was received");
            delivered += length + kFrameHeaderSize;
            if (length > 0) readPayload(buffer.getPayload(), length);
        } else if (!more) {
            break;
        }
    }
    fuzz::require(delivered <= received, "no more frames than bytes");
    return 0;
}
