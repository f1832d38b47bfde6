// The gyroscope against the magnetometer on a made-up motion at 50 Hz: a device turning and rolling, with a tablet's
// noise, keeps the field still in the gyroscope's frame; a bias that jumps doubts the attitude within a fraction of
// a second, a noisy field widens the bound, and a turn about the field's own direction does not show.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "core/Geo.h"
#include "core/Matrix3x3.h"
#include "fusion/checks/GyroFieldCheck.h"

namespace altivue {
namespace {

constexpr double kReadingS = 0.02;

// The device's orientation (device to world, y up): turning at 3 deg/s, rolling 20 degrees back and forth every 6 s
// about its z axis, nose a little up.
Matrix3x3 deviceAt(double t) {
    const Matrix3x3 heading = Matrix3x3::rotationAboutY(toRadians(3.0 * t));
    const Matrix3x3 roll = Matrix3x3::rotationAboutZ(toRadians(20.0) * std::sin(2.0 * M_PI * t / 6.0));
    return Matrix3x3::multiply(heading, Matrix3x3::multiply(Matrix3x3::rotationAboutX(toRadians(-5.0)), roll));
}

// The body rate that turns the orientation at t into that at t + kReadingS.
Vector3d bodyRateAt(double t) {
    const Matrix3x3 d = Matrix3x3::multiply(Matrix3x3::transpose(deviceAt(t)), deviceAt(t + kReadingS));
    return Vector3d(d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)) * (0.5 / kReadingS);
}

// A field of 50 uT dipping 65 degrees, northward along the world's z.
const Vector3d kWorldField(0.0, -50.0 * std::sin(toRadians(65.0)), 50.0 * std::cos(toRadians(65.0)));

struct SensorErrors {
    Vector3d gyroBias{0.0, 0.0, 0.0};  // rad/s
    double fieldNoise = 0.5;           // uT per axis
    Matrix3x3 mount;                   // the axes the readings come in
};

// Feeds from `from` to `to`; returns the share of the passes after `judgedFrom` that doubted, and the time of the
// first doubt after it (below 0: none).
double feed(GyroFieldCheck& check, std::mt19937& random, double from, double to, const SensorErrors& e,
            double judgedFrom, double* firstDoubt = nullptr) {
    std::normal_distribution<double> normal(0.0, 1.0);
    const double gyroNoise = toRadians(0.2);
    int passes = 0, doubted = 0;
    if (firstDoubt) *firstDoubt = -1.0;
    for (double t = from; t < to; t += kReadingS) {
        const Vector3d noise{normal(random), normal(random), normal(random)};
        const Vector3d field = Matrix3x3::transform(Matrix3x3::transpose(deviceAt(t)), kWorldField) +
                               Vector3d{normal(random), normal(random), normal(random)} * e.fieldNoise;
        check.add(Matrix3x3::transform(e.mount, bodyRateAt(t) + e.gyroBias + noise * gyroNoise), true,
                  Matrix3x3::transform(e.mount, field), true, t);
        if (t >= judgedFrom) {
            ++passes;
            if (check.doubts(t)) {
                ++doubted;
                if (firstDoubt && *firstDoubt < 0.0) *firstDoubt = t;
            }
        }
    }
    return passes > 0 ? static_cast<double>(doubted) / passes : 0.0;
}

TEST(GyroFieldCheck, AGyroscopeBiasThatJumpsTurnsTheFieldAwayWithinAFractionOfASecond) {
    struct Case {
        const char* what;
        Vector3d bias;  // deg/s, from 60 s on
        bool doubted;
    };
    const Case cases[] = {
        {"5 deg/s about the device's z axis", Vector3d(0.0, 0.0, 5.0), true},
        {"5 deg/s about its x axis, negative", Vector3d(-5.0, 0.0, 0.0), true},
        {"a bias of 0.8 deg/s, not learned yet", Vector3d(0.5, 0.4, 0.5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(3);
        GyroFieldCheck check;
        EXPECT_EQ(feed(check, random, 0.0, 60.0, SensorErrors{}, 0.0), 0.0);
        SensorErrors biased;
        biased.gyroBias = c.bias * (1.0 / kDegreesPerRadian);
        double first = -1.0;
        EXPECT_EQ(feed(check, random, 60.0, 80.0, biased, 61.0), c.doubted ? 1.0 : 0.0);
        if (c.doubted) {
            GyroFieldCheck fresh;
            std::mt19937 again(3);
            feed(fresh, again, 0.0, 60.0, SensorErrors{}, 0.0);
            feed(fresh, again, 60.0, 65.0, biased, 60.0, &first);
            EXPECT_GT(first, 60.0);
            EXPECT_LT(first, 60.7);
        }
        // Learned (taken out of the rates), the field keeps still again: the doubt lasts a few seconds more, while
        // the references pull back what the bias turned the attitude by, then ends.
        EXPECT_EQ(feed(check, random, 80.0, 84.0, SensorErrors{}, 80.0), c.doubted ? 1.0 : 0.0);
        EXPECT_EQ(feed(check, random, 84.0, 100.0, SensorErrors{}, 86.5), 0.0);
    }
}

TEST(GyroFieldCheck, ANoisyFieldWidensTheBoundAndATurnAboutTheFieldDoesNotShow) {
    std::mt19937 random(5);
    GyroFieldCheck check;
    feed(check, random, 0.0, 30.0, SensorErrors{}, 0.0);
    SensorErrors noisy;
    noisy.fieldNoise = 10.0;
    EXPECT_EQ(feed(check, random, 30.0, 60.0, noisy, 30.0), 0.0);
    // A bias about the field's own direction turns the device about it: the field keeps still.
    GyroFieldCheck along;
    feed(along, random, 0.0, 30.0, SensorErrors{}, 0.0);
    SensorErrors aboutField;
    for (double t = 30.0; t < 40.0; t += kReadingS) {
        // The world field's direction in the device's frame at t.
        aboutField.gyroBias =
            Matrix3x3::transform(Matrix3x3::transpose(deviceAt(t)), kWorldField) * (toRadians(5.0) / 50.0);
        EXPECT_EQ(feed(along, random, t, t + kReadingS, aboutField, t), 0.0) << t;
    }
}

TEST(GyroFieldCheck, ANewMountingStartsTheRunAnew) {
    std::mt19937 random(9);
    GyroFieldCheck check;
    feed(check, random, 0.0, 30.0, SensorErrors{}, 0.0);
    // The readings come in new axes after a new mounting.
    check.restart();
    SensorErrors remounted;
    remounted.mount = Matrix3x3::rotationAboutX(toRadians(90.0));
    EXPECT_EQ(feed(check, random, 30.0, 60.0, remounted, 30.0), 0.0);
}

}  // namespace
}  // namespace altivue
