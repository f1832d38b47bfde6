/*
 * Converts the sensor records to and from fixed byte layouts and prints them. The deserialize
 * methods refuse a payload that does not fit the layout, read the checked values into locals, and
 * assign fields only after the checks, so a refused payload leaves the record as it was. The field
 * order in serialize and deserialize is the format itself: change both together, and kSize with
 * them.
 */
#include "sensors/SensorData.h"

#include <cmath>
#include <cstdio>

namespace altivue {

void printValueRecord(const char* label, double value, std::int32_t timeStamp) {
    std::printf("%s: %f, time %d ms\n", label, value, timeStamp);
}

void writeMatrix(ByteWriter& writer, const Matrix3x3& matrix) {
    for (double v : matrix.m) writer.f64(v);
}

// Returns a separate matrix, so that the caller can check it before replacing its own.
Matrix3x3 readMatrix(ByteReader& reader) {
    Matrix3x3 matrix;
    for (double& v : matrix.m) v = reader.f64();
    return matrix;
}

bool isRotation(const Matrix3x3& m) {
    for (double v : m.m) {
        // Needed before the tolerance test: a comparison with NaN is false, so a NaN dot product
        // would pass there.
        if (!std::isfinite(v)) return false;
    }
    // The rows are unit vectors at right angles: m times its transpose is the identity.
    constexpr double kTolerance = 0.05;
    // Entry (i, j) of the product is the dot product of rows i and j: 1 on the diagonal, 0
    // elsewhere. Rows scaled by 1.02 give 1.0404 and pass; scaled by 1.03 they give 1.0609 and are
    // refused.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double dot = 0.0;
            for (int k = 0; k < 3; ++k) dot += m.m[i * 3 + k] * m.m[j * 3 + k];
            if (std::fabs(dot - (i == j ? 1.0 : 0.0)) > kTolerance) return false;
        }
    }
    return true;
}

const std::uint8_t* Position_Data::serialize(std::int32_t& length) {
    ByteWriter& w = buffer_.restart();
    // 8 + 8 + 4 bytes make kSize 20.
    w.f64(longitude);
    w.f64(latitude);
    w.s32(timeStamp);
    return buffer_.result(length);
}
bool Position_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    if (!fitsLayout(data, length, kSize)) return false;
    ByteReader r(data, length);
    const double lon = r.f64();
    const double lat = r.f64();
    if (!plausible::longitude(lon) || !plausible::latitude(lat)) return false;
    longitude = lon;
    latitude = lat;
    // The reader moves on with each call, so the time stamp can only be read after both doubles.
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
    const double ax = r.f64();
    const double ay = r.f64();
    const double az = r.f64();
    if (!plausible::acceleration(ax) || !plausible::acceleration(ay) || !plausible::acceleration(az)) return false;
    x = ax;
    y = ay;
    z = az;
    timeStamp = r.s32();
    return true;
}
void Acceleration_Data::print() const {
    std::printf("Acceleration: (%f, %f, %f) m/s^2, time %d ms\n", x, y, z, timeStamp);
}

const std::uint8_t* Attitude_Data::serialize(std::int32_t& length) {
    ByteWriter& w = buffer_.restart();
    // Nine doubles take 72 bytes; the two integers bring the record to kSize 80.
    writeMatrix(w, rotation);
    w.s32(resetKind);
    w.s32(timeStamp);
    return buffer_.result(length);
}
bool Attitude_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    if (!fitsLayout(data, length, kSize)) return false;
    ByteReader r(data, length);
    const Matrix3x3 read = readMatrix(r);
    if (!isRotation(read)) return false;
    rotation = read;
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
    // Written in single precision, so two values fill kSize 8. There is no time stamp in this
    // layout.
    w.f32(amplitude90Hz);
    w.f32(amplitude150Hz);
    return buffer_.result(length);
}
bool LocGs_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    if (!fitsLayout(data, length, kSize)) return false;
    ByteReader r(data, length);
    const float a90 = r.f32();
    const float a150 = r.f32();
    if (!plausible::within(a90, 0.0, 1e6) || !plausible::within(a150, 0.0, 1e6)) return false;
    amplitude90Hz = a90;
    amplitude150Hz = a150;
    return true;
}
void LocGs_Data::print() const {
    std::printf("%s: 90 Hz %f, 150 Hz %f\n", type == SensorDataType::Localizer ? "Localizer" : "Glideslope",
                static_cast<double>(amplitude90Hz), static_cast<double>(amplitude150Hz));
}

}  // namespace altivue
