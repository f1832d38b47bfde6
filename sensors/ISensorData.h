#pragma once
// A typed sensor record and the factory that makes a default record of one type. The record's byte layout
// is the payload of UDP sensor packets, sensor log entries and radio box records, so it is exact to the byte.

#include <cstdint>
#include <string>

namespace altivue {

// The data type ids: a record's getType, the index of its data factory, the routing key D<id> of the
// configuration and the type field of every packet and log entry.
namespace SensorDataType {
enum Id : std::int32_t {
    GPS = 0,
    Attitude = 1,
    Heading = 2,
    Acceleration = 3,
    Position = 4,
    Altitude = 5,
    GroundSpeed = 6,
    VerticalSpeed = 7,
    TurnRate = 8,
    AirSpeed = 9,
    InsidePressure = 10,
    OutsidePressure = 11,
    InsideTemperature = 12,
    OutsideTemperature = 13,
    Raw = 14,
    Traffic = 15,
    Localizer = 16,
    Glideslope = 17,
};
}  // namespace SensorDataType

// Every table indexed by data type has this many entries.
constexpr std::int32_t kSensorDataTypeCount = 18;

inline bool isSensorDataType(std::int32_t type) {
    return type >= 0 && type < kSensorDataTypeCount;
}

class ISensorData {
public:
    virtual std::int32_t getType() const = 0;
    // Writes the fields into the record's own buffer; the pointer stays valid until the next serialize of
    // this record or its destruction.
    virtual const std::uint8_t* serialize(std::int32_t& length) = 0;
    // Reads the fields back. A payload that does not match the layout is refused: false, and nothing is read
    // beyond length.
    virtual bool deserialize(const std::uint8_t* data, std::uint32_t length) = 0;
    // Writes the fields with their units to standard output (a debugging aid).
    virtual void print() const = 0;
    virtual ~ISensorData() = default;
};

class ISensorDataFactory {
public:
    // A new record of the factory's type with its construction values; the caller owns it.
    virtual ISensorData* create() const = 0;
    virtual std::string getName() const = 0;
    virtual ~ISensorDataFactory() = default;
};

}  // namespace altivue
