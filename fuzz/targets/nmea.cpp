// The NMEA parser over any character stream, in each talker mode, and the position texts of the fix it keeps.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "sensors/NmeaParser.h"

using namespace altivue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the talker mode and whether stale fixes are taken over at once.
    NmeaParser parser(data[0] % 3, (data[0] & 0x80) ? 0 : 2000);
    for (std::size_t i = 1; i < size; ++i) {
        if (parser.feed(static_cast<char>(data[i]))) {
            GPS_Data fix = parser.getGPS();
            fuzz::requirePositionTexts(fix);
            fuzz::requireStableRoundTrip(fix);
        }
    }
    return 0;
}
