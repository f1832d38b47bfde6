// The check of the mean load on made-up streams at 50 Hz with a fix's climb every second: turbulence and a pull-out
// the fixes show keep one g; a scale error or a bias along the vertical does not, and its doubt ends a while after.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/Geo.h"
#include "fusion/checks/LoadCheck.h"

namespace altivue {
namespace {

constexpr double kPassS = 0.02;

struct VerticalFlight {
    std::function<double(double)> climb;  // m/s
    std::function<double(double)> up;     // the true upward force (m/s^2)
};

// Gravity, the climb's change, and turbulence's bumps of 2 m/s^2 that average out.
VerticalFlight level() {
    return {[](double) { return 0.0; },
            [](double t) { return kGravity + 2.0 * std::sin(2.0 * M_PI * t / 3.0) + 0.7 * std::sin(2.0 * M_PI * t); }};
}

// A dive at 16 m/s pulled out over 8 s from 100 s: 2 m/s^2 upward that the fixes' climb shows.
VerticalFlight pullOut() {
    const auto climb = [](double t) { return t < 100.0 ? -16.0 : t < 108.0 ? -16.0 + 2.0 * (t - 100.0) : 0.0; };
    const auto up = [](double t) { return kGravity + (t >= 100.0 && t < 108.0 ? 2.0 : 0.0); };
    return {climb, up};
}

// Feeds the flight with the reading made of its force from `from` to `to` (s); the fix's climb is that of the
// previous whole second. Returns the share of the passes after `judgedFrom` that doubted.
double feed(LoadCheck& check, const VerticalFlight& flight, double from, double to,
            const std::function<double(double)>& reading, double judgedFrom) {
    int passes = 0, doubted = 0;
    for (double t = from; t < to; t += kPassS) {
        check.add(reading(flight.up(t)), flight.climb(std::floor(t) - 1.0), true, t);
        if (t >= judgedFrom) {
            ++passes;
            if (check.doubts(t)) ++doubted;
        }
    }
    return passes > 0 ? static_cast<double>(doubted) / passes : 0.0;
}

TEST(LoadCheck, AScaleOrBiasAlongTheVerticalDoubtsTheAttitudeWhileFlightKeepsOneG) {
    const auto sound = [](double up) { return up; };
    struct Case {
        const char* what;
        VerticalFlight flight;
        std::function<double(double)> reading;  // from 60 s on
        bool doubted;
    };
    const Case cases[] = {
        {"turbulence", level(), sound, false},
        {"a pull-out from a dive", pullOut(), sound, false},
        {"a scale error of 10 %", level(), [](double up) { return up * 1.1; }, true},
        {"a scale error of -10 %", level(), [](double up) { return up * 0.9; }, true},
        {"a bias of 1 m/s^2 in a pull-out", pullOut(), [](double up) { return up + 1.0; }, true},
        {"a scale error of 3 %", level(), [](double up) { return up * 1.03; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadCheck check;
        EXPECT_EQ(feed(check, c.flight, 0.0, 60.0, sound, 0.0), 0.0);
        // Seen within about a smoothing time, and held as long as the error lasts.
        EXPECT_EQ(feed(check, c.flight, 60.0, 150.0, c.reading, 90.0), c.doubted ? 1.0 : 0.0);
        // Sound again: the doubt ends once the mean came back and a while after.
        feed(check, c.flight, 150.0, 200.0, sound, 150.0);
        EXPECT_EQ(feed(check, c.flight, 200.0, 260.0, sound, 200.0), 0.0);
    }
}

TEST(LoadCheck, ReadingsAboutAnOldMountingOrBeforeAGapDoNotCount) {
    const VerticalFlight flight = level();
    LoadCheck check;
    // The device lay on its side: its old axes read no force upward.
    feed(
        check, flight, 0.0, 30.0, [](double up) { return up - kGravity; }, 0.0);
    ASSERT_TRUE(check.doubts(30.0));
    check.restart();
    // The means start over on the new axes: no doubt beyond the one held, and none after it.
    EXPECT_EQ(feed(
                  check, flight, 30.0, 90.0, [](double up) { return up; }, 36.0),
              0.0);
    // A short run before a gap is not judged on its own.
    LoadCheck gapped;
    for (double start = 0.0; start < 100.0; start += 10.0) {
        EXPECT_EQ(feed(
                      gapped, flight, start, start + 9.0, [](double up) { return up * 1.2; }, start),
                  0.0);
    }
    // Readings not usable (on the ground) are not taken.
    LoadCheck ground;
    for (double t = 0.0; t < 60.0; t += kPassS) ground.add(0.0, 0.0, false, t);
    EXPECT_FALSE(ground.doubts(60.0));
}

}  // namespace
}  // namespace altivue
