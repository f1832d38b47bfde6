#pragma once
// The ranges a decoded value must lie in to be taken: anything outside them (and anything that is not a
// finite number) comes from a damaged or confused source, and the record that carries it is refused.

#include <cmath>

namespace altivue::plausible {

inline bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// Degrees: any finite angle, as sources may send headings and tracks unwrapped.
inline bool angle(double degrees) {
    return std::isfinite(degrees);
}
inline bool latitude(double degrees) {
    return within(degrees, -90.0, 90.0);
}
inline bool longitude(double degrees) {
    return within(degrees, -180.0, 180.0);
}
// Metres above mean sea level: from below the Dead Sea shore to the edge of the stratosphere.
inline bool altitude(double metres) {
    return within(metres, -1000.0, 30000.0);
}
// Knots; -1 marks a speed the source does not know.
inline bool speed(double knots) {
    return within(knots, -1.0, 2000.0);
}
// Metres per second.
inline bool verticalSpeed(double metresPerSecond) {
    return within(metresPerSecond, -300.0, 300.0);
}
// Degrees per second.
inline bool turnRate(double degreesPerSecond) {
    return within(degreesPerSecond, -360.0, 360.0);
}
// Metres per second squared, one axis: 20 g.
inline bool acceleration(double metresPerSecondSquared) {
    return within(metresPerSecondSquared, -200.0, 200.0);
}
// Hectopascals, the missing-value marker, or 0 (a record that was never filled).
inline bool pressure(double hectopascals, double missing) {
    return hectopascals == missing || hectopascals == 0.0 || within(hectopascals, 1.0, 1200.0);
}
// Degrees Celsius, or the missing-value marker.
inline bool temperature(double celsius, double missing) {
    return celsius == missing || within(celsius, -100.0, 100.0);
}

}  // namespace altivue::plausible
