#include "sensors/SensorData.h"

#include <cstdio>

namespace altivue {

void printValueRecord(const char* label, double value, std::int32_t timeStamp) {
    std::printf("%s: %f, time %d ms\n", label, value, timeStamp);
}

void writeMatrix(ByteWriter& writer, const Matrix3x3& matrix) {
    for (double v : matrix.m) writer.f64(v);
}

Matrix3x3 readMatrix(ByteReader& reader) {
    Matrix3x3 matrix;
    for (double& v : matrix.m) v = reader.f64();
    return matrix;
}

const std::uint8_t* Position_Data::serialize(std::int32_t& length) {
    ByteWriter& w = buffer_.restart();
    w.f64(longitude);
    w.f64(latitude);
    w.s32(timeStamp);
    return buffer_.result(length);
}
bool Position_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    if (!fitsLayout(data, length, kSize)) return false;
    ByteReader r(data, length);
    longitude = r.f64();
    latitude = r.f64();
    timeStamp = r.s32();
    return true;
}
void Position_Data::print() const {
    std::printf("Position: lon %f deg, lat %f deg, time %d ms\n", longitude, latitude, timeStamp);
}

const std::uint8_t* Acceleration_Data::serialize(std::int32_t& length) {
    ByteWriter& w = buffer_.restart();
    w.f64(x);
    w.f64(y);
    w.f64(z);
    w.s32(timeStamp);
    return buffer_.result(length);
}
bool Acceleration_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    if (!fitsLayout(data, length, kSize)) return false;
    ByteReader r(data, length);
    x = r.f64();
    y = r.f64();
    z = r.f64();
    timeStamp = r.s32();
    return true;
}
void Acceleration_Data::print() const {
    std::printf("Acceleration: (%f, %f, %f) m/s^2, time %d ms\n", x, y, z, timeStamp);
}

const std::uint8_t* Attitude_Data::serialize(std::int32_t& length) {
    ByteWriter& w = buffer_.restart();
    writeMatrix(w, rotation);
    w.s32(resetKind);
    w.s32(timeStamp);
    return buffer_.result(length);
}
bool Attitude_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    if (!fitsLayout(data, length, kSize)) return false;
    ByteReader r(data, length);
    rotation = readMatrix(r);
    resetKind = r.s32();
    timeStamp = r.s32();
    return true;
}
void Attitude_Data::print() const {
    const double* m = rotation.m;
    std::printf(
        "Attitude: /%f, %f, %f\\\n          |%f, %f, %f|\n          \\%f, %f, %f/\n"
        "          reset %d, time %d ms\n",
        m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], resetKind, timeStamp);
}

const std::uint8_t* LocGs_Data::serialize(std::int32_t& length) {
    ByteWriter& w = buffer_.restart();
    w.f32(amplitude90Hz);
    w.f32(amplitude150Hz);
    return buffer_.result(length);
}
bool LocGs_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    if (!fitsLayout(data, length, kSize)) return false;
    ByteReader r(data, length);
    amplitude90Hz = r.f32();
    amplitude150Hz = r.f32();
    return true;
}
void LocGs_Data::print() const {
    std::printf("%s: 90 Hz %f, 150 Hz %f\n", type == SensorDataType::Localizer ? "Localizer" : "Glideslope",
                static_cast<double>(amplitude90Hz), static_cast<double>(amplitude150Hz));
}

}  // namespace altivue
