#pragma once
// The ranges a decoded value must lie in to be taken: anything outside them (and anything that is not a
// finite number) comes from a damaged or confused source, and the record that carries it is refused.
//
// The limits are those of the aircraft this display serves, light aeroplanes and gliders: none flies above
// 15,000 m (gliders in mountain waves and turbocharged singles stay below), faster than 400 kt through the air
// (600 kt over the ground with a jet-stream wind), climbs or sinks faster than 75 m/s (14,800 ft/min), or
// pulls more than 10 g on any axis (aerobatic types are built for +6/-3 g, aerobatic gliders +7/-5 g).

#include <cmath>

namespace altivue::plausible {

inline bool within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// Degrees: an angle up to ten turns either way, as sources may send headings and tracks unwrapped; the taker
// wraps it. A larger one is no heading.
inline bool angle(double degrees) {
    return within(degrees, -3600.0, 3600.0);
}
// Radians of pitch: by definition within a quarter turn of the horizon. A pitch beyond is a source whose
// angles follow another convention (or none): the attitude it means cannot be told.
inline bool pitch(double radians) {
    return within(radians, -1.5707963267948966 - 1e-9, 1.5707963267948966 + 1e-9);
}
inline bool latitude(double degrees) {
    return within(degrees, -90.0, 90.0);
}
inline bool longitude(double degrees) {
    return within(degrees, -180.0, 180.0);
}
// Metres above mean sea level: from below the Dead Sea shore to the highest light aircraft or glider flight.
inline bool altitude(double metres) {
    return within(metres, -500.0, 15000.0);
}
// Knots: no light aeroplane or glider moves faster over the ground. The fastest single-engine turboprops cruise
// near 330 kt through the air and a jet-stream tailwind adds up to about 250 kt, so a true reading stays below it.
inline constexpr double kMaxSpeedKt = 600.0;
// Knots over the ground or through the air; -1 marks a speed the source does not know.
inline bool speed(double knots) {
    return within(knots, -1.0, kMaxSpeedKt);
}
// Metres per second.
inline bool verticalSpeed(double metresPerSecond) {
    return within(metresPerSecond, -75.0, 75.0);
}
// Degrees per second.
inline bool turnRate(double degreesPerSecond) {
    return within(degreesPerSecond, -360.0, 360.0);
}
// Metres per second squared, one axis: 10 g.
inline bool acceleration(double metresPerSecondSquared) {
    return within(metresPerSecondSquared, -98.1, 98.1);
}
// Hectopascals, the missing-value marker, or 0 (a record that was never filled).
inline bool pressure(double hectopascals, double missing) {
    return hectopascals == missing || hectopascals == 0.0 || within(hectopascals, 1.0, 1200.0);
}
// Hectopascals of air that can be flown in (from 15,000 m to the deepest low): a reading to show.
inline bool airPressure(double hectopascals) {
    return within(hectopascals, 100.0, 1100.0);
}
// UTC time of day (a leap second may read 60) and a date; a two-digit year as NMEA sends it, or a full one.
inline bool timeOfDay(int hour, int minute, int second, int millisecond) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 60 && millisecond >= 0 &&
           millisecond <= 999;
}
inline bool date(int day, int month, int year) {
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 &&
           ((year >= 0 && year <= 99) || (year >= 1980 && year <= 2200));
}
// Satellites in use; dilutions of precision (-1: not known).
inline bool satellites(int count) {
    return count >= 0 && count <= 255;
}
inline bool dilution(double value) {
    return value == -1.0 || within(value, 0.0, 100.0);
}

// Degrees Celsius, or the missing-value marker.
inline bool temperature(double celsius, double missing) {
    return celsius == missing || within(celsius, -100.0, 100.0);
}

}  // namespace altivue::plausible

// How long a source may stay silent (or, for a motion sensor, repeat one reading) before what depends on it is
// no longer GOOD, in seconds. Every bound counts from the last sample or record that was taken.
namespace altivue::silence {

// The device's motion sensors: a gyroscope or an accelerometer samples at 100 Hz and more, a magnetometer may run
// at 10 Hz. Stopped, the sensor is not used: without the gyroscope the turn rate is WRONG and the attitude and
// heading at most MAYBE_WRONG; without the accelerometer the attitude and acceleration are WRONG; without the
// magnetometer the heading is at most MAYBE_WRONG unless it is published as the track. Back, the gyroscope's
// attitude and heading are GOOD again only once they agree with the references.
inline constexpr double kGyroscopeStoppedS = 0.5;
inline constexpr double kAccelerometerStoppedS = 0.5;
inline constexpr double kMagnetometerStoppedS = 1.0;
// A measured reading repeated exactly: the noise of a working gyroscope or accelerometer changes every sample,
// a magnetometer's coarser steps can hold for seconds at rest. A frozen gyroscope turns the attitude by the rate
// it holds (in turbulence 5 deg/s and more): a quarter of a second of repeats (25 samples at 100 Hz) tells it.
inline constexpr double kGyroscopeFrozenS = 0.25;
inline constexpr double kAccelerometerFrozenS = 2.0;
inline constexpr double kMagnetometerFrozenS = 10.0;
// ...and only after this many repeats, so that a sensor read a few times a second is not frozen by two equal
// readings.
inline constexpr int kFrozenRepeats = 10;
// Fixes (the device's location service, through the fusion): dead-reckoned and MAYBE_WRONG after this long
// without a good one, WRONG (with the satellite count) after kFixLostS, as a held position is then surely off.
inline constexpr double kFixStaleS = 2.5;
inline constexpr double kFixLostS = 10.0;
// The flight simulator: every type WRONG after a second without a record (it sends 20 to 120 a second).
inline constexpr double kSimulatorSilentS = 1.0;
// Log replay: a type WRONG when its last record is this much recording time older than the replay time.
inline constexpr double kReplayTypeSilentS = 2.0;
// The UDP sensor: a type WRONG when none of its packets came within the sensor's time-out setting (its own
// setting, 500 ms unless changed).

// Any sensor: a type not delivered for this long is not shown as a reading (flags and dashes).
inline constexpr double kReadingStaleS = 2.5;

}  // namespace altivue::silence
