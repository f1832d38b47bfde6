#include "fusion/checks/FieldCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/Geo.h"

namespace altivue {
namespace {

// The earth's field in the world (x east, y up, z north): 50 uT, dip 60 degrees.
const Vector3d kEarth(0.0, -43.3, 25.0);

// A level device turned to the yaw (degrees clockwise from north, about the world's up axis).
Matrix3x3 levelAt(double yawDegrees) {
    return Matrix3x3::rotationAboutY(toRadians(yawDegrees));
}

// What a level device at the yaw reads of the world field, with a device-fixed iron and a little noise.
Vector3d reading(double yawDegrees, const Vector3d& world, const Vector3d& iron, int k) {
    const double noise = 0.3 * ((k % 3) - 1);
    return Matrix3x3::transform(Matrix3x3::transpose(levelAt(yawDegrees)), world) + iron +
           Vector3d(noise, -noise, noise);
}

struct Phase {
    double until;   // s
    double yaw;     // degrees, turned to at the phase's start
    Vector3d iron;  // device frame, uT
    bool trustedAtEnd;
};

// Runs the phases at 50 Hz; the trust at each phase's end, and how often the field was lost.
void runPhases(const std::vector<Phase>& phases, bool steersHeading, const char* what) {
    SCOPED_TRACE(what);
    FieldCheck check;
    double t = 0.0;
    int k = 0;
    for (const Phase& p : phases) {
        for (; t < p.until; t += 0.02, ++k) {
            check.add(reading(p.yaw, kEarth, p.iron, k), levelAt(p.yaw), false, steersHeading, t);
        }
        EXPECT_EQ(check.trusted(), p.trustedAtEnd) << "at " << p.until << " s";
    }
}

// A 12 uT iron along the device's x axis moves strength and dip by only 1.4 uT and 2.6 degrees while x points
// east (yaw 0, where it turns the heading by 26 degrees), and by 7 uT where x points north (yaw -90).
TEST(FieldCheck, IronFixedToTheDeviceIsNotTrustedAgainWhereItHides) {
    const Vector3d iron(12.0, 0.0, 0.0), none(0.0, 0.0, 0.0);
    runPhases({{20.0, 0.0, none, true},
               {40.0, 0.0, iron, true},      // hides where it appeared
               {60.0, -90.0, iron, false},   // shows
               {120.0, 0.0, iron, false},    // hides again, and stays distrusted
               {140.0, 0.0, none, false},    // gone, seen only where it hid
               {160.0, -90.0, none, true}},  // agreeing where it was off
              false, "iron that hides");
    // A disturbance that went away where it was seen is forgotten without a turn.
    runPhases({{20.0, -90.0, none, true}, {40.0, -90.0, iron, false}, {80.0, -90.0, none, true}}, false,
              "iron that went");
    // Agreeing through a quarter turn away from where it was off is trusted again too.
    runPhases({{20.0, -90.0, none, true},
               {40.0, -90.0, iron, false},
               {44.0, 0.0, none, false},
               {48.0, 50.0, none, false},
               {60.0, 95.0, none, true}},
              false, "agreeing through a turn");
}

// Where the field steers the heading, a field that turns about the vertical alone (iron across the meridian that
// leaves strength and dip as they were) is off; where the track steers it, the direction is not checked.
TEST(FieldCheck, AFieldTurningAboutTheVerticalIsOffWhereItSteersTheHeading) {
    for (const bool steers : {true, false}) {
        SCOPED_TRACE(steers ? "steers the heading" : "the track steers it");
        FieldCheck check;
        const Vector3d turned = Matrix3x3::transform(Matrix3x3::rotationAboutY(toRadians(25.0)), kEarth);
        bool lost = false;
        for (int k = 0; k * 0.02 < 40.0; ++k) {
            const double t = k * 0.02;
            check.add(reading(0.0, t < 20.0 ? kEarth : turned, Vector3d(0.0, 0.0, 0.0), k), levelAt(0.0), false, steers,
                      t);
            lost = lost || check.lost();
        }
        EXPECT_EQ(check.trusted(), !steers);
        EXPECT_EQ(lost, steers);
    }
}

// A field that changes while it is learned is learned from the change on; one whose offset grows slowly is off
// once the offset passes the bound, however slowly it grows (its scatter is not learned from it).
TEST(FieldCheck, TheFieldIsLearnedAfterAChangeAndASlowDriftDoesNotWidenItsBound) {
    {
        FieldCheck check;
        for (int k = 0; k * 0.02 < 12.0; ++k) {
            const double t = k * 0.02;
            check.add(reading(0.0, kEarth, Vector3d(0.0, t < 5.0 ? 0.0 : -9.0, 9.0), k), levelAt(0.0), false, false, t);
        }
        const Vector3d changed = Matrix3x3::transform(levelAt(0.0), Vector3d(0.0, -9.0, 9.0)) + kEarth;
        EXPECT_NEAR(check.strength(), changed.getLength(), 0.3);
    }
    {
        FieldCheck check;
        double offAt = -1.0;
        for (int k = 0; k * 0.02 < 200.0; ++k) {
            const double t = k * 0.02;
            const double grown = std::max(0.0, (t - 20.0) * 0.05);  // uT along the field, 3 uT a minute
            check.add(reading(0.0, kEarth * (1.0 + grown / 50.0), Vector3d(0.0, 0.0, 0.0), k), levelAt(0.0), false,
                      false, t);
            if (offAt < 0.0 && !check.trusted()) offAt = t;
        }
        EXPECT_GT(offAt, 20.0);
        EXPECT_LT(offAt, 20.0 + 4.0 / 0.05) << "off once about 3 uT beyond";
    }
}

// The dip is the orientation's: an attitude still tilted 8 degrees off while the field was learned (its first
// seconds in a turn, a start in flight) taught a dip that the settled attitude left, and the field was not
// believed for the rest of the flight. It is learned once the attitude has settled.
TEST(FieldCheck, TheDipIsLearnedOnlyOnceTheAttitudeHasSettled) {
    FieldCheck check;
    bool trustedLater = true;
    for (int k = 0; k * 0.02 < 60.0; ++k) {
        const double t = k * 0.02;
        const bool settled = t >= 15.0;
        // Until it settles the attitude is tilted 8 degrees about the east axis.
        const Matrix3x3 shown = settled ? levelAt(0.0) : Matrix3x3::rotationAboutX(toRadians(8.0));
        check.add(reading(0.0, kEarth, Vector3d(0.0, 0.0, 0.0), k), shown, false, false, t, settled);
        if (t > 30.0) trustedLater = trustedLater && check.trusted();
    }
    EXPECT_TRUE(trustedLater);
    EXPECT_NEAR(check.dip(), 60.0, 1.0);
}

// The attitude against the field's whole direction, at 50 Hz: a device banked 25 degrees in a turn of 3 deg/s,
// then level, whose shown attitude goes wrong at 60 s. A tilt error shows within a fraction of a second whatever
// its axis (along the magnetic meridian it turns the field about the vertical, across it it moves the dip); a
// sound attitude in the turn, or a heading a little off or drifting as the fusion pulls it, is not doubted; iron
// that turns the field doubts it too.
TEST(FieldCheck, ATiltErrorIsSeenInTheFieldsDirectionWithinASecond) {
    struct Case {
        const char* what;
        double yaw;       // degrees at the onset, held from then on
        Vector3d axis;    // device axis the shown attitude turns about
        double rateDegS;  // how fast it turns away (0: a step of stepDeg)
        double stepDeg;
        Vector3d iron;     // uT, device frame, from the onset
        double doubtedBy;  // s after the onset; below 0: never doubted
    };
    const Vector3d forward(0.0, 0.0, 1.0), right(1.0, 0.0, 0.0), up(0.0, 1.0, 0.0), none(0.0, 0.0, 0.0);
    const std::vector<Case> cases = {
        {"sound attitude", 0.0, forward, 0.0, 0.0, none, -1.0},
        {"roll error, nose along the meridian", 0.0, forward, 5.0, 0.0, none, 0.8},
        {"roll error, nose across the meridian", 90.0, forward, -5.0, 0.0, none, 0.8},
        {"pitch error, nose along the meridian", 0.0, right, 5.0, 0.0, none, 0.8},
        {"pitch error, nose across the meridian", 90.0, right, -5.0, 0.0, none, 0.8},
        {"heading 3 degrees off at once", 45.0, up, 0.0, 3.0, none, -1.0},
        {"heading drifting 1.5 deg/s", 45.0, up, 1.5, 0.0, none, -1.0},
        {"iron near the device", 45.0, forward, 0.0, 0.0, Vector3d(15.0, 0.0, 0.0), 0.5},
    };
    constexpr double kOnsetS = 60.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldCheck check;
        double doubtedAt = -1.0;
        bool doubtedBefore = false;
        int k = 0;
        for (double t = 0.0; t < kOnsetS + 5.0; t += 0.02, ++k) {
            // Level until 10 s (while the field is learned), then a banked turn until the onset; level after it.
            const bool turning = t >= 10.0 && t < kOnsetS;
            const double yaw = t < kOnsetS ? 3.0 * std::max(0.0, t - 10.0) - 150.0 + c.yaw : c.yaw;
            const Matrix3x3 truth = Matrix3x3::multiply(Matrix3x3::rotationAboutY(toRadians(yaw)),
                                                        Matrix3x3::rotationAboutZ(toRadians(turning ? 25.0 : 0.0)));
            const double since = t - kOnsetS;
            const double error = since < 0.0 ? 0.0 : c.stepDeg + c.rateDegS * since;
            Matrix3x3 shown = truth;
            if (error != 0.0) {
                const Matrix3x3 turn = c.axis.Z != 0.0   ? Matrix3x3::rotationAboutZ(toRadians(error))
                                       : c.axis.X != 0.0 ? Matrix3x3::rotationAboutX(toRadians(error))
                                                         : Matrix3x3::rotationAboutY(toRadians(error));
                shown = Matrix3x3::multiply(truth, turn);
            }
            const double noise = 0.3 * ((k % 3) - 1);
            const Vector3d field = Matrix3x3::transform(Matrix3x3::transpose(truth), kEarth) +
                                   (since >= 0.0 ? c.iron : none) + Vector3d(noise, -noise, noise);
            check.add(field, shown, false, false, t);
            if (since < 0.0) doubtedBefore = doubtedBefore || check.doubtsAttitude(t);
            if (since >= 0.0 && doubtedAt < 0.0 && check.doubtsAttitude(t)) doubtedAt = since;
        }
        EXPECT_FALSE(doubtedBefore);
        if (c.doubtedBy < 0.0) {
            EXPECT_LT(doubtedAt, 0.0) << "doubted " << doubtedAt << " s after the onset";
        } else {
            EXPECT_GE(doubtedAt, 0.0);
            EXPECT_LE(doubtedAt, c.doubtedBy);
        }
    }
}

// A tilt that grows too slowly for the fast check (an accelerometer's bias growing, which the fixes' checks share)
// moves the dip while the strength holds: the attitude is doubted for as long as the dip stays off. Iron that moves
// the strength is the magnetometer's fault, and a heading drift moves no dip.
TEST(FieldCheck, ADipOffWhileTheStrengthHoldsDoubtsTheAttitudeForAsLongAsItLasts) {
    struct Case {
        const char* what;
        Vector3d axis;     // device axis the shown attitude turns about from the onset
        double rateDegS;   // how fast
        double ironShare;  // iron along the field from the onset, a share of it
        bool doubtedAtEnd;
    };
    const Vector3d right(1.0, 0.0, 0.0), forward(0.0, 0.0, 1.0), up(0.0, 1.0, 0.0);
    const std::vector<Case> cases = {
        {"pitch growing 0.1 deg/s, nose along the meridian", right, 0.1, 0.0, true},
        {"pitch growing 0.1 deg/s the other way", right, -0.1, 0.0, true},
        {"heading drifting 0.1 deg/s", up, 0.1, 0.0, false},
        {"iron along the field", forward, 0.0, 0.2, false},
        {"sound attitude", forward, 0.0, 0.0, false},
    };
    constexpr double kOnsetS = 60.0, kEndS = 150.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldCheck check;
        bool doubtedBefore = false;
        int k = 0;
        double t = 0.0;
        for (; t < kEndS; t += 0.02, ++k) {
            const double error = t < kOnsetS ? 0.0 : c.rateDegS * (t - kOnsetS);
            const Matrix3x3 turn = c.axis.X != 0.0   ? Matrix3x3::rotationAboutX(toRadians(error))
                                   : c.axis.Y != 0.0 ? Matrix3x3::rotationAboutY(toRadians(error))
                                                     : Matrix3x3::rotationAboutZ(toRadians(error));
            const double noise = 0.3 * ((k % 3) - 1);
            const Vector3d field = kEarth * (1.0 + (t < kOnsetS ? 0.0 : c.ironShare)) + Vector3d(noise, -noise, noise);
            check.add(field, turn, false, false, t);
            if (t < kOnsetS) doubtedBefore = doubtedBefore || check.doubtsAttitude(t);
        }
        EXPECT_FALSE(doubtedBefore);
        EXPECT_EQ(check.doubtsAttitude(t), c.doubtedAtEnd);
    }
}

// Readings that are no field (zero, not finite) are passed over.
TEST(FieldCheck, ReadingsThatAreNoFieldArePassedOver) {
    FieldCheck check;
    for (int k = 0; k * 0.02 < 30.0; ++k) {
        const double t = k * 0.02;
        check.add(reading(0.0, kEarth, Vector3d(0.0, 0.0, 0.0), k), levelAt(0.0), false, true, t);
        check.add(Vector3d(0.0, 0.0, 0.0), levelAt(0.0), false, true, t);
        check.add(Vector3d(std::nan(""), 1.0, 1.0), levelAt(0.0), false, true, t);
    }
    EXPECT_TRUE(check.trusted());
    EXPECT_NEAR(check.strength(), 50.0, 0.3);
}

}  // namespace
}  // namespace altivue
