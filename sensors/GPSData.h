#pragma once
// One satellite fix: time, position, quality, dilution of precision, date, speed, track and magnetic
// variation, with a flag per group of fields telling whether the source delivered it.

#include <cstdint>

namespace altivue {

class GPS_Data {
public:
    std::int32_t hour = -1;  // UTC
    std::int32_t minute = -1;
    std::int32_t second = -1;
    std::int32_t millisecond = -1;
    std::int32_t timeStamp = 0;  // milliseconds since program start when the fix was received
    double latitude = -1.0;      // degrees, negative south
    double longitude = -1.0;     // degrees, negative west
    std::int32_t quality = 0;
    std::int32_t satellites = 0;
    double altitude = -1.0;  // metres above mean sea level
    std::int32_t fixType = 1;
    double pdop = -1.0;
    double hdop = -1.0;
    double vdop = -1.0;
    std::int32_t status = 0;
    std::int32_t day = -1;  // UTC
    std::int32_t month = -1;
    std::int32_t year = -1;
    double groundSpeed = -1.0;       // knots
    double groundTrack = -1.0;       // degrees true
    double magneticVariation = 0.0;  // degrees
    std::uint8_t hasTime = 0;
    std::uint8_t hasPosition = 0;
    std::uint8_t hasAltitude = 0;
    std::uint8_t hasDilutionOfPrecision = 0;
    std::uint8_t hasDate = 0;
    std::uint8_t hasSpeed = 0;
    std::uint8_t hasGroundTrack = 0;
    std::uint8_t hasMagneticVariation = 0;
};

}  // namespace altivue
