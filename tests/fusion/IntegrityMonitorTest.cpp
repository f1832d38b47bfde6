// The integrity monitor's checks on small made-up streams: a check's bound follows the scatter it measured, a
// gyroscope's turn off the track's is flagged and measured, a field off its learned strength or dip is not
// trusted, and a gyroscope held at its range is clipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/Geo.h"
#include "core/Matrix3x3.h"
#include "fusion/checks/IntegrityMonitor.h"
#include "fusion/worker/LevelReasons.h"

namespace altivue {
namespace {

// A residual stream alternating about a mean: +-spread.
std::vector<double> alternating(double mean, double spread, int count) {
    std::vector<double> r;
    for (int i = 0; i < count; ++i) r.push_back(mean + (i % 2 == 0 ? spread : -spread));
    return r;
}

TEST(IntegrityMonitor, ACheckDisagreesBeyondTheScatterItMeasuredAndAgreesAgainAfterItsRuns) {
    struct Case {
        const char* what;
        double learnSpread;  // residuals the check first sees (mean 0)
        double offset;       // then this mean, with the same spread
        double allowance;
        bool disagrees;
    };
    const std::vector<Case> cases = {
        {"quiet, a step", 0.1, 1.5, 0.0, true},
        {"noisy, the same step", 2.0, 1.5, 0.0, false},
        {"quiet, a step that known effects allow", 0.1, 1.5, 2.0, false},
        {"quiet, no step", 0.1, 0.0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsistencyCheck check(0.6, 1.0, 5);
        EXPECT_FALSE(check.agrees()) << "before any residual";
        for (double r : alternating(0.0, c.learnSpread, 200)) check.add(r);
        EXPECT_TRUE(check.agrees());
        bool disagreed = false;
        for (double r : alternating(c.offset, c.learnSpread, 8)) {
            check.add(r, c.allowance);
            disagreed = disagreed || check.disagrees();
        }
        EXPECT_EQ(disagreed, c.disagrees);
        EXPECT_EQ(check.agrees(), !c.disagrees);
    }
}

TEST(IntegrityMonitor, ARestartedCheckAgreesOnlyAfterItsRuns) {
    ConsistencyCheck check(0.6, 1.0, 5);
    for (double r : alternating(0.0, 0.1, 50)) check.add(r);
    ASSERT_TRUE(check.agrees());
    check.restart();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(check.agrees()) << i;
        check.add(0.0);
    }
    check.add(0.0);
    EXPECT_TRUE(check.agrees());
}

// Straight and level north at 50 m/s, passes at 50 Hz and a fix a second; the gyro turns about the vertical at
// gyroDegS from step on.
struct YawRun {
    bool flagged = false;
    double flaggedAfter = -1.0;
    double bias = 0.0;  // deg/s: what the verdicts handed out as the gyro's bias about the vertical
};

YawRun flyNorth(double gyroDegS, double stepAt, double until) {
    IntegrityMonitor monitor;
    YawRun run;
    Matrix3x3 level;
    level.identity();
    for (int k = 0; k * 0.02 <= until; ++k) {
        const double t = k * 0.02;
        // The reading less the bias handed out so far.
        const double rate = toRadians((t >= stepAt ? gyroDegS : 0.0) - run.bias);
        monitor.addPass(level, Vector3d(0.0, rate, 0.0), true, t);
        if (k % 50 == 0) monitor.addFix(t, 0.0, 50.0, 0.0, level, true, 0.0, 0.0);
        const IntegrityVerdict v = monitor.verdict(true, true, t);
        run.bias += v.yawBiasDegS;
        if (t >= stepAt && v.turnRateDoubted && !run.flagged) {
            run.flagged = true;
            run.flaggedAfter = t - stepAt;
        }
    }
    return run;
}

TEST(IntegrityMonitor, AGyroTurningApartFromTheTrackIsFlaggedAndItsBiasMeasured) {
    struct Case {
        double gyroDegS;
        bool flagged;
        double within;  // s
    };
    for (const Case c : {Case{5.0, true, 2.0}, Case{-5.0, true, 2.0}, Case{2.0, true, 5.0}, Case{0.0, false, 0.0}}) {
        SCOPED_TRACE(std::to_string(c.gyroDegS) + " deg/s");
        const YawRun run = flyNorth(c.gyroDegS, 30.0, 60.0);
        EXPECT_EQ(run.flagged, c.flagged);
        if (!c.flagged) continue;
        EXPECT_LE(run.flaggedAfter, c.within);
        EXPECT_NEAR(run.bias, c.gyroDegS, 0.3);
    }
}

// The tilt measured from the fixes vouches for the attitude only as far as its noise lets it see: a receiver whose
// spans scatter by 5 degrees hides an error of that size in the residuals (their mean square was taken as the
// noise alone), and the filter's gains carry the measurements' noise into the attitude, which the residuals do not
// show either. Level north at 50 m/s, every other check agreeing.
TEST(IntegrityMonitor, TheTiltsBoundHoldsWhatItsMeasurementCannotSee) {
    struct Case {
        const char* what;
        double sigmaDeg;          // each span's residual alternates by this, its stated error
        Vector3d filterNoiseDeg;  // per device axis (level: y is up)
        bool doubted;
    };
    const std::vector<Case> cases = {
        {"panel receiver", 1.0, {0.0, 0.0, 0.0}, false},
        {"noisier receiver the check still resolves", 3.0, {0.0, 0.0, 0.0}, false},
        {"receiver too noisy to vouch for the tilt", 5.0, {0.0, 0.0, 0.0}, true},
        {"gains that carried 2 degrees of noise into the tilt", 1.0, {2.0, 0.0, 2.0}, true},
        {"noise carried into the heading alone", 1.0, {0.0, 3.0, 0.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntegrityMonitor monitor;
        Matrix3x3 level;
        level.identity();
        const Vector3d& n = c.filterNoiseDeg;
        const Vector3d variances(toRadians(n.X) * toRadians(n.X), toRadians(n.Y) * toRadians(n.Y),
                                 toRadians(n.Z) * toRadians(n.Z));
        bool doubted = false;
        for (int k = 0; k * 0.02 <= 60.0; ++k) {
            const double t = k * 0.02;
            monitor.addPass(level, Vector3d(0.0, 0.0, 0.0), true, t);
            if (k % 50 == 0) {
                monitor.addFix(t, 0.0, 50.0, 0.0, level, true, 0.0, 0.0);
                monitor.addTiltResidual(c.sigmaDeg, c.sigmaDeg, 0.0);
                monitor.setFilterNoise(variances, level);
            }
            const bool now = monitor.verdict(true, true, t).attitudeDoubted;
            if (t >= 30.0) doubted = doubted || now;
        }
        EXPECT_EQ(doubted, c.doubted);
    }
}

// One span's residual far beyond its stated error widens the tilt's bound for as long as it stays among the spans
// the bound is taken over; once it has left them the attitude is GOOD again within about a second. Held for three
// seconds after every such swing, the bound kept the attitude amber for much of a turbulent flight.
TEST(IntegrityMonitor, TheTiltsBoundLetsGoSoonAfterItIsBackWithinItsGoal) {
    IntegrityMonitor monitor;
    Matrix3x3 level;
    level.identity();
    double wideFrom = -1.0, wideUntil = -1.0;
    for (int k = 0; k * 0.02 <= 60.0; ++k) {
        const double t = k * 0.02;
        monitor.addPass(level, Vector3d(0.0, 0.0, 0.0), true, t);
        if (k % 50 == 0) {
            monitor.addFix(t, 0.0, 50.0, 0.0, level, true, 0.0, 0.0);
            // Spans of a second; the one at 30 s is off by 12 degrees against its stated 1.
            monitor.addTiltResidual(k == 1500 ? 12.0 : 1.0, 1.0, 0.0);
        }
        const bool wide = (monitor.verdict(true, true, t).why.attitude & doubtBit(Doubt::TiltBound)) != 0;
        if (t < 30.0) {
            ASSERT_FALSE(wide) << t;
        } else if (wide) {
            if (wideFrom < 0.0) wideFrom = t;
            wideUntil = t;
        }
    }
    // Wide from the outlying span on while it is among the newest ten, then held for at most about a second.
    EXPECT_NEAR(wideFrom, 30.0, 0.05);
    EXPECT_GE(wideUntil, 39.9);
    EXPECT_LE(wideUntil, 41.1);
}

// A roll-in: the newest span between fixes was flown straight, but the attitude already banks. The roll's RMS
// goal in turns holds from the bank on, not a span later.
TEST(IntegrityMonitor, ARollInIsATurnBeforeTheFixesShowIt) {
    struct Case {
        const char* what;
        double sigmaDeg;  // each span's residual and its stated error
        double bankDeg;
        bool doubted;
    };
    const std::vector<Case> cases = {
        {"panel receiver, banked", 1.0, 20.0, false},
        {"noisy receiver, level", 3.5, 0.0, false},
        {"noisy receiver, banked", 3.5, 20.0, true},
    };
    constexpr double kSpeed = 50.0;  // m/s
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntegrityMonitor monitor;
        const double bank = toRadians(c.bankDeg);
        const double rate = 9.81 * std::tan(bank) / kSpeed;  // rad/s, coordinated
        bool doubted = false;
        for (int k = 0; k * 0.02 <= 60.0; ++k) {
            const double t = k * 0.02;
            const Matrix3x3 attitude =
                Matrix3x3::multiply(Matrix3x3::rotationAboutY(rate * t), Matrix3x3::rotationAboutZ(-bank));
            const Vector3d deviceRate = Matrix3x3::transform(Matrix3x3::transpose(attitude), Vector3d(0.0, rate, 0.0));
            monitor.addPass(attitude, deviceRate, true, t);
            if (k % 50 == 0) {
                monitor.addFix(t, kSpeed * std::sin(rate * t), kSpeed * std::cos(rate * t), 0.0, attitude, true, 0.0,
                               0.0);
                monitor.addTiltResidual(c.sigmaDeg, c.sigmaDeg, 0.0);
            }
            const bool now = monitor.verdict(true, true, t).attitudeDoubted;
            if (t >= 30.0) doubted = doubted || now;
        }
        EXPECT_EQ(doubted, c.doubted);
    }
}

// Until the wind is known the heading is the track's, off the nose's by a crab that changes as the track turns. A
// roll-in after a long straight: the tilt spans flew straight and vouch for none of the tilt that the crab hides in
// the turn, so the roll's RMS in turns holds it until a span has flown the turn; where only a guess bounds the crab
// (the field not learned) it holds it throughout. North at 50 m/s, straight until 80 s, then a coordinated turn
// rolled into at 10 deg/s; the field's direction wanders by 9 degrees, every check agreeing.
TEST(IntegrityMonitor, ARollInIsNotGoodUntilATiltSpanHasFlownIt) {
    struct Case {
        const char* what;
        bool windKnown;
        bool field;
        bool doubtedAfterRollIn;  // at the turn's bank until the first span that flew it
        bool goodInTheTurn;       // from 10 s after the roll-in
    };
    const std::vector<Case> cases = {
        {"wind known", true, true, false, true},
        {"wind unknown, crab measured by the field", false, true, true, true},
        {"wind unknown, no field", false, false, true, false},
    };
    constexpr double kSpeed = 50.0;  // m/s
    constexpr double kRollInS = 80.0;
    const double bankDeg = 25.0;
    auto bankAt = [&](double t) { return toRadians(std::clamp((t - kRollInS) * 10.0, 0.0, bankDeg)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntegrityMonitor monitor;
        double heading = 0.0;  // rad
        bool doubtedStraight = false, goodAfterRollIn = false, doubtedInTheTurn = false;
        double spanFlownAt = -1.0;  // s: the first span whose start was already at the turn's bank
        for (int k = 0; k * 0.02 <= 120.0; ++k) {
            const double t = k * 0.02;
            const double bank = bankAt(t);
            const double rate = 9.81 * std::tan(bank) / kSpeed;  // rad/s, coordinated
            heading += rate * 0.02;
            const Matrix3x3 attitude =
                Matrix3x3::multiply(Matrix3x3::rotationAboutY(heading), Matrix3x3::rotationAboutZ(-bank));
            const Vector3d deviceRate = Matrix3x3::transform(Matrix3x3::transpose(attitude), Vector3d(0.0, rate, 0.0));
            monitor.addPass(attitude, deviceRate, true, t);
            if (c.field) {
                const double wander = toRadians(9.0 * std::sin(2.0 * M_PI * t / 40.0));
                const Vector3d world(20.0 * std::sin(wander), -40.0, 20.0 * std::cos(wander));
                monitor.addFieldHeading(attitude, Matrix3x3::transform(Matrix3x3::transpose(attitude), world), true,
                                        toDegrees(heading), c.windKnown, t);
            }
            if (k % 50 == 0) {
                monitor.addFix(t, kSpeed * std::sin(heading), kSpeed * std::cos(heading), 0.0, attitude, c.windKnown,
                               0.0, 0.0);
                monitor.addTiltResidual(1.0, 1.0, std::tan(bankAt(t - 1.0)));
                if (spanFlownAt < 0.0 && bankAt(t - 1.0) >= toRadians(bankDeg)) spanFlownAt = t;
            }
            const bool doubted = monitor.verdict(true, c.windKnown, t).attitudeDoubted;
            if (t >= 40.0 && t < kRollInS) doubtedStraight = doubtedStraight || doubted;
            if (bank >= toRadians(bankDeg) && spanFlownAt < 0.0) goodAfterRollIn = goodAfterRollIn || !doubted;
            if (t >= kRollInS + 10.0) doubtedInTheTurn = doubtedInTheTurn || doubted;
        }
        EXPECT_FALSE(doubtedStraight);
        EXPECT_EQ(goodAfterRollIn, !c.doubtedAfterRollIn);
        EXPECT_EQ(doubtedInTheTurn, !c.goodInTheTurn);
    }
}

// A gyroscope whose turn keeps a little off the track's, within what its check's scatter lets pass (a scale
// error in a turn, a bias that grows): the turn rate is within its goal only while what the check shows of it and
// the mean's scatter together stay within.
TEST(IntegrityMonitor, TheTurnRatesBoundHoldsTheBiasItsCheckShows) {
    struct Case {
        const char* what;
        double spread;  // deg/s: each span's residual alternates by this about the mean
        double offset;  // deg/s: the gyro's turn off the track's from stepAt on
        bool withinGoal;
    };
    const std::vector<Case> cases = {
        {"scattered, no offset", 0.5, 0.0, true},
        {"scattered, an offset the check lets pass", 0.5, 0.6, false},
        {"quiet, a small offset", 0.1, 0.3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntegrityMonitor monitor;
        Matrix3x3 level;
        level.identity();
        const double stepAt = 60.0;
        bool doubted = false;
        double t = 0.0;
        for (int k = 0; k * 0.02 <= stepAt + 6.0; ++k) {
            t = k * 0.02;
            const int span = k / 50;
            const double degS = (t >= stepAt ? c.offset : 0.0) + (span % 2 == 0 ? c.spread : -c.spread);
            monitor.addPass(level, Vector3d(0.0, toRadians(degS), 0.0), true, t);
            if (k % 50 == 0) monitor.addFix(t, 0.0, 50.0, 0.0, level, true, 0.0, 0.0);
            monitor.addTurnRate(0.0, 0.0, t);  // the smoothing's gap is not at issue
            doubted = doubted || (t >= stepAt && monitor.verdict(true, true, t).turnRateDoubted);
            if (t < stepAt) monitor.verdict(true, true, t);
        }
        EXPECT_FALSE(doubted) << "the check itself lets it pass";
        EXPECT_EQ(monitor.turnRateWithinGoal(t), c.withinGoal) << monitor.turnRateBound();
    }
}

// A receiver whose course scatters leaves each span's track turn off the gyroscope's by a deg/s: the bias the
// mean of many spans rules out, not that of the newest few, bounds the turn rate. A bias beyond the goal stays
// outside it however the spans scatter. Every verdict names the checks behind its flags.
TEST(IntegrityMonitor, TheTurnRatesBoundRulesOutABiasOverManySpans) {
    struct Case {
        const char* what;
        double courseDeg;  // 1 sigma of each fix's course
        double biasDegS;   // the gyro's turn off the track's throughout
        bool withinGoal;
    };
    const std::vector<Case> cases = {
        {"course scattered by 0.4 degrees, no bias", 0.4, 0.0, true},
        {"the same scatter, a bias beyond the goal", 0.4, 1.5, false},
        {"quiet course, a bias beyond the goal", 0.05, 1.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntegrityMonitor monitor;
        Matrix3x3 level;
        level.identity();
        std::mt19937 random(7);
        std::normal_distribution<double> course(0.0, c.courseDeg);
        double t = 0.0;
        bool named = true;
        for (int k = 0; k * 0.02 <= 120.0; ++k) {
            t = k * 0.02;
            monitor.addPass(level, Vector3d(0.0, toRadians(c.biasDegS), 0.0), true, t);
            if (k % 50 == 0) {
                const double track = toRadians(course(random));
                monitor.addFix(t, 50.0 * std::sin(track), 50.0 * std::cos(track), 0.0, level, true, 0.0, 0.0);
            }
            monitor.addTurnRate(0.0, 0.0, t);
            const IntegrityVerdict v = monitor.verdict(true, true, t);
            named = named && (v.why.attitude != 0) == v.attitudeDoubted && (v.why.heading != 0) == v.headingDoubted &&
                    (v.why.turnRate != 0) == v.turnRateDoubted;
            if (v.turnRateDoubted && c.biasDegS == 0.0) {
                EXPECT_NE(v.why.turnRate & doubtBit(Doubt::YawCheck), 0u) << describeDoubts(v.why.turnRate);
            }
        }
        EXPECT_TRUE(named);
        EXPECT_EQ(monitor.turnRateWithinGoal(t), c.withinGoal) << monitor.turnRateBound();
    }
}

TEST(IntegrityMonitor, DoubtsArePrintedByName) {
    EXPECT_EQ(describeDoubts(0), "");
    EXPECT_EQ(describeDoubts(doubtBit(Doubt::YawCheck) | doubtBit(Doubt::HeldAfterDoubt)),
              "yaw-check held-after-doubt");
    for (int d = 0; d < kDoubtCount; ++d) EXPECT_STRNE(doubtName(static_cast<Doubt>(d)), "?") << d;
}

TEST(IntegrityMonitor, AFieldOffItsStrengthOrDipIsNotTrustedUntilItAgreesAgain) {
    struct Case {
        const char* what;
        Vector3d offset;  // uT, from 20 s to 40 s
        bool trustedWhileOff;
    };
    const std::vector<Case> cases = {
        {"no offset", Vector3d(0.0, 0.0, 0.0), true},
        {"15 uT along the field", Vector3d(0.0, -9.0, 12.0), false},
        // Across the field and level, 15 uT moves strength and dip by 2 uT and 2 degrees only (and the heading
        // by 20 degrees): the heading's own check against the track less the wind is the one that sees it.
        {"15 uT across it, level", Vector3d(15.0, 0.0, 0.0), true},
        {"30 uT across it, level", Vector3d(30.0, 0.0, 0.0), false},
        {"1 uT", Vector3d(1.0, 0.0, 0.0), true},
    };
    Matrix3x3 level;
    level.identity();
    const Vector3d earth(0.0, -30.0, 40.0);  // 50 uT, dip 37 degrees
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntegrityMonitor monitor;
        bool trustedWhileOff = true;
        for (int k = 0; k * 0.02 <= 80.0; ++k) {
            const double t = k * 0.02;
            const bool off = t >= 20.0 && t < 40.0;
            const double noise = 0.3 * ((k % 3) - 1);
            monitor.addField(earth + Vector3d(noise, -noise, noise) + (off ? c.offset : Vector3d(0.0, 0.0, 0.0)), level,
                             false, false, true, t);
            if (off && t >= 22.0) trustedWhileOff = trustedWhileOff && monitor.fieldTrusted();
        }
        EXPECT_EQ(trustedWhileOff, c.trustedWhileOff);
        EXPECT_TRUE(monitor.fieldTrusted()) << "40 s after the offset went";
    }
}

TEST(IntegrityMonitor, AGyroscopeHeldAtItsRangeIsClippedAndForAWhileAfter) {
    struct Case {
        const char* what;
        std::vector<double> rollDegS;  // readings in a row about one axis
        bool othersNoisy;              // the other axes' readings change every time
        bool clipped;
    };
    const std::vector<Case> cases = {
        {"held at 250", {180.0, 240.0, 250.0, 250.0, 250.0}, false, true},
        {"held at -250", {-180.0, -250.0, -250.0, -250.0}, true, true},
        {"rolling through 250", {230.0, 245.0, 250.0, 255.0, 262.0}, true, false},
        {"held at 20 (a steady turn)", {20.0, 20.0, 20.0, 20.0, 20.0}, true, false},
        // A gyroscope whose range ends at 8 deg/s, in a turn: its reading holds for as long as the turn lasts.
        {"held at -8 for a tenth of a second", std::vector<double>(11, -8.0), true, true},
        {"held at 8 for fewer readings", std::vector<double>(9, 8.0), true, false},
        {"held at 3 (no gyroscope's range)", std::vector<double>(30, 3.0), true, false},
        {"a steady turn replayed without noise", std::vector<double>(30, 8.0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IntegrityMonitor monitor;
        double t = 0.0;
        int i = 0;
        for (double r : c.rollDegS) {
            const double noise = c.othersNoisy ? 1e-4 * (++i % 3) : 0.0;
            monitor.addGyroReading(Vector3d(toRadians(r), 0.01 + noise, 0.02), true, t);
            t += 0.01;
        }
        EXPECT_EQ(monitor.clipped(t), c.clipped);
        EXPECT_FALSE(monitor.clipped(t + 11.0));
    }
}

}  // namespace
}  // namespace altivue
