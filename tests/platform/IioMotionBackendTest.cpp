#include "sensors/backends/IioMotionBackend.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "sensors/InternalRawDataSource.h"
#include "tests/support/TestFiles.h"

using namespace altivue;

namespace {

// A folder shaped like /sys/bus/iio/devices, with attribute files written by the test.
class FakeIioTree {
public:
    std::string device(int number) {
        const std::string path = folder.file("iio:device" + std::to_string(number));
        ::mkdir(path.c_str(), 0755);
        return path;
    }
    static void write(const std::string& device, const std::string& name, const std::string& text) {
        testing_files::writeFile(device + "/" + name, text);
    }
    // Three whole raw axis values of one channel type with a shared scale.
    static void channel(const std::string& device, const std::string& type, const double raw[3], const char* scale) {
        const char* axes[3] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            write(device, "in_" + type + "_" + axes[i] + "_raw", std::to_string(std::lround(raw[i])) + "\n");
        }
        write(device, "in_" + type + "_scale", std::string(scale) + "\n");
    }
    const std::string& root() const { return folder.path(); }

private:
    testing_files::TempFolder folder;
};

struct RecordingSink : IDeviceSampleSink {
    void onLocations(const DeviceLocation*, int) override {}
    void onRotationRate(const MotionSample& s) override { rates.push_back(s); }
    void onAcceleration(const MotionSample& s) override { accelerations.push_back(s); }
    void onMagneticField(const MotionSample& s) override { fields.push_back(s); }
    std::vector<MotionSample> rates, accelerations, fields;
};

void expectVectorNear(const Vector3d& actual, const Vector3d& expected, double tolerance) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// How the fusion levels a device from the direction that its acceleration points to (down, in its frame)
// and reads the heading of the levelled device from a magnetic field, in degrees clockwise from north.
Matrix3x3 fusionLevel(const Vector3d& acceleration) {
    const Vector3d d = acceleration / acceleration.getLength();
    Vector3d w(0, -d.Z / d.Y, 1);
    w.normalize();
    const Vector3d first = (-d).crossProduct(w);
    Matrix3x3 r;
    const Vector3d rows[3] = {first, -d, w};
    for (int i = 0; i < 3; ++i) {
        r(i, 0) = rows[i].X;
        r(i, 1) = rows[i].Y;
        r(i, 2) = rows[i].Z;
    }
    return r;
}

double fusionHeading(const Matrix3x3& level, const Vector3d& field) {
    const Vector3d p = Matrix3x3::transform(level, field);
    return std::fmod(std::atan2(p.X, p.Z) * -57.29577950560105 + 180.0 + 360.0, 360.0);
}

// a - b in degrees, in [-180, 180).
double headingDifference(double a, double b) {
    return std::fmod(a - b + 540.0, 360.0) - 180.0;
}

// The kernel's conventions (a device lying face up reads +9.81 m/s^2 on z; a magnetometer's y axis points to
// the device's top; a clockwise turn seen from above reads a negative rate about the upward axis) carried
// through the source to the fusion. The earth's field here is 0.2 gauss north and 0.45 gauss down.
// Standing upright, the device's screen faces the pilot and its left edge is down, so that its x axis points
// up: the posture in which the fusion's frame has its y axis up.
TEST(IioMotionBackendConventions, PostureHeadingAndTurnReachTheFusionWithItsSigns) {
    struct Case {
        const char* posture;
        double accel[3];    // raw, 0.00981 m/s^2 each
        double anglvel[3];  // raw, 0.001 rad/s each
        double magn[3];     // raw, 0.001 gauss each
        Vector3d acceleration, gyro, magneticField;
        double heading;       // the fusion's heading of the levelled device, degrees; NAN: none (lying flat)
        double headingAfter;  // the heading after the device's gyro rotation of one second
    };
    const Case cases[] = {
        // Face up at rest, top to the north: gravity along the screen's normal.
        {"face up", {0, 0, 1000}, {0, 0, 0}, {0, 200, -450}, {0, 0, 9.81}, {0, 0, 0}, {20, 0, -45}, NAN, NAN},
        // Upright facing north: the top points west, the screen south; north lies behind the screen.
        {"upright, north", {1000, 0, 0}, {0, 0, 0}, {-450, 0, -200}, {0, -9.81, 0}, {0, 0, 0}, {0, 45, -20}, 0, 0},
        // Upright facing east: the top points north, the screen west.
        {"upright, east", {1000, 0, 0}, {0, 0, 0}, {-450, 200, 0}, {0, -9.81, 0}, {0, 0, 0}, {20, 45, 0}, 90, 90},
        // A right turn of 0.2 rad/s for one second, upright and facing north: the rate points down along the
        // device's -x axis; the heading grows by 0.2 rad.
        {"right turn",
         {1000, 0, 0},
         {-200, 0, 0},
         {-450, 0, -200},
         {0, -9.81, 0},
         {0, 0.2, 0},
         {0, 45, -20},
         0,
         0.2 * 57.29577950560105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posture);
        FakeIioTree tree;
        const std::string accelerometer = tree.device(0);
        const std::string imu = tree.device(3);
        FakeIioTree::channel(accelerometer, "accel", c.accel, "0.00981");
        FakeIioTree::channel(imu, "anglvel", c.anglvel, "0.001");
        FakeIioTree::channel(imu, "magn", c.magn, "0.001");

        ManualClock clock(100000);
        ScopedManualClock scoped(clock);
        DeviceBackends backends;
        backends.motion = std::make_unique<IioMotionBackend>(tree.root());
        InternalRawDataSource source(nullptr, std::move(backends), false);
        source.startUpdates();
        source.runOnce();
        clock.advance(1000);
        source.runOnce();

        Vector3d acceleration, gyro, field;
        Matrix3x3 delta;
        double t0 = 0, t1 = 0;
        source.lockAndRead(nullptr, 0);
        EXPECT_TRUE(source.getAcceleration(acceleration));
        EXPECT_TRUE(source.getGyro(gyro));
        EXPECT_TRUE(source.getMagneticField(field));
        EXPECT_TRUE(source.getDeltaRotation(delta, t0, t1));
        source.unlock();
        expectVectorNear(acceleration, c.acceleration, 1e-9);
        expectVectorNear(gyro, c.gyro, 1e-9);
        expectVectorNear(field, c.magneticField, 1e-9);
        if (std::isnan(c.heading)) continue;
        const Matrix3x3 level = fusionLevel(acceleration);
        EXPECT_NEAR(headingDifference(fusionHeading(level, field), c.heading), 0.0, 1e-6);
        // Turned by the heading, then by what the gyroscope measured; the heading of that attitude.
        const Matrix3x3 turned = Matrix3x3::multiply(
            Matrix3x3::multiply(Matrix3x3::rotationAboutY(c.heading / 57.29577950560105), level), delta);
        const double after = std::atan2(turned(0, 2), turned(2, 2)) * 57.29577950560105;
        EXPECT_NEAR(headingDifference(after, c.headingAfter), 0.0, 1e-6);
    }
}

TEST(IioMotionBackend, AppliesOffsetScaleAndMountMatrixPerChannel) {
    FakeIioTree tree;
    const std::string device = tree.device(0);
    const double raw[3] = {100, -50, 20};
    FakeIioTree::channel(device, "anglvel", raw, "0.5");  // shared scale, overridden for y below
    FakeIioTree::write(device, "in_anglvel_y_scale", "0.25\n");
    FakeIioTree::write(device, "in_anglvel_offset", "-10\n");
    // The chip's x axis lies along the device's y axis, its y axis along the device's -x.
    FakeIioTree::write(device, "in_anglvel_mount_matrix", "0, -1, 0; 1, 0, 0; 0, 0, 1\n");
    FakeIioTree::write(device, "in_mount_matrix", "1, 0, 0; 0, 1, 0; 0, 0, -1\n");  // the channel's own wins

    ManualClock clock(5000);
    ScopedManualClock scoped(clock);
    IioMotionBackend backend(tree.root());
    const MotionAvailability available = backend.start();
    EXPECT_TRUE(available.gyroscope);
    EXPECT_FALSE(available.accelerometer);
    EXPECT_FALSE(available.magnetometer);
    RecordingSink sink;
    backend.poll(sink);
    ASSERT_EQ(sink.rates.size(), 1u);
    // Chip values: (90 x 0.5, -60 x 0.25, 10 x 0.5) = (45, -15, 5); device = (15, 45, 5).
    EXPECT_DOUBLE_EQ(sink.rates[0].x, 15.0);
    EXPECT_DOUBLE_EQ(sink.rates[0].y, 45.0);
    EXPECT_DOUBLE_EQ(sink.rates[0].z, 5.0);
    EXPECT_DOUBLE_EQ(sink.rates[0].time, 5.0);
}

TEST(IioMotionBackend, ReadsEachSensorOncePerIntervalAndSkipsUnreadableValues) {
    FakeIioTree tree;
    const std::string device = tree.device(1);
    const double raw[3] = {1, 2, 3};
    FakeIioTree::channel(device, "accel", raw, "1");
    FakeIioTree::channel(device, "magn", raw, "1");

    ManualClock clock(0);
    ScopedManualClock scoped(clock);
    IioMotionBackend backend(tree.root(), 0.002);
    backend.start();
    RecordingSink sink;
    backend.poll(sink);
    backend.poll(sink);
    clock.advance(1);
    backend.poll(sink);
    EXPECT_EQ(sink.accelerations.size(), 1u);
    clock.advance(1);
    backend.poll(sink);
    EXPECT_EQ(sink.accelerations.size(), 2u);
    EXPECT_EQ(sink.fields.size(), 2u);

    // A value that is no number (a failing bus read, say) gives no sample for that sensor this time.
    FakeIioTree::write(device, "in_accel_y_raw", "garbage\n");
    clock.advance(2);
    backend.poll(sink);
    EXPECT_EQ(sink.accelerations.size(), 2u);
    EXPECT_EQ(sink.fields.size(), 3u);
    EXPECT_TRUE(sink.rates.empty());
}

TEST(IioMotionBackend, MachineWithoutSensorsReportsNone) {
    FakeIioTree empty;
    empty.device(0);  // a device without motion channels (an ADC, say)
    const std::string roots[] = {empty.root(), "/nonexistent/iio/devices"};
    for (const std::string& root : roots) {
        IioMotionBackend backend(root);
        const MotionAvailability available = backend.start();
        EXPECT_FALSE(available.accelerometer || available.gyroscope || available.magnetometer) << root;
        RecordingSink sink;
        backend.poll(sink);
        EXPECT_TRUE(sink.rates.empty() && sink.accelerations.empty() && sink.fields.empty());
    }
}

TEST(IioMotionBackend, MountMatrixText) {
    struct Case {
        const char* text;
        bool valid;
        double m1, m5;  // two elements of a valid matrix
    };
    const Case cases[] = {
        {"1, 0, 0; 0, 1, 0; 0, 0, 1\n", true, 0, 0},
        {"0, -1, 0; 1, 0, 0; 0, 0, 1", true, -1, 0},
        {"0.866, 0.5, 0;-0.5,0.866,0.25;0,0,1", true, 0.5, 0.25},
        {"1, 0, 0; 0, 1, 0", false, 0, 0},
        {"1, 0, 0, 0, 1, 0, 0, 0, 1", false, 0, 0},
        {"1, 0, 0; 0, 1, 0; 0, 0, 1; 5", false, 0, 0},
        {"a, 0, 0; 0, 1, 0; 0, 0, 1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        Matrix3x3 m = Matrix3x3::rotationAboutX(1.0);
        const Matrix3x3 before = m;
        EXPECT_EQ(parseMountMatrix(c.text, m), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(m.m[1], c.m1) << c.text;
            EXPECT_EQ(m.m[5], c.m5) << c.text;
        } else {
            for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], before.m[i]) << c.text;
        }
    }
}

}  // namespace
