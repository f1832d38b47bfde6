#include "fusion/WindEstimator.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "core/Geo.h"

using namespace altivue;

namespace {

// Fixes of an aircraft at `airspeed` whose heading turns by `turnRate` degrees per second, carried by the wind
// (east, north), one a second for `seconds`; the heading handed over is off by `offset` degrees (a
// magnetic heading) and jitters by `jitter` degrees.
void fly(WindEstimator& wind, double airspeed, double turnRate, double windEast, double windNorth, double offset,
         double jitter, int seconds, double heading0 = 30.0) {
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int t = 0; t < seconds; ++t) {
        const double h = toRadians(heading0 + turnRate * t);
        const double east = airspeed * std::sin(h) + windEast;
        const double north = airspeed * std::cos(h) + windNorth;
        wind.addFix(east, north, toDegrees(h) - offset + jitter * normal(random), t);
    }
}

}  // namespace

TEST(WindEstimator, FindsTheWindOnceTheHeadingHasTurnedAndGivesTheNosesHeading) {
    struct Case {
        double airspeed, turnRate, windEast, windNorth, offset, jitter;
    };
    for (const Case& c : {Case{45.0, 3.0, 11.2, 6.4, 0.0, 0.0}, Case{45.0, -3.0, 11.2, 6.4, -167.0, 1.0},
                          Case{60.0, 2.5, -15.0, 0.0, 12.3, 1.5}, Case{30.0, 6.0, 0.0, 0.0, 40.0, 1.0}}) {
        WindEstimator wind;
        fly(wind, c.airspeed, c.turnRate, c.windEast, c.windNorth, c.offset, c.jitter, 150);
        ASSERT_TRUE(wind.hasWind()) << c.turnRate << " " << c.offset;
        EXPECT_NEAR(wind.getWindEast(), c.windEast, 0.6);
        EXPECT_NEAR(wind.getWindNorth(), c.windNorth, 0.6);
        // Flying north through the wind: the nose points into the wind's cross component.
        const double east = c.windEast, north = c.airspeed + c.windNorth;
        double heading = -1.0, airspeed = -1.0;
        ASSERT_TRUE(wind.airVelocity(east, north, heading, airspeed));
        EXPECT_NEAR(getAngleDiff(heading, 0.0), 0.0, 1.0);
        EXPECT_NEAR(airspeed, c.airspeed, 0.6);
    }
}

TEST(WindEstimator, StraightFlightOrSlowFixesGiveNoWind) {
    WindEstimator straight;
    fly(straight, 45.0, 0.0, 10.0, 0.0, 0.0, 1.0, 200);
    EXPECT_FALSE(straight.hasWind());
    double heading = 0.0, airspeed = 0.0;
    EXPECT_FALSE(straight.airVelocity(0.0, 45.0, heading, airspeed));
    // A right-angle turn is not enough either.
    WindEstimator quarter;
    fly(quarter, 45.0, 1.0, 10.0, 0.0, 0.0, 0.5, 90);
    EXPECT_FALSE(quarter.hasWind());
    WindEstimator slow;
    fly(slow, 8.0, 3.0, 2.0, 0.0, 0.0, 0.0, 200);
    EXPECT_FALSE(slow.hasWind());
}
