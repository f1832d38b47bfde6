#include "procedures/ApproachProcedures.h"

#include "charts/AirportElement.h"
#include "procedures/ApproachProcedureFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/Geo.h"
#include "core/GeoSphere.h"

namespace altivue {
namespace {

constexpr double kLon = 8.5;  // threshold of runway 36, 800 m long, elevation 1000 ft
constexpr double kLat = 47.4;
constexpr double kElevation = 304.8;

struct Messages {
    std::map<const void*, std::string> texts;
    IApproach::MessagePoster poster() {
        return [this](const void* key, const std::string& text, std::int32_t level, std::int32_t duration) {
            EXPECT_EQ(level, 3);
            EXPECT_EQ(duration, -1);
            texts[key] = text;
        };
    }
};

// Metres east and north of the airport in its azimuthal equidistant frame, and back.
Vector2d at(double east, double north) {
    return fromSphereFrame(kLon, kLat, Vector2d(east, north));
}

Vector2d local(double lon, double lat) {
    return toSphereFrame(kLon, kLat, lon, lat);
}

// The runway layout of the chart works in the flat local projection of the airport.
Vector2d flatLocal(double lon, double lat) {
    const Vector3d p = getLocalProjection(kLon, kLat, lon, lat, 0.0, kLocalHalfSize);
    return Vector2d(p.X, p.Z);
}

ApproachRunway runway36() {
    ApproachRunway r;
    r.airportLongitude = kLon + 0.002;
    r.airportLatitude = kLat + 0.004;
    r.airportIdent = "LSZX";
    r.airportAccuracy = 3;
    r.runwayAccuracy = 4;
    r.designator = "36";
    r.lengthFeet = 2625;
    r.thresholdLongitude = kLon;
    r.thresholdLatitude = kLat;
    r.thresholdKnown = true;
    r.thresholdElevationFeet = 1000.0;
    const Vector2d far = at(0, 800);
    r.farEndLongitude = far.X;
    r.farEndLatitude = far.Y;
    return r;
}

ApproachSelection selection36() {
    ApproachSelection s;
    s.airportIndex = 77;
    s.runwayIndex = 1;
    s.runwayCourse = 0.0;
    s.otherSide = 1;
    return s;
}

// The FAF 2 NM out on the extended centre line, 200 m above the threshold.
FafDefinition extrapolated(double course = 0.0, double length = 2.0) {
    FafDefinition faf;
    faf.kind = FafDefinition::kExtrapolate;
    faf.finalLength = length;
    faf.finalCourse = course;
    faf.altitude = kElevation + 200.0;
    return faf;
}

TEST(Approach, NameDestinationAndFaf) {
    Messages m;
    FinalApproach app(m.poster(), selection36(), runway36(), extrapolated(0.0, 2.0));
    EXPECT_EQ(app.getName(), "App: RWY 36 LSZX");
    EXPECT_EQ(app.getKind(), kApproachProcedure);
    EXPECT_EQ(app.getDestinationType(), kChartElement);
    EXPECT_EQ(app.getDestinationIndex(), 77);
    EXPECT_EQ(app.getDestination(), Vector2d(kLon + 0.002, kLat + 0.004));
    EXPECT_DOUBLE_EQ(app.getThresholdElevation(), kElevation);
    EXPECT_EQ(app.getFinalLength(), 3704.0);
    const Vector2d faf = local(app.getFaf().X, app.getFaf().Y);
    EXPECT_NEAR(faf.X, 0.0, 1e-4);
    EXPECT_NEAR(faf.Y, -3704.0, 1e-4);

    FafDefinition element;
    element.kind = FafDefinition::kChartElement;
    element.element.found = true;
    element.element.longitude = 8.4;
    element.element.latitude = 47.3;
    EXPECT_EQ(FinalApproach(nullptr, selection36(), runway36(), element).getFaf(), Vector2d(8.4, 47.3));
    element.element.found = false;
    EXPECT_EQ(FinalApproach(nullptr, selection36(), runway36(), element).getFaf(), Vector2d(0, 0));
    FafDefinition position;
    position.kind = FafDefinition::kPosition;
    position.longitude = 8.45;
    position.latitude = 47.35;
    EXPECT_EQ(FinalApproach(nullptr, selection36(), runway36(), position).getFaf(), Vector2d(8.45, 47.35));
}

// The runway end an approach lands on, read from the airport record: the designator, the threshold (parallel
// runways moved apart), the far end and the elevation of the landing end.
TEST(Approach, RunwayEndFromTheAirportRecord) {
    AirportElement airport;
    airport.longitude = kLon;
    airport.latitude = kLat;
    airport.elevation = 1200;
    airport.ident = "LSZX";
    RunwayRecord parallel;
    parallel.direction = 360;
    parallel.length = 3281;
    parallel.width = 150;  // 300 ft = 91.44 m between parallel centre lines
    parallel.name0 = "36R";
    parallel.elevation1 = 1180;
    parallel.elevation1Present = true;
    airport.runways = {parallel};
    const double half = 3281 * 0.3048 / 2;
    struct Case {
        bool otherSide;
        const char* designator;
        double north, farNorth;
        double elevation;
    };
    for (const Case& c : {Case{true, "36R", -half, half, 1200}, Case{false, "18", half, -half, 1180}}) {
        SCOPED_TRACE(c.designator);
        const ApproachRunway r = describeApproachRunway(airport, 0, c.otherSide);
        EXPECT_EQ(r.designator, c.designator);
        EXPECT_FALSE(r.thresholdKnown);
        EXPECT_EQ(r.thresholdElevationFeet, c.elevation);
        const Vector2d threshold = flatLocal(r.thresholdLongitude, r.thresholdLatitude);
        EXPECT_NEAR(threshold.X, 91.44, 1e-3);  // right of the runway heading north
        EXPECT_NEAR(threshold.Y, c.north, 1e-3);
        const Vector2d far = flatLocal(r.farEndLongitude, r.farEndLatitude);  // the far end is not moved
        EXPECT_NEAR(far.X, 0.0, 1e-3);
        EXPECT_NEAR(far.Y, c.farNorth, 1e-3);
    }
    EXPECT_EQ(getApproachRunwayCourse(airport, 0, true), 360.0);
    EXPECT_EQ(getApproachRunwayCourse(airport, 0, false), 180.0);
    EXPECT_EQ(describeApproachRunway(airport, 1, true).designator, "");  // no such runway
}

TEST(Approach, FinalEndsAtTheThresholdCrossingHeight) {
    FinalApproach app(nullptr, selection36(), runway36(), extrapolated());
    app.rebuildRoute(kLon - 0.1, kLat - 0.1, 900.0, 90.0);
    Route route = app.getRoute();
    EXPECT_EQ(route.back().longitude, kLon);
    EXPECT_DOUBLE_EQ(route.back().altitude, kElevation + 20.0);
    EXPECT_NEAR(app.getFinalLength(), 3704.0, 0.5);
    app.verticalAlarmEnabled = 1;
    app.verticalTolerance = 15.24;
    app.rebuildRoute(kLon - 0.1, kLat - 0.1, 900.0, 90.0);
    route = app.getRoute();
    EXPECT_NEAR(route.back().altitude, kElevation + 22.86, 1e-9);
    // The final: four legs from the FAF, not secondary; before it the secondary transition from the start.
    ASSERT_GT(route.size(), 5u);
    const std::size_t finalStart = route.size() - 5;
    EXPECT_EQ(route[finalStart].longitude, app.getFaf().X);
    EXPECT_EQ(route[finalStart].altitude, kElevation + 200.0);
    for (std::size_t i = 0; i < route.size(); ++i) {
        EXPECT_EQ(route[i].secondary, i < finalStart ? 1 : 0) << i;
    }
    EXPECT_EQ(route.front().longitude, kLon - 0.1);
    EXPECT_EQ(route.front().altitude, 900.0);
    EXPECT_EQ(route[finalStart - 1].longitude, app.getFaf().X);  // the transition arrives at the FAF
    EXPECT_NEAR(getAngleDiff(route[finalStart - 1].course, 0.0), 0.0, 1e-6);
}

TEST(Approach, Warnings) {
    struct Case {
        bool thresholdKnown;
        std::int32_t length, airportAccuracy, runwayAccuracy;
        const char* threshold;
        const char* accuracy;
    };
    const Case cases[] = {
        {true, 2625, 3, 5, nullptr, nullptr},
        {false, 2625, 3, 3, "THRESHOLD POSITION UNKNOWN:\nusing extrapolated position", nullptr},
        {false, 0, 3, 3, "THRESHOLD POSITION UNKNOWN:\nusing extrapolated position\nRUNWAY LENGTH UNKNOWN", nullptr},
        {true, 2625, 0, 3, nullptr, "WARNING: Approach procedure\nwith unknown accuracy"},
        {true, 2625, 3, 1, nullptr, "WARNING: Approach procedure\nwith low accuracy"},
        {true, 2625, 2, 4, nullptr, "WARNING: Approach procedure\nwith medium accuracy"},
        {true, 2625, -7, 4, nullptr, "WARNING: Approach procedure\nwith unknown accuracy"},
    };
    for (const Case& c : cases) {
        ApproachRunway r = runway36();
        r.thresholdKnown = c.thresholdKnown;
        r.lengthFeet = c.length;
        r.airportAccuracy = c.airportAccuracy;
        r.runwayAccuracy = c.runwayAccuracy;
        Messages m;
        FinalApproach app(m.poster(), selection36(), r, extrapolated());
        EXPECT_TRUE(m.texts.empty());  // nothing before the first rebuild
        app.rebuildRoute(kLon, kLat - 0.1, 900.0, 0.0);
        EXPECT_NE(app.getThresholdMessageKey(), app.getAccuracyMessageKey());
        const auto text = [&](const void* key) -> const char* {
            const auto it = m.texts.find(key);
            return it == m.texts.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(text(app.getThresholdMessageKey()) ? std::string(text(app.getThresholdMessageKey())) : "",
                  c.threshold ? c.threshold : "");
        EXPECT_EQ(text(app.getAccuracyMessageKey()) ? std::string(text(app.getAccuracyMessageKey())) : "",
                  c.accuracy ? c.accuracy : "");
        EXPECT_LE(m.texts.size(), 2u);
    }
}

TEST(Approach, IafApproachPassesTheIafAndTheFaf) {
    const Vector2d iaf = at(-6000, -9000);
    IAFApproach app(nullptr, selection36(), runway36(), extrapolated(), iaf.X, iaf.Y);
    app.rebuildRoute(kLon + 0.2, kLat - 0.2, 1200.0, 270.0);
    const Route route = app.getRoute();
    std::size_t iafAt = route.size(), fafAt = route.size();
    for (std::size_t i = 0; i < route.size(); ++i) {
        if (route[i].longitude == iaf.X && route[i].latitude == iaf.Y && iafAt == route.size()) iafAt = i;
        if (route[i].longitude == app.getFaf().X && route[i].latitude == app.getFaf().Y && fafAt == route.size())
            fafAt = i;
    }
    ASSERT_LT(iafAt, fafAt);
    ASSERT_LT(fafAt, route.size());
    // Arriving at the IAF on the course to the FAF, level at the FAF altitude from the IAF on.
    EXPECT_NEAR(route[iafAt].course, getCourse(iaf.X, iaf.Y, app.getFaf().X, app.getFaf().Y), 1e-9);
    for (std::size_t i = iafAt; i <= fafAt; ++i) EXPECT_DOUBLE_EQ(route[i].altitude, kElevation + 200.0);
    EXPECT_EQ(route.front().altitude, 1200.0);
    EXPECT_EQ(route.back().longitude, kLon);
}

struct Circuit {
    Route route;
    std::size_t transition = 0;   // leading secondary points
    std::size_t toThreshold = 0;  // the circuit from the join to the threshold
    std::size_t upwind = 0;       // upwind leg, turn and climb
    std::size_t closing = 0;      // the skipped points and the join point again
};

Circuit split(const Route& route) {
    Circuit c;
    c.route = route;
    std::size_t i = 0;
    std::size_t* parts[4] = {&c.transition, &c.toThreshold, &c.upwind, &c.closing};
    for (int part = 0; part < 4; ++part) {
        const std::uint8_t flag = part % 2 == 0 ? 1 : 0;
        while (i < route.size() && route[i].secondary == flag) {
            ++*parts[part];
            ++i;
        }
    }
    EXPECT_EQ(i, route.size());
    return c;
}

TrafficPatternApproach pattern(std::int32_t side, double patternHeight = 300.0, double runwayCourse = 0.0,
                               const FafDefinition& faf = extrapolated()) {
    ApproachSelection s = selection36();
    s.runwayCourse = runwayCourse;
    TrafficPatternApproach app(nullptr, s, runway36(), faf, side, kElevation + patternHeight);
    app.speed = 90.0;
    return app;
}

// Right-hand, runway course 360: upwind north, right onto crosswind east, downwind south east of the runway,
// base west, final north.
TEST(TrafficPattern, RightHandCircuitTurnsRight) {
    for (std::int32_t side : {0, 1}) {
        SCOPED_TRACE(side == 0 ? "right-hand" : "left-hand");
        TrafficPatternApproach app = pattern(side);
        // Joined at the start of the crosswind turn, flying towards it on the crosswind course.
        const Vector2d start = at(side == 0 ? -600.0 : 600.0, 5388.0);
        app.rebuildRoute(start.X, start.Y, kElevation + 300.0, side == 0 ? 90.0 : 270.0);
        const Circuit c = split(app.getRoute());
        ASSERT_EQ(c.closing, 1u);  // joined at the first point: only the join point closes the circuit
        const Route& r = c.route;
        const double sign = side == 0 ? 1.0 : -1.0;
        // Every turn of the circuit, from the join to the threshold, goes to the pattern side.
        double downwindEast = 0.0;
        int downwindPoints = 0;
        for (std::size_t i = c.transition + 1; i < c.transition + c.toThreshold; ++i) {
            const double turn = getAngleDiff(r[i].course, r[i - 1].course);
            EXPECT_GE(turn * sign, -0.01) << i;  // straight legs follow great circles
            if (std::fabs(getAngleDiff(r[i].course, 180.0)) < 1e-6) {
                downwindEast += local(r[i].longitude, r[i].latitude).X;
                ++downwindPoints;
            }
        }
        ASSERT_GT(downwindPoints, 3);
        EXPECT_GT(downwindEast / downwindPoints * sign, 1000.0);          // downwind on the pattern side
        EXPECT_NEAR(r[c.transition].course, wrap360(90.0 * sign), 1e-6);  // crosswind
        // The downwind reaches back to abeam the end of the upwind leg (far end 800 m plus the final's length):
        // the circuit starts one turn radius beyond it.
        const double radius = 90.0 * 0.514444444 / (3.0 * 3.141592654 / 180.0);
        EXPECT_NEAR(local(r[c.transition].longitude, r[c.transition].latitude).Y, 800.0 + 3704.0 + radius, 5.0);
        // After the threshold: the upwind leg from the far end, the turn to the crosswind, the climb.
        const RoutePoint& upwindStart = r[c.transition + c.toThreshold];
        EXPECT_NEAR(local(upwindStart.longitude, upwindStart.latitude).Y, 800.0, 1e-3);
        EXPECT_NEAR(upwindStart.altitude, kElevation + 33.0, 1e-9);
        // The circuit closes at the join point.
        EXPECT_EQ(r.back().longitude, r[c.transition].longitude);
        EXPECT_EQ(r.back().latitude, r[c.transition].latitude);
        EXPECT_EQ(r[c.transition + c.toThreshold - 1].longitude, kLon);  // the final ends at the threshold
    }
}

TEST(TrafficPattern, JoiningLaterMovesTheSkippedPointsBehindTheUpwindPart) {
    TrafficPatternApproach first = pattern(0);
    const Vector2d nearStart = at(-600.0, 5388.0);
    first.rebuildRoute(nearStart.X, nearStart.Y, kElevation + 300.0, 90.0);
    const Circuit a = split(first.getRoute());
    ASSERT_EQ(a.closing, 1u);

    // Beside the downwind leg, flying south: joined on the downwind.
    TrafficPatternApproach later = pattern(0);
    const Vector2d beside = at(3500.0, 0.0);
    later.rebuildRoute(beside.X, beside.Y, kElevation + 300.0, 180.0);
    const Circuit b = split(later.getRoute());
    ASSERT_GT(b.closing, 2u);
    EXPECT_EQ(b.upwind, a.upwind);
    // The whole circuit is there once, minus the first skipped point, plus the join point again.
    EXPECT_EQ(b.toThreshold + b.closing, a.toThreshold);
    EXPECT_NEAR(later.getRoute()[b.transition].course, 180.0, 1e-6);
    // The skipped points follow the upwind part in their order: the circuit's own points from the second on.
    const Route& ra = a.route;
    const Route& rb = b.route;
    const std::size_t skipped = b.closing;  // skipped - 1 points, then the join point
    for (std::size_t k = 0; k + 1 < skipped; ++k) {
        const RoutePoint& want = ra[a.transition + 1 + k];
        const RoutePoint& got = rb[b.transition + b.toThreshold + b.upwind + k];
        EXPECT_EQ(got.longitude, want.longitude) << k;
        EXPECT_EQ(got.course, want.course) << k;
    }
}

TEST(TrafficPattern, NoClimbOrDescentLegsForSmallDifferences) {
    // The glide gradient is 200 m over 3704 m; a quarter turn at 90 kt is 1389 m long.
    const double gradient = 200.0 / 3704.0;
    const double quarter = 90.0 * 0.514444444 / 0.052359877566666664 * 1.5707963705062866;
    const double capHeight = 200.0 + quarter * gradient;
    const Vector2d start = at(-600.0, 5388.0);
    TrafficPatternApproach low = pattern(0, capHeight + 5.0);
    low.rebuildRoute(start.X, start.Y, kElevation + 300.0, 90.0);
    TrafficPatternApproach high = pattern(0, capHeight + 150.0);
    high.rebuildRoute(start.X, start.Y, kElevation + 300.0, 90.0);
    const Circuit a = split(low.getRoute());
    const Circuit b = split(high.getRoute());
    ASSERT_EQ(a.closing, 1u);
    ASSERT_EQ(b.closing, 1u);
    // Upwind leg (5 points) and turn (7); the climb leg adds 5.
    EXPECT_EQ(a.upwind, 12u);
    EXPECT_EQ(b.upwind, 17u);
    EXPECT_NEAR(b.route[b.transition + b.toThreshold + 16].altitude, kElevation + capHeight + 150.0, 1e-6);
    // The descent leg on base: 5 more points.
    EXPECT_EQ(b.toThreshold, a.toThreshold + 5u);
}

TEST(TrafficPattern, FinalCourseIsClampedAgainstTheRunway) {
    struct Case {
        double runwayCourse, finalCourse, flown;
    };
    const Case cases[] = {{0.0, 70.0, 65.0}, {350.0, 60.0, 55.0}, {10.0, 300.0, 305.0}, {0.0, 30.0, 30.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.runwayCourse << " / " << c.finalCourse);
        FafDefinition faf = extrapolated(c.finalCourse, 2.0);
        TrafficPatternApproach app = pattern(0, 300.0, c.runwayCourse, faf);
        const Vector2d start = at(0.0, 6000.0);
        app.rebuildRoute(start.X, start.Y, kElevation + 300.0, 0.0);
        const Route route = app.getRoute();
        // The base-to-final turn ends at the FAF on the clamped final course.
        bool found = false;
        for (const RoutePoint& p : route) {
            if (p.longitude == app.getFaf().X && p.latitude == app.getFaf().Y && p.secondary == 0 &&
                std::fabs(getAngleDiff(p.course, c.flown)) < 0.05) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << altivue::getCourse(app.getFaf().X, app.getFaf().Y, kLon, kLat);
    }
}

TEST(TrafficPattern, LevelFinalBuildsWithoutSlopedLegs) {
    FafDefinition faf = extrapolated();
    faf.altitude = kElevation;  // no descent on the final: no gradient
    TrafficPatternApproach app = pattern(0, 300.0, 0.0, faf);
    const Vector2d start = at(-200.0, 3000.0);
    app.rebuildRoute(start.X, start.Y, kElevation + 300.0, 0.0);
    const Route route = app.getRoute();
    ASSERT_GT(route.size(), 20u);
    for (const RoutePoint& p : route) {
        ASSERT_TRUE(std::isfinite(p.longitude) && std::isfinite(p.latitude) && std::isfinite(p.altitude));
    }
}

}  // namespace
}  // namespace altivue
