#include "fusion/fixes/GpsFilter.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/Geo.h"

using namespace altivue;

namespace {

constexpr double kLon0 = 8.0;
constexpr double kLat0 = 49.0;

// A fix at east/north metres from the reference point.
GPS_Data fixAt(std::int32_t timeStamp, double east, double north, double alt = 500.0) {
    const Vector2d p = fromLocalCoordinates(Vector3d(east, 0.0, north), kLon0, kLat0);
    GPS_Data f;
    f.timeStamp = timeStamp;
    f.longitude = p.X;
    f.latitude = p.Y;
    f.altitude = alt;
    return f;
}

// A filter with one acceleration test, fed with the level-flight accelerometer reading up to time t.
struct Chain {
    explicit Chain(double maxAcc = 1.0) {
        auto sub = std::make_unique<Extended_Acceleration_Subfilter>(maxAcc * 9.81);
        test = sub.get();
        filter.addSubfilter(std::move(sub));
    }
    void measure(double from, double to, const Vector3d& a = Vector3d(0, -9.81, 0)) {
        for (double t = from; t <= to + 1e-9; t += 0.01) {
            test->addAcceleration(a, t);
        }
    }
    GpsFilter filter;
    Extended_Acceleration_Subfilter* test;
};

}  // namespace

TEST(GpsFilter, FirstFixSamePlaceAndRepeatedTimeStamps) {
    ManualClock clock(100000);
    ScopedManualClock scoped(clock);
    Chain c;
    EXPECT_EQ(c.filter.filter(fixAt(1000, 0, 0), 1.0), GpsFilter::Accepted);
    // The same place is always accepted, whatever its time stamp.
    EXPECT_EQ(c.filter.filter(fixAt(1000, 0, 0), 1.0), GpsFilter::Accepted);
    EXPECT_EQ(c.filter.filter(fixAt(7, 0, 0), 1.0), GpsFilter::Accepted);
    // Another place with the time stamp of the last accepted fix.
    EXPECT_EQ(c.filter.filter(fixAt(7, 50, 0), 1.5), GpsFilter::SameTimeStamp);
    EXPECT_EQ(c.filter.getQuality(), IGPS_Subfilter::Good);
}

TEST(GpsFilter, SteadyFlightPassesAndAJumpIsRefusedWithinFiveSeconds) {
    ManualClock clock(0);
    ScopedManualClock scoped(clock);
    Chain c;
    // 50 m/s north, one fix a second.
    int k = 0;
    for (; k < 6; ++k) {
        clock.set(1000 * (k + 1));
        c.measure(k, k + 1);
        EXPECT_EQ(c.filter.filter(fixAt(1000 * (k + 1), 0, 50.0 * k), k + 1.0), GpsFilter::Accepted) << k;
    }
    // A fix 400 m off the track implies an acceleration of hundreds of m/s^2.
    clock.set(1000 * (k + 1));
    c.measure(k, k + 1);
    const GPS_Data jump = fixAt(1000 * (k + 1), 400.0, 50.0 * k);
    EXPECT_EQ(c.filter.filter(jump, k + 1.0), GpsFilter::Refused);
    EXPECT_EQ(c.filter.getQuality(), IGPS_Subfilter::Bad);
    // The refused fix comes again: refused without running the chain.
    EXPECT_EQ(c.filter.filter(jump, k + 1.2), GpsFilter::Refused);
    EXPECT_EQ(c.filter.getLastFix().timeStamp, 1000 * k);
}

TEST(GpsFilter, AfterFiveSecondsOfRefusalsTheChainRestartsAndAccepts) {
    ManualClock clock(0);
    ScopedManualClock scoped(clock);
    Chain c;
    for (int k = 0; k < 3; ++k) {
        clock.set(1000 * (k + 1));
        c.measure(k, k + 1);
        ASSERT_EQ(c.filter.filter(fixAt(1000 * (k + 1), 0, 50.0 * k), k + 1.0), GpsFilter::Accepted);
    }
    clock.set(9000);  // 6 s after the last acceptance
    c.measure(3, 4);
    EXPECT_EQ(c.filter.filter(fixAt(9000, 3000.0, 0), 4.0), GpsFilter::Accepted);
    EXPECT_EQ(c.filter.getLastFix().timeStamp, 9000);
}

TEST(ExtendedAccelerationSubfilter, AllowedDifferenceShrinksWithTheSquareOfTheFixInterval) {
    // Three fixes on a straight line with a measured reading that differs by dm in magnitude: allowed is
    // A0 / d^2 with d the interval between checks.
    struct Case {
        double interval, measuredExtra;
        bool passes;
    };
    const Case cases[] = {{1.0, 9.0, true}, {1.0, 10.5, false}, {0.5, 38.0, true}, {0.5, 40.5, false}};
    for (const Case& cs : cases) {
        Extended_Acceleration_Subfilter f(9.81);
        const double d = cs.interval;
        f.addAcceleration(Vector3d(0, -9.81 - cs.measuredExtra, 0), 0.0);
        f.addAcceleration(Vector3d(0, -9.81 - cs.measuredExtra, 0), 10.0);
        EXPECT_TRUE(f.check(fixAt(1, 0, 0), 1.0));
        EXPECT_TRUE(f.check(fixAt(2, 0, 10.0 * d), 1.0 + d));
        EXPECT_EQ(f.check(fixAt(3, 0, 20.0 * d), 1.0 + 2 * d), cs.passes) << d << " " << cs.measuredExtra;
        EXPECT_EQ(f.getState(), cs.passes ? IGPS_Subfilter::Good : IGPS_Subfilter::Bad);
    }
}

TEST(ExtendedAccelerationSubfilter, TwoFixesAtTheSamePassTimeAreAnInvalidTime) {
    Extended_Acceleration_Subfilter f(9.81);
    EXPECT_TRUE(f.check(fixAt(1, 0, 0), 1.0));
    EXPECT_TRUE(f.check(fixAt(2, 0, 10), 2.0));
    EXPECT_FALSE(f.check(fixAt(3, 0, 20), 2.0));
    EXPECT_EQ(f.getState(), IGPS_Subfilter::Bad);
}

TEST(ExtendedAccelerationSubfilter, DirectionOfStrongGpsAccelerationSetsTheState) {
    // Fixes 3 s apart whose second differences are a horizontal acceleration of 100 m/s^2, first in one
    // direction, then from the fourth check on turned by the case's angle. The fixes are far enough apart for
    // the GPS acceleration filter (tau 1 s) to follow almost at once; the magnitude test is switched off by a
    // huge allowance.
    struct Case {
        double turn, magnitude;
        int state;
        bool passes;
    };
    const Case cases[] = {{20.0, 100.0, IGPS_Subfilter::Good, true},
                          {90.0, 100.0, IGPS_Subfilter::Doubtful, true},
                          {130.0, 100.0, IGPS_Subfilter::Bad, false},
                          // Below a quarter g the direction is neither compared nor stored.
                          {130.0, 0.5, IGPS_Subfilter::Good, true}};
    for (const Case& cs : cases) {
        Extended_Acceleration_Subfilter f(9.81e6);
        const double dt = 3.0;
        double x = 0, z = 0, vx = 0, vz = 0, t = 10.0;
        bool result = true;
        for (int k = 0; k < 5; ++k) {
            result = f.check(fixAt(k + 1, x, z), t);
            if (k < 4) {
                ASSERT_TRUE(result) << k << " " << cs.turn;
            }
            const double th = (k < 3 ? 0.0 : cs.turn) / 57.29577950560105;
            vx += cs.magnitude * std::cos(th) * dt;
            vz += cs.magnitude * std::sin(th) * dt;
            x += vx * dt;
            z += vz * dt;
            t += dt;
            if (k == 2) {
                // The state after the first two strong samples in the same direction.
                EXPECT_EQ(f.getState(), IGPS_Subfilter::Good) << cs.turn;
            }
        }
        EXPECT_EQ(result, cs.passes) << cs.turn;
        EXPECT_EQ(f.getState(), cs.state) << cs.turn;
    }
}
