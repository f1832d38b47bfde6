#include "fusion/checks/HeadingCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace altivue {
namespace {

// The field's direction about the vertical that the published attitude gives (degrees): the declination plus the
// heading's error, with a little noise; the heading turns through a full circle every 120 s.
struct Flight {
    double declination = 12.0;
    std::function<double(double)> error;  // the heading's error at a time, degrees
    bool fed = true;                      // the field is trusted throughout
};

struct Outcome {
    bool runs;
    double disagreement, scatter, bound;
};

Outcome fly(const Flight& f, double until, double headingRateDegS = 3.0) {
    HeadingCheck check;
    double t = 0.0;
    int k = 0;
    for (; t < until; t += 0.02, ++k) {
        const double noise = 0.4 * ((k % 5) - 2);
        check.add(f.declination + f.error(t) + noise, headingRateDegS * t, f.fed, t);
    }
    return {check.runs(t - 0.02), check.disagreement(), check.scatter(), check.bound()};
}

TEST(HeadingCheck, TheFieldsWanderBoundsTheHeadingBeyondItsLastingOffset) {
    const struct {
        const char* what;
        Flight flight;
        double seconds;
        bool runs;
        double boundLeast, boundMost;  // degrees
    } cases[] = {
        // A right heading, and one a constant 8 degrees off (the offset is the declination's to the check).
        {"right", {12.0, [](double) { return 0.0; }}, 200.0, true, 0.0, 1.0},
        {"a lasting offset", {12.0, [](double) { return 8.0; }}, 200.0, true, 0.0, 1.0},
        // A wrong wind: the heading off by 6 degrees one way on one heading and the other way on the opposite.
        {"a wrong wind",
         {12.0, [](double t) { return 6.0 * std::sin(2.0 * M_PI * t / 120.0); }},
         200.0,
         true,
         4.0,
         8.0},
        // A gust's crab of 7 degrees for 15 s, at its end.
        {"a gust's crab", {12.0, [](double t) { return t > 170.0 && t < 185.0 ? 7.0 : 0.0; }}, 184.0, true, 5.0, 8.0},
        // Across north (the difference wraps at 180 degrees).
        {"declination near 180",
         {179.0, [](double t) { return 3.0 * std::sin(2.0 * M_PI * t / 120.0); }},
         200.0,
         true,
         2.0,
         7.0},
        // Not learned yet, or no trusted field.
        {"too soon", {12.0, [](double) { return 0.0; }}, 15.0, false, 0.0, 1.0},
        {"no trusted field", {12.0, [](double) { return 0.0; }, false}, 200.0, false, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = fly(c.flight, c.seconds);
        EXPECT_EQ(o.runs, c.runs);
        EXPECT_GE(o.bound, c.boundLeast);
        EXPECT_LE(o.bound, c.boundMost);
    }
}

// The mean is learned only through a turn: on one heading a wrong wind's error reads as the offset, and on the legs
// either side of a turn of 100 degrees it can be alike.
TEST(HeadingCheck, RunsOnlyOnceTheHeadingHasTurned) {
    const Flight straight{12.0, [](double) { return 5.0; }};
    EXPECT_FALSE(fly(straight, 200.0, 0.0).runs);
    EXPECT_FALSE(fly(straight, 200.0, 0.5).runs);
    EXPECT_TRUE(fly(straight, 200.0, 1.0).runs);
}

// A gap in the readings starts the smoothing anew; a restart learns the mean again.
TEST(HeadingCheck, AGapOrARestartStopsItUntilItHasLearnedAgain) {
    HeadingCheck check;
    double t = 0.0;
    for (; t < 100.0; t += 0.02) check.add(12.0, 3.0 * t, true, t);
    ASSERT_TRUE(check.runs(t));
    t += 5.0;
    check.add(12.0, 3.0 * t, true, t);
    EXPECT_FALSE(check.runs(t));
    for (const double until = t + 3.0; t < until; t += 0.02) check.add(12.0, 3.0 * t, true, t);
    EXPECT_TRUE(check.runs(t));
    check.restart();
    for (const double until = t + 10.0; t < until; t += 0.02) check.add(40.0, 3.0 * t, true, t);
    EXPECT_FALSE(check.runs(t));
    for (const double until = t + 45.0; t < until; t += 0.02) check.add(40.0, 3.0 * t, true, t);
    EXPECT_TRUE(check.runs(t));
    EXPECT_LT(std::fabs(check.disagreement()), 1.0);
}

}  // namespace
}  // namespace altivue
