#pragma once
// The value-to-angle mappings of the instruments and the layout of their faces. The panels draw with these,
// and tools/gaugegen.cpp draws the dials, cards and needles from the same functions, so that every mark on a
// texture lies where the panel puts the needle for that value.
//
// Rotations are degrees as Renderer2D::drawImage takes them: positive counter-clockwise on the screen; a
// needle image at 0 points up. Dial angles of the speed indicator are degrees clockwise from the top.

#include <cmath>

#include "core/Units.h"

namespace altivue::gauge {

// The round face: a square of this fraction of the panel's centred square, centred in it.
constexpr double kFaceScale = 0.839344262295082;

// Unit conversions shared by the panels.
using units::kMetresPerFoot;
constexpr double kKmhPerKnot = units::kShownKmhPerKnot;
inline double metresToFeet(double metres) {
    return metres / kMetresPerFoot;
}
inline double metresPerSecondToFeetPerMinute(double v) {
    return v * 60.0 / kMetresPerFoot;
}

// ---- Attitude indicator ----
// The pitch image is this fraction of the face; one image height of shift is this many degrees of pitch.
constexpr double kPitchImageScale = 0.76;
constexpr double kPitchDegreesPerImageHeight = 90.0;

// ---- Altimeter ----
// One turn of each hand, in display units (feet or metres).
constexpr double kAltimeterHundredsTurn = 1000.0;
// Rotation of a hand that turns once per `unitsPerTurn`.
inline double altimeterHandRotation(double altitude, double unitsPerTurn) {
    return -360.0 * (altitude / unitsPerTurn);
}

// ---- Vertical speed indicator ----
// ln 2 / 1500: 1500 ft/min deflects the needle by 90 degrees.
constexpr double kVsiDecay = 0.00046209812033333334;
// Deflection in degrees from the zero mark for a rate in feet per minute.
inline double vsiDeflection(double feetPerMinute) {
    return 180.0 * (1.0 - std::exp(-std::fabs(feetPerMinute) * kVsiDecay));
}
// The needle's rotation: 90 (pointing left) at zero, towards up for climbs, towards down for descents.
inline double vsiNeedleRotation(double feetPerMinute) {
    const double d = vsiDeflection(feetPerMinute);
    return feetPerMinute >= 0.0 ? 90.0 - d : 90.0 + d;
}

// ---- Turn coordinator and slip indicator ----
constexpr double kStandardRate = 3.0;  // degrees per second
constexpr double kTurnBankDecay = 0.08377147609363535;
// Bank of the turn coordinator's symbol in degrees (always >= 0) for a turn rate in degrees per second.
inline double turnSymbolBank(double rate) {
    return 90.0 * (1.0 - std::exp(-kTurnBankDecay * std::fabs(rate)));
}
// Rotation of the symbol: clockwise (right wing down) for right turns.
inline double turnSymbolRotation(double rate) {
    return rate > 0.0 ? -turnSymbolBank(rate) : turnSymbolBank(rate);
}
// The ball's offset as a fraction of the square's width for the sideways acceleration (-1 .. 1).
constexpr double kTurnBallTravel = 0.3359;
constexpr double kTurnBallDecay = 1.732875;
inline double turnBallOffset(double sideways) {
    const double b = kTurnBallTravel * (1.0 - std::exp(-kTurnBallDecay * std::fabs(sideways)));
    return sideways >= 0.0 ? b : -b;
}
// Sideways acceleration: the first component over the vector's length (unchanged for a zero vector).
inline double sidewaysAcceleration(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return length == 0.0 ? x : x / length;
}
// The slip strip: width to height 747:142; the marker counts in 1/747 of the strip's width.
constexpr float kSlipStripRatio = 5.2605634f;
constexpr float kSlipPreviewRatio = 3.6440678f;
constexpr double kSlipUnits = 747.0;
constexpr double kSlipBandFraction = 0.47887325;  // 34/71: the band's height over the strip's height
inline int slipMarkerUnits(double rate) {
    const double magnitude = std::fabs(rate);
    if (magnitude <= 6.0) return static_cast<int>(28.0 * rate);
    const int e = static_cast<int>(373.0 - 465.22547207943126 * std::exp(-0.13658536585365855 * magnitude));
    return rate < 0.0 ? -e : e;
}

// ---- G-meter ----
inline double gMeterDeflection(double g) {
    const double magnitude = std::fabs(g);
    return magnitude < 5.0 ? 27.0 * magnitude : 180.0 - 903.8492 * std::exp(-0.6 * magnitude);
}
// 90 (pointing left) at 0 g; positive load factors turn it clockwise, towards up.
inline double gMeterNeedleRotation(double g) {
    return g >= 0.0 ? 90.0 - gMeterDeflection(g) : 90.0 + gMeterDeflection(g);
}

// ---- Speed indicator ----
// Dial angle in degrees clockwise from the top for speed x on a scale from scaleMin (20 degrees) to scaleMax
// (340 degrees) with the given exponent.
inline double speedDialAngle(double x, int scaleMin, int scaleMax, double exponent) {
    if (scaleMin >= scaleMax) return 340.0;
    if (x < scaleMin) return scaleMin < 1 ? 0.0 : 20.0 * x / scaleMin;
    return 320.0 * std::pow((x - scaleMin) / static_cast<double>(scaleMax - scaleMin), exponent) + 20.0;
}

// ---- Compass ----
// The direction of a point seen from the centre, counter-clockwise from the right in [0, 360); screen y
// grows downwards.
inline double touchDirection(int dx, int dy) {
    if (dx == 0 && dy == 0) return 0.0;
    double h = std::atan2(static_cast<double>(-dy), static_cast<double>(dx)) * 180.0 / 3.14159265358979323846;
    if (h < 0.0) h += 360.0;
    if (h >= 360.0) h -= 360.0;
    return h;
}

}  // namespace altivue::gauge
