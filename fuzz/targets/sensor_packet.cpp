// UDP datagrams of "SDat" packets as the UDP sensor takes them: every packet's header, checksum and sequence,
// then the record of its type; what it serves can be shown and forwarded.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "sensors/UDPSensor.h"

using namespace altivue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SensorManager& manager = fuzz::recordManager();
    UDPSensorSettings settings;
    settings.bindPort = 0;
    std::vector<std::int32_t> types;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) types.push_back(type);
    // A fresh sensor per input, so the sequence state of one input does not hide packets of the next.
    UDPSensor sensor(manager, settings, types);
    // Datagrams are cut at 0xff 0xfe 0xfd, so one input can carry several.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        const bool cut = i + 3 <= size && data[i] == 0xff && data[i + 1] == 0xfe && data[i + 2] == 0xfd;
        if (i == size || cut) {
            sensor.handleDatagram(data + start, i - start);
            start = cut ? i + 3 : i;
            if (cut) i += 2;
        }
    }
    for (std::int32_t type : types) {
        ISensorData* record = sensor.getData(type);
        if (!record) continue;
        fuzz::require(record->getType() == type, "record of the packet's type");
        fuzz::showRecord(*record);
        fuzz::requireStableRoundTrip(*record);
    }
    return 0;
}
