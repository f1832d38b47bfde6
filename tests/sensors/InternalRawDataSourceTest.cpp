/*
 * Drives an InternalRawDataSource through fake location and motion backends and checks what it
 * publishes: means, integrated rotation, availability and GPS fixes. In the fixture a test pushes
 * platform samples into a fake, calls runOnce to have them delivered, then reads a Snapshot under
 * the source's lock. A read closes the running interval, so the order of pushes, passes and reads
 * decides the expected numbers. Time comes from a manual clock there, while two further tests run
 * the source's own thread on the real clock.
 */
#include "sensors/InternalRawDataSource.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/Logger.h"
#include "sensors/Plausibility.h"
#include "sensors/backends/FakeDeviceBackends.h"
#include "tests/support/TestFiles.h"

using namespace altivue;

namespace {

// The rotation by angle (radians) about a unit axis, by Rodrigues' formula.
Matrix3x3 axisAngleMatrix(const Vector3d& k, double angle) {
    // The axis must have length 1, as nothing here normalizes it. Elements are stored row by row:
    // for k = (0, 0, 1) the result has m[0] = c, m[1] = -s and m[3] = s, so a positive angle turns
    // x towards y.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    Matrix3x3 r;
    r.m[0] = c + t * k.X * k.X;
    r.m[1] = t * k.X * k.Y - s * k.Z;
    r.m[2] = t * k.X * k.Z + s * k.Y;
    r.m[3] = t * k.X * k.Y + s * k.Z;
    r.m[4] = c + t * k.Y * k.Y;
    r.m[5] = t * k.Y * k.Z - s * k.X;
    r.m[6] = t * k.X * k.Z - s * k.Y;
    r.m[7] = t * k.Y * k.Z + s * k.X;
    r.m[8] = c + t * k.Z * k.Z;
    return r;
}

// EXPECT_NEAR does not stop the test, so one failure still prints the remaining elements. A
// tolerance of 0 demands exact equality, which the tests use for values that must not change at
// all.
void expectMatrixNear(const Matrix3x3& actual, const Matrix3x3& expected, double tolerance) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

void expectVectorNear(const Vector3d& actual, const Vector3d& expected, double tolerance) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// The time is in seconds and belongs to the sample alone: gyro integration works on differences of
// these times, so they need not match the manual clock.
MotionSample sampleAt(double time, double x, double y, double z) {
    return MotionSample{time, x, y, z};
}

// What one read of the source shows.
struct Snapshot {
    // Nothing here has an initializer, so the flags hold no meaning until read() has assigned
    // them.
    Vector3d acceleration, gyro, magneticField, rawMagneticField, extra;
    bool accelerationAvailable, gyroAvailable, magneticFieldAvailable, rawMagneticAvailable, extraAvailable;
    GPS_Data gps;
    bool gpsAvailable;
    Matrix3x3 rotation, delta;
    bool rotationAvailable, deltaAvailable;
    double deltaStart, deltaEnd;
};

// Takes one complete reading, with the getters called between lockAndRead and unlock so that the
// values belong to the same read. It changes the source: the next call starts with an identity
// delta rotation and a new delta interval, so a test that needs several values must take them from
// one Snapshot.
Snapshot read(InternalRawDataSource& source) {
    Snapshot s;
    source.lockAndRead(nullptr, 0);
    s.accelerationAvailable = source.getAcceleration(s.acceleration);
    s.gyroAvailable = source.getGyro(s.gyro);
    s.magneticFieldAvailable = source.getMagneticField(s.magneticField);
    s.rawMagneticAvailable = source.getRawMagneticField(s.rawMagneticField);
    s.gpsAvailable = source.getGPS(s.gps);
    s.rotationAvailable = source.getRotation(s.rotation);
    s.deltaAvailable = source.getDeltaRotation(s.delta, s.deltaStart, s.deltaEnd);
    s.extraAvailable = source.getExtraVector(nullptr, s.extra);
    source.unlock();
    return s;
}

// A source on fake backends, driven pass by pass on a manual clock.
class InternalRawDataSourceTest : public testing::Test {
protected:
    // Tests that need other sensors or no location service call create() again, which replaces
    // this source.
    void SetUp() override { create(MotionAvailability{true, true, true}, true); }

    // Builds a source around new fakes and keeps plain pointers to them for pushing samples. The
    // source owns the fakes, so location and motion are valid just as long as this source lives.
    // With false as the last argument the tests call startUpdates and runOnce themselves.
    void create(MotionAvailability sensors, bool locationAvailable) {
        source.reset();
        DeviceBackends backends;
        auto fakeLocation = std::make_unique<FakeLocationBackend>(locationAvailable);
        auto fakeMotion = std::make_unique<FakeMotionBackend>(sensors);
        // The plain pointers must be taken before the moves below, which leave the unique_ptrs
        // null.
        location = fakeLocation.get();
        motion = fakeMotion.get();
        backends.location = std::move(fakeLocation);
        backends.motion = std::move(fakeMotion);
        source = std::make_unique<InternalRawDataSource>(nullptr, std::move(backends), false);
        source->startUpdates();
    }

    // Stamped with the current clock, so it lies within the 15 s a fix is accepted. The accuracies
    // and the speed have known results in the fix: 10 m and 15 m give an hdop of 2.5 and a vdop of
    // 3.5, and 10 m/s gives 19.44 knots.
    DeviceLocation freshLocation() const {
        DeviceLocation l;
        l.time = getSeconds();
        l.latitude = 48.964698833;
        l.longitude = 7.096563333;
        l.altitude = 1451.5;
        l.horizontalAccuracy = 10.0;
        l.verticalAccuracy = 15.0;
        l.speed = 10.0;
        l.course = 270.3;
        return l;
    }

    // Milliseconds, so getSeconds() starts at 100.0. The order of these members matters: they are
    // destroyed in reverse, so the source goes first while the manual clock is still installed.
    ManualClock clock{100000};
    ScopedManualClock scopedClock{clock};
    FakeLocationBackend* location = nullptr;
    FakeMotionBackend* motion = nullptr;
    std::unique_ptr<InternalRawDataSource> source;
};

TEST_F(InternalRawDataSourceTest, ReadsWithoutSamplesRepeatTheMeansAndAddNoRotation) {
    const Snapshot initial = read(*source);
    // Before a sample has come the means are exactly zero, hence the tolerance of 0.
    expectVectorNear(initial.acceleration, Vector3d(0, 0, 0), 0);
    expectVectorNear(initial.gyro, Vector3d(0, 0, 0), 0);
    expectVectorNear(initial.magneticField, Vector3d(0, 0, 0), 0);
    EXPECT_FALSE(initial.gpsAvailable);  // no location service has delivered a fix
    EXPECT_EQ(initial.gps.quality, 0);
    EXPECT_EQ(initial.gps.latitude, -1.0);

    motion->pushAcceleration(sampleAt(100.0, 0.1, 0.2, -1.0));
    motion->pushMagneticField(sampleAt(100.0, 10, 20, -30));
    // Two samples 0.1 s apart give one interval to integrate: the z rate of 0.3 rad/s turns about
    // 0.03 rad, so m[1] of the first delta is near -0.03, well clear of the 1e-4 checked below.
    motion->pushRotationRate(sampleAt(100.0, 0.1, 0.2, 0.3));
    motion->pushRotationRate(sampleAt(100.1, 0.1, 0.2, 0.3));
    source->runOnce();
    const Snapshot first = read(*source);
    // No pass runs between the two reads, so the second one has no new samples: the means must be
    // repeated bit for bit and the delta must be the identity.
    const Snapshot second = read(*source);
    expectVectorNear(second.acceleration, first.acceleration, 0);
    expectVectorNear(second.gyro, first.gyro, 0);
    expectVectorNear(second.magneticField, first.magneticField, 0);
    expectMatrixNear(second.delta, Matrix3x3(), 0);
    EXPECT_GT(std::fabs(first.delta.m[1]), 1e-4);  // the first read did carry a rotation
}

TEST_F(InternalRawDataSourceTest, MeansCoverTheSamplesSinceTheLastRead) {
    // Platform values; the source takes (y, -x, z), the acceleration as (-y, x, -z) from g to m/s^2.
    motion->pushAcceleration(sampleAt(100.0, 0.1, 0.2, -1.0));
    motion->pushAcceleration(sampleAt(100.002, 0.3, 0.0, -0.9));
    motion->pushAcceleration(sampleAt(100.004, -0.1, 0.4, -1.1));
    motion->pushMagneticField(sampleAt(100.0, 10, 20, -30));
    motion->pushMagneticField(sampleAt(100.002, 20, 40, -50));
    for (int i = 0; i < 4; ++i) motion->pushRotationRate(sampleAt(100.0 + 0.002 * i, 0.1 * i, -0.2, 0.05));
    source->runOnce();
    Snapshot s = read(*source);
    // The platform means are x = (0.1 + 0.3 - 0.1) / 3 = 0.1, y = (0.2 + 0.0 + 0.4) / 3 = 0.2 and
    // z = -1.0, which (-y, x, -z) turns into (-0.2, 0.1, 1.0) g.
    expectVectorNear(s.acceleration, Vector3d(-0.2, 0.1, 1.0) * 9.81, 1e-12);
    // Platform mean (15, 30, -40), mapped by (y, -x, z). Without offsets or an installation matrix
    // the raw field is the same vector.
    expectVectorNear(s.magneticField, Vector3d(30, -15, -40), 1e-12);
    expectVectorNear(s.rawMagneticField, Vector3d(30, -15, -40), 1e-12);
    // The x rates 0, 0.1, 0.2 and 0.3 average 0.15 and end up negated in y.
    expectVectorNear(s.gyro, Vector3d(-0.2, -0.15, 0.05), 1e-12);

    // After a read the next sample replaces a mean entirely; means without new samples stay.
    motion->pushAcceleration(sampleAt(100.01, 0.5, 0.5, -0.5));
    source->runOnce();
    s = read(*source);
    // A mean that still included the three samples read before would give (-0.275, 0.2, 0.875) g
    // instead.
    expectVectorNear(s.acceleration, Vector3d(-0.5, 0.5, 0.5) * 9.81, 1e-12);
    expectVectorNear(s.magneticField, Vector3d(30, -15, -40), 1e-12);
}

TEST_F(InternalRawDataSourceTest, OffsetsInstallationAndLengthBiasShapeThePublishedVectors) {
    // A product of two rotations about different axes, so that a transposed matrix or one applied
    // in the wrong order would show in the results.
    const Matrix3x3 installation = Matrix3x3::multiply(Matrix3x3::rotationAboutX(0.3), Matrix3x3::rotationAboutY(-1.1));
    source->setInstallationMatrix(nullptr, installation);
    // The first three values are added to the gyro rates in the source frame. The fourth is the
    // length bias of the acceleration, which lengthens the vector of 1 m/s^2 to 1.02 without
    // turning it.
    source->setGyroOffsets(nullptr, 0.01, -0.02, 0.03, 0.02);
    source->setMagneticOffsets(nullptr, 1, 2, 3);
    // An acceleration of length 1 m/s^2 along the source's z axis.
    motion->pushAcceleration(sampleAt(100.0, 0, 0, -1.0 / 9.81));
    motion->pushMagneticField(sampleAt(100.0, 5, 6, 7));
    motion->pushRotationRate(sampleAt(100.0, 0.4, 0.5, 0.6));
    source->runOnce();
    const Snapshot s = read(*source);
    EXPECT_NEAR(s.acceleration.getLength(), 1.02, 1e-12);
    expectVectorNear(s.acceleration, Matrix3x3::transform(installation, Vector3d(0, 0, 1.02)), 1e-12);
    // The order is axis mapping, offset, installation: the platform rate (0.4, 0.5, 0.6) becomes
    // (0.5, -0.4, 0.6), then (0.51, -0.42, 0.63), and is rotated last. Adding the offsets after
    // the rotation would give another vector.
    expectVectorNear(s.gyro, Matrix3x3::transform(installation, Vector3d(0.5 + 0.01, -0.4 - 0.02, 0.6 + 0.03)), 1e-12);
    expectVectorNear(s.magneticField, Matrix3x3::transform(installation, Vector3d(6 + 1, -5 + 2, 7 + 3)), 1e-12);
    // The raw field has the axis mapping alone, without the offsets and without the installation
    // matrix.
    expectVectorNear(s.rawMagneticField, Vector3d(6, -5, 7), 1e-12);
}

TEST_F(InternalRawDataSourceTest, GyroIntegrationTurnsAKnownRateForAKnownTimeIntoTheKnownRotation) {
    struct Case {
        Vector3d rate;  // platform frame, rad/s
        double seconds;
        double interval;
        Vector3d offsets;  // source frame
        double installationYaw;
    };
    const Case cases[] = {
        {{0, 0, 0.5}, 1.0, 0.002, {0, 0, 0}, 0.0},
        {{-1.0, 0, 0}, 0.5, 0.002, {0, 0, 0}, 0.0},
        {{0.3, -0.4, 1.2}, 2.0, 0.01, {0, 0, 0}, 0.0},
        {{0, 0.2, 0}, 1.0, 0.005, {0.05, 0, 0}, 0.7},
    };
    for (const Case& c : cases) {
        // A new source for each case, because the accumulated rotation and the time of the last
        // gyro sample would otherwise carry over from the case before.
        create(MotionAvailability{true, true, true}, true);
        const Matrix3x3 installation = Matrix3x3::rotationAboutY(c.installationYaw);
        source->setInstallationMatrix(nullptr, installation);
        source->setGyroOffsets(nullptr, c.offsets.X, c.offsets.Y, c.offsets.Z, 0.0);
        // Rounded rather than cut off, since a quotient such as 1.0 / 0.002 may fall just short of
        // a whole number and lose an interval. It gives 500 intervals here, made by 501 samples.
        const int intervals = static_cast<int>(std::lround(c.seconds / c.interval));
        // The first sample of the source's life has no predecessor and adds no rotation.
        for (int i = 0; i <= intervals; ++i) {
            motion->pushRotationRate(sampleAt(50.0 + i * c.interval, c.rate.X, c.rate.Y, c.rate.Z));
        }
        // One pass delivers the whole batch, and the integration uses the samples' own times, so
        // the manual clock can stand still.
        source->runOnce();
        const Snapshot s = read(*source);
        // The rate as the source should see it. In the last case (0, 0.2, 0) maps to (0.2, 0, 0),
        // the offset makes it (0.25, 0, 0), and the installation then turns the axis. With a
        // constant rate the small rotations share one axis and add up to a single rotation of 0.25
        // rad over the second. The rate must not be zero, as its length is divided by.
        const Vector3d w = Matrix3x3::transform(installation, Vector3d(c.rate.Y, -c.rate.X, c.rate.Z) + c.offsets);
        const Matrix3x3 expected = axisAngleMatrix(w / w.getLength(), w.getLength() * c.seconds);
        expectMatrixNear(s.delta, expected, 1e-9);
        // The accumulated rotation equals the delta because the source is new and has been turned
        // by nothing else.
        expectMatrixNear(s.rotation, expected, 1e-9);
    }
}

// The two turns are about different axes, so swapping the factors changes the product. The large
// rate of the first sample would spoil the result if a sample's rate were applied to the interval
// after it.
TEST_F(InternalRawDataSourceTest, EachSampleRotationJoinsOnTheRightAndCoversTheIntervalBeforeIt) {
    motion->pushRotationRate(sampleAt(20.0, 5, 5, 5));    // the first: no interval, no rotation
    motion->pushRotationRate(sampleAt(21.0, 0, 0.4, 0));  // source x axis, 1 s
    motion->pushRotationRate(sampleAt(21.5, 0, 0, 0.6));  // source z axis, 0.5 s
    source->runOnce();
    const Snapshot s = read(*source);
    // 0.4 rad/s over the 1 s before the second sample gives 0.4 rad about x, and 0.6 rad/s over
    // the 0.5 s before the third gives 0.3 rad about z.
    expectMatrixNear(
        s.delta, Matrix3x3::multiply(axisAngleMatrix(Vector3d(1, 0, 0), 0.4), axisAngleMatrix(Vector3d(0, 0, 1), 0.3)),
        1e-12);
}

TEST_F(InternalRawDataSourceTest, RotationAccumulatesOverReadsUntilReplaced) {
    const Vector3d zAxis(0, 0, 1);
    // 101 samples make 100 intervals of 0.01 s, so 1 s at 0.3 rad/s turns 0.3 rad.
    for (int i = 0; i <= 100; ++i) motion->pushRotationRate(sampleAt(10.0 + i * 0.01, 0, 0, 0.3));
    source->runOnce();
    read(*source);
    // Begins 0.01 s after the last sample already read. The interval across the read counts too,
    // which gives 100 intervals again; if a read made the source forget its last sample, the delta
    // would come out at 0.297 rad.
    for (int i = 101; i <= 200; ++i) motion->pushRotationRate(sampleAt(10.0 + i * 0.01, 0, 0, 0.3));
    source->runOnce();
    Snapshot s = read(*source);
    expectMatrixNear(s.delta, axisAngleMatrix(zAxis, 0.3), 1e-9);
    expectMatrixNear(s.rotation, axisAngleMatrix(zAxis, 0.6), 1e-9);

    // Replaces the accumulated rotation but not the time of the last gyro sample. The sample at
    // 12.01 s therefore still covers 0.01 s and adds 0.003 rad, joined on the right of the new
    // rotation.
    source->setRotation(nullptr, Matrix3x3::rotationAboutX(0.25));
    motion->pushRotationRate(sampleAt(12.01, 0, 0, 0.3));
    source->runOnce();
    s = read(*source);
    expectMatrixNear(s.rotation, Matrix3x3::multiply(Matrix3x3::rotationAboutX(0.25), axisAngleMatrix(zAxis, 0.003)),
                     1e-9);
}

TEST_F(InternalRawDataSourceTest, DeltaIntervalRunsFromReadToRead) {
    // The constructor's own read at 100 s starts the first interval.
    clock.advance(500);
    Snapshot s = read(*source);
    // The bounds come from the clock at the reads and not from sample times; no gyro sample is
    // pushed here at all.
    EXPECT_DOUBLE_EQ(s.deltaStart, 100.0);
    EXPECT_DOUBLE_EQ(s.deltaEnd, 100.5);
    clock.advance(250);
    s = read(*source);
    EXPECT_DOUBLE_EQ(s.deltaStart, 100.5);
    EXPECT_DOUBLE_EQ(s.deltaEnd, 100.75);
}

// The expected dilutions fit the accuracy cut to whole metres, divided by 4 and capped at 3.5: 10
// m gives 2.5, 15 m would give 3.75 and is capped, 0.9 m gives 0. There is no lower cap, so -1
// gives -0.25. The satellite count does not follow the accuracy steadily: 5 at 10 m, 0 at 30 m and
// 3 at 100 m.
TEST_F(InternalRawDataSourceTest, FixMapsTheLocationAndMakesUpQualityFromTheAccuracies) {
    struct Case {
        double h, v;
        int satellites;
        double hdop, vdop;
    };
    const Case cases[] = {
        {10, 15, 5, 2.5, 3.5},  {100, 15, 3, 3.5, 3.5}, {300, 15, 2, 3.5, 3.5},  {295.9, 2, 3, 3.5, 0.5},
        {55.9, 0.9, 0, 3.5, 0}, {0.5, 3, 4, 0, 0.75},   {30, -1, 0, 3.5, -0.25}, {1, 1, 5, 0.25, 0.25},
    };
    for (const Case& c : cases) {
        DeviceLocation l = freshLocation();
        l.horizontalAccuracy = c.h;
        l.verticalAccuracy = c.v;
        location->push(l);
        source->runOnce();
        const Snapshot s = read(*source);
        EXPECT_EQ(s.gps.satellites, c.satellites) << c.h << " " << c.v;
        EXPECT_DOUBLE_EQ(s.gps.hdop, c.hdop) << c.h;
        EXPECT_DOUBLE_EQ(s.gps.vdop, c.vdop) << c.v;
        // The length of the two others taken as a right angle: 2.5 and 3.5 give the square root of
        // 18.5, about 4.30.
        EXPECT_NEAR(s.gps.pdop, std::hypot(c.hdop, c.vdop), 1e-12);
    }

    // Moves the clock to 101234 ms, the value expected in timeStamp below.
    clock.advance(1234);
    // The date in a fix follows the system clock and not the manual one, so the exact second is
    // unknown. Taking the time before the push and after the pass brackets it.
    const std::time_t before = std::time(nullptr);
    location->push(freshLocation());
    source->runOnce();
    const std::time_t after = std::time(nullptr);
    const GPS_Data fix = read(*source).gps;
    EXPECT_NEAR(fix.pdop, 4.30, 0.005);  // with the accuracies 10 m and 15 m
    EXPECT_NEAR(fix.groundSpeed, 19.44, 0.005);
    EXPECT_EQ(fix.groundTrack, 270.3);
    EXPECT_EQ(fix.latitude, 48.964698833);
    EXPECT_EQ(fix.longitude, 7.096563333);
    EXPECT_EQ(fix.altitude, 1451.5);
    EXPECT_EQ(fix.timeStamp, 101234);
    EXPECT_EQ(fix.quality, 1);
    EXPECT_EQ(fix.fixType, 3);
    EXPECT_EQ(fix.status, 1);
    EXPECT_EQ(fix.magneticVariation, 0.0);
    // With flags of 0 or 1 the sum reaches 7 when each of the seven is set.
    EXPECT_EQ(fix.hasTime + fix.hasPosition + fix.hasAltitude + fix.hasDilutionOfPrecision + fix.hasDate +
                  fix.hasSpeed + fix.hasGroundTrack,
              7);
    EXPECT_EQ(fix.hasMagneticVariation, 0);
    // Time of day and date from the device's clock in UTC.
    std::tm utc{};
    // std::tm counts years from 1900 and months from 0, while the fix holds the full year and
    // months from 1.
    utc.tm_year = fix.year - 1900;
    utc.tm_mon = fix.month - 1;
    utc.tm_mday = fix.day;
    utc.tm_hour = fix.hour;
    utc.tm_min = fix.minute;
    utc.tm_sec = fix.second;
    // timegm reads the fields as UTC; mktime would apply the local time zone and shift the result.
    const std::time_t stamped = timegm(&utc);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    EXPECT_GE(fix.millisecond, 0);
    EXPECT_LE(fix.millisecond, 999);
}

TEST_F(InternalRawDataSourceTest, OnlyTheLastLocationOfABatchCountsAndOnlyWithin15Seconds) {
    struct Case {
        double offsets[2];  // location times relative to now, oldest first; NAN: no such location
        bool accepted;
    };
    // The limit is exclusive on both sides: 14.9 s passes and 15.0 s does not, whether in the past
    // or in the future. In the last two cases the newer entry of the batch decides: a stale one at
    // the end hides a good one before it, and a good one at the end makes up for a stale one.
    const Case cases[] = {
        {{-14.9, NAN}, true}, {{14.9, NAN}, true},   {{-15.0, NAN}, false}, {{15.0, NAN}, false},
        {{-100, NAN}, false}, {{0.0, -20.0}, false}, {{-20.0, 0.0}, true},
    };
    double latitude = 10.0;
    for (const Case& c : cases) {
        // A new latitude for each case, since a rejected batch leaves the fix of an earlier case
        // in place, and an unchanged latitude would then look like acceptance.
        latitude += 1.0;
        for (double offset : c.offsets) {
            if (std::isnan(offset)) continue;
            DeviceLocation l = freshLocation();
            l.time = getSeconds() + offset;
            l.latitude = latitude;
            location->push(l);
        }
        // A single pass for the one or two locations pushed, so that they form one batch.
        source->runOnce();
        const GPS_Data fix = read(*source).gps;
        EXPECT_EQ(fix.latitude == latitude, c.accepted) << c.offsets[0] << " " << c.offsets[1];
    }
}

TEST_F(InternalRawDataSourceTest, MissingSensorsAreReportedFromTheFirstReadAfterTheStart) {
    struct Case {
        MotionAvailability sensors;
    };
    const Case cases[] = {{{true, true, false}}, {{true, false, true}}, {{false, true, true}}, {{false, false, false}}};
    for (const Case& c : cases) {
        create(c.sensors, true);
        // Each sensor delivers once; an absent one stays unreported all the same.
        motion->pushAcceleration(sampleAt(100.0, 0, 0, -1));
        motion->pushRotationRate(sampleAt(100.0, 0, 0, 0));
        motion->pushMagneticField(sampleAt(100.0, 10, 20, -30));
        source->runOnce();
        const Snapshot s = read(*source);
        EXPECT_EQ(s.accelerationAvailable, c.sensors.accelerometer);
        // The extra vector is reported along with the accelerometer, although its value stays
        // zero.
        EXPECT_EQ(s.extraAvailable, c.sensors.accelerometer);
        EXPECT_EQ(s.gyroAvailable, c.sensors.gyroscope);
        EXPECT_EQ(s.rotationAvailable, c.sensors.gyroscope);
        EXPECT_EQ(s.deltaAvailable, c.sensors.gyroscope);
        EXPECT_EQ(s.magneticFieldAvailable, c.sensors.magnetometer);
        EXPECT_EQ(s.rawMagneticAvailable, c.sensors.magnetometer);
        EXPECT_FALSE(s.gpsAvailable);  // no fix delivered yet
        expectVectorNear(s.extra, Vector3d(0, 0, 0), 0);
    }
    // The source here is that of the last case, without a single motion sensor, so these answers
    // do not depend on which sensors are present.
    EXPECT_TRUE(source->hasMotionSensors());
    EXPECT_TRUE(source->isConnected());
    EXPECT_TRUE(source->isUsable());
    EXPECT_EQ(source->getName(), "Internal Sensors");
    EXPECT_EQ(source->getLastText(), "");
    // A getter that has no value returns false and must leave its argument alone; the 7.0 would
    // reveal a write.
    double value = 7.0;
    EXPECT_FALSE(source->getPressure(value));
    EXPECT_FALSE(source->getTemperature(value));
    EXPECT_FALSE(source->getSamplePeriod(value));
    EXPECT_EQ(value, 7.0);
}

TEST_F(InternalRawDataSourceTest, WithoutTheLocationServiceMotionGoesOnAndFixesFollowWhenItComes) {
    testing_files::TempFolder folder;
    // Installed before the source is created, so that an alert raised as early as the start
    // reaches the file.
    Logger logger(folder.path());
    create(MotionAvailability{true, true, true}, false);
    EXPECT_FALSE(source->isLocationServiceAvailable());
    motion->pushAcceleration(sampleAt(100.0, 0, 0, -1));
    // Pushed while the service is off. The fake holds it back, and it becomes the fix once the
    // service is available; the manual clock stands still, so it has not grown too old by then.
    location->push(freshLocation());
    source->runOnce();
    // A second pass in the same outage must not log the alert again.
    source->runOnce();
    Snapshot s = read(*source);
    expectVectorNear(s.acceleration, Vector3d(0, 0, 9.81), 1e-12);
    EXPECT_FALSE(s.gpsAvailable);  // no fix delivered yet
    EXPECT_EQ(s.gps.latitude, -1.0);

    location->setAvailable(true);
    source->runOnce();
    EXPECT_TRUE(source->isLocationServiceAvailable());
    s = read(*source);
    EXPECT_TRUE(s.gpsAvailable);
    EXPECT_EQ(s.gps.latitude, 48.964698833);

    // Begins the second outage. Three passes have run without the service by the end but it went
    // away twice, so the log must hold exactly two alerts.
    location->setAvailable(false);
    source->runOnce();
    EXPECT_FALSE(source->isLocationServiceAvailable());
    const std::string log = testing_files::readFile(logger.getFilePath());
    const std::string alert = "Location Services Disabled! Please enable GPS / Location Based Services.\n";
    const std::size_t first = log.find(alert);
    ASSERT_NE(first, std::string::npos);
    const std::size_t second = log.find(alert, first + 1);
    ASSERT_NE(second, std::string::npos);  // once for each outage
    EXPECT_EQ(log.find(alert, second + 1), std::string::npos);
}

// The source's own thread, on the real clock, started through the platform constructor with fakes
// installed; a second thread feeds samples while this one reads.
TEST(InternalRawDataSourceThread, ThreadDeliversSamplesWhileAConsumerReads) {
    // Filled in by the factory below, which the source's constructor calls to get its backends.
    // The assertion after the construction confirms that the fakes were used.
    FakeLocationBackend* location = nullptr;
    FakeMotionBackend* motion = nullptr;
    ScopedDeviceBackendFactory factory([&] {
        DeviceBackends backends;
        auto fakeLocation = std::make_unique<FakeLocationBackend>(true);
        auto fakeMotion = std::make_unique<FakeMotionBackend>();
        location = fakeLocation.get();
        motion = fakeMotion.get();
        backends.location = std::move(fakeLocation);
        backends.motion = std::move(fakeMotion);
        return backends;
    });
    auto source = std::make_unique<InternalRawDataSource>(nullptr);
    ASSERT_NE(motion, nullptr);

    constexpr int kSamples = 300;
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        const double start = getSeconds();
        for (int i = 0; i < kSamples; ++i) {
            // The sample times are spaced by exactly 1 ms whatever the real pace of the pushes, so
            // the total angle does not depend on scheduling.
            motion->pushRotationRate(sampleAt(start + i * 0.001, 0, 0, 0.5));
            motion->pushAcceleration(sampleAt(start + i * 0.001, 0, 0, -1));
            // Short pauses spread the samples over several passes and reads.
            if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        DeviceLocation l;
        l.time = getSeconds();
        l.latitude = 12.5;
        location->push(l);
        // Set after the last push, so that the reader's loop cannot end while the feeder still has
        // something to push.
        fed = true;
    });
    Vector3d acceleration;
    Matrix3x3 delta;
    double t0 = 0, t1 = 0;
    double totalAngle = 0.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until both fakes have handed over what was pushed, and gives up after 10 s so that a
    // stalled source fails the count below instead of hanging the test.
    while (!(fed && motion->deliveredCount() == 2 * kSamples && location->deliveredCount() == 1) &&
           std::chrono::steady_clock::now() < deadline) {
        source->lockAndRead(nullptr, 0);
        source->getDeltaRotation(delta, t0, t1);
        source->unlock();
        // A read takes its delta away, so the angles must be summed over the reads. The turn is
        // about z, where atan2 of the first column gives the angle; the parts are far below pi and
        // cannot wrap.
        totalAngle += std::atan2(delta(1, 0), delta(0, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Must come before the next assertion: a failed ASSERT returns from the test, and destroying a
    // thread that was not joined ends the program.
    feeder.join();
    ASSERT_EQ(motion->deliveredCount(), static_cast<std::size_t>(2 * kSamples));
    GPS_Data fix;
    // One more read collects the samples that arrived between the loop's last read and its final
    // check.
    source->lockAndRead(nullptr, 0);
    source->getAcceleration(acceleration);
    source->getDeltaRotation(delta, t0, t1);
    source->getGPS(fix);
    source->unlock();
    totalAngle += std::atan2(delta(1, 0), delta(0, 0));
    expectVectorNear(acceleration, Vector3d(0, 0, 9.81), 1e-9);
    // The reads together see the whole turn, however they fell between the samples.
    EXPECT_NEAR(totalAngle, 0.5 * (kSamples - 1) * 0.001, 1e-9);
    EXPECT_EQ(fix.latitude, 12.5);

    const auto stopStart = std::chrono::steady_clock::now();
    // Destroying the source has to end its thread, and promptly even if the thread is waiting.
    source.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(3));
}

// A location backend that counts the source's polls.
class CountingLocationBackend : public FakeLocationBackend {
public:
    // Called on the source's thread while the test reads the count from its own, hence the atomic.
    // The base class still does the delivery.
    void poll(IDeviceSampleSink& sink) override {
        ++polls;
        FakeLocationBackend::poll(sink);
    }
    std::atomic<int> polls{0};
};

// A device with the location service but no motion sensors: the source's thread polls a few times a second
// instead of every millisecond, and a reader waiting for a delivery wakes with the next location.
TEST(InternalRawDataSourceThread, WithoutMotionSensorsPollsRarelyAndWakesAWaiterOnALocation) {
    CountingLocationBackend* location = nullptr;
    ScopedDeviceBackendFactory factory([&] {
        DeviceBackends backends;
        auto fakeLocation = std::make_unique<CountingLocationBackend>();
        location = fakeLocation.get();
        backends.location = std::move(fakeLocation);
        backends.motion = std::make_unique<FakeMotionBackend>(MotionAvailability{false, false, false});
        return backends;
    });
    // Taken before the source exists, so that the polls made during construction fall within the
    // measured time.
    const auto start = std::chrono::steady_clock::now();
    auto source = std::make_unique<InternalRawDataSource>(nullptr);
    ASSERT_NE(location, nullptr);
    // The measuring interval of the polling rate.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The count is read before the time, so the measured span is never shorter than the one the
    // polls were made in.
    const int polls = location->polls.load();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Allows one poll in 20 ms and three more: 23 polls for 400 ms, where a poll every millisecond
    // would make about 400.
    EXPECT_LE(polls, ms / 20.0 + 3) << polls << " polls in " << ms << " ms";

    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        // The limit is far longer than the 10 s checked below, so a wait that merely ran out
        // cannot pass for a wake-up.
        source->waitForDelivery(60000);
        woken = true;
    });
    DeviceLocation l;
    l.time = getSeconds();
    l.latitude = 12.5;
    location->push(l);
    const auto pushed = std::chrono::steady_clock::now();
    while (!woken && std::chrono::steady_clock::now() - pushed < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // An EXPECT and not an ASSERT, because the waiter must be joined on a failure too.
    EXPECT_TRUE(woken) << "the waiter slept through the location";
    EXPECT_LT(std::chrono::steady_clock::now() - pushed, std::chrono::seconds(10));
    // The waiter uses the source, so it has to finish before the source is destroyed.
    waiter.join();
    const auto stopStart = std::chrono::steady_clock::now();
    source.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(3));
}

}  // namespace

// Before the updates start and until a sensor has delivered, nothing is known: no sensor is reported, so no
// placeholder value can be taken for a measurement (a magnetometer point, a 1 g at rest).
TEST(InternalRawDataSourceStart, NothingIsKnownUntilASensorDelivers) {
    // Declared before the source, so that the clock outlives it.
    ManualClock clock(100000);
    ScopedManualClock scoped(clock);
    DeviceBackends backends;
    auto fakeMotion = std::make_unique<FakeMotionBackend>(MotionAvailability{true, true, true});
    FakeMotionBackend* motion = fakeMotion.get();
    backends.motion = std::move(fakeMotion);
    InternalRawDataSource source(nullptr, std::move(backends), false);
    // Covers the flags of the motion sensors and the rotation derived from them; the GPS and the
    // extra vector are left aside.
    const auto nothing = [](const Snapshot& s) {
        return !s.accelerationAvailable && !s.gyroAvailable && !s.magneticFieldAvailable && !s.rawMagneticAvailable &&
               !s.rotationAvailable && !s.deltaAvailable;
    };
    EXPECT_TRUE(nothing(read(source)));
    source.startUpdates();
    EXPECT_TRUE(nothing(read(source)));
    motion->pushAcceleration(sampleAt(100.0, 0, 0, -1));
    source.runOnce();
    Snapshot s = read(source);
    EXPECT_TRUE(s.accelerationAvailable);
    // These two sensors are present but have not delivered, and one sensor's sample must not vouch
    // for another.
    EXPECT_FALSE(s.gyroAvailable || s.magneticFieldAvailable);
    motion->pushRotationRate(sampleAt(100.0, 0, 0, 0));
    motion->pushMagneticField(sampleAt(100.0, 10, 20, -30));
    source.runOnce();
    s = read(source);
    EXPECT_TRUE(s.accelerationAvailable && s.gyroAvailable && s.magneticFieldAvailable);
}

// Each read tells, sensor by sensor, whether a sample of it arrived since the read before it.
TEST_F(InternalRawDataSourceTest, ReadsTellWhichSensorsDelivered) {
    // Reads through the lock like read(), but takes just the arrival flags. The read itself clears
    // them for the next one.
    const auto fresh = [this] {
        std::array<bool, kMotionSensorCount> arrived{};
        source->lockAndRead(nullptr, 0);
        for (MotionSensor k : {Gyroscope, Accelerometer, Magnetometer}) arrived[k] = source->hasNewSample(k);
        source->unlock();
        return arrived;
    };
    const std::array<bool, kMotionSensorCount> none{false, false, false};
    EXPECT_EQ(fresh(), none);
    for (MotionSensor k : {Gyroscope, Accelerometer, Magnetometer}) {
        if (k == Gyroscope) motion->pushRotationRate(sampleAt(100.0, 0, 0, 0.1));
        if (k == Accelerometer) motion->pushAcceleration(sampleAt(100.0, 0, 0, -1));
        if (k == Magnetometer) motion->pushMagneticField(sampleAt(100.0, 10, 20, -30));
        source->runOnce();
        std::array<bool, kMotionSensorCount> expected = none;
        expected[k] = true;
        // The first read reports the one sensor that delivered, the second none, as no pass ran in
        // between.
        EXPECT_EQ(fresh(), expected) << k;
        EXPECT_EQ(fresh(), none) << k;
    }
}

// One sensor that stops delivering while the others go on is no longer available once it has been silent for
// its bound; one that repeats the very same reading is frozen, on measured sensors only (a replay may repeat).
TEST(InternalRawDataSourceFaults, AStoppedOrFrozenSensorIsNoLongerAvailableAlone) {
    struct Case {
        MotionSensor sensor;
        bool freeze;    // repeat one reading instead of stopping
        bool measured;  // the backend's samples come from physical sensors
        double boundS;  // the sensor is gone this long after the fault began
        bool gone;
    };
    // Silence counts against a sensor whether its samples are measured or not, as the last case
    // shows. A repeated reading counts for measured samples alone: the unmeasured gyroscope is
    // still available after more than 2 s of the same value.
    const Case cases[] = {
        {Gyroscope, false, true, 0.5, true},    {Accelerometer, false, true, 0.5, true},
        {Magnetometer, false, true, 1.0, true}, {Gyroscope, true, true, silence::kGyroscopeFrozenS, true},
        {Accelerometer, true, true, 2.0, true}, {Magnetometer, true, true, 10.0, true},
        {Gyroscope, true, false, 2.0, false},   {Magnetometer, false, false, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sensor " << c.sensor << " freeze " << c.freeze << " measured "
                                        << c.measured);
        ManualClock clock(100000);
        ScopedManualClock scoped(clock);
        DeviceBackends backends;
        auto fake = std::make_unique<FakeMotionBackend>(MotionAvailability{true, true, true, c.measured});
        FakeMotionBackend* motion = fake.get();
        backends.motion = std::move(fake);
        InternalRawDataSource source(nullptr, std::move(backends), false);
        source.startUpdates();
        // Kept outside run() so that the noise goes on across the phases instead of starting over.
        int step = 0;
        // 10 ms steps; readings carry noise in their last digits except the faulty sensor's after the fault.
        const auto run = [&](double seconds, bool fault) {
            // Adding 0.5 rounds to the nearest step, as a product such as 0.15 * 100 may fall just
            // below a whole number.
            for (int i = 0; i < static_cast<int>(seconds * 100.0 + 0.5); ++i, ++step) {
                clock.advance(10);
                const double t = getSeconds();
                // Differs from one step to the next, running from 0 to 6e-4, so a healthy sensor
                // does not repeat its reading.
                const double noise = 1e-4 * (step % 7);
                for (MotionSensor k : {Gyroscope, Accelerometer, Magnetometer}) {
                    const bool faulty = fault && k == c.sensor;
                    if (faulty && !c.freeze) continue;
                    // A frozen sensor still sends samples with new times; it is the values alone
                    // that stand still.
                    const MotionSample s{t, 0.01, 0.02, (k == Accelerometer ? -1.0 : 0.03) + (faulty ? 0.0 : noise)};
                    if (k == Gyroscope) motion->pushRotationRate(s);
                    if (k == Accelerometer) motion->pushAcceleration(s);
                    if (k == Magnetometer) motion->pushMagneticField(s);
                }
                source.runOnce();
            }
            return read(source);
        };
        const auto available = [](const Snapshot& s, MotionSensor k) {
            return k == Gyroscope       ? s.gyroAvailable
                   : k == Accelerometer ? s.accelerationAvailable
                                        : s.magneticFieldAvailable;
        };
        // Three healthy seconds first, so that a later loss can come from the fault alone.
        Snapshot s = run(3.0, false);
        for (MotionSensor k : {Gyroscope, Accelerometer, Magnetometer}) EXPECT_TRUE(available(s, k)) << k;
        // At 80 % of the bound the sensor must still be there. The next phase ends 50 ms past the
        // bound: for 0.5 s that is 40 steps and then 15.
        s = run(c.boundS * 0.8, true);
        EXPECT_TRUE(available(s, c.sensor));
        s = run(c.boundS * 0.2 + 0.05, true);
        EXPECT_EQ(available(s, c.sensor), !c.gone);
        for (MotionSensor k : {Gyroscope, Accelerometer, Magnetometer}) {
            if (k != c.sensor) EXPECT_TRUE(available(s, k)) << k;
        }
        // Fresh readings again: the sensor is back.
        s = run(0.1, false);
        EXPECT_TRUE(available(s, c.sensor));
    }
}

// A location in two dimensions is a fix of type 2 without an altitude: the one before stays, not 0.
TEST_F(InternalRawDataSourceTest, ALocationInTwoDimensionsKeepsTheAltitudeBeforeUnmeasured) {
    location->push(freshLocation());
    source->runOnce();
    DeviceLocation flat = freshLocation();
    // The altitude of 0.0 is what a careless copy would publish. The shifted latitude proves that
    // this location was accepted and that the kept altitude is not just the whole earlier fix.
    flat.hasAltitude = false;
    flat.altitude = 0.0;
    flat.latitude += 0.001;
    location->push(flat);
    source->runOnce();
    GPS_Data fix = read(*source).gps;
    EXPECT_EQ(fix.fixType, 2);
    EXPECT_EQ(fix.hasAltitude, 0);
    EXPECT_EQ(fix.altitude, 1451.5);
    EXPECT_EQ(fix.latitude, flat.latitude);
    // A location with an altitude brings back type 3, so the two-dimensional state does not stick.
    location->push(freshLocation());
    source->runOnce();
    fix = read(*source).gps;
    EXPECT_EQ(fix.fixType, 3);
    EXPECT_EQ(fix.hasAltitude, 1);
}
