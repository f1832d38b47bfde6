#include "core/RingBuffer.h"
#include "core/RotationHistory.h"
#include "core/VectorHistory.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include <gtest/gtest.h>

using namespace altivue;

namespace {

// Samples v = (t, 2t, -t) at t = 0, 1, ..., 10: the time average of a ramp over [a, b] is its value at (a + b) / 2.
VectorHistory makeRamp(double window) {
    VectorHistory history(0.5, window);
    for (int t = 0; t <= 10; ++t) {
        history.add(Vector3d(t, 2 * t, -t), t);
    }
    return history;
}

void expectMatrixNear(const Matrix3x3& actual, const Matrix3x3& expected) {
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-12) << "element " << i;
    }
}

}  // namespace

TEST(VectorHistory, AverageIntegratesTrapezoids) {
    struct Case {
        double t0, t1, expected;
    };
    const Case cases[] = {
        {2, 6, 4},
        {6, 2, 4},                                  // the bounds may come in either order
        {2.5, 6, (0.5 * 3 + 13.5) / 3.5},           // the first sample (3) is held back to 2.5
        {8.5, 12, (0.5 * 9 + 9.5 + 2 * 10) / 3.5},  // 8.5..9 holds 9, 9..10 trapezoid, 10..12 holds 10
    };
    for (const Case& c : cases) {
        VectorHistory history = makeRamp(100);
        Vector3d average;
        ASSERT_TRUE(history.getAverage(c.t0, c.t1, -1, 0.1, average)) << c.t0;
        EXPECT_NEAR(average.X, c.expected, 1e-12) << c.t0;
        EXPECT_NEAR(average.Y, 2 * c.expected, 1e-12) << c.t0;
        EXPECT_NEAR(average.Z, -c.expected, 1e-12) << c.t0;
    }
}

TEST(VectorHistory, AverageTurnedByARunIsTheVectorInTheStartFrame) {
    // A device turning about its x axis at 1 rad/s measures a vector fixed in the world; delta rotations
    // and samples every 10 ms. Turned by the run, every sample is the vector in the frame of the interval's
    // start; unturned, the average is shortened and points elsewhere.
    const Vector3d world(0.0, -9.81, 0.0);
    const auto attitude = [](double t) { return Matrix3x3::rotationAboutX(t); };
    RotationHistory rotations;
    rotations.init(10.0);
    VectorHistory samples(0.001, 10.0);
    for (int k = 0; k <= 200; ++k) {
        const double t = k * 0.01;
        if (k > 0) {
            rotations.add(Matrix3x3::multiply(Matrix3x3::transpose(attitude(t - 0.01)), attitude(t)), t - 0.01, t);
        }
        samples.add(Matrix3x3::transform(Matrix3x3::transpose(attitude(t)), world), t);
    }
    RotationHistory::Run run;
    ASSERT_TRUE(rotations.getRun(0.5, 2.0, run));
    ASSERT_EQ(run.end - run.first, 150u);
    Vector3d turned;
    ASSERT_TRUE(samples.getAverage(0.5, 2.0, -1, 1e-8, run, turned));
    const Vector3d atStart = Matrix3x3::transform(Matrix3x3::transpose(attitude(0.5)), world);
    EXPECT_NEAR((turned - atStart).getLength(), 0.0, 1e-9);
    Vector3d plain;
    ASSERT_TRUE(samples.getAverage(0.5, 2.0, -1, 1e-8, plain));
    EXPECT_LT(plain.getLength(), 9.0);

    // No rotation inside the interval: the samples are averaged as they are.
    RotationHistory::Run none;
    ASSERT_TRUE(rotations.getRun(5.0, 6.0, none));
    EXPECT_EQ(none.first, none.end);
    Vector3d still;
    ASSERT_TRUE(samples.getAverage(1.0, 1.5, -1, 1e-8, plain));
    ASSERT_TRUE(samples.getAverage(1.0, 1.5, -1, 1e-8, none, still));
    EXPECT_NEAR((still - plain).getLength(), 0.0, 1e-12);

    // Entries out of time order give no run.
    RotationHistory unordered;
    unordered.init(10.0);
    unordered.add(Matrix3x3::rotationAboutX(0.1), 1.0, 2.0);
    unordered.add(Matrix3x3::rotationAboutX(0.1), 0.0, 1.0);
    EXPECT_FALSE(unordered.getRun(0.0, 2.0, run));
    EXPECT_EQ(run.first, run.end);
}

TEST(VectorHistory, AverageRefusesShortOrEmptyIntervals) {
    VectorHistory history = makeRamp(100);
    Vector3d average(7, 7, 7);
    EXPECT_FALSE(history.getAverage(3, 3 + 1e-9, -1, 1e-8, average));
    EXPECT_FALSE(history.getAverage(11, 12, -1, 0.1, average));  // no sample at or after the start
    EXPECT_EQ(average, Vector3d(7, 7, 7));
    VectorHistory empty(0.5, 10);
    EXPECT_FALSE(empty.getAverage(0, 1, -1, 0.1, average));
}

TEST(VectorHistory, AddKeepsSpacingAndWindow) {
    VectorHistory history(1.0, 5.0);
    history.add(Vector3d(0, 0, 0), 0);
    history.add(Vector3d(100, 100, 100), 0.5);  // closer than the spacing: not kept
    history.add(Vector3d(1, 1, 1), 1);
    Vector3d average;
    ASSERT_TRUE(history.getAverage(0, 1, -1, 0.1, average));
    EXPECT_NEAR(average.X, 0.5, 1e-12);
    // Samples older than 5 s before the newest go: from the ramp only 5..10 remain.
    VectorHistory ramp = makeRamp(5);
    EXPECT_EQ(ramp.getCount(), 6);
    ASSERT_TRUE(ramp.getAverage(4, 6, -1, 0.1, average));
    EXPECT_NEAR(average.X, (1 * 5 + 5.5) / 2, 1e-12);  // 5 held back to 4, then 5..6
}

TEST(VectorHistory, AveragePrunesOldSamplesItPasses) {
    VectorHistory history = makeRamp(100);
    Vector3d average;
    ASSERT_TRUE(history.getAverage(6, 8, 7, 0.1, average));
    EXPECT_NEAR(average.X, 7, 1e-12);
    // 0..6 were older than the prune time 7 and are gone; 7..10 remain.
    EXPECT_EQ(history.getCount(), 4);
    ASSERT_TRUE(history.getAverage(5, 8, -1, 0.1, average));
    EXPECT_NEAR(average.X, (2 * 7 + 7.5) / 3, 1e-12);
}

TEST(VectorHistory, RepeatedAndLaterAveragesMatchAHistoryWalkedFromItsOldestSample) {
    // A history kept in time order answers from where the interval starts and repeats the last answer while
    // no sample in the interval changed. Mirror: a history with a spacing below zero, which keeps the same
    // samples of this increasing stream but walks every sample each time. Between new samples the same fix
    // interval is asked several times (as the estimators do every pass), with prune times before, at and
    // inside the interval, and now and then a late sample lands inside the asked interval.
    std::mt19937 random(43);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    VectorHistory fast(0.0, 3.0);
    VectorHistory mirror(-1e-9, 3.0);
    double time = 0.0;
    double t0 = 0.0;
    double t1 = 0.5;
    for (int step = 0; step < 3000; ++step) {
        time += 0.001 + 0.02 * unit(random);
        const Vector3d v(std::sin(time), 10.0 * unit(random), -time);
        fast.add(v, time);
        mirror.add(v, time);
        if (unit(random) < 0.05) {
            // Half of the intervals reach past the newest sample, so that the next samples land inside.
            t0 = std::min(t1, time);
            t1 = time + (unit(random) < 0.5 ? 0.0 : 0.05 * unit(random));
        }
        const double r = unit(random);
        const double prune = r < 0.4 ? t0 - 0.5 : (r < 0.8 ? t0 : t0 + 0.3 * (t1 - t0));
        for (int repeat = 0; repeat < 3; ++repeat) {
            Vector3d a(-1, -1, -1), b(-1, -1, -1);
            const bool fa = fast.getAverage(t0, t1, prune, 1e-8, a);
            const bool fb = mirror.getAverage(t0, t1, prune, 1e-8, b);
            ASSERT_EQ(fa, fb) << step;
            ASSERT_EQ(fast.getCount(), mirror.getCount()) << step;
            ASSERT_NEAR(a.X, b.X, 1e-12) << step;
            ASSERT_NEAR(a.Y, b.Y, 1e-12) << step;
            ASSERT_NEAR(a.Z, b.Z, 1e-12) << step;
        }
    }
}

TEST(VectorHistory, TurnedAveragesOfAMovingWindowMatchAHistoryWalkedFromItsOldestSample) {
    // The estimators' use: gyro entries every few milliseconds and samples about every millisecond, either one
    // ahead of the other, and every pass asks the turned average over the last two seconds after composing the turn
    // (which prunes old entries). A history kept in time order turns each sample once and sums as it goes; the mirror
    // (spacing below zero) turns and walks every sample on every call. The gyro stops for a while (runs that
    // start after the window's first samples, then none), and now and then a window is asked that lies further
    // back or reaches past the newest sample.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    RotationHistory rotations;
    rotations.init(4.0);
    VectorHistory fast(0.001, 60.0);
    VectorHistory mirror(-1e-9, 60.0);
    double gyroTime = 0.0;
    double sampleTime = 0.0;
    double angle = 0.0;
    int compared = 0;
    for (int step = 0; step < 12000; ++step) {
        const double now = step * 0.001;
        const bool gyroStopped = now > 5.0 && now < 8.0;
        while (gyroTime + 0.001 <= now + 0.002 * unit(random) && !gyroStopped) {
            const double rate = 0.8 * std::sin(0.7 * gyroTime) + 0.1 * unit(random);
            const double dt = 0.0005 + 0.004 * unit(random);
            const Matrix3x3 delta =
                Matrix3x3::multiply(Matrix3x3::rotationAboutX(rate * dt), Matrix3x3::rotationAboutZ(0.3 * rate * dt));
            rotations.add(delta, gyroTime, gyroTime + dt);
            gyroTime += dt;
            angle += rate * dt;
        }
        if (gyroStopped) gyroTime = now;
        while (sampleTime + 0.001 <= now + 0.002 * unit(random)) {
            sampleTime += 0.0011 + 0.0004 * unit(random);
            const Vector3d v(2.0 * std::sin(angle), -9.81 * std::cos(angle), unit(random));
            fast.add(v, sampleTime);
            mirror.add(v, sampleTime);
        }
        const double r = unit(random);
        const double t = r < 0.02 ? now - 1.0 : now + (r < 0.04 ? 0.01 : 0.0);
        rotations.getRotation(t - 2.0, t, t - 2.1);
        RotationHistory::Run run;
        ASSERT_TRUE(rotations.getRun(t - 2.0, t, run));
        Vector3d a(-1, -1, -1), b(-1, -1, -1);
        const bool fa = fast.getAverage(t - 2.0, t, t - 2.5, 1e-8, run, a);
        const bool fb = mirror.getAverage(t - 2.0, t, t - 2.5, 1e-8, run, b);
        ASSERT_EQ(fa, fb) << step;
        ASSERT_EQ(fast.getCount(), mirror.getCount()) << step;
        ASSERT_NEAR((a - b).getLength(), 0.0, 1e-10) << step;
        if (fa && run.first < run.end) ++compared;
    }
    EXPECT_GT(compared, 8000);
}

TEST(RingBuffer, NewestFirstAndOldestOverwritten) {
    RingBuffer<std::pair<double, double>, 3> ring({-1.0, 0.0});
    EXPECT_EQ(ring.get(2), std::make_pair(-1.0, 0.0));
    for (int k = 1; k <= 4; ++k) {
        ring.push({k * 10.0, double(k)});
    }
    EXPECT_EQ(ring.get(0).first, 40.0);
    EXPECT_EQ(ring.get(1).first, 30.0);
    EXPECT_EQ(ring.get(2).first, 20.0);  // 10 was overwritten
    // The head moves back one slot per push: 0 -> 2 -> 1 -> 0 -> 2.
    EXPECT_EQ(ring.getHead(), 2);
    EXPECT_EQ(ring.slot(2).first, 40.0);
    EXPECT_EQ(ring.size(), 3);
}

TEST(RotationHistory, ComposesTheEntriesWithinTheInterval) {
    const Matrix3x3 a = Matrix3x3::rotationAboutZ(0.1);
    const Matrix3x3 b = Matrix3x3::rotationAboutX(0.2);
    const Matrix3x3 c = Matrix3x3::rotationAboutY(0.3);
    RotationHistory history;
    history.init(10);
    EXPECT_EQ(history.getLatest(), nullptr);
    expectMatrixNear(history.getRotation(-100, 100, -100), Matrix3x3());
    history.add(a, 0, 1);
    history.add(b, 1, 2);
    history.add(c, 2, 3);
    ASSERT_NE(history.getLatest(), nullptr);
    EXPECT_EQ(history.getLatest()->end, 3.0);
    // Oldest leftmost: a b c applied to a vector turns it by c first.
    expectMatrixNear(history.getRotation(0, 3, -1), Matrix3x3::multiply(Matrix3x3::multiply(a, b), c));
    expectMatrixNear(history.getRotation(1.0005, 1.9995, -1), b);      // within the 1 ms slack
    expectMatrixNear(history.getRotation(0.5, 1.5, -1), Matrix3x3());  // no whole entry
    EXPECT_EQ(history.getCount(), 3);
    // Entries outside the interval that ended before the prune time are removed.
    history.getRotation(2, 3, 2.5);
    EXPECT_EQ(history.getCount(), 1);
    expectMatrixNear(history.getRotation(0, 3, -1), c);
}

TEST(RotationHistory, AddDropsEntriesOlderThanTheWindow) {
    RotationHistory history;
    history.init(1.0);
    for (int k = 0; k < 4; ++k) {
        history.add(Matrix3x3::rotationAboutZ(0.1 * (k + 1)), k, k + 1);
    }
    // Adding [3, 4] drops what ended before 3 - 1 - 0.001: the entry [0, 1].
    EXPECT_EQ(history.getCount(), 3);
    expectMatrixNear(history.getRotation(0, 4, -1), Matrix3x3::rotationAboutZ(0.2 + 0.3 + 0.4));
    history.init(5);
    EXPECT_EQ(history.getCount(), 0);
}
