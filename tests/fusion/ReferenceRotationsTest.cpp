#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Attitudes.h"
#include "core/Geo.h"
#include "fusion/estimators/GyroBiasEstimator.h"
#include "fusion/worker/ReferenceRotations.h"
#include "sensors/IRawSource.h"

namespace altivue {
namespace {

void expectOrthonormal(const Matrix3x3& r) {
    const Matrix3x3 p = Matrix3x3::multiply(r, Matrix3x3::transpose(r));
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(p(i, j), i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
    }
    const double det = r(0, 0) * (r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1)) -
                       r(0, 1) * (r(1, 0) * r(2, 2) - r(1, 2) * r(2, 0)) +
                       r(0, 2) * (r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0));
    EXPECT_NEAR(det, 1.0, 1e-12);
}

TEST(RotationFromDownVector, MapsDownToWorldDownAndStaysOrthonormalForAnyLength) {
    const Vector3d downs[] = {{0, -1, 0}, {0, -9.81, 0}, {1, -2, 3}, {0.3, 5e-9, -0.4},
                              {0, 0, 1},  {0, 0, -7},    {2, 0, 0},  {1e-7, 1e-7, 1e-7}};
    for (const Vector3d& d : downs) {
        SCOPED_TRACE(testing::Message() << d.X << " " << d.Y << " " << d.Z);
        const Matrix3x3 r = rotationFromDownVector(d);
        expectOrthonormal(r);
        const Vector3d world = Matrix3x3::transform(r, d / d.getLength());
        EXPECT_NEAR(world.X, 0.0, 1e-12);
        EXPECT_NEAR(world.Y, -1.0, 1e-12);
        EXPECT_NEAR(world.Z, 0.0, 1e-12);
    }
}

TEST(RotationFromDownVector, TurnsTheDevicesForwardAxisToNorthWhenLevelAndNoneIsZero) {
    // Upright device: identity. Pitched nose down by 30 degrees: north stays in the device's y-z plane.
    const Matrix3x3 level = rotationFromDownVector({0, -1, 0});
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(level.m[i], Matrix3x3{}.m[i], 1e-15);
    const Matrix3x3 pitched = rotationFromDownVector({0, -std::cos(0.5), std::sin(0.5)});
    EXPECT_NEAR(pitched(2, 0), 0.0, 1e-12);
    for (const Vector3d& bad : {Vector3d(0, 0, 0), Vector3d(NAN, 0, -1), Vector3d(INFINITY, -1, 0)}) {
        const Matrix3x3 r = rotationFromDownVector(bad);
        EXPECT_TRUE(isFinite(r));
        for (int i = 0; i < 9; ++i) EXPECT_EQ(r.m[i], Matrix3x3{}.m[i]);
    }
}

TEST(HeadingFromRotation, ReadsTheHeadingFromTheMirroredField) {
    // In the fusion's frame the field of the northern hemisphere reads south and up (dip 61 degrees).
    const Vector3d fieldWorld(0.0, std::sin(61 / kDeg) * 50, -std::cos(61 / kDeg) * 50);
    for (double heading : {0.0, 45.0, 90.0, 200.0, 359.0}) {
        const Matrix3x3 truth = attitudeMatrix(12.0, -4.0, heading);
        const Vector3d field = Matrix3x3::transform(Matrix3x3::transpose(truth), fieldWorld);
        EXPECT_NEAR(getAngleDiff(headingFromRotation(truth, field), 0.0), 0.0, 1e-6) << heading;
        const Matrix3x3 level = attitudeMatrix(0.0, 0.0, heading);
        const Vector3d levelField = Matrix3x3::transform(Matrix3x3::transpose(level), fieldWorld);
        const double h = headingFromRotation(Matrix3x3{}, levelField);
        EXPECT_NEAR(std::fabs(getAngleDiff(h, heading)), 0.0, 1e-6) << heading;
    }
}

TEST(YawFromField, IsTheYawOfTheFieldsHeading) {
    // The same turn as through the heading's angle, for tilted attitudes all round, and for a field with no
    // horizontal part (180 degrees, as atan2(0, 0) gives).
    const Vector3d fieldWorld(0.0, std::sin(61 / kDeg) * 50, -std::cos(61 / kDeg) * 50);
    std::vector<std::pair<Matrix3x3, Vector3d>> cases;
    for (double heading = 5.0; heading < 360.0; heading += 40.0) {
        const Matrix3x3 tilt = attitudeMatrix(35.0, -20.0, 0.0);
        const Matrix3x3 truth = attitudeMatrix(35.0, -20.0, heading);
        cases.push_back({tilt, Matrix3x3::transform(Matrix3x3::transpose(truth), fieldWorld)});
    }
    cases.push_back({Matrix3x3{}, Vector3d(0.0, 40.0, 0.0)});
    for (const auto& [tilt, field] : cases) {
        const Matrix3x3 expected = Matrix3x3::rotationAboutY(toRadians(headingFromRotation(tilt, field)));
        const Matrix3x3 yaw = yawFromField(tilt, field);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(yaw.m[i], expected.m[i], 1e-9) << field.X << " " << i;
    }
    EXPECT_FALSE(isFinite(yawFromField(Matrix3x3{}, Vector3d(NAN, 1.0, 0.0))));
}

TEST(KeepHeadingDifference, ScalesTheHeadingDifferenceToTheGyroAndKeepsTheTilt) {
    auto heading = [](const Matrix3x3& m) { return toDegrees(std::atan2(m(0, 2), m(2, 2))); };
    struct Case {
        double roll, pitch, gyroHeading, difference, keep, referenceRoll;
    };
    for (const Case& c : {Case{0.0, 0.0, 10.0, 20.0, 0.1, 0.0}, Case{25.0, -10.0, 300.0, -150.0, 0.5, 25.0},
                          Case{-40.0, 15.0, 90.0, 60.0, 1.0, -40.0}, Case{5.0, 5.0, 180.0, 30.0, 0.0, 5.0},
                          Case{10.0, 3.0, 45.0, -12.0, 0.1, 12.0}, Case{0.0, 20.0, 350.0, 179.0, 0.1, 0.0},
                          Case{-5.0, 0.0, 0.0, -179.0, 0.5, -5.0}}) {
        const Matrix3x3 gyro = attitudeMatrix(c.roll, c.pitch, c.gyroHeading);
        const Matrix3x3 reference = attitudeMatrix(c.referenceRoll, c.pitch, c.gyroHeading + c.difference);
        const Matrix3x3 kept = keepHeadingDifference(reference, gyro, c.keep);
        expectOrthonormal(kept);
        // A turn about the vertical leaves the world-up row, the tilt, as it was.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(kept(1, j), reference(1, j), 1e-12) << c.difference;
        // Exact for equal tilts; within a tenth of a degree for a tilt that differs by two degrees.
        const double tolerance = c.referenceRoll == c.roll ? 1e-9 : 0.1;
        EXPECT_NEAR(getAngleDiff(heading(kept), heading(gyro)), c.keep * c.difference, tolerance) << c.difference;
    }
}

// An estimator that answers what the test sets and records what it was asked.
class ScriptedEstimation final : public IRotationEstimation {
public:
    explicit ScriptedEstimation(double yaw) : rotation_(Matrix3x3::rotationAboutY(yaw)) {}
    Vector3d getConfidence() const override { return confidence; }
    void setAssumedSpeed(double speed) override { speeds.push_back(speed); }
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override {
        ++fills;
        lastGpsBad = gpsBad;
        levels[SensorDataType::Attitude] = GOOD;
    }
    bool allowsAutoCalibration() const override { return autoCalibration; }

    bool valid = true;
    bool autoCalibration = true;
    Vector3d confidence{1, 1, 1};
    int fills = 0;
    int computes = 0;
    bool lastGpsBad = false;
    std::vector<double> speeds;
    Matrix3x3 rotation_;

protected:
    bool estimate(Matrix3x3& out) override {
        ++computes;
        out = rotation_;
        return valid;
    }
};

struct ScriptedSet {
    std::vector<std::unique_ptr<ScriptedEstimation>> owned;
    RotationEstimations raw{};
    ScriptedSet() {
        for (int i = 0; i < kRotationEstimationCount; ++i) {
            owned.push_back(std::make_unique<ScriptedEstimation>(0.1 * (i + 1)));
            raw[i] = owned.back().get();
        }
    }
    ScriptedEstimation& operator[](int i) { return *owned[i]; }
};

TEST(ReferenceSelector, StateMachineFollowsSpeedAndFixQuality) {
    struct Step {
        double knots;
        bool good;
        double now;
        int state;
        double stateTime;
    };
    // From the start state through every transition.
    const Step steps[] = {
        {50, false, 1, 0, 0},         // no good fix: stays in the start state
        {2, true, 2, 3, 2},           // good fix at standstill: slow, state time now
        {4.9, false, 3, 3, 2},        // slow with a bad fix: kept
        {6, false, 4, 2, 2},          // accelerating with a bad fix
        {6, true, 5, 1, 2},           // the fix comes good
        {6, false, 6, 2, 6},          // bad again: state time now
        {2, false, 7, 3, 7},          // slow always goes to 3 with now
        {2, true, 8, 3, 8},           // slow, good: state time now
        {2, false, 8 + 10800, 3, 8},  // not yet past the timeout
        {2, false, 8 + 10800.5, 0, 8},
        {10, true, 11000, 1, 8},  // start state, good and fast
        {10, false, 11001, 2, 11001},
        {10, false, 11001 + 18000.5, 0, 11001},
    };
    ReferenceSelector selector(FusionMode::Automatic, 6, 0.0);
    for (const Step& s : steps) {
        selector.updateState(s.knots, s.good, s.now);
        EXPECT_EQ(selector.getState(), s.state) << s.now;
        EXPECT_DOUBLE_EQ(selector.getStateTime(), s.stateTime) << s.now;
    }
    // A ground speed that is not a number is not slow.
    ReferenceSelector nan(FusionMode::Automatic, 6, 0.0);
    nan.updateState(NAN, true, 1.0);
    EXPECT_EQ(nan.getState(), ReferenceState::FastGoodFix);
}

TEST(ReferenceSelector, AutomaticModeAsksTheEstimatorsOfItsState) {
    ScriptedSet set;
    ReferenceSelector selector(FusionMode::Automatic, 6, 0.0);
    WarningLevels levels;
    ReferenceSet refs;

    // Start: the particle-like filter, 50 speeds from 0 to the maximum, never valid for auto-calibration.
    selector.setMaximumAssumedSpeed(49.0);
    selector.collect(set.raw, levels, true, refs);
    ASSERT_EQ(refs.rotations.size(), 50u);
    ASSERT_EQ(set[7].speeds.size(), 50u);
    EXPECT_DOUBLE_EQ(set[7].speeds.front(), 0.0);
    EXPECT_DOUBLE_EQ(set[7].speeds[1], 1.0);
    EXPECT_DOUBLE_EQ(set[7].speeds.back(), 49.0);
    EXPECT_FALSE(refs.valid);
    EXPECT_EQ(refs.key, &set[7]);
    EXPECT_TRUE(set[7].lastGpsBad);
    selector.setMaximumAssumedSpeed(-0.514444444);  // no Vno: the top speed stays
    EXPECT_DOUBLE_EQ(selector.getMaximumAssumedSpeed(), 49.0);

    // Slow with a good fix: estimator 0 alone.
    selector.updateState(1.0, true, 1.0);
    selector.collect(set.raw, levels, false, refs);
    ASSERT_EQ(refs.rotations.size(), 1u);
    EXPECT_EQ(refs.key, &set[0]);
    EXPECT_TRUE(refs.valid);

    // Fast with a bad fix: estimator 4.
    selector.updateState(20.0, false, 2.0);
    selector.collect(set.raw, levels, true, refs);
    EXPECT_EQ(refs.key, &set[4]);

    // Fast with a good fix: the combination, valid only through estimator 4, with its own key.
    selector.updateState(20.0, true, 3.0);
    set[6].confidence.set(1, 1, 1);
    set[4].confidence.set(1, 0.1, 0.5);
    selector.collect(set.raw, levels, false, refs);
    ASSERT_EQ(refs.rotations.size(), 2u);
    EXPECT_TRUE(refs.valid);
    EXPECT_NEAR(refs.confidence.Y, 0.55, 1e-12);
    EXPECT_NEAR(refs.confidence.Z, 0.75, 1e-12);
    const void* combinationKey = refs.key;
    for (int i = 0; i < kRotationEstimationCount; ++i) EXPECT_NE(combinationKey, &set[i]);
    set[4].valid = false;
    selector.collect(set.raw, levels, false, refs);
    ASSERT_EQ(refs.rotations.size(), 1u);
    EXPECT_FALSE(refs.valid);
    EXPECT_EQ(refs.key, combinationKey);
    set[6].valid = false;
    selector.collect(set.raw, levels, false, refs);
    EXPECT_EQ(refs.rotations.size(), 1u);  // the identity stands in
    EXPECT_EQ(refs.confidence.getLength(), 0.0);
}

TEST(ReferenceSelector, ChosenEstimatorModesCheckAutoCalibrationAndPickTheAttitude) {
    ScriptedSet set;
    WarningLevels levels;
    ReferenceSet refs;
    ReferenceSelector gyroWith(FusionMode::GyroWithEstimator, 2, 0.0);
    set[2].autoCalibration = false;
    gyroWith.collect(set.raw, levels, false, refs);
    EXPECT_EQ(refs.key, &set[2]);
    EXPECT_FALSE(refs.valid);
    set[2].valid = false;
    gyroWith.collect(set.raw, levels, false, refs);
    ASSERT_EQ(refs.rotations.size(), 1u);  // an invalid result still counts as a reference

    const Matrix3x3 device = Matrix3x3::rotationAboutX(0.3);
    EXPECT_EQ(gyroWith.chooseAttitude(true, device, refs).m[4], device.m[4]);
    EXPECT_EQ(gyroWith.chooseAttitude(false, device, refs).m[0], refs.rotations[0].m[0]);
    ReferenceSelector only(FusionMode::EstimatorOnly, 3, 0.0);
    only.collect(set.raw, levels, false, refs);
    EXPECT_EQ(only.chooseAttitude(true, device, refs).m[0], set[3].rotation_.m[0]);

    // Out-of-range choices and unknown modes give the identity, invalid.
    for (ReferenceSelector bad : {ReferenceSelector(FusionMode::EstimatorOnly, 9, 0.0), ReferenceSelector(7, 0, 0.0)}) {
        bad.collect(set.raw, levels, false, refs);
        ASSERT_EQ(refs.rotations.size(), 1u);
        EXPECT_EQ(refs.rotations[0].m[2], 0.0);
        EXPECT_FALSE(refs.valid);
        EXPECT_EQ(refs.key, nullptr);
    }
}

// A raw source that records the calibration calls.
class RecordingSource final : public IRawSource {
public:
    bool hasMotionSensors() override { return true; }
    void lockAndRead(PointerHolder*, std::int32_t) override {}
    void unlock() override {}
    bool isUsable() override { return true; }
    bool getAcceleration(Vector3d&) override { return true; }
    bool getGyro(Vector3d&) override { return true; }
    bool getMagneticField(Vector3d&) override { return true; }
    bool getRawMagneticField(Vector3d&) override { return true; }
    bool getGPS(GPS_Data&) override { return false; }
    bool getRotation(Matrix3x3&) override { return true; }
    bool getDeltaRotation(Matrix3x3&, double&, double&) override { return true; }
    std::string getLastText() override { return {}; }
    void setRotation(PointerHolder*, const Matrix3x3& r) override {
        ++rotations;
        rotation = r;
    }
    void setGyroOffsets(PointerHolder*, double x, double y, double z, double) override {
        ++offsetCalls;
        offsets.set(x, y, z);
    }
    void setMagneticOffsets(PointerHolder*, double, double, double) override {}
    void setInstallationMatrix(PointerHolder*, const Matrix3x3&) override { ++installations; }
    bool getExtraVector(PointerHolder*, Vector3d&) override { return false; }
    bool isConnected() override { return true; }
    std::string getName() override { return "recording"; }

    int rotations = 0, offsetCalls = 0, installations = 0;
    Matrix3x3 rotation;
    Vector3d offsets;
};

TEST(CalibrationAndFusion, HandsChangesToTheSourceOrFusesTheReferences) {
    RecordingSource source;
    GyroBiasEstimator gyroBias(0.4, 1.0, 2.5, 36000.0, 0.0);
    FusionCalibration calibration;
    calibration.installationChanged = true;
    calibration.calibrationChanged = true;
    calibration.gyroBias.set(0.01, 0.02, 0.03);
    ReferenceSet refs;
    refs.rotations.push_back(Matrix3x3::rotationAboutX(0.2));
    runCalibrationAndFusion(calibration, source, gyroBias, refs, Matrix3x3{}, 1.0, 0.7);
    EXPECT_EQ(source.installations, 1);
    EXPECT_EQ(source.offsetCalls, 1);
    EXPECT_DOUBLE_EQ(source.offsets.Z, 0.03);
    EXPECT_EQ(source.rotations, 0);  // no fusion in a pass that applied calibration
    EXPECT_FALSE(calibration.calibrationChanged);
    EXPECT_FALSE(calibration.installationChanged);

    runCalibrationAndFusion(calibration, source, gyroBias, refs, Matrix3x3{}, 2.0, 0.7);
    ASSERT_EQ(source.rotations, 1);
    // Two seconds since the estimator's start at 0.7 per second keep 49 % of the gap.
    EXPECT_NEAR(std::atan2(source.rotation(2, 1), source.rotation(1, 1)), 0.51 * 0.2, 1e-3);
}

}  // namespace
}  // namespace altivue
