#pragma once
// One raw motion sample of the fusion's input: the current fix, the raw source's text, the accelerometer,
// gyroscope and magnetometer vectors with availability flags, the source's rotation matrix and the gyro
// rotation accumulated since the previously published sample with its time span.

#include <cstdint>
#include <string>

#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "sensors/GPSData.h"
#include "sensors/ISensorData.h"
#include "sensors/RecordBuffer.h"

namespace altivue {

class Raw_Data : public ISensorData {
public:
    // Serialized size without the source text.
    static constexpr std::int32_t kFixedSize = 372;
    static constexpr std::size_t kInitialCapacity = 1024;

    Raw_Data();
    std::int32_t getType() const override { return SensorDataType::Raw; }
    const std::uint8_t* serialize(std::int32_t& length) override;
    bool deserialize(const std::uint8_t* data, std::uint32_t length) override;
    void print() const override;
    std::size_t bufferCapacity() const { return buffer_.capacity(); }

    GPS_Data fix;
    std::string sourceText;
    Vector3d accelerometer;
    Vector3d gyroscope;
    Vector3d magnetometer;
    std::uint8_t accAvail = 0;
    std::uint8_t gyrAvail = 0;
    std::uint8_t magAvail = 0;
    std::uint8_t gpsAvail = 0;
    Matrix3x3 orientation;
    Matrix3x3 delta;
    double deltaT0 = 0.0;  // seconds since program start: the span that delta covers
    double deltaT1 = 0.0;

private:
    RecordBuffer buffer_{kInitialCapacity};
};

}  // namespace altivue
