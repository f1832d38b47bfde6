/*
 * Works out the numbers the 3D view and its flight display draw with: positions, rotations, pixel
 * offsets and colours. Each function depends on its arguments alone and keeps no state. Angles
 * come in as degrees and are turned into radians here. Sight, range and step are used as divisors
 * unchecked, so callers must pass values above 0.
 */
#include "maps/Map3DGeometry.h"

#include "core/Geo.h"
#include "core/Units.h"
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace altivue {

namespace {
constexpr double kDegToRad = M_PI / 180.0;
}  // namespace

// Elevation 30, azimuth 0, heading 90, radius 100 and altitude 500 give about (-86.6, 550, 0):
// behind an eastbound aircraft and 50 above it.
Vector3d orbitCameraPosition(double elevation, double azimuth, double heading, double radius, double altitude) {
    const double a = elevation * kDegToRad;
    const double b = azimuth * kDegToRad;
    const double h = heading * kDegToRad;
    const double r = -radius;
    const double x = r * std::cos(a) * std::cos(b);
    const double y = r * std::cos(a) * std::sin(b);
    const double z = -r * std::sin(a);
    return Vector3d(x * std::sin(h) + y * std::cos(h), z + altitude, x * std::cos(h) - y * std::sin(h));
}

bool usesPilotView(bool hasAttitude, double zoomOffset, double cameraBaseDistance, double planeWidth) {
    return hasAttitude && zoomOffset + cameraBaseDistance <= planeWidth;
}

QueryRect queryRectAround(double longitude, double latitude, double sight) {
    QueryRect rect;
    const double d = 2.0 * sight;
    // Only the longitude span uses the clamped latitude, since the cosine reaches 0 at the poles;
    // at 60 degrees it is twice latSpan. Across the 180 degree meridian, west comes out greater
    // than east.
    const double clamped = std::clamp(latitude, -89.9, 89.9);
    rect.latSpan = d / kMetresPerDegree;
    rect.lonSpan = d / std::cos(clamped * kDegToRad) / kMetresPerDegree;
    rect.west = wrap180(longitude - rect.lonSpan / 2.0);
    rect.east = wrap180(longitude + rect.lonSpan / 2.0);
    rect.north = latitude + rect.latSpan / 2.0;
    rect.south = latitude - rect.latSpan / 2.0;
    return rect;
}

irr::s32 labelKey(double distance) {
    return -static_cast<irr::s32>(std::lround(distance / units::kMetresPerFoot));
}

irr::video::SColor readableLabelColor(irr::video::SColor text, irr::video::SColor plate) {
    constexpr double kReadable = 4.5;
    if (contrastRatio(text, plate) >= kReadable) return text;
    const irr::video::SColor black(text.getAlpha(), 0, 0, 0), white(text.getAlpha(), 255, 255, 255);
    return contrastRatio(black, plate) >= contrastRatio(white, plate) ? black : white;
}

double labelFade(double distance, double sight) {
    return std::clamp(1.0 - (distance - 0.9 * sight) / (0.1 * sight), 0.0, 1.0);
}

irr::s32 labelShift(double distance, double sight, irr::s32 screenHeight) {
    const double shift = std::clamp(screenHeight / (8.0 * sight) * distance, 0.0, screenHeight * 0.125);
    return static_cast<irr::s32>(std::lround(shift));
}

Matrix3x3 trafficRotation(double track, double climb) {
    // The climb factor must act before the track: the other way round, an eastbound target would
    // roll instead of pitching.
    return Matrix3x3::multiply(Matrix3x3::rotationAboutY((track + 180.0) * kDegToRad),
                               Matrix3x3::rotationAboutX(climb * kDegToRad));
}

double trafficClimbAngle(double climbRate, double velocity) {
    constexpr double kUnknown = -100000.0;
    if (climbRate == kUnknown || velocity == kUnknown) return 0.0;
    // 1000 ft/min at 100 kt is 5.08 over 51.4 m/s, about 5.6 degrees; atan2 also copes with a
    // speed of 0.
    return std::atan2(climbRate * units::kMetresPerFoot / 60.0, velocity * units::kMetresPerSecondPerKnot) / kDegToRad;
}

Matrix3x3 pitchRotation(double pitch) {
    // The sign is opposite to the climb in trafficRotation because forward is +z here but -z in
    // the traffic model.
    return Matrix3x3::rotationAboutX(-pitch * kDegToRad);
}

irr::core::vector3df toEulerDegrees(const Matrix3x3& rotation) {
    return Matrix3x3::toMatrix4(rotation).getRotationDegrees();
}

irr::s32 tapeOffset(double x, double current, irr::s32 innerHeight, irr::s32 range) {
    return static_cast<irr::s32>(innerHeight / 2.0 + double(innerHeight) / range * (current - x));
}

double trackOffset(double direction, double track, irr::s32 innerWidth, irr::s32 range) {
    return innerWidth / 2.0 - double(innerWidth) / range * getAngleDiff(track, direction);
}

irr::s32 firstMajorTick(double value, irr::s32 range, irr::s32 step) {
    return static_cast<irr::s32>((value - range * 0.5) / step) * step;
}

irr::s32 firstMinorTick(double value, irr::s32 range, irr::s32 step) {
    const irr::s32 half = step / 2;
    irr::s32 m = static_cast<irr::s32>((value - range * 0.5) / half) * half;
    // Multiples of the full step are left to the major ticks: with step 100, a lower end of 800
    // moves on to 850.
    if (m % step == 0) m += half;
    return m;
}

irr::u32 safeAltitudeColor(double altitude, double minimumSafeAltitude) {
    const double feetAbove = (altitude - minimumSafeAltitude) / units::kMetresPerFoot;
    // 1.275 is 255 / 200, so each ramp is 200 ft long: green rises from 0 to 200 ft, then red
    // falls from 200 to 400 ft.
    const long red = std::clamp(std::lround((400.0 - feetAbove) * 1.275), 0L, 255L);
    const long green = std::clamp(std::lround(feetAbove * 1.275), 0L, 255L);
    return 0xff000000u + (static_cast<irr::u32>(red) << 16) + (static_cast<irr::u32>(green) << 8);
}

irr::s32 feetPerMinute(double metresPerSecond) {
    return static_cast<irr::s32>(std::lround(metresPerSecond / units::kMetresPerFoot * 60.0));
}

bool ilsDeviation(float amplitude90, float amplitude150, irr::s32 span, double& deviation) {
    if (amplitude90 + amplitude150 < 1e-5f) return false;
    const double weighted = 0.8064516 * amplitude90;
    // q lies between 0 and 1 for amplitudes that are not negative, which keeps the deviation
    // within half the span either way. Amplitudes of 1 and 1 with span 100 give about -5.4.
    const double q = weighted / (weighted + amplitude150);
    deviation = (2.0 * q - 1.0) * span / 2.0;
    return true;
}

}  // namespace altivue
