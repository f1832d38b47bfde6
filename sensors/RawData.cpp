/*
 * Packs a raw motion sample into one byte record and unpacks it again. The layout is a
 * length-prefixed fix, a length-prefixed text, then a tail of fixed size, and serialize and
 * deserialize must walk it in the same order. Unpacking first measures the payload against the two
 * lengths and touches the fields only once the sizes add up, so a refused payload leaves the old
 * sample in place.
 */
#include "sensors/RawData.h"

#include <cstdio>

#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/SensorData.h"

namespace altivue {

namespace {

void writeVector(ByteWriter& w, const Vector3d& v) {
    w.f64(v.X);
    w.f64(v.Y);
    w.f64(v.Z);
}

Vector3d readVector(ByteReader& r) {
    const double x = r.f64();
    const double y = r.f64();
    return {x, y, r.f64()};
}

}  // namespace

// Both rotations start as identity, so a sample that is not filled in yet describes no turn.
Raw_Data::Raw_Data() {
    orientation.identity();
    delta.identity();
}

// The returned pointer leads into buffer_, so the next call overwrites or frees the bytes; a
// caller that needs them longer must copy them.
const std::uint8_t* Raw_Data::serialize(std::int32_t& length) {
    const std::size_t needed = kFixedSize + sourceText.size();
    // Grown to the exact size; the content is written anew below.
    if (needed >= buffer_.capacity()) buffer_.replace(needed);
    ByteWriter& w = buffer_.restart();
    w.s32(GPS_Data::kSize);
    fix.write(w);
    w.s32(static_cast<std::int32_t>(sourceText.size()));
    w.string(sourceText);
    writeVector(w, accelerometer);
    writeVector(w, gyroscope);
    writeVector(w, magnetometer);
    w.u8(accAvail);
    w.u8(gyrAvail);
    w.u8(magAvail);
    w.u8(gpsAvail);
    writeMatrix(w, orientation);
    writeMatrix(w, delta);
    w.f64(deltaT0);
    w.f64(deltaT1);
    return buffer_.result(length);
}

bool Raw_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    if (data == nullptr || length < 4) return false;
    ByteReader r(data, length);
    const std::int32_t fixLength = r.s32();
    if (fixLength < 0 || static_cast<std::uint32_t>(fixLength) > length) {
        logMessage("Error: raw data of " + intToString(static_cast<std::int32_t>(length)) + " bytes gives a fix of " +
                   intToString(fixLength) + " bytes.\n");
        return false;
    }
    // The fix is read as 128 bytes; a shorter fix part would overlap the text length that follows it.
    if (fixLength < GPS_Data::kSize || !r.skip(static_cast<std::size_t>(fixLength)) || r.remaining() < 4) {
        logMessage("Error: Wrong raw data format.\n");
        return false;
    }
    const std::int32_t n = r.s32();
    // A negative text length counts as empty text.
    const std::uint64_t textLength = n < 1 ? 0 : static_cast<std::uint64_t>(n);
    // Everything after the text has a fixed size: check the whole payload before changing any field.
    const std::uint64_t fixedTail = kFixedSize - 8 - GPS_Data::kSize;
    // The match is exact, so surplus bytes are refused too: a text of 10 bytes needs 236 + 10 =
    // 246 bytes here.
    if (r.remaining() != textLength + fixedTail) {
        logMessage("Error: Wrong raw data format.\n");
        return false;
    }
    // r has already skipped the fix, so a second reader goes back to it; whatever a longer fix
    // part holds past kSize is ignored.
    ByteReader fixReader(data + 4, GPS_Data::kSize);
    fix.read(fixReader);
    sourceText = r.string(static_cast<std::size_t>(textLength));
    accelerometer = readVector(r);
    gyroscope = readVector(r);
    magnetometer = readVector(r);
    accAvail = r.u8();
    gyrAvail = r.u8();
    magAvail = r.u8();
    gpsAvail = r.u8();
    orientation = readMatrix(r);
    delta = readMatrix(r);
    deltaT0 = r.f64();
    deltaT1 = r.f64();
    return r.ok();
}

// The one-byte flags promote to int when passed to printf, which is why %d suits them.
void Raw_Data::print() const {
    std::printf("Raw sample \"%s\"\n", sourceText.c_str());
    std::printf("  acc (%f, %f, %f) m/s^2 (%d)\n", accelerometer.X, accelerometer.Y, accelerometer.Z, accAvail);
    std::printf("  gyr (%f, %f, %f) rad/s (%d)\n", gyroscope.X, gyroscope.Y, gyroscope.Z, gyrAvail);
    std::printf("  mag (%f, %f, %f) (%d)\n", magnetometer.X, magnetometer.Y, magnetometer.Z, magAvail);
    std::printf("  delta over %f .. %f s, fix delivered %d\n", deltaT0, deltaT1, gpsAvail);
    fix.print();
}

}  // namespace altivue
