#pragma once
// The sensor records with a simple fixed layout: one value with a time stamp, position, acceleration,
// attitude, pressure, temperature and the ILS tone amplitudes. Readers use the public fields in place.

#include <cstdint>

#include "core/Matrix3x3.h"
#include "sensors/ISensorData.h"
#include "sensors/Plausibility.h"
#include "sensors/RecordBuffer.h"

namespace altivue {

void printValueRecord(const char* label, double value, std::int32_t timeStamp);

// The records that hold one double and a time stamp: the value (f64) at offset 0, timeStamp (s32) at 8.
// Derived names its value field in kField, its print label in kLabel and the values it takes in plausible;
// a payload with any other value is refused and the record keeps what it had.
template <class Derived>
class ValueRecord : public ISensorData {
public:
    static constexpr std::int32_t kSize = 12;

    const std::uint8_t* serialize(std::int32_t& length) override {
        ByteWriter& w = buffer_.restart();
        w.f64(self().*Derived::kField);
        w.s32(timeStamp);
        return buffer_.result(length);
    }
    bool deserialize(const std::uint8_t* data, std::uint32_t length) override {
        if (!fitsLayout(data, length, kSize)) return false;
        ByteReader r(data, length);
        const double value = r.f64();
        if (!Derived::plausible(value)) return false;
        self().*Derived::kField = value;
        timeStamp = r.s32();
        return true;
    }
    void print() const override {
        printValueRecord(Derived::kLabel, static_cast<const Derived&>(*this).*Derived::kField, timeStamp);
    }

    std::int32_t timeStamp = 0;

private:
    Derived& self() { return static_cast<Derived&>(*this); }

    RecordBuffer buffer_{kSize};
};

class Heading_Data : public ValueRecord<Heading_Data> {
public:
    std::int32_t getType() const override { return SensorDataType::Heading; }
    double heading = 0.0;  // degrees
    // The value is the ground track, not the nose's heading (the wind that tells them apart is not known
    // yet): instruments label it as a track. Local to the program; not serialized.
    bool isTrack = false;
    static constexpr double Heading_Data::*kField = &Heading_Data::heading;
    static constexpr const char* kLabel = "Heading [deg]";
    static bool plausible(double value) { return plausible::angle(value); }
};

class Altitude_Data : public ValueRecord<Altitude_Data> {
public:
    std::int32_t getType() const override { return SensorDataType::Altitude; }
    double altitude = 400.0;  // metres above mean sea level
    static constexpr double Altitude_Data::*kField = &Altitude_Data::altitude;
    static constexpr const char* kLabel = "Altitude [m MSL]";
    static bool plausible(double value) { return plausible::altitude(value); }
};

class GroundSpeed_Data : public ValueRecord<GroundSpeed_Data> {
public:
    std::int32_t getType() const override { return SensorDataType::GroundSpeed; }
    double groundSpeed = 0.0;  // knots
    static constexpr double GroundSpeed_Data::*kField = &GroundSpeed_Data::groundSpeed;
    static constexpr const char* kLabel = "GroundSpeed [kt]";
    static bool plausible(double value) { return plausible::speed(value); }
};

class VerticalSpeed_Data : public ValueRecord<VerticalSpeed_Data> {
public:
    std::int32_t getType() const override { return SensorDataType::VerticalSpeed; }
    double verticalSpeed = 0.0;  // metres per second
    static constexpr double VerticalSpeed_Data::*kField = &VerticalSpeed_Data::verticalSpeed;
    static constexpr const char* kLabel = "VerticalSpeed [m/s]";
    static bool plausible(double value) { return plausible::verticalSpeed(value); }
};

class TurnRate_Data : public ValueRecord<TurnRate_Data> {
public:
    std::int32_t getType() const override { return SensorDataType::TurnRate; }
    double turnRate = 0.0;  // degrees per second
    static constexpr double TurnRate_Data::*kField = &TurnRate_Data::turnRate;
    static constexpr const char* kLabel = "TurnRate [deg/s]";
    static bool plausible(double value) { return plausible::turnRate(value); }
};

class AirSpeed_Data : public ValueRecord<AirSpeed_Data> {
public:
    std::int32_t getType() const override { return SensorDataType::AirSpeed; }
    double airSpeed = 0.0;  // knots
    static constexpr double AirSpeed_Data::*kField = &AirSpeed_Data::airSpeed;
    static constexpr const char* kLabel = "AirSpeed [kt]";
    static bool plausible(double value) { return plausible::speed(value); }
};

// A value below any real pressure or temperature, marking a missing one.
constexpr double kMissingValue = -300.0;

// Pressure in hectopascals. The inside flag, not the payload, decides the type (10 inside, 11 outside); it is
// not serialized, so a received record keeps the flag of the type it was made for.
class Pressure_Data : public ValueRecord<Pressure_Data> {
public:
    Pressure_Data() = default;
    Pressure_Data(bool inside, std::int32_t timeStamp, double value) : value(value), inside(inside) {
        this->timeStamp = timeStamp;
    }
    std::int32_t getType() const override {
        return inside ? SensorDataType::InsidePressure : SensorDataType::OutsidePressure;
    }
    double value = kMissingValue;
    bool inside = true;
    static constexpr double Pressure_Data::*kField = &Pressure_Data::value;
    static constexpr const char* kLabel = "Pressure [hPa]";
    static bool plausible(double value) { return plausible::pressure(value, kMissingValue); }
};

// Temperature in degrees Celsius; types 12 (inside) and 13 (outside) as with pressure.
class Temperature_Data : public ValueRecord<Temperature_Data> {
public:
    Temperature_Data() = default;
    Temperature_Data(bool inside, std::int32_t timeStamp, double value) : value(value), inside(inside) {
        this->timeStamp = timeStamp;
    }
    std::int32_t getType() const override {
        return inside ? SensorDataType::InsideTemperature : SensorDataType::OutsideTemperature;
    }
    double value = kMissingValue;
    bool inside = true;
    static constexpr double Temperature_Data::*kField = &Temperature_Data::value;
    static constexpr const char* kLabel = "Temperature [deg C]";
    static bool plausible(double value) { return plausible::temperature(value, kMissingValue); }
};

class Position_Data : public ISensorData {
public:
    static constexpr std::int32_t kSize = 20;
    std::int32_t getType() const override { return SensorDataType::Position; }
    const std::uint8_t* serialize(std::int32_t& length) override;
    bool deserialize(const std::uint8_t* data, std::uint32_t length) override;
    void print() const override;

    double longitude = 8.3582;  // degrees, negative west
    double latitude = 49.3046;  // degrees, negative south
    std::int32_t timeStamp = 0;

private:
    RecordBuffer buffer_{kSize};
};

// Acceleration in metres per second squared; y is the vertical axis, x the lateral one.
class Acceleration_Data : public ISensorData {
public:
    static constexpr std::int32_t kSize = 28;
    std::int32_t getType() const override { return SensorDataType::Acceleration; }
    const std::uint8_t* serialize(std::int32_t& length) override;
    bool deserialize(const std::uint8_t* data, std::uint32_t length) override;
    void print() const override;

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::int32_t timeStamp = 0;

private:
    RecordBuffer buffer_{kSize};
};

// What a reader learns from Attitude_Data::resetKind: the attitude was re-initialised in this step.
enum AttitudeResetKind : std::int32_t {
    kNoReset = 0,
    kResetToUnitMatrices = 1,
    kResetInstallationMatrix = 2,
    kResetOrientationMatrix = 3,
};

class Attitude_Data : public ISensorData {
public:
    static constexpr std::int32_t kSize = 80;
    Attitude_Data() { rotation.identity(); }
    std::int32_t getType() const override { return SensorDataType::Attitude; }
    const std::uint8_t* serialize(std::int32_t& length) override;
    bool deserialize(const std::uint8_t* data, std::uint32_t length) override;
    void print() const override;

    Matrix3x3 rotation;
    std::int32_t resetKind = kNoReset;
    std::int32_t timeStamp = 0;

private:
    RecordBuffer buffer_{kSize};
};

// Amplitudes of the 90 Hz and 150 Hz tones of an ILS localizer (type 16) or glide slope (type 17). The type is
// fixed at construction and not serialized.
class LocGs_Data : public ISensorData {
public:
    static constexpr std::int32_t kSize = 8;
    explicit LocGs_Data(bool localizer) : type(localizer ? SensorDataType::Localizer : SensorDataType::Glideslope) {}
    std::int32_t getType() const override { return type; }
    const std::uint8_t* serialize(std::int32_t& length) override;
    bool deserialize(const std::uint8_t* data, std::uint32_t length) override;
    void print() const override;

    std::int32_t type;
    float amplitude90Hz = 0.0f;
    float amplitude150Hz = 0.0f;

private:
    RecordBuffer buffer_{kSize};
};

// Layout helpers shared by the records: the nine doubles of a matrix in row order.
void writeMatrix(ByteWriter& writer, const Matrix3x3& matrix);
Matrix3x3 readMatrix(ByteReader& reader);
// Finite, with orthonormal rows: what an attitude record may carry.
bool isRotation(const Matrix3x3& matrix);

}  // namespace altivue
