// The eighteen record decoders: the first byte picks the type, the rest is the payload. What a decoder
// accepts writes back to bytes that it reads again to the same record, and its texts can be shown.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"

using namespace altivue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::int32_t type = data[0] % kSensorDataTypeCount;
    std::unique_ptr<ISensorData> record(fuzz::recordManager().createSensorData(type));
    fuzz::require(record && record->getType() == type, "factory makes its type");
    const bool accepted = record->deserialize(data + 1, static_cast<std::uint32_t>(size - 1));
    // A refused payload may leave a partly read record; it must still be sound.
    fuzz::showRecord(*record);
    fuzz::requireStableRoundTrip(*record);
    if (accepted) {
        // Reading into a record that already holds data gives the same as reading into a fresh one.
        std::unique_ptr<ISensorData> again(fuzz::recordManager().createSensorData(type));
        std::int32_t length = 0;
        const std::uint8_t* bytes = record->serialize(length);
        std::vector<std::uint8_t> copy(bytes, bytes + length);
        fuzz::require(record->deserialize(data + 1, static_cast<std::uint32_t>(size - 1)), "accepted twice");
        const std::uint8_t* second = record->serialize(length);
        fuzz::require(static_cast<std::size_t>(length) == copy.size() && std::equal(copy.begin(), copy.end(), second),
                      "same record from the same payload");
    }
    return 0;
}
