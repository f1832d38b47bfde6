#pragma once
// The surrounding traffic: a set of targets keyed by their ICAO address, each with position, altitude, speed,
// climb rate, track, squawk and a short name.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sensors/ISensorData.h"
#include "sensors/RecordBuffer.h"

namespace altivue {

// Placeholders that readers take as "not given".
constexpr double kTrafficNoPosition = -360.0;
constexpr std::int32_t kTrafficNoValue = -100000;
constexpr float kTrafficNoTrack = -360.0f;

class TrafficTarget {
public:
    static constexpr std::size_t kSize = 53;
    static constexpr std::size_t kNameSize = 9;

    void write(ByteWriter& writer) const;
    // Reads the 53-byte layout; the reader must hold at least that many bytes.
    void read(ByteReader& reader);

    std::string name;  // at most its first 9 bytes are sent
    std::uint32_t icaoAddress = 0;
    double longitude = kTrafficNoPosition;  // degrees
    double latitude = kTrafficNoPosition;
    std::int32_t altitude = kTrafficNoValue;   // metres, in the frame of the own altitude
    std::int32_t velocity = kTrafficNoValue;   // knots
    std::int32_t climbRate = kTrafficNoValue;  // feet per minute
    std::int32_t squawk = 0;
    std::int32_t capabilityIndex = 100000;
    float track = kTrafficNoTrack;  // degrees, the direction of flight
};

class Traffic_Data : public ISensorData {
public:
    static constexpr std::size_t kInitialCapacity = 1024;

    Traffic_Data() = default;
    Traffic_Data(const Traffic_Data& other);
    Traffic_Data& operator=(const Traffic_Data& other);

    std::int32_t getType() const override { return SensorDataType::Traffic; }
    const std::uint8_t* serialize(std::int32_t& length) override;
    // Reads the version byte and the 53-byte targets. A payload that ends inside a target is reported and
    // refused (false); as with any target, a placeholder target is entered for the fragment.
    bool deserialize(const std::uint8_t* data, std::uint32_t length) override;
    void print() const override;
    std::size_t bufferCapacity() const { return buffer_.capacity(); }

    std::uint8_t version = 0;  // the producer's format version, passed through
    // Iterated in ascending ICAO address; readers take the targets in place.
    std::map<std::uint32_t, std::unique_ptr<TrafficTarget>> targets;

private:
    RecordBuffer buffer_{kInitialCapacity};
};

}  // namespace altivue
