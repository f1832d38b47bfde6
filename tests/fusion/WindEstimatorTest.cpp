#include "fusion/estimators/WindEstimator.h"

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

namespace {

// Ground velocities of a turn at `turnRate` degrees per second, one a second, with the airspeed going from
// `airspeed` to `airspeed + speedChange` through the turn and noise of `noise` m/s.
void turn(WindEstimator& wind, double airspeed, double speedChange, double turnRate, double windEast, double windNorth,
          double noise, int seconds, double heading0, double start = 0.0) {
    std::mt19937 random(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int t = 0; t < seconds; ++t) {
        const double h = toRadians(heading0 + turnRate * t);
        const double speed = airspeed + speedChange * t / seconds;
        const double east = noise * normal(random), north = noise * normal(random);
        wind.addGroundVelocity(speed * std::sin(h) + windEast + east, speed * std::cos(h) + windNorth + north,
                               start + t);
    }
}

}  // namespace

// A turn at a steady airspeed shows the wind without any heading: the ground velocities lie on a circle
// about it.
TEST(WindEstimator, ATurnAtSteadyAirspeedGivesTheWindWithoutHeadings) {
    const struct {
        double airspeed, turnRate, windEast, windNorth;
        int seconds;
        double heading0;
    } cases[] = {
        {43.7, 7.4, 11.2, 6.4, 50, 140.0},   // a full circle at 30 degrees of bank
        {43.7, -4.7, -3.0, 12.5, 40, 20.0},  // 190 degrees to the left
        {60.0, 3.0, 0.0, -18.0, 60, 300.0},  // 180 degrees through a headwind
        {30.0, 9.0, 6.0, 0.0, 20, 0.0},      // a steep half circle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading0);
        WindEstimator wind;
        turn(wind, c.airspeed, 0.0, c.turnRate, c.windEast, c.windNorth, 0.1, c.seconds, c.heading0);
        ASSERT_TRUE(wind.hasWind());
        EXPECT_NEAR(wind.getWindEast(), c.windEast, 0.5);
        EXPECT_NEAR(wind.getWindNorth(), c.windNorth, 0.5);
        double heading = -1.0, airspeed = -1.0;
        ASSERT_TRUE(wind.airVelocity(c.windEast, c.airspeed + c.windNorth, heading, airspeed));
        EXPECT_NEAR(getAngleDiff(heading, 0.0), 0.0, 1.0);
        EXPECT_NEAR(airspeed, c.airspeed, 0.5);
    }
}

TEST(WindEstimator, NoCircleFromAShortTurnOrScatteredSpeeds) {
    WindEstimator quarter;
    turn(quarter, 45.0, 0.0, 3.0, 10.0, 0.0, 0.1, 40, 0.0);  // 117 degrees
    EXPECT_FALSE(quarter.hasWind());
    WindEstimator scattered;
    turn(scattered, 45.0, 0.0, 6.0, 10.0, 0.0, 2.5, 60, 0.0);  // ground speeds off a circle by metres a second
    EXPECT_FALSE(scattered.hasWind());
}

// Once the headings have given the wind, a turn's circle no longer replaces it.
TEST(WindEstimator, TheHeadingsFitOutranksTheCircle) {
    WindEstimator wind;
    fly(wind, 45.0, 3.0, 8.0, -4.0, 5.0, 0.5, 150);
    ASSERT_TRUE(wind.hasWind());
    const double east = wind.getWindEast(), north = wind.getWindNorth();
    turn(wind, 45.0, 0.0, 6.0, -10.0, 3.0, 0.1, 60, 0.0, 200.0);
    EXPECT_EQ(wind.getWindEast(), east);
    EXPECT_EQ(wind.getWindNorth(), north);
}
