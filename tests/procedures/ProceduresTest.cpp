#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "FakeProcedureContext.h"
#include "core/Geo.h"
#include "core/GeoSphere.h"
#include "core/IniFile.h"
#include "procedures/ApproachProcedures.h"
#include "procedures/DirectProcedure.h"
#include "procedures/HoldingProcedure.h"
#include "procedures/InterceptProcedure.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"

namespace altivue {
namespace {

ChartTarget target(std::int32_t index, const std::string& name, double lon, double lat) {
    ChartTarget t;
    t.index = index;
    t.found = true;
    t.displayName = name;
    t.longitude = lon;
    t.latitude = lat;
    return t;
}

ChartTarget missing(std::int32_t index) {
    ChartTarget t;
    t.index = index;
    return t;
}

// Metres east and north of the centre in its azimuthal equidistant frame.
Vector2d procedureLocal(double lon0, double lat0, double lon, double lat) {
    return toSphereFrame(lon0, lat0, lon, lat);
}

// Input that is no finite number, wherever it enters (the start, the fix, the inbound course, the radial, the
// runway course, the turn rate, the speed), is refused: no route of such points, no such course or distance, no
// such number in a name. A position of no number in an update leaves the guidance as it was.
TEST(Procedures, NonFiniteInputIsRefused) {
    const double lon = 8.5, lat = 47.4;
    using Make = std::function<std::unique_ptr<IProcedure>(double bad)>;
    const auto runway = [&](double course) {
        ApproachRunway r;
        r.thresholdLongitude = r.airportLongitude = lon;
        r.thresholdLatitude = r.airportLatitude = lat;
        r.thresholdKnown = true;
        r.farEndLongitude = lon;
        r.farEndLatitude = lat + 0.01;
        r.designator = "36";
        r.lengthFeet = 3000;
        r.airportAccuracy = r.runwayAccuracy = 3;
        ApproachSelection sel;
        sel.runwayCourse = course;
        FafDefinition faf;
        faf.finalLength = 3.0;
        faf.altitude = 600.0;
        return std::make_unique<TrafficPatternApproach>(IApproach::MessagePoster(), sel, r, faf, 0, 600.0);
    };
    struct Case {
        const char* what;
        Make make;
        bool badStart = false;  // the bad value is the start's longitude
    };
    const Case cases[] = {
        {"direct fix", [&](double bad) { return std::make_unique<DirectProcedure>(bad, lat); }},
        {"holding inbound",
         [&](double bad) { return std::make_unique<HoldingProcedure>(nullptr, 1, lon, lat, bad, 2.0); }},
        {"holding leg",
         [&](double bad) { return std::make_unique<HoldingProcedure>(nullptr, 1, lon, lat, 90.0, bad); }},
        {"intercept radial",
         [&](double bad) { return std::make_unique<InterceptProcedure>(target(1, "FIX", lon, lat), true, bad, 30.0); }},
        {"intercept fix",
         [&](double bad) {
             return std::make_unique<InterceptProcedure>(target(1, "FIX", lon, bad), true, 90.0, 30.0);
         }},
        {"runway course", runway},
        {"turn rate",
         [&](double bad) {
             auto p = std::make_unique<DirectProcedure>(lon, lat);
             p->turnRate = bad;
             return p;
         }},
        {"speed",
         [&](double bad) {
             auto p = std::make_unique<HoldingProcedure>(nullptr, 1, lon, lat, 90.0, 2.0);
             p->speed = bad;
             return p;
         }},
        {"start", [&](double) { return std::make_unique<DirectProcedure>(lon, lat); }, true},
    };
    const Vector2d start = fromSphereFrame(lon, lat, Vector2d(-5000, -3000));
    for (const Case& c : cases) {
        for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max()}) {
            SCOPED_TRACE(testing::Message() << c.what << " " << bad);
            std::unique_ptr<IProcedure> p = c.make(bad);
            EXPECT_EQ(p->getName().find("9223372036854775808"), std::string::npos) << p->getName();
            p->rebuildRoute(c.badStart ? bad : start.X, start.Y, 900.0, 45.0);
            for (const RoutePoint& q : p->getRoute()) {
                ASSERT_TRUE(std::isfinite(q.longitude) && std::isfinite(q.latitude) && std::isfinite(q.altitude) &&
                            std::isfinite(q.course));
            }
            p->update(start.X, start.Y, 900.0, 100.0, 45.0);
            EXPECT_TRUE(p->getCourse() == -1.0 || (p->getCourse() >= 0.0 && p->getCourse() < 360.0));
            EXPECT_TRUE(std::isfinite(p->getRemainingDistance()));
        }
    }
    // A position of no number in an update leaves the guidance as it was.
    DirectProcedure direct(lon, lat);
    direct.rebuildRoute(start.X, start.Y, 900.0, 45.0);
    direct.update(start.X, start.Y, 900.0, 100.0, 45.0);
    const double course = direct.getCourse();
    const double remaining = direct.getRemainingDistance();
    direct.update(std::numeric_limits<double>::quiet_NaN(), start.Y, 900.0, 100.0, 45.0);
    EXPECT_EQ(direct.getCourse(), course);
    EXPECT_EQ(direct.getRemainingDistance(), remaining);
}

TEST(DirectProcedure, ToAnElementOrAPosition) {
    DirectProcedure element(target(42, "EDDF Frankfurt", 8.57, 50.03));
    EXPECT_EQ(element.getName(), "Direct: EDDF Frankfurt");
    EXPECT_EQ(element.getKind(), kDirectProcedure);
    EXPECT_EQ(element.getDestinationType(), kChartElement);
    EXPECT_EQ(element.getDestinationIndex(), 42);
    EXPECT_EQ(element.getDestination(), Vector2d(8.57, 50.03));

    DirectProcedure none(missing(7));
    EXPECT_EQ(none.getName(), "");
    EXPECT_EQ(none.getDestinationType(), kCurrentPosition);
    EXPECT_EQ(none.getDestination(), Vector2d(0, 0));

    DirectProcedure user(9.5, 47.5);
    EXPECT_EQ(user.getName(), "Direct: User Position");
    EXPECT_EQ(user.getDestinationType(), kUserPosition);
    EXPECT_EQ(user.getDestination(), Vector2d(9.5, 47.5));
}

TEST(DirectProcedure, RouteIsALevelGreatCircleAtTheStartAltitude) {
    DirectProcedure direct(target(1, "X", 10.0, 48.0));
    // Heading at the destination: no turn before the great circle.
    direct.rebuildRoute(8.5, 47.4, 1234.0, getCourse(8.5, 47.4, 10.0, 48.0));
    const Route route = direct.getRoute();
    ASSERT_GE(route.size(), 3u);
    EXPECT_EQ(route.front().longitude, 8.5);
    EXPECT_EQ(route.back().longitude, 10.0);
    EXPECT_EQ(route.back().latitude, 48.0);
    for (const RoutePoint& p : route) {
        EXPECT_EQ(p.altitude, 1234.0);
        EXPECT_EQ(p.secondary, 0);
    }
    EXPECT_EQ(direct.routeAltitude, 1234.0);
    EXPECT_NEAR(direct.getRouteLength() * 1852.0, getDistance(8.5, 47.4, 10.0, 48.0), 1.0);
    // The outputs wait for the next update.
    EXPECT_EQ(direct.getCourse(), -1.0);
    direct.update(8.5, 47.4, 1234.0, 100.0, 60.0);
    EXPECT_NEAR(direct.getCourse(), getCourse(8.5, 47.4, 10.0, 48.0), 1e-9);
    // Heading away: the turn towards the destination first, level like the rest, then the great circle.
    direct.rebuildRoute(8.5, 47.4, 1234.0, 270.0);
    const Route turning = direct.getRoute();
    ASSERT_GE(turning.size(), 3u);
    EXPECT_EQ(turning.front().course, 270.0);
    EXPECT_GT(direct.getRouteLength() * 1852.0, getDistance(8.5, 47.4, 10.0, 48.0) + 1000.0);
    EXPECT_EQ(turning.back().longitude, 10.0);
    for (const RoutePoint& p : turning) EXPECT_EQ(p.altitude, 1234.0);
}

TEST(InterceptProcedure, NameCarriesTheCourseOnTheLine) {
    struct Case {
        bool toFix;
        double radial;
        const char* name;
    };
    const Case cases[] = {{true, 90.0, "Intercept: KLO 270 (to)"},
                          {false, 90.0, "Intercept: KLO 270 (from)"},
                          {true, 180.0, "Intercept: KLO 0 (to)"},
                          {true, 179.6, "Intercept: KLO 360 (to)"},
                          {true, 2.5, "Intercept: KLO 183 (to)"}};
    for (const Case& c : cases) {
        InterceptProcedure p(target(5, "KLO", 8.5, 47.4), c.toFix, c.radial, 30.0);
        EXPECT_EQ(p.getName(), c.name);
        EXPECT_EQ(p.getKind(), kInterceptProcedure);
    }
    InterceptProcedure gone(missing(9), true, 90.0, 30.0);
    EXPECT_EQ(gone.getName(), "");
    EXPECT_EQ(gone.getDestinationType(), kChartElement);
    EXPECT_EQ(gone.getDestinationIndex(), 9);
    EXPECT_EQ(gone.getDestination(), Vector2d(0, 0));
}

// "Radial 150, to" is flown inbound on the 150 radial, course 330 towards the fix; "from" outbound, course 150.
// The dialog hands the procedure the course towards the fix, the radial + 180.
TEST(InterceptProcedure, ToFliesTowardsTheFixFromFliesAway) {
    const double fixLon = 8.5, fixLat = 47.4;
    struct Case {
        double radial;
        bool toFix;
        double flown;
        const char* name;
    };
    const Case cases[] = {{150.0, true, 330.0, "Intercept: SFO 150 (to)"},
                          {150.0, false, 150.0, "Intercept: SFO 150 (from)"},
                          {270.0, true, 90.0, "Intercept: SFO 270 (to)"},
                          {20.0, false, 20.0, "Intercept: SFO 20 (from)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterceptProcedure p(target(5, "SFO", fixLon, fixLat), c.toFix, wrap360(c.radial + 180.0), 30.0);
        EXPECT_EQ(p.getName(), c.name);
        // From 7 NM out on the radial, 1 NM beside it, heading in.
        const SpherePoint abeam = sphereDestination(fixLon, fixLat, c.radial, 7.0 * 1852.0);
        const SpherePoint start = sphereDestination(abeam.longitude, abeam.latitude, c.radial + 90.0, 1852.0);
        p.rebuildRoute(start.longitude, start.latitude, 900.0, wrap360(c.radial + 180.0));
        const Route route = p.getRoute();
        ASSERT_GE(route.size(), 2u);
        const RoutePoint& joined = route[route.size() - 2];
        const RoutePoint& end = route.back();
        EXPECT_NEAR(getAngleDiff(joined.course, c.flown), 0.0, 0.5);
        // Towards the fix the route's end is nearer to it than the join; away from it, farther.
        const double joinedOut = sphereDistance(fixLon, fixLat, joined.longitude, joined.latitude);
        const double endOut = sphereDistance(fixLon, fixLat, end.longitude, end.latitude);
        EXPECT_EQ(endOut < joinedOut, c.toFix);
    }
}

TEST(InterceptProcedure, RouteEndsFiveMilesBeyondTheJoin) {
    const double fixLon = 8.5, fixLat = 47.4;
    InterceptProcedure p(target(5, "KLO", fixLon, fixLat), true, 270.0, 30.0);
    const Vector2d start = fromSphereFrame(fixLon, fixLat, Vector2d(-15000, -6000));
    p.rebuildRoute(start.X, start.Y, 900.0, 0.0);
    const Route route = p.getRoute();
    ASSERT_GE(route.size(), 3u);
    const RoutePoint& joined = route[route.size() - 2];
    const RoutePoint& end = route.back();
    EXPECT_NEAR(sphereDistance(joined.longitude, joined.latitude, end.longitude, end.latitude), 9260.0, 0.01);
    EXPECT_NEAR(
        getAngleDiff(sphereCourse(joined.longitude, joined.latitude, end.longitude, end.latitude), joined.course), 0.0,
        1e-6);
    EXPECT_NEAR(
        getAngleDiff(end.course, sphereFinalCourse(joined.longitude, joined.latitude, end.longitude, end.latitude)),
        0.0, 1e-6);
    EXPECT_EQ(end.altitude, 900.0);
    EXPECT_EQ(end.secondary, joined.secondary);
    // East on the line through the fix.
    EXPECT_NEAR(procedureLocal(fixLon, fixLat, end.longitude, end.latitude).Y, 0.0, 0.05);
}

// Right turns, inbound 360, one-minute legs at 120 kt (2 NM): after the fix right through east to 180, the
// outbound leg south, right through west back to 360 and north to the fix.
TEST(HoldingProcedure, RightHandRacetrackAtThePresentPosition) {
    const double fixLon = 8.5, fixLat = 47.4;
    HoldingProcedure hold(nullptr, HoldingProcedure::kRightTurns, fixLon, fixLat, 360.0, 120.0 / 60.0);
    hold.destinationType = kCurrentPosition;
    hold.speed = 120.0;
    hold.turnRate = 3.0;
    hold.rebuildRoute(fixLon, fixLat, 600.0, 360.0);
    const Route route = hold.getRoute();
    const double radius = 120.0 * 0.514444444 / (3.0 * 3.141592654 / 180.0);
    // 13 points for the two quarter turns (12 steps of 15), 4 outbound legs, 12 steps back, 4 inbound legs.
    ASSERT_EQ(route.size(), 1u + 12u + 4u + 12u + 4u);
    EXPECT_EQ(route.front().longitude, fixLon);
    EXPECT_EQ(route.front().latitude, fixLat);
    EXPECT_EQ(route.front().course, 0.0);
    EXPECT_EQ(route.back().longitude, fixLon);
    EXPECT_EQ(route.back().latitude, fixLat);
    for (std::size_t i = 0; i <= 12; ++i) {
        EXPECT_NEAR(route[i].course, wrap360(360.0 + 15.0 * i), 1e-6) << i;
    }
    EXPECT_NEAR(route[6].course, 90.0, 1e-9);
    const Vector2d outboundStart = procedureLocal(fixLon, fixLat, route[12].longitude, route[12].latitude);
    EXPECT_NEAR(outboundStart.X, 2.0 * radius, 0.5);
    EXPECT_NEAR(outboundStart.Y, 0.0, 0.5);
    // The outbound leg follows the meridian south of its start: 2 NM on, the meridians lie further apart.
    const SpherePoint south = sphereDestination(route[12].longitude, route[12].latitude, 180.0, 3704.0);
    EXPECT_LT(sphereDistance(route[16].longitude, route[16].latitude, south.longitude, south.latitude), 0.01);
    EXPECT_NEAR(route[22].course, 270.0, 1e-9);  // abeam west in the second turn
    // Each piece is laid out around its own start, so the fix's window sees the far end within metres.
    const Vector2d inboundStart = procedureLocal(fixLon, fixLat, route[28].longitude, route[28].latitude);
    EXPECT_NEAR(inboundStart.X, 0.0, 2.0);
    EXPECT_NEAR(inboundStart.Y, -3704.0, 2.0);
    for (const RoutePoint& p : route) {
        EXPECT_EQ(p.secondary, 0);
        EXPECT_EQ(p.altitude, 600.0);  // no altitude sensor: the handed-over altitude
    }
    // Guidance, once the aircraft has flown the lap to the inbound leg, points at the fix, the last point.
    for (std::size_t i = 0; i <= 28; ++i) {
        hold.update(route[i].longitude, route[i].latitude, 600.0, 120.0, route[i].course);
    }
    const Vector2d onInbound = fromSphereFrame(fixLon, fixLat, Vector2d(5, -1900));
    hold.update(onInbound.X, onInbound.Y, 600.0, 120.0, 0.0);
    EXPECT_NEAR(hold.getCourse(), sphereCourse(onInbound.X, onInbound.Y, fixLon, fixLat), 1e-9);
    EXPECT_NEAR(hold.getRemainingDistance() * 1852.0, sphereDistance(onInbound.X, onInbound.Y, fixLon, fixLat), 1e-6);
}

// A holding flown from 10 km out: the transition ends at the fix, where the lap's inbound leg also ends. 1.1 km
// before the fix the remaining distance still holds the whole lap; 300 m past the fix, in the first turn, it has
// only gone down. (Guidance took whichever leg was cheapest in every frame: 1.1 km before the fix it said 0.6 NM,
// the lap missing, and past the fix it leapt up.)
TEST(HoldingProcedure, GuidanceFollowsTheTransitionThenTheLap) {
    const double fixLon = 8.5, fixLat = 47.4;
    HoldingProcedure hold(nullptr, HoldingProcedure::kRightTurns, fixLon, fixLat, 90.0, 2.0);
    hold.speed = 120.0;
    const SpherePoint start = sphereDestination(fixLon, fixLat, 270.0, 10000.0);
    hold.rebuildRoute(start.longitude, start.latitude, 600.0, 90.0);
    const Route route = hold.getRoute();
    // The lap: everything after the transition's end at the fix.
    std::size_t fix = 0;
    while (fix < route.size() && route[fix].secondary) ++fix;
    ASSERT_LT(fix, route.size());
    const double lap = getPathLength(route, fix);
    EXPECT_GT(lap, 2.0 * 1852.0 * 2.0);
    double lastRemaining = 1e300;
    for (const double before : {10000.0, 5000.0, 1100.0}) {
        const SpherePoint p = sphereDestination(fixLon, fixLat, 270.0, before);
        hold.update(p.longitude, p.latitude, 600.0, 120.0, 90.0);
        EXPECT_NEAR(hold.getRemainingDistance() * 1852.0, before + lap, 20.0) << before;
        EXPECT_LT(hold.getRemainingDistance(), lastRemaining);
        lastRemaining = hold.getRemainingDistance();
    }
    // 300 m on along the first turn.
    double along = 0.0;
    std::size_t i = fix;
    while (i + 1 < route.size() && along < 300.0) {
        along += sphereDistance(route[i].longitude, route[i].latitude, route[i + 1].longitude, route[i + 1].latitude);
        ++i;
    }
    hold.update(route[i].longitude, route[i].latitude, 600.0, 120.0, route[i].course);
    EXPECT_LT(hold.getRemainingDistance(), lastRemaining);
    EXPECT_NEAR(hold.getRemainingDistance() * 1852.0, lap - along, 100.0);
    EXPECT_FALSE(hold.isFinished());
}

TEST(HoldingProcedure, UnknownTurnSideTurnsRight) {
    HoldingProcedure right(nullptr, HoldingProcedure::kRightTurns, 8.5, 47.4, 90.0, 2.0);
    HoldingProcedure odd(nullptr, 7, 8.5, 47.4, 90.0, 2.0);
    right.destinationType = odd.destinationType = kCurrentPosition;
    right.rebuildRoute(8.5, 47.4, 600.0, 0.0);
    odd.rebuildRoute(8.5, 47.4, 600.0, 0.0);
    ASSERT_EQ(odd.getRoute().size(), right.getRoute().size());
    EXPECT_EQ(odd.getRoute()[6].course, right.getRoute()[6].course);
    EXPECT_EQ(odd.getRoute()[16].latitude, right.getRoute()[16].latitude);
}

// Over the fix on another heading than the inbound course, the aircraft first comes round to the fix on that
// course (an entry, drawn as a transition); the lap that follows is the same.
TEST(HoldingProcedure, AtThePresentPositionOnAnotherHeadingComesRoundToTheFixFirst) {
    const double fixLon = 8.5, fixLat = 47.4;
    HoldingProcedure aligned(nullptr, HoldingProcedure::kRightTurns, fixLon, fixLat, 90.0, 2.0);
    HoldingProcedure away(nullptr, HoldingProcedure::kRightTurns, fixLon, fixLat, 90.0, 2.0);
    aligned.destinationType = away.destinationType = kCurrentPosition;
    aligned.rebuildRoute(fixLon, fixLat, 600.0, 90.0);
    away.rebuildRoute(fixLon, fixLat, 600.0, 225.0);
    const Route lap = aligned.getRoute(), route = away.getRoute();
    ASSERT_GT(route.size(), lap.size() + 2);
    EXPECT_EQ(route.front().secondary, 1);
    // The entry ends at the fix on the inbound course, where the lap begins.
    const RoutePoint& entryEnd = route[route.size() - lap.size() - 1];
    EXPECT_LT(getDistance(entryEnd.longitude, entryEnd.latitude, fixLon, fixLat), 1.0);
    EXPECT_NEAR(entryEnd.course, 90.0, 1e-6);
    for (std::size_t i = 0; i < lap.size(); ++i) {
        const RoutePoint& p = route[route.size() - lap.size() + i];
        EXPECT_NEAR(p.longitude, lap[i].longitude, 1e-12);
        EXPECT_NEAR(p.latitude, lap[i].latitude, 1e-12);
    }
}

TEST(HoldingProcedure, LeftTurnsMirrorTheRacetrack) {
    HoldingProcedure hold(nullptr, HoldingProcedure::kLeftTurns, 8.5, 47.4, 90.0, 2.0);
    hold.destinationType = kCurrentPosition;
    hold.rebuildRoute(8.5, 47.4, 600.0, 90.0);
    const Route route = hold.getRoute();
    ASSERT_EQ(route.size(), 33u);
    EXPECT_NEAR(route[6].course, 0.0, 1e-9);     // inbound east, turning left through north
    EXPECT_NEAR(route[12].course, 270.0, 1e-6);  // outbound west
    const Vector2d outboundEnd = procedureLocal(8.5, 47.4, route[16].longitude, route[16].latitude);
    EXPECT_NEAR(outboundEnd.X, -2.0 * 1852.0, 2.0);
    EXPECT_GT(outboundEnd.Y, 0.0);  // north of the inbound leg
}

TEST(HoldingProcedure, TransitionToAnElementAndTheSensorAltitude) {
    test::FakeProcedureContext context;
    context.sensorManager = std::make_unique<SensorManager>(nullptr);
    SensorManager& sensors = *context.sensorManager;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        sensors.setSensorDataFactory(type, createSensorDataFactory(type));
    }
    IniFile ini;
    sensors.loadConfiguration(ini);
    sensors.setSimulationData(Vector2d(8.0, 47.0), 0, 1234);

    HoldingProcedure hold(&context, target(3, "HOC", 8.5, 47.4), HoldingProcedure::kRightTurns, 180.0, 1.0);
    EXPECT_EQ(hold.getName(), "Holding: HOC");
    EXPECT_EQ(hold.getKind(), kHoldingProcedure);
    EXPECT_EQ(hold.getDestinationType(), kChartElement);
    hold.rebuildRoute(8.3, 47.2, 500.0, 90.0);
    EXPECT_EQ(hold.routeAltitude, 1234.0);
    const Route route = hold.getRoute();
    ASSERT_GT(route.size(), 33u);
    const std::size_t transition = route.size() - 33u;
    EXPECT_EQ(route.front().altitude, 500.0);
    for (std::size_t i = 0; i < transition; ++i) {
        EXPECT_EQ(route[i].secondary, 1) << i;
    }
    // The transition arrives at the fix on the inbound course at the holding altitude.
    EXPECT_EQ(route[transition - 1].longitude, 8.5);
    EXPECT_EQ(route[transition - 1].course, 180.0);
    EXPECT_EQ(route[transition - 1].altitude, 1234.0);
    for (std::size_t i = transition; i < route.size(); ++i) {
        EXPECT_EQ(route[i].secondary, 0);
        EXPECT_EQ(route[i].altitude, 1234.0);
    }
    EXPECT_EQ(route.back().longitude, 8.5);

    HoldingProcedure gone(&context, missing(4), 1, 0.0, 1.0);
    EXPECT_EQ(gone.getName(), "");
    EXPECT_EQ(gone.getDestinationType(), kCurrentPosition);
    HoldingProcedure user(nullptr, 1, 9.0, 48.0, 0.0, 1.0);
    EXPECT_EQ(user.getName(), "Holding at: User Position");
    EXPECT_EQ(user.getDestinationType(), kUserPosition);
}

}  // namespace
}  // namespace altivue
