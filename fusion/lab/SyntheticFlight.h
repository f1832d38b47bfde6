#pragma once
// A synthetic flight for tests, tools and benchmarks: a scripted sequence of manoeuvres, each flown with
// constant body rates, sampled at a fixed rate into motion rows (the recording format of MotionReplay.h) with
// exact truth. The body rates of a row hold over the interval that ends at the row's time, so a gyro
// integration that applies each sample's rate to the interval since the previous sample reproduces the truth
// exactly. The aircraft flies along its nose (no sideslip) at a constant true airspeed, carried by the wind
// when one is set; turbulence adds smooth random wobbles of the attitude and vertical gusts, seeded.

#include <cstdint>
#include <random>
#include <vector>

#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "fusion/lab/MotionReplay.h"

namespace altivue {

struct Manoeuvre {
    double duration;  // s, rounded to whole samples
    Vector3d rate;    // body p, q, r in rad/s
};

class SyntheticFlight {
public:
    // sampleRate in Hz; fixes once a second (0: none); heading in degrees at the start, level.
    SyntheticFlight(double sampleRate, double speed, double headingDegrees, bool fixes = true);

    // Appends the rows of one manoeuvre.
    void fly(const Manoeuvre& m, std::vector<MotionRow>& rows);
    // Rows of a coordinated turn at the bank angle (degrees, positive right) for the duration, with a roll-in
    // and roll-out of three seconds each at constant roll rate.
    void coordinatedTurn(double bankDegrees, double duration, std::vector<MotionRow>& rows);
    // The seconds of a coordinated turn at the bank angle that turn the heading by `degrees` (without the
    // roll-in and roll-out).
    double turnDuration(double bankDegrees, double degrees) const;

    // Where the flight happens (from the next row on): the start's position and the earth's field there.
    struct Place {
        double latitude = kLatitude;
        double longitude = kLongitude;
        double altitude = kAltitude;
        double dip = 60.0;         // degrees, positive with the field pointing down (northern hemisphere)
        double declination = 0.0;  // degrees east of true north
    };
    void setPlace(const Place& place) { place_ = place; }
    // A steady horizontal wind (m/s) blowing towards the given direction (degrees true): the ground track and
    // speed of the fixes differ from the heading and the airspeed.
    void setWind(double speed, double towardsDegrees);
    // Turbulence: the attitude wobbles by about `attitudeDegrees` (one standard deviation, smooth over about a
    // second) and vertical gusts of about `gustSpeed` m/s (smooth over about two seconds) lift and drop the
    // aircraft; seeded.
    void setTurbulence(double attitudeDegrees, double gustSpeed, std::uint32_t seed);
    // The device-to-world rotation of the upright tablet (device x right, y up, z forward) now.
    Matrix3x3 getDeviceAttitude() const;
    double getTime() const { return time_; }

    // The default place.
    static constexpr double kLatitude = 49.0;
    static constexpr double kLongitude = -7.0;
    static constexpr double kAltitude = 1000.0;
    // Field strength (microtesla) of the earth's field.
    static constexpr double kFieldStrength = 50.0;

private:
    MotionRow makeRow(const Vector3d& rate) const;
    // The turbulence's extra body rate over the next sample and the vertical gust after it.
    Vector3d turbulenceRate();
    Vector3d windNow() const { return wind_ + Vector3d(0.0, gust_, 0.0); }

    double dt_;
    double speed_;
    bool fixes_;
    double time_ = 0.0;
    std::int64_t sample_ = 0;
    std::int64_t samplesPerFix_;
    Matrix3x3 attitude_;
    Vector3d position_;      // east, up, north metres from the start
    Vector3d acceleration_;  // world, of the last interval
    Place place_;
    Vector3d wind_;  // east, up, north m/s
    // Turbulence: two smoothing stages of the attitude wobble (rad, body axes), the gust (m/s).
    double wobble_ = 0.0;
    double gustSpeed_ = 0.0;
    std::mt19937 random_;
    std::normal_distribution<double> normal_{0.0, 1.0};
    Vector3d wobbleFirst_, wobbleSecond_;
    double gustFirst_ = 0.0, gust_ = 0.0;
};

}  // namespace altivue
