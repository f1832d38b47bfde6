#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Geo.h"
#include "core/GeoSphere.h"
#include "procedures/IProcedure.h"
#include "procedures/NullProcedure.h"

namespace altivue {
namespace {

constexpr double kTrackingLon = 8.5;
constexpr double kTrackingLat = 47.4;

// A procedure whose route the test lays out in metres east and north of (kTrackingLon, kTrackingLat).
class FixedRoute : public IProcedure {
public:
    void add(double east, double north, double course, double altitude = 500.0) {
        const Vector2d p = fromLocalCoordinates(Vector3d(east, 0.0, north), kTrackingLon, kTrackingLat);
        RoutePoint point;
        point.longitude = p.X;
        point.latitude = p.Y;
        point.altitude = altitude;
        point.course = course;
        route.push_back(point);
    }
    Vector2d at(double east, double north) const {
        return fromLocalCoordinates(Vector3d(east, 0.0, north), kTrackingLon, kTrackingLat);
    }
    void rebuildRoute(double, double, double, double) override {}
    std::string getName() const override { return "fixed"; }
    ProcedureKind getKind() const override { return kDirectProcedure; }
};

TEST(RouteTracking, EmptyRouteKeepsItsUnknowns) {
    NullProcedure none;
    for (int i = 0; i < 3; ++i) {
        none.update(kTrackingLon, kTrackingLat, 500.0, 100.0, 90.0);
        EXPECT_EQ(none.getCourse(), -1.0);
        EXPECT_EQ(none.getRemainingDistance(), -1.0);
        EXPECT_EQ(none.getTimeToGo(), -1);
    }
    EXPECT_EQ(none.getName(), "Unspecified");
    EXPECT_EQ(none.getKind(), kNullProcedure);
    none.rebuildRoute(kTrackingLon, kTrackingLat, 0.0, 0.0);
    EXPECT_TRUE(none.getRoute().empty());
    EXPECT_EQ(none.getRouteLength(), 0.0);
}

TEST(RouteTracking, SinglePointRoute) {
    FixedRoute r;
    r.add(1000.0, 2000.0, 45.0);
    r.update(kTrackingLon, kTrackingLat, 500.0, 100.0, 0.0);
    EXPECT_EQ(r.getCourse(), -1.0);
    EXPECT_EQ(r.getRemainingDistance(), 0.0);
    EXPECT_EQ(r.getTimeToGo(), 0);
}

TEST(RouteTracking, CourseAndDistanceToTheEndOfTheStraightRun) {
    // A finely subdivided great circle: the course points to its end, not to the next point.
    FixedRoute r;
    const Route circle = computeGreatCirclePath(false, kTrackingLon, kTrackingLat, 10.0, 48.0, 500.0, 500.0);
    r.route = circle;
    ASSERT_GT(circle.size(), 8u);
    const Vector2d start = r.at(100.0, -50.0);
    r.update(start.X, start.Y, 500.0, 120.0, circle.front().course);
    EXPECT_NEAR(r.getCourse(), sphereCourse(start.X, start.Y, 10.0, 48.0), 1e-9);
    const double metres = sphereDistance(start.X, start.Y, 10.0, 48.0);
    EXPECT_NEAR(r.getRemainingDistance() * 1852.0, metres, 1.0);
    EXPECT_EQ(r.getTimeToGo(), static_cast<int>(r.getRemainingDistance() / 120.0 * 3600.0 + 0.5));
    EXPECT_NEAR(r.getRouteLength() * 1852.0, sphereDistance(kTrackingLon, kTrackingLat, 10.0, 48.0), 1.0);
    // At rest: no time to go, the distance still computed.
    r.update(start.X, start.Y, 500.0, 0.0, 0.0);
    EXPECT_EQ(r.getTimeToGo(), -1);
    EXPECT_NEAR(r.getRemainingDistance() * 1852.0, metres, 1.0);
}

TEST(RouteTracking, RemainingDistanceCountsTheLegsAfterTheActivePoint) {
    // East 4 km, north 3 km, east again 2 km: three straight runs.
    FixedRoute r;
    r.add(0, 0, 90);
    r.add(4000, 0, 90);
    r.add(4000, 3000, 0);
    r.add(6000, 3000, 90);
    const Vector2d on = r.at(1000, 20);
    r.update(on.X, on.Y, 500.0, 100.0, 90.0);
    // The run ends where the route turns, at (4000, 0): the course leads there, not across the corner.
    const Vector2d turn = r.at(4000, 0);
    const Vector2d corner = r.at(4000, 3000);
    const Vector2d end = r.at(6000, 3000);
    EXPECT_NEAR(r.getCourse(), sphereCourse(on.X, on.Y, turn.X, turn.Y), 1e-9);
    const double metres = sphereDistance(on.X, on.Y, turn.X, turn.Y) +
                          sphereDistance(turn.X, turn.Y, corner.X, corner.Y) +
                          sphereDistance(corner.X, corner.Y, end.X, end.Y);
    EXPECT_NEAR(r.getRemainingDistance() * 1852.0, metres, 1e-6);
    // Flown round the corners onto the last leg: the end.
    for (const Vector2d& p : {r.at(3990, 10), r.at(4010, 10), r.at(4010, 2990), r.at(4010, 3010)}) {
        r.update(p.X, p.Y, 500.0, 100.0, 90.0);
    }
    const Vector2d last = r.at(5000, 3010);
    r.update(last.X, last.Y, 500.0, 100.0, 90.0);
    EXPECT_NEAR(r.getCourse(), sphereCourse(last.X, last.Y, end.X, end.Y), 1e-9);
    EXPECT_NEAR(r.getRemainingDistance() * 1852.0, sphereDistance(last.X, last.Y, end.X, end.Y), 1e-6);
    EXPECT_EQ(r.getTimeToGo(), static_cast<int>(r.getRemainingDistance() / 100.0 * 3600.0 + 0.5));
}

// An aircraft that takes up a route away from its start joins the leg that is cheapest to join; a leg that
// needs a reversal counts twice half a turn circle more.
TEST(RouteTracking, TrackAgainstTheRouteWeighsTheReversal) {
    // Out east on z = 0, back west on z = 300, far from the aircraft's start.
    const auto outAndBack = [] {
        auto r = std::make_unique<FixedRoute>();
        r->add(-20000, 0, 90);
        r->add(20000, 0, 90);
        r->add(20000, 300, 0);
        r->add(-20000, 300, 270);
        return r;
    };
    const std::unique_ptr<FixedRoute> westbound = outAndBack();
    const Vector2d a = westbound->at(0, 100);  // nearer the eastbound leg
    const Vector2d west = westbound->at(-20000, 300);
    const Vector2d turn = westbound->at(20000, 0);
    // Flying west: the farther westbound leg needs no turn and wins.
    westbound->update(a.X, a.Y, 500.0, 100.0, 270.0);
    EXPECT_NEAR(westbound->getCourse(), sphereCourse(a.X, a.Y, west.X, west.Y), 1e-9);
    EXPECT_EQ(westbound->getActiveLeg(), 2u);
    // Flying east: the eastbound leg; its run ends where the route turns.
    const std::unique_ptr<FixedRoute> eastbound = outAndBack();
    eastbound->update(a.X, a.Y, 500.0, 100.0, 90.0);
    EXPECT_NEAR(eastbound->getCourse(), sphereCourse(a.X, a.Y, turn.X, turn.Y), 1e-9);
    EXPECT_EQ(eastbound->getActiveLeg(), 0u);
    // Once on a leg, turning round does not take the aircraft back to an earlier or later leg; restarting does.
    eastbound->update(a.X, a.Y, 500.0, 100.0, 270.0);
    EXPECT_EQ(eastbound->getActiveLeg(), 0u);
    eastbound->restartTracking();
    eastbound->update(a.X, a.Y, 500.0, 100.0, 270.0);
    EXPECT_EQ(eastbound->getActiveLeg(), 2u);
}

TEST(RouteTracking, Alarms) {
    FixedRoute r;
    r.add(-2000, 0, 90, 500.0);
    r.add(2000, 0, 90, 500.0);
    const Vector2d off16 = r.at(0, 16);
    const Vector2d off17 = r.at(0, 17);
    struct Case {
        Vector2d position;
        double altitude, groundSpeed;
        bool lateral, vertical, speed;
    };
    r.lateralTolerance = 16.0;
    r.verticalTolerance = 16.0;
    r.speedTolerance = 10.0;
    r.speed = 115.0;
    const Case cases[] = {
        {off16, 516.0, 105.0, false, false, false},  // exactly at every tolerance: no alarm
        {off17, 517.0, 104.0, true, true, true},
        {off16, 483.0, 126.0, false, true, true},
    };
    // With the switches off nothing is raised.
    for (const Case& c : cases) {
        r.update(c.position.X, c.position.Y, c.altitude, c.groundSpeed, 90.0);
        EXPECT_FALSE(r.isLateralDeviationAlarm() || r.isVerticalDeviationAlarm() || r.isSpeedDeviationAlarm());
    }
    r.lateralAlarmEnabled = r.verticalAlarmEnabled = r.speedAlarmEnabled = 1;
    for (const Case& c : cases) {
        r.update(c.position.X, c.position.Y, c.altitude, c.groundSpeed, 90.0);
        EXPECT_EQ(r.isLateralDeviationAlarm(), c.lateral);
        EXPECT_EQ(r.isVerticalDeviationAlarm(), c.vertical);
        EXPECT_EQ(r.isSpeedDeviationAlarm(), c.speed);
    }
}

TEST(RouteTracking, ZeroLengthLegsAreNeverTheBest) {
    FixedRoute r;
    r.add(0, 0, 90);
    r.add(0, 0, 90);
    r.add(3000, 0, 90);
    const Vector2d p = r.at(0, 500);
    r.lateralAlarmEnabled = 1;
    r.lateralTolerance = 400.0;
    r.update(p.X, p.Y, 500.0, 100.0, 90.0);
    EXPECT_TRUE(r.isLateralDeviationAlarm());  // measured against the real leg, 500 m away
    r.lateralTolerance = 600.0;
    r.update(p.X, p.Y, 500.0, 100.0, 90.0);
    EXPECT_FALSE(r.isLateralDeviationAlarm());
}

}  // namespace
}  // namespace altivue
