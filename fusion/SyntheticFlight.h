#pragma once
// A synthetic flight for tests, tools and benchmarks: a scripted sequence of manoeuvres, each flown with
// constant body rates, sampled at a fixed rate into motion rows (the recording format of MotionReplay.h) with
// exact truth. The body rates of a row hold over the interval that ends at the row's time, so a gyro
// integration that applies each sample's rate to the interval since the previous sample reproduces the truth
// exactly. The aircraft flies along its nose (no sideslip, no wind) at a constant true airspeed.

#include <cstdint>
#include <vector>

#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "fusion/MotionReplay.h"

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
    // The body-to-world rotation (world x east, y up, z north) now.
    const Matrix3x3& getAttitude() const { return attitude_; }
    // The device-to-world rotation of the upright tablet (device x right, y up, z forward) now.
    Matrix3x3 getDeviceAttitude() const;
    double getTime() const { return time_; }

    // The rotation of body axes turned at constant body rate over dt (Rodrigues).
    static Matrix3x3 bodyRotation(const Vector3d& rate, double dt);

    static constexpr double kLatitude = 49.0;
    static constexpr double kLongitude = -7.0;
    static constexpr double kAltitude = 1000.0;
    // Field strength (microtesla) and inclination (degrees) of the earth's field, pointing north and down.
    static constexpr double kFieldStrength = 50.0;
    static constexpr double kDip = 60.0;

private:
    MotionRow makeRow(const Vector3d& rate) const;

    double dt_;
    double speed_;
    bool fixes_;
    double time_ = 0.0;
    std::int64_t sample_ = 0;
    std::int64_t samplesPerFix_;
    Matrix3x3 attitude_;
    Vector3d position_;      // east, up, north metres from the start
    Vector3d acceleration_;  // world, of the last interval
};

}  // namespace altivue
