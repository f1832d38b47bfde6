// Datagrams from the flight simulator: the record decoder, then the records the simulator sensor serves.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "sensors/FlightGearSensor.h"

using namespace altivue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Port 0: the sensor's socket takes any free port and never receives here.
    static FlightGearSensor* sensor = new FlightGearSensor(0);
    FlightGearRecord record;
    if (!record.decode(data, size)) {
        fuzz::require(size != FlightGearRecord::kSize, "a whole record decodes");
        return 0;
    }
    // The sensor refuses a record with a value no aircraft shows; the others are taken over.
    if (!record.isPlausible()) return 0;
    // Consecutive records a few milliseconds apart, as the simulator sends them.
    static std::int32_t now = 0;
    now += 40;
    sensor->apply(record, now, now / 1000.0);
    for (std::int32_t type : sensor->getTypes()) {
        ISensorData* served = sensor->getData(type);
        fuzz::require(served != nullptr, "a record for every type served");
        fuzz::showRecord(*served);
        fuzz::requireStableRoundTrip(*served);
    }
    return 0;
}
