// A sensor axis held at its range while the others move is clipped; a sample repeated whole, a noisy axis near
// the range and a short hold are not.

#include <gtest/gtest.h>

#include <random>

#include "fusion/checks/ClipDetector.h"

namespace altivue {
namespace {

// An accelerometer (m/s^2): half a g held for ten readings, 3 g twice.
constexpr double kLow = 4.9, kHigh = 29.4;
constexpr int kLowReadings = 10, kHighReadings = 2;

enum class Hold { None, Axis, Whole };

// Readings of 1 g on y with noise on every axis; from reading 20 on, `hold` pins y at `held` (one axis, or the
// whole sample repeated) for `count` readings. Returns the first reading flagged clipped, -1 for none.
int firstClipped(Hold hold, double held, int count, bool gapInside = false) {
    ClipDetector clip(kLow, kLowReadings, kHigh, kHighReadings);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 0.05);
    Vector3d reading;
    for (int i = 0; i < 60; ++i) {
        const bool holding = hold != Hold::None && i >= 20 && i < 20 + count;
        if (!(holding && hold == Hold::Whole && i > 20)) {
            const double x = noise(random), y = noise(random), z = noise(random);
            reading.set(x, 9.81 + y, z);
        }
        if (holding) reading.Y = held;
        const bool available = !(gapInside && i == 25);
        if (clip.add(reading, available)) return i;
    }
    return -1;
}

TEST(ClipDetector, AnAxisHeldAtItsRangeWhileTheOthersMoveIsClipped) {
    const struct {
        const char* what;
        Hold hold;
        double held;
        int count;
        bool gap;
        int expected;  // the first reading flagged; -1: none
    } cases[] = {
        {"sound", Hold::None, 0.0, 0, false, -1},
        {"held at 10.5 for a second", Hold::Axis, 10.5, 100, false, 29},
        {"held at -10.5", Hold::Axis, -10.5, 100, false, 29},
        {"held for nine readings", Hold::Axis, 10.5, 9, false, -1},
        {"held below the least range", Hold::Axis, 2.0, 100, false, -1},
        {"held at 4 g: twice is enough", Hold::Axis, 39.2, 100, false, 21},
        // A sample repeated whole is a steady motion replayed, or a frozen sensor, not a clip.
        {"the whole sample repeated", Hold::Whole, 10.5, 100, false, -1},
        {"a reading missing restarts the count", Hold::Axis, 10.5, 100, true, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(firstClipped(c.hold, c.held, c.count, c.gap), c.expected);
    }
}

}  // namespace
}  // namespace altivue
