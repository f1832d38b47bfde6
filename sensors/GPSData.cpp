/*
 * Turns a satellite fix into its 128-byte record and back, judges whether its values are
 * believable and formats its position for display. write and read step through the same fields in
 * the same order, and nothing in the bytes names a field, so one added, moved or resized in write
 * needs the same change in read and in kSize. serialize fills the record's own buffer, while
 * deserialize decodes into a temporary fix that replaces the record only after isPlausible has
 * accepted it.
 */
#include "sensors/GPSData.h"

#include <cmath>
#include <cstdio>

#include "core/Geo.h"
#include "core/Text.h"
#include "sensors/Plausibility.h"

namespace altivue {

namespace {

const wchar_t* const kNoPositionText = L"n/A";

// Whole degrees, the degree sign, the minutes cut to five characters, and the hemisphere letter. An angle
// that is no number or lies beyond the limit (from a damaged or hostile record) is no position.
std::wstring degreesAndMinutes(double angle, double limit, const wchar_t* positive, const wchar_t* negative) {
    const double magnitude = std::fabs(angle);
    // The test is negated because a comparison with NaN is false: NaN leaves here together with
    // values too large and does not reach the integer cast.
    if (!(magnitude <= limit)) return kNoPositionText;
    const std::int32_t degrees = static_cast<std::int32_t>(magnitude);
    std::wstring text = intToWideString(degrees);
    text += L"\xb0 ";
    // For 49.3045 the fraction 0.3045 times 60 gives 18.27 minutes; characters after the fifth are
    // dropped, not rounded.
    text += toWString((magnitude - degrees) * 60.0).substr(0, 5);
    text += L"' ";
    // An angle of exactly 0 takes the positive letter.
    text += angle < 0 ? negative : positive;
    return text;
}

}  // namespace

std::wstring GPS_Data::latitudeText() const {
    return degreesAndMinutes(latitude, 90.0, L"N", L"S");
}

std::wstring GPS_Data::longitudeText() const {
    return degreesAndMinutes(longitude, 180.0, L"E", L"W");
}

// The fields add up to kSize: 12 integers of 4 bytes, 9 doubles of 8 and 8 one-byte flags make 48
// + 72 + 8 = 128.
void GPS_Data::write(ByteWriter& w) const {
    w.s32(hour);
    w.s32(minute);
    w.s32(second);
    w.s32(millisecond);
    w.s32(timeStamp);
    w.f64(latitude);
    w.f64(longitude);
    w.s32(quality);
    w.s32(satellites);
    w.f64(altitude);
    w.s32(fixType);
    w.f64(pdop);
    w.f64(hdop);
    w.f64(vdop);
    w.s32(status);
    w.s32(day);
    w.s32(month);
    w.s32(year);
    w.f64(groundSpeed);
    w.f64(groundTrack);
    w.f64(magneticVariation);
    w.u8(hasTime);
    w.u8(hasPosition);
    w.u8(hasAltitude);
    w.u8(hasDilutionOfPrecision);
    w.u8(hasDate);
    w.u8(hasSpeed);
    w.u8(hasGroundTrack);
    w.u8(hasMagneticVariation);
}

// Checks neither length nor values; deserialize does both around it, and a caller that reads an
// embedded fix must see to them itself.
void GPS_Data::read(ByteReader& r) {
    hour = r.s32();
    minute = r.s32();
    second = r.s32();
    millisecond = r.s32();
    timeStamp = r.s32();
    latitude = r.f64();
    longitude = r.f64();
    quality = r.s32();
    satellites = r.s32();
    altitude = r.f64();
    fixType = r.s32();
    pdop = r.f64();
    hdop = r.f64();
    vdop = r.f64();
    status = r.s32();
    day = r.s32();
    month = r.s32();
    year = r.s32();
    groundSpeed = r.f64();
    groundTrack = r.f64();
    magneticVariation = r.f64();
    hasTime = r.u8();
    hasPosition = r.u8();
    hasAltitude = r.u8();
    hasDilutionOfPrecision = r.u8();
    hasDate = r.u8();
    hasSpeed = r.u8();
    hasGroundTrack = r.u8();
    hasMagneticVariation = r.u8();
}

const std::uint8_t* GPS_Data::serialize(std::int32_t& length) {
    write(buffer_.restart());
    return buffer_.result(length);
}

bool GPS_Data::deserialize(const std::uint8_t* data, std::uint32_t length) {
    if (!fitsLayout(data, length, kSize)) return false;
    ByteReader r(data, length);
    GPS_Data fix;
    fix.read(r);
    if (!fix.isPlausible()) return false;
    *this = fix;
    return true;
}

bool GPS_Data::isPlausible() const {
    // Each double must be finite even when the flag of its group is 0. The ranges below apply to
    // flagged groups, except satellites and dilutions, which are checked whatever the flags say.
    for (double v : {latitude, longitude, altitude, pdop, hdop, vdop, groundSpeed, groundTrack, magneticVariation}) {
        if (!std::isfinite(v)) return false;
    }
    if (hasPosition && !(plausible::latitude(latitude) && plausible::longitude(longitude))) return false;
    if (hasAltitude && !plausible::altitude(altitude)) return false;
    if (hasSpeed && !plausible::speed(groundSpeed)) return false;
    if (hasGroundTrack && !plausible::angle(groundTrack)) return false;
    if (hasTime && !plausible::timeOfDay(hour, minute, second, millisecond)) return false;
    if (hasDate && !plausible::date(day, month, year)) return false;
    if (!plausible::satellites(satellites)) return false;
    for (double d : {pdop, hdop, vdop}) {
        if (!plausible::dilution(d)) return false;
    }
    return !hasMagneticVariation || plausible::angle(magneticVariation);
}

void GPS_Data::wrapAngles() {
    // The flag keeps an undelivered track at its default of -1 instead of turning it into 359; a
    // delivered -90 becomes 270.
    if (hasGroundTrack) groundTrack = wrap360(wrap180(groundTrack));
    if (hasMagneticVariation) magneticVariation = wrap180(magneticVariation);
}

void GPS_Data::print() const {
    std::printf(
        "GPS fix\n"
        "  time %02d:%02d:%02d.%03d UTC (%d), date %02d.%02d.%04d (%d), stamp %d ms\n"
        "  lat %f deg, lon %f deg (%d), altitude %f m (%d)\n"
        "  quality %d, satellites %d, fix type %d, status %d\n"
        "  pdop %f, hdop %f, vdop %f (%d)\n"
        "  ground speed %f kt (%d), track %f deg (%d), variation %f deg (%d)\n",
        hour, minute, second, millisecond, hasTime, day, month, year, hasDate, timeStamp, latitude, longitude,
        hasPosition, altitude, hasAltitude, quality, satellites, fixType, status, pdop, hdop, vdop,
        hasDilutionOfPrecision, groundSpeed, hasSpeed, groundTrack, hasGroundTrack, magneticVariation,
        hasMagneticVariation);
}

}  // namespace altivue
