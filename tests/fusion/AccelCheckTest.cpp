// The accelerometer against the fixes' acceleration with the attitude held by the gyroscope over each window: a
// bias disagrees even where the fused attitude follows it; a sound accelerometer in straight flight and turns,
// with the fixes' noise and a heading a few degrees off, does not.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/Geo.h"
#include "core/Matrix3x3.h"
#include "fusion/AccelCheck.h"

namespace altivue {
namespace {

constexpr double kAccelGravity = 9.81;
constexpr double kAccelFlightSpeed = 50.0;  // m/s
constexpr double kAccelPassStep = 0.01;     // s between passes

struct AccelFlight {
    double turnFrom = 1e9;  // s: a coordinated turn at 3 deg/s from here on
    double biasFrom = 1e9;  // s: the accelerometer's bias (device frame, m/s^2) from here on
    double biasUntil = 1e9;
    Vector3d bias{0.0, 0.0, 0.0};
    double ramp = 0.0;             // m/s^2 per s along the bias's direction instead of a step
    bool attitudeFollows = false;  // the fused attitude tilts towards the biased reading (3 s)
    double headingError = 0.0;     // degrees of the fused attitude's heading
    bool headingSettled = true;    // as the check is told
};

struct AccelOutcome {
    double firstDisagreement = -1.0;  // s; -1: never
    bool disagreesAtEnd = false;
};

// The truth: heading turning at the turn's rate, bank of a coordinated turn; device frame x right, y up, z forward.
Matrix3x3 accelFlightAttitude(const AccelFlight& f, double t, double& heading, double& rate) {
    rate = t >= f.turnFrom ? toRadians(3.0) : 0.0;
    heading = rate * std::max(0.0, t - f.turnFrom);
    const double bank = std::atan(kAccelFlightSpeed * rate / kAccelGravity);
    return Matrix3x3::multiply(Matrix3x3::rotationAboutY(heading), Matrix3x3::rotationAboutZ(-bank));
}

AccelOutcome flyAccel(const AccelFlight& f, double seconds, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    AccelCheck check;
    AccelOutcome o;
    Matrix3x3 previous;
    double followed = 0.0;  // rad of tilt the fused attitude took from the bias
    for (int i = 0; i * kAccelPassStep <= seconds; ++i) {
        const double t = i * kAccelPassStep;
        double heading = 0.0, rate = 0.0;
        const Matrix3x3 truth = accelFlightAttitude(f, t, heading, rate);
        // Centripetal acceleration towards the turn's centre; the reading is gravity less it.
        const Vector3d velocity(kAccelFlightSpeed * std::sin(heading), 0.0, kAccelFlightSpeed * std::cos(heading));
        const Vector3d acceleration = Vector3d(velocity.Z, 0.0, -velocity.X) * rate;
        const Vector3d world = (acceleration + Vector3d(0.0, kAccelGravity, 0.0)) * -1.0;
        Vector3d reading = Matrix3x3::transform(Matrix3x3::transpose(truth), world);
        double biasSize = 0.0;
        if (t >= f.biasFrom && t < f.biasUntil) {
            const double scale = f.ramp > 0.0 ? f.ramp * (t - f.biasFrom) : 1.0;
            reading += f.bias * scale;
            biasSize = f.bias.getLength() * scale;
        }
        reading += Vector3d(normal(random), normal(random), normal(random)) * 0.05;
        if (f.attitudeFollows) followed += (biasSize / kAccelGravity - followed) * kAccelPassStep / 3.0;
        const Matrix3x3 fused =
            Matrix3x3::multiply(Matrix3x3::multiply(Matrix3x3::rotationAboutY(toRadians(f.headingError)),
                                                    Matrix3x3::rotationAboutZ(-followed)),
                                truth);
        const Matrix3x3 delta = i == 0 ? Matrix3x3{} : Matrix3x3::multiply(Matrix3x3::transpose(previous), truth);
        previous = truth;
        check.addPass(fused, delta, reading, true, t);
        if (i % 100 == 0 && t > 0.0) {
            check.addFix(t, velocity.X + 0.1 * normal(random), velocity.Z + 0.1 * normal(random), f.headingSettled, t);
        }
        if (check.disagrees() && o.firstDisagreement < 0.0) o.firstDisagreement = t;
    }
    o.disagreesAtEnd = check.disagrees();
    return o;
}

TEST(AccelCheck, ABiasDisagreesWithTheFixesEvenWhereTheAttitudeFollowsIt) {
    const Vector3d right(1.0, 0.0, 0.0), forward(0.0, 0.0, 1.0);
    const struct {
        const char* what;
        AccelFlight flight;
        double latest;  // s after 60 by which the check must disagree; negative: never
        bool atEnd;     // still disagreeing at the end (s 150)
    } cases[] = {
        {"sound, straight", {}, -1.0, false},
        {"sound, turning from 30 s", {30.0}, -1.0, false},
        {"sound, turning, heading 4 degrees off", {30.0, 1e9, 1e9, {0, 0, 0}, 0.0, false, 4.0}, -1.0, false},
        // Before the wind is known the heading is the track's, off by the wind's angle.
        {"sound, turning, heading the track's, 15 degrees off",
         {30.0, 1e9, 1e9, {0, 0, 0}, 0.0, false, 15.0, false},
         -1.0,
         false},
        {"step of 1 m/s^2 to the right, straight", {1e9, 60.0, 1e9, right}, 10.0, true},
        // Once the attitude has taken the bias in straight flight, the two agree again: only a turn tells.
        {"step to the right, straight, the attitude following it", {1e9, 60.0, 1e9, right, 0.0, true}, 10.0, false},
        {"step forward, straight", {1e9, 60.0, 1e9, forward}, 10.0, true},
        // A steady turn of 3 deg/s turns the bias slower than an attitude that follows within 3 s: seen at its
        // step, it agrees again once the attitude has taken it.
        {"step to the right in a turn, the attitude following it", {30.0, 60.0, 1e9, right, 0.0, true}, 10.0, false},
        {"ramp of 0.05 m/s^2 per s, straight", {1e9, 60.0, 1e9, right, 0.05}, 20.0, true},
        {"ramp in a turn, the attitude following it", {30.0, 60.0, 1e9, right, 0.05, true}, 20.0, true},
        {"bias for 20 s, then gone", {1e9, 60.0, 80.0, right}, 10.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AccelOutcome o = flyAccel(c.flight, 150.0, 3);
        if (c.latest < 0.0) {
            EXPECT_LT(o.firstDisagreement, 0.0);
        } else {
            EXPECT_GE(o.firstDisagreement, 60.0);
            EXPECT_LE(o.firstDisagreement, 60.0 + c.latest);
        }
        EXPECT_EQ(o.disagreesAtEnd, c.atEnd);
    }
}

}  // namespace
}  // namespace altivue
