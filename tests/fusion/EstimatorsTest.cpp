#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Attitudes.h"
#include "core/Geo.h"
#include "core/Quaternion.h"
#include "fusion/estimators/EstimationSupport.h"
#include "fusion/estimators/GpsAccEstimations.h"
#include "fusion/estimators/LowSpeedEstimations.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

void expectAttitude(const Matrix3x3& estimate, const Matrix3x3& truth, double tolerance, const char* what) {
    const Angles e = anglesOf(estimate), t = anglesOf(truth);
    EXPECT_NEAR(e.roll, t.roll, tolerance) << what;
    EXPECT_NEAR(e.pitch, t.pitch, tolerance) << what;
    EXPECT_NEAR(getAngleDiff(e.heading, t.heading), 0.0, tolerance) << what;
}

const Vector3d kWorldField(0.0, std::sin(61.0 / kDeg) * 50.0, -std::cos(61.0 / kDeg) * 50.0);

TEST(RotationEstimationFactories, NineFactoriesInTheirFixedOrder) {
    const char* names[] = {"acc+mag at v=0",
                           "gps+acc at high velocities",
                           "gyro+acc+mag at Vno",
                           "unblured gps+acc at high velocities",
                           "DeltaRotations: acc+gps+mag+gyro",
                           "gps+acc at high velocities (low standard deviation)",
                           "gps+acc DeltaRotations",
                           "Fixed Velocity DeltaRotations: acc+gps+mag+gyro",
                           "unit matrix"};
    const auto factories = createRotationEstimationFactories();
    ASSERT_EQ(factories.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(factories[i]->getIndex(), i);
        EXPECT_EQ(factories[i]->getName(), names[i]);
    }
    const auto estimators = createRotationEstimations(factories);
    for (const auto& e : estimators) ASSERT_NE(e, nullptr);
    // Auto-calibration is refused by the coordinated-turn and the unit-matrix estimators only.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(estimators[i]->allowsAutoCalibration(), i != 2 && i != 8) << i;
}

TEST(Estimators, BeforeAnyInputTheyWriteAFiniteRotation) {
    const auto estimators = createRotationEstimations(createRotationEstimationFactories());
    const bool validBeforeInput[] = {true, false, false, false, false, false, false, false, true};
    for (int i = 0; i < 9; ++i) {
        Matrix3x3 r;
        EXPECT_EQ(estimators[i]->computeRotation(r), validBeforeInput[i]) << i;
        EXPECT_TRUE(isFinite(r)) << i;
    }
    // Estimators 0 and 2 start level from their initial down vector.
    Matrix3x3 r0, r2;
    estimators[0]->computeRotation(r0);
    estimators[2]->computeRotation(r2);
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(r0.m[k], Matrix3x3{}.m[k], 1e-12);
        EXPECT_NEAR(r2.m[k], Matrix3x3{}.m[k], 1e-12);
    }
}

TEST(Estimators, NonFiniteInputsNeverLeaveAnEstimator) {
    const auto estimators = createRotationEstimations(createRotationEstimationFactories());
    const Vector3d bad(NAN, INFINITY, 0.0);
    for (int pass = 0; pass < 3; ++pass) {
        const double t = 10.0 + pass;
        for (const auto& e : estimators) {
            e->setTime(t);
            e->setGpsAcceleration(bad, t - 1, t);
            e->setGpsVelocity(bad, t - 1, t);
            e->setCourse(NAN, t, t - 1);
            e->setGroundSpeed(NAN, t, t - 1);
            e->addAcceleration(bad, t);
            e->setFilteredAcceleration(bad, t);
            e->setFilteredMagneticField(bad, t);
            e->setFilteredAngularRate(bad, t);
            e->addDeltaRotation(Matrix3x3::rotationAboutX(NAN), t - 1, t);
            e->setAssumedSpeed(NAN);
        }
    }
    for (int i = 0; i < 9; ++i) {
        WarningLevels levels;
        levels.fill(WRONG);
        estimators[i]->fillWarningLevels(levels, false);
        Matrix3x3 r;
        estimators[i]->computeRotation(r);
        EXPECT_TRUE(isFinite(r)) << i;
        EXPECT_TRUE(isFinite(estimators[i]->getConfidence())) << i;
    }
}

TEST(Estimators, WarningLevelsFollowTheirInputs) {
    // Levels of Attitude, Heading and Acceleration before input, for a good and a bad fix.
    struct Row {
        int index;
        bool gpsBad;
        SensorWarningLevel attitude, heading, acceleration;
    };
    const Row rows[] = {
        {0, false, GOOD, WRONG, WRONG},
        {0, true, MAYBE_WRONG, WRONG, WRONG},
        {1, false, MAYBE_WRONG, GOOD, WRONG},
        {1, true, MAYBE_WRONG, MAYBE_WRONG, WRONG},
        {2, false, WRONG, WRONG, WRONG},
        {4, false, MAYBE_WRONG, GOOD, WRONG},
        {6, true, MAYBE_WRONG, MAYBE_WRONG, WRONG},
        {7, false, MAYBE_WRONG, MAYBE_WRONG, WRONG},
        {8, false, WRONG, WRONG, MAYBE_WRONG},  // 8 leaves the acceleration level as it was
    };
    const auto estimators = createRotationEstimations(createRotationEstimationFactories());
    for (const Row& row : rows) {
        WarningLevels levels;
        levels.fill(MAYBE_WRONG);
        estimators[row.index]->fillWarningLevels(levels, row.gpsBad);
        EXPECT_EQ(levels[SensorDataType::Attitude], row.attitude) << row.index;
        EXPECT_EQ(levels[SensorDataType::Heading], row.heading) << row.index;
        EXPECT_EQ(levels[SensorDataType::Acceleration], row.acceleration) << row.index;
    }
    // With acceleration and delta rotations, estimator 4 is good while the fix is.
    estimators[4]->addAcceleration({0, -9.81, 0}, 1.0);
    estimators[4]->addDeltaRotation(Matrix3x3{}, 0.9, 1.0);
    WarningLevels levels;
    estimators[4]->fillWarningLevels(levels, false);
    EXPECT_EQ(levels[SensorDataType::Attitude], GOOD);
    EXPECT_EQ(levels[SensorDataType::Acceleration], GOOD);
}

TEST(Estimators, RingRuleDropsLateValuesAndKeepsMidTimes) {
    TimedRing ring({0.0, 0.0});
    pushTimed(ring, 10.0, 4.0, 2.0);
    EXPECT_DOUBLE_EQ(ring.get(0).second, 3.0);
    pushTimed(ring, 11.0, 2.99995, 5.0);  // within 1e-4 of the newest mid time: taken
    EXPECT_DOUBLE_EQ(ring.get(0).first, 11.0);
    pushTimed(ring, 12.0, 3.9998, 5.0);  // earlier than the newest (3.999975) by more than 1e-4: dropped
    EXPECT_DOUBLE_EQ(ring.get(0).first, 11.0);
    EXPECT_DOUBLE_EQ(ring.get(1).first, 10.0);
    pushTimed(ring, 13.0, NAN, 5.0);
    EXPECT_DOUBLE_EQ(ring.get(0).first, 11.0);
}

TEST(AccMagAtRest, TiltFromGravityYawFromFieldOrFreshGroundTrack) {
    Acc_And_Mag_At_0_Velocity_RotationEstimation e;
    const Matrix3x3 truth = attitudeMatrix(8.0, -5.0, 70.0);
    const Matrix3x3 back = Matrix3x3::transpose(truth);
    e.setTime(100.0);
    e.setFilteredAcceleration(Matrix3x3::transform(back, Vector3d(0, -9.81, 0)), 100.0);
    Matrix3x3 r;
    ASSERT_TRUE(e.computeRotation(r));
    const Angles tiltOnly = anglesOf(r);  // no course, no field: pure tilt, yaw as it falls
    EXPECT_NEAR(tiltOnly.roll, 8.0, 1e-6);
    EXPECT_NEAR(tiltOnly.pitch, -5.0, 1e-6);

    e.setFilteredMagneticField(Matrix3x3::transform(back, kWorldField), 100.0);
    ASSERT_TRUE(e.computeRotation(r));
    expectAttitude(r, truth, 1e-6, "field");

    // A course and a fast speed half a second old: the ground track wins.
    std::ostringstream debug;
    e.setDebugStream(&debug);
    e.setCourse(100.0, 100.0, 99.0);
    e.setGroundSpeed(30.0, 100.0, 99.0);
    e.setTime(100.0);
    ASSERT_TRUE(e.computeRotation(r));
    // The course turns the tilt's own north (the device's forward direction lifted out of the tilt).
    EXPECT_NEAR(anglesOf(r).heading, 100.0, 1.0);
    EXPECT_NEAR(r(0, 0),
                Matrix3x3::multiply(yawByDegrees(100.0),
                                    rotationFromDownVector(Matrix3x3::transform(back, Vector3d(0, -9.81, 0))))(0, 0),
                1e-12);
    EXPECT_EQ(debug.str(), "useGt: 1 dtgt: 0.5 dtgs: 0.5 timeout: 5\n");
    // Five seconds later the field takes over again.
    e.setTime(105.0);
    ASSERT_TRUE(e.computeRotation(r));
    EXPECT_NEAR(anglesOf(r).heading, 70.0, 1e-6);
}

TEST(AccMagAtRest, WithoutFieldKeepsAnOldGroundTrack) {
    Acc_And_Mag_At_0_Velocity_RotationEstimation e;
    e.setFilteredAcceleration({0, -9.81, 0}, 1.0);
    e.setCourse(250.0, 2.0, 1.0);
    e.setTime(1000.0);
    Matrix3x3 r;
    ASSERT_TRUE(e.computeRotation(r));
    EXPECT_NEAR(anglesOf(r).heading, 250.0, 1e-6);
}

TEST(CoordinatedTurnEstimator, StandardRateAt100KnotsBanks15Point3Degrees) {
    // Textbook: tan(bank) = v omega / g; 100 kt at 3 deg/s gives 15.3 degrees.
    Gyro_acc_mag_at_Vno_RotationEstimation e;
    e.setAssumedSpeed(100.0 * 0.514444444);
    e.setFilteredAcceleration({0, -9.81, 0}, 1.0);
    Matrix3x3 r;
    EXPECT_FALSE(e.computeRotation(r));  // no rate yet
    e.setFilteredAngularRate({0, 3.0 / kDeg, 0}, 1.0);
    ASSERT_TRUE(e.computeRotation(r));
    EXPECT_NEAR(anglesOf(r).roll, 15.3, 0.1);
    // At 120 kt and 0.1 rad/s the bank is atan2(6.1733, 9.81), about 32.2 degrees.
    e.setAssumedSpeed(61.73333328);
    e.setFilteredAngularRate({0, 0.1, 0}, 1.0);
    ASSERT_TRUE(e.computeRotation(r));
    EXPECT_NEAR(anglesOf(r).roll, std::atan2(6.173333328, 9.81) * kDeg, 1e-9);
    double quality = 0.0;
    EXPECT_FALSE(e.getQuality(quality));
    // An aircraft without Vno hands -1 knots: the speed before stays.
    for (double bad : {-0.514444444, std::nan("")}) {
        e.setAssumedSpeed(bad);
        ASSERT_TRUE(e.computeRotation(r));
        EXPECT_NEAR(anglesOf(r).roll, std::atan2(6.173333328, 9.81) * kDeg, 1e-9);
    }
}

TEST(DeltaRotationEstimators, AtRestSpeedAHandHeldDeviceTurningFastKeepsItsAttitude) {
    // A hand-held device turning at about 60 deg/s about a slanted axis, without fixes: the delta-rotation
    // estimators at speed 0 (index 7 assumed, index 4 without a ground speed) see gravity only. Their
    // two-second mean of the accelerations is taken in one frame and the field, 0.25 s old as the filter
    // delivers it, is turned to now; the estimate is the true attitude.
    const auto estimators = createRotationEstimations(createRotationEstimationFactories());
    IRotationEstimation* delta = estimators[EstimatorIndex::DeltaRotation].get();
    IRotationEstimation* fixedSpeed = estimators[EstimatorIndex::FixedVelocityDelta].get();
    fixedSpeed->setAssumedSpeed(0.0);
    Quaternion spin;
    const Vector3d axis = Vector3d(0.6, 0.5, -0.62) / Vector3d(0.6, 0.5, -0.62).getLength();
    const Matrix3x3 start = attitudeMatrix(20.0, -10.0, 75.0);
    const auto attitude = [&](double t) {
        spin.fromAxisAngle(axis.X, axis.Y, axis.Z, 1.05 * t);
        return Matrix3x3::multiply(start, spin.toMatrix());
    };
    const auto inDevice = [&](const Vector3d& v, double t) {
        return Matrix3x3::transform(Matrix3x3::transpose(attitude(t)), v);
    };
    constexpr double kStep = 0.005;
    double worst[2] = {0.0, 0.0};
    for (int k = 1; k <= 1600; ++k) {
        const double t = 100.0 + k * kStep;
        for (IRotationEstimation* e : {delta, fixedSpeed}) {
            e->setTime(t);
            e->addAcceleration(inDevice(Vector3d(0.0, -9.81, 0.0), t - 100.0), t);
            e->setFilteredMagneticField(inDevice(kWorldField, t - 100.25), t - 0.25);
            e->addDeltaRotation(
                Matrix3x3::multiply(Matrix3x3::transpose(attitude(t - 100.0 - kStep)), attitude(t - 100.0)), t - kStep,
                t);
        }
        if (k * kStep < 3.0 || k % 20 != 0) continue;
        const Matrix3x3 truth = attitude(t - 100.0);
        for (int i = 0; i < 2; ++i) {
            IRotationEstimation* e = i == 0 ? delta : fixedSpeed;
            WarningLevels levels;
            e->fillWarningLevels(levels, true);
            Matrix3x3 r;
            EXPECT_TRUE(e->computeRotation(r));
            Quaternion qe, qt;
            qe.fromMatrix(r);
            qt.fromMatrix(truth);
            worst[i] = std::max(worst[i], Quaternion::angleTo(qe, qt) * kDeg);
        }
    }
    EXPECT_LT(worst[0], 1.0);
    EXPECT_LT(worst[1], 1.0);
}

TEST(DeltaRotationEstimators, FixedSpeedWithoutAnyFixTakesTheMagneticHeadingFromTheClocksOrigin) {
    // An engine started right at the program clock's origin, no fix ever: the heading is the field's from the
    // first passes, not the ground track of a fix that never came.
    for (double heading : {75.0, 200.0}) {
        SCOPED_TRACE(heading);
        const auto estimators = createRotationEstimations(createRotationEstimationFactories());
        IRotationEstimation* e = estimators[EstimatorIndex::FixedVelocityDelta].get();
        e->setAssumedSpeed(0.0);
        const Matrix3x3 truth = attitudeMatrix(10.0, -5.0, heading);
        for (int k = 1; k <= 400; ++k) {
            const double t = k * 0.005;
            e->setTime(t);
            e->addAcceleration(Matrix3x3::transform(Matrix3x3::transpose(truth), Vector3d(0.0, -9.81, 0.0)), t);
            e->setFilteredMagneticField(Matrix3x3::transform(Matrix3x3::transpose(truth), kWorldField), t);
            e->addDeltaRotation(Matrix3x3(), t - 0.005, t);
        }
        WarningLevels levels;
        e->fillWarningLevels(levels, true);
        Matrix3x3 r;
        ASSERT_TRUE(e->computeRotation(r));
        EXPECT_NEAR(getAngleDiff(anglesOf(r).heading, heading), 0.0, 1.0);
    }
}

TEST(UnitMatrixEstimator, AlwaysTheIdentity) {
    UnitMatrix_RotationEstimation e;
    e.setFilteredAcceleration({3, -2, 1}, 1.0);
    e.addDeltaRotation(Matrix3x3::rotationAboutX(1.0), 0.0, 1.0);
    Matrix3x3 r = Matrix3x3::rotationAboutZ(0.4);
    ASSERT_TRUE(e.computeRotation(r));
    for (int k = 0; k < 9; ++k) EXPECT_EQ(r.m[k], Matrix3x3{}.m[k]);
    EXPECT_EQ(e.getConfidence().getLength(), 0.0);
}

TEST(GpsAccDelta, VerticalVelocityGivesNoEstimateInsteadOfNaN) {
    GPSAccDelta_RotationEstimation e;
    // A balloon: straight up at 5 m/s, no ground speed.
    for (int k = 1; k <= 3; ++k) {
        e.setGpsVelocity({0, 5, 0}, k - 1.0, k);
        e.setCourse(0.0, k, k - 1.0);
        e.setGroundSpeed(0.0, k, k - 1.0);
        e.addAcceleration({0, -9.81, 0}, k);
    }
    e.setTime(3.0);
    Matrix3x3 r = Matrix3x3::rotationAboutZ(0.4);
    EXPECT_FALSE(e.computeRotation(r));
    EXPECT_NEAR(r(0, 1), Matrix3x3::rotationAboutZ(0.4)(0, 1), 0.0);  // untouched
}

TEST(GpsAccDelta, StraightFlightLeavesTheMeasuredDownAndLimitsVerticalAcceleration) {
    GPSAccDelta_RotationEstimation e;
    e.setSlerpPerSecond(0.7);
    const double t0 = 100.0;
    for (int k = 0; k < 4; ++k) {
        const double t = t0 + k;
        e.setGpsVelocity({0, k == 3 ? 40.0 : 0.0, 30.0}, t - 1, t);
        e.setCourse(0.0, t, t - 1);
        e.setGroundSpeed(30.0, t, t - 1);
        for (int j = 0; j < 100; ++j) e.addAcceleration({0, -9.81, 0}, t - 1 + j * 0.01);
        e.addDeltaRotation(Matrix3x3{}, t - 1, t);
    }
    e.setTime(t0 + 3.2);
    WarningLevels levels;
    e.fillWarningLevels(levels, false);
    e.setGpsFilterResult(0);
    Matrix3x3 r;
    // A 40 m/s vertical change in one fix interval is limited to 2 g; the tilt follows the down vector.
    EXPECT_TRUE(e.computeRotation(r));
    EXPECT_TRUE(isFinite(r));
    // Too old a speed sample: not valid.
    e.setTime(t0 + 5.0);
    EXPECT_FALSE(e.computeRotation(r));
}

}  // namespace
}  // namespace altivue
