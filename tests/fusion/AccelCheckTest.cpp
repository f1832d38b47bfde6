// The accelerometer against the fixes' acceleration with the attitude held by the gyroscope over each window: a
// bias disagrees even where the fused attitude follows it; a sound accelerometer in straight flight and turns,
// with the fixes' noise and a heading a few degrees off, does not.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/Geo.h"
#include "core/Matrix3x3.h"
#include "fusion/checks/AccelCheck.h"
#include "fusion/estimators/InertialReference.h"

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

// One pass of the flight: the truth, the fused attitude, the gyroscope's turn since the pass before, the
// reading; on whole seconds a fix with 0.1 m/s of noise.
struct AccelPass {
    double t = 0.0;
    Matrix3x3 truth, fused, delta;
    Vector3d reading, velocity;
    bool fix = false;
    double fixEast = 0.0, fixNorth = 0.0;
};

template <typename OnPass>
void flyAccelFlight(const AccelFlight& f, double seconds, std::uint32_t seed, OnPass onPass) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    Matrix3x3 previous;
    double followed = 0.0;  // rad of tilt the fused attitude took from the bias
    for (int i = 0; i * kAccelPassStep <= seconds; ++i) {
        AccelPass p;
        const double t = p.t = i * kAccelPassStep;
        double heading = 0.0, rate = 0.0;
        p.truth = accelFlightAttitude(f, t, heading, rate);
        // Centripetal acceleration towards the turn's centre; the reading is gravity less it.
        p.velocity.set(kAccelFlightSpeed * std::sin(heading), 0.0, kAccelFlightSpeed * std::cos(heading));
        const Vector3d acceleration = Vector3d(p.velocity.Z, 0.0, -p.velocity.X) * rate;
        const Vector3d world = (acceleration + Vector3d(0.0, kAccelGravity, 0.0)) * -1.0;
        p.reading = Matrix3x3::transform(Matrix3x3::transpose(p.truth), world);
        double biasSize = 0.0;
        if (t >= f.biasFrom && t < f.biasUntil) {
            const double scale = f.ramp > 0.0 ? f.ramp * (t - f.biasFrom) : 1.0;
            p.reading += f.bias * scale;
            biasSize = f.bias.getLength() * scale;
        }
        p.reading += Vector3d{normal(random), normal(random), normal(random)} * 0.05;
        if (f.attitudeFollows) followed += (biasSize / kAccelGravity - followed) * kAccelPassStep / 3.0;
        p.fused = Matrix3x3::multiply(Matrix3x3::multiply(Matrix3x3::rotationAboutY(toRadians(f.headingError)),
                                                          Matrix3x3::rotationAboutZ(-followed)),
                                      p.truth);
        p.delta = i == 0 ? Matrix3x3{} : Matrix3x3::multiply(Matrix3x3::transpose(previous), p.truth);
        previous = p.truth;
        if (i % 100 == 0 && t > 0.0) {
            p.fix = true;
            p.fixEast = p.velocity.X + 0.1 * normal(random);
            p.fixNorth = p.velocity.Z + 0.1 * normal(random);
        }
        onPass(p);
    }
}

AccelOutcome flyAccel(const AccelFlight& f, double seconds, std::uint32_t seed) {
    AccelCheck check;
    AccelOutcome o;
    flyAccelFlight(f, seconds, seed, [&](const AccelPass& p) {
        check.addPass(p.fused, p.delta, p.reading, true, p.t);
        if (p.fix) check.addFix(p.t, p.fixEast, p.fixNorth, f.headingSettled, p.t);
        if (check.disagrees() && o.firstDisagreement < 0.0) o.firstDisagreement = p.t;
    });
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

// The inertial reference on the same flights: an accelerometer bias looks like a tilt until a turn shows it;
// then the estimate holds it within its sigma, and a published attitude that took the bias is doubted.
TEST(InertialReference, AnAccelerometerBiasIsKnownAfterATurnAndNotBefore) {
    const struct {
        const char* what;
        Vector3d bias;
        double biasFrom;
        bool follows;           // the published attitude takes the bias
        bool doubtedStraight;   // doubted in straight flight, 10 s after the bias until the turn
        bool doubtedAfterTurn;  // at the end
    } cases[] = {
        {"sound", {0.0, 0.0, 0.0}, 0.0, false, false, false},
        {"bias right and forward from the start", {0.6, 0.0, 0.4}, 0.0, false, false, false},
        {"bias of 1 m/s^2 from the start, published attitude following", {1.0, 0.0, 0.0}, 0.0, true, false, true},
        // A step in flight breaks the reference's model: doubted from then on, until a turn has shown the bias.
        {"step of 1 m/s^2 at 30 s, published attitude following", {1.0, 0.0, 0.0}, 30.0, true, true, true},
        {"step forward at 30 s, published attitude not following", {0.0, 0.0, -1.0}, 30.0, false, true, false},
    };
    constexpr double kTurnFrom = 70.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AccelFlight f;
        f.turnFrom = kTurnFrom;
        f.biasFrom = c.biasFrom;
        f.bias = c.bias;
        f.attitudeFollows = c.follows;
        InertialReference reference;
        Vector3d sigmaBefore, errorBefore;
        bool doubtedStraight = false, everDoubtedStraight = true;
        double gapAfter = 0.0;
        flyAccelFlight(f, kTurnFrom + 140.0, 5, [&](const AccelPass& p) {
            reference.addPass(p.fused, p.delta, p.reading, true, p.t);
            if (p.fix) reference.addFix(p.t, p.fixEast, p.fixNorth, 0.0, p.t);
            if (p.t >= c.biasFrom + 10.0 && p.t < kTurnFrom) {
                const bool d = reference.doubts();
                doubtedStraight = doubtedStraight || d;
                everDoubtedStraight = everDoubtedStraight && d;
            }
            if (std::fabs(p.t - (kTurnFrom - 0.5)) < 0.005) {
                sigmaBefore = reference.accelerometerBiasSigma();
                errorBefore = reference.accelerometerBias() - c.bias;
            }
            gapAfter = reference.tiltGapDeg(p.truth);
        });
        EXPECT_EQ(c.doubtedStraight ? everDoubtedStraight : doubtedStraight, c.doubtedStraight);
        // Before the turn the bias across the flight is not known: the covariance says so.
        EXPECT_GE(std::min(sigmaBefore.X, sigmaBefore.Z), 0.2);
        if (c.bias.getLength() > 0.0) EXPECT_GT(std::hypot(errorBefore.X, errorBefore.Z), 0.2);
        const Vector3d sigma = reference.accelerometerBiasSigma();
        const Vector3d error = reference.accelerometerBias() - c.bias;
        EXPECT_LE(std::max(sigma.X, sigma.Z), 0.15);
        EXPECT_LE(std::fabs(error.X), 3.0 * sigma.X + 0.02);
        EXPECT_LE(std::fabs(error.Z), 3.0 * sigma.Z + 0.02);
        EXPECT_LE(reference.tiltSigmaDeg(), 1.5);
        EXPECT_LE(gapAfter, 1.0);
        EXPECT_EQ(reference.doubts(), c.doubtedAfterTurn);
    }
}

// A step that breaks the reference's model leaves the published attitude doubted until the reference knows its
// tilt again; from the fix that makes it known, the attitude is judged against it. The published attitude took a
// bias of 3 m/s^2 and stays 16 degrees off: the doubt must hold through that fix (it lapsed for the pass that took
// it, judged against the tilt as it was before the fix, and one pass GOOD is a green lamp).
TEST(InertialReference, TheDoubtHoldsThroughTheFixThatMakesTheTiltKnownAgain) {
    AccelFlight f;
    f.turnFrom = 70.0;
    f.biasFrom = 30.0;
    f.bias.set(3.0, 0.0, 0.0);
    f.attitudeFollows = true;
    InertialReference reference;
    double firstDoubt = -1.0, lapse = -1.0;
    bool knownAgain = false;
    flyAccelFlight(f, 210.0, 5, [&](const AccelPass& p) {
        reference.addPass(p.fused, p.delta, p.reading, true, p.t);
        if (p.fix) reference.addFix(p.t, p.fixEast, p.fixNorth, 0.0, p.t);
        if (p.t < f.biasFrom + 5.0) return;
        if (firstDoubt < 0.0 && reference.doubts()) firstDoubt = p.t;
        if (firstDoubt >= 0.0 && !reference.doubts() && lapse < 0.0) lapse = p.t;
        knownAgain = knownAgain || reference.tiltSigmaDeg() <= 1.5;
    });
    ASSERT_GE(firstDoubt, 0.0);
    EXPECT_TRUE(knownAgain);
    EXPECT_LT(lapse, 0.0) << "the doubt lapsed at " << lapse << " s";
}

// A bias that keeps growing is followed by the reference, late: its attitude is no better than the published
// one, but the bias moving by metres per second squared within half a minute is no sound accelerometer's.
TEST(InertialReference, ABiasThatKeepsMovingIsDoubted) {
    const struct {
        const char* what;
        double ramp;  // m/s^2 per s from 60 s on, along the device's up axis
        bool doubted;
    } cases[] = {
        {"sound", 0.0, false},
        {"ramp of 0.05 m/s^2 per s", 0.05, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AccelFlight f;
        f.turnFrom = 0.0;
        f.biasFrom = c.ramp > 0.0 ? 60.0 : 1e9;
        f.bias.set(0.0, 1.0, 0.0);
        f.ramp = c.ramp;
        f.attitudeFollows = true;
        InertialReference reference;
        double firstDoubt = -1.0;
        bool drifting = false;
        flyAccelFlight(f, 150.0, 11, [&](const AccelPass& p) {
            reference.addPass(p.fused, p.delta, p.reading, true, p.t);
            if (!p.fix) return;
            reference.addFix(p.t, p.fixEast, p.fixNorth, 0.0, p.t);
            if (p.t >= 40.0 && reference.doubts() && firstDoubt < 0.0) firstDoubt = p.t;
            drifting = drifting || reference.biasDrifting();
        });
        EXPECT_EQ(drifting, c.doubted);
        if (c.doubted) {
            EXPECT_GE(firstDoubt, 60.0);
            EXPECT_LE(firstDoubt, 100.0);
        } else {
            EXPECT_LT(firstDoubt, 0.0);
        }
    }
}

TEST(InertialReference, TheInnovationTestRejectsAJumpedFix) {
    AccelFlight f;
    f.turnFrom = 30.0;
    InertialReference reference;
    int rejected = 0;
    flyAccelFlight(f, 120.0, 7, [&](const AccelPass& p) {
        reference.addPass(p.fused, p.delta, p.reading, true, p.t);
        if (!p.fix) return;
        reference.addFix(p.t, p.fixEast, p.fixNorth, 0.0, p.t);
        if (reference.rejected()) ++rejected;
    });
    EXPECT_LE(rejected, 1);
    EXPECT_FALSE(reference.doubts());
    // A fix 3 m/s off, then the next one sound.
    const Vector3d v = reference.velocity();
    reference.addFix(120.01, v.X + 3.0, v.Z, 0.0, 120.01);
    EXPECT_TRUE(reference.rejected());
    EXPECT_TRUE(reference.doubts());
    EXPECT_LE((reference.velocity() - v).getLength(), 0.1);
    reference.addFix(120.02, v.X, v.Z, 0.0, 120.02);
    EXPECT_FALSE(reference.rejected());
}

}  // namespace
}  // namespace altivue
