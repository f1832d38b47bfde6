#pragma once
// One satellite fix: time, position, quality, dilution of precision, date, speed, track and magnetic
// variation, with a flag per group of fields telling whether the source delivered it.

#include <cstdint>
#include <string>

#include "sensors/ISensorData.h"
#include "sensors/RecordBuffer.h"

namespace altivue {

class GPS_Data : public ISensorData {
public:
    static constexpr std::int32_t kSize = 128;

    std::int32_t getType() const override { return SensorDataType::GPS; }
    const std::uint8_t* serialize(std::int32_t& length) override;
    // Refuses a fix with a field that is not a finite number or a delivered field out of its range.
    bool deserialize(const std::uint8_t* data, std::uint32_t length) override;
    void print() const override;
    bool isPlausible() const;
    // Takes the track into [0, 360) and the variation into [-180, 180].
    void wrapAngles();

    // The position as whole degrees, decimal minutes and hemisphere, for display: 49° 18.27' N. "n/A" for a
    // latitude beyond 90 degrees, a longitude beyond 180 or a value that is not a number.
    std::wstring latitudeText() const;
    std::wstring longitudeText() const;

    // The 128-byte layout, for records that embed a fix.
    void write(ByteWriter& writer) const;
    void read(ByteReader& reader);

    std::int32_t hour = -1;  // UTC
    std::int32_t minute = -1;
    std::int32_t second = -1;
    std::int32_t millisecond = -1;
    // Milliseconds since program start when the fix was received; the NMEA parser stores the milliseconds of
    // the UTC day of the fix instead.
    std::int32_t timeStamp = 0;
    double latitude = -1.0;    // degrees, negative south
    double longitude = -1.0;   // degrees, negative west
    std::int32_t quality = 0;  // as in the NMEA GGA sentence: 0 no fix, 1 satellite fix, 2 differential, ...
    std::int32_t satellites = 0;
    double altitude = -1.0;    // metres above mean sea level
    std::int32_t fixType = 1;  // as in the NMEA GSA sentence: 1 no fix, 2 two-, 3 three-dimensional
    double pdop = -1.0;
    double hdop = -1.0;
    double vdop = -1.0;
    std::int32_t status = 0;  // 1 when the receiver reports the data valid
    std::int32_t day = -1;    // UTC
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

private:
    RecordBuffer buffer_{kSize};
};

}  // namespace altivue
