// Closed-loop flights: a simple aircraft (fixed speed, bounded turn rate) steers the course that the procedure
// puts out, second by second, from a table of starts, until the procedure is finished. Every procedure kind must
// end within a time bound, pass its fixes in order, and never let the remaining distance rise by more than the
// turn geometry allows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Geo.h"
#include "core/GeoSphere.h"
#include "procedures/ApproachProcedures.h"
#include "procedures/DirectProcedure.h"
#include "procedures/HoldingProcedure.h"
#include "procedures/InterceptProcedure.h"

namespace altivue {
namespace {

constexpr double kSpeedKt = 120.0;
constexpr double kSpeed = kSpeedKt * 0.514444444;  // m/s
constexpr double kTurnRate = 3.0;                  // degrees per second, the aircraft's limit
constexpr double kStep = 1.0;                      // seconds per simulation step
constexpr double kAltitude = 900.0;
// One standard turn circle of the aircraft.
const double kRadius = kSpeed / (kTurnRate * 3.141592654 / 180.0);
// A fix counts as passed when the aircraft comes this close to it.
const double kFixReach = 0.15 * kRadius;
// The remaining distance may rise above its lowest value so far by at most this much: an aircraft that has to
// turn round gets at most one turn diameter further from the point it steers to.
const double kRiseAllowance = 2.0 * kRadius;

struct Start {
    double east, north, heading;  // metres from the place of the case, degrees
};

struct Flight {
    bool finished = false;
    double seconds = 0.0;
    double worstRise = 0.0;
    std::size_t fixesPassed = 0;
    double routeMetres = 0.0;
    Vector2d end;  // where the aircraft was when the procedure finished
};

// The aircraft starts at the point; the procedure is rebuilt there, as the manager does, and flown.
Flight fly(IProcedure& procedure, const SpherePoint& start, const std::vector<Vector2d>& fixes) {
    procedure.speed = kSpeedKt;
    procedure.turnRate = kTurnRate;
    procedure.rebuildRoute(start.longitude, start.latitude, kAltitude, start.course);
    Flight f;
    f.routeMetres = getPathLength(procedure.getRoute());
    double lon = start.longitude, lat = start.latitude, heading = start.course;
    // Time bound: the route at the aircraft's speed, plus four full turns for whatever the route leaves out.
    const double limit = f.routeMetres / kSpeed * 1.2 + 4.0 * 360.0 / kTurnRate;
    double lowest = 1e300;
    for (double t = 0.0; t <= limit; t += kStep) {
        if (f.fixesPassed < fixes.size() &&
            sphereDistance(lon, lat, fixes[f.fixesPassed].X, fixes[f.fixesPassed].Y) < kFixReach) {
            ++f.fixesPassed;
        }
        procedure.update(lon, lat, kAltitude, kSpeedKt, heading);
        if (procedure.isFinished()) {
            f.finished = true;
            f.end = Vector2d(lon, lat);
            f.seconds = t;
            return f;
        }
        const double remaining = procedure.getRemainingDistance() * 1852.0;
        f.worstRise = std::max(f.worstRise, remaining - lowest);
        lowest = std::min(lowest, remaining);
        const double wanted = procedure.getCourse();
        if (wanted >= 0.0) {
            const double turn = std::clamp(wrap180(wanted - heading), -kTurnRate * kStep, kTurnRate * kStep);
            heading = wrap360(heading + turn);
        }
        const SpherePoint next = sphereDestination(lon, lat, heading, kSpeed * kStep);
        lon = next.longitude;
        lat = next.latitude;
        heading = next.course;
    }
    f.seconds = limit;
    return f;
}

struct Case {
    std::string name;
    double lon, lat;  // the place the starts are measured from
    std::vector<Start> starts;
    // Builds the procedure and names the fixes it must pass, in order.
    std::function<std::unique_ptr<IProcedure>(std::vector<Vector2d>& fixes)> make;
};

Vector2d east(double lon, double lat, double e, double n) {
    return fromSphereFrame(lon, lat, Vector2d(e, n));
}

// Starts all round a point, 12 km out, heading in, across and away.
std::vector<Start> around(double distance = 12000.0) {
    std::vector<Start> starts;
    for (double bearing = 0.0; bearing < 360.0; bearing += 45.0) {
        const double e = distance * std::sin(toRadians(bearing));
        const double n = distance * std::cos(toRadians(bearing));
        starts.push_back({e, n, wrap360(bearing + 180.0)});  // towards the point
        starts.push_back({e, n, wrap360(bearing + 90.0)});   // across
    }
    starts.push_back({2000.0, -1500.0, 45.0});  // close by
    starts.push_back({0.0, 0.0, 200.0});        // over the point
    return starts;
}

ApproachRunway runwayAt(double lon, double lat) {
    ApproachRunway r;
    r.airportLongitude = lon;
    r.airportLatitude = lat;
    r.airportIdent = "TEST";
    r.airportAccuracy = 3;
    r.runwayAccuracy = 3;
    r.designator = "36";
    r.lengthFeet = 2625;
    r.thresholdLongitude = lon;
    r.thresholdLatitude = lat;
    r.thresholdKnown = true;
    r.thresholdElevationFeet = 1000.0;
    const SpherePoint far = sphereDestination(lon, lat, 0.0, 800.0);
    r.farEndLongitude = far.longitude;
    r.farEndLatitude = far.latitude;
    return r;
}

ApproachSelection selection() {
    ApproachSelection s;
    s.airportIndex = 0;
    s.runwayIndex = 0;
    s.runwayCourse = 0.0;
    s.otherSide = 1;
    return s;
}

FafDefinition faf2nm() {
    FafDefinition faf;
    faf.kind = FafDefinition::kExtrapolate;
    faf.finalLength = 2.0;
    faf.finalCourse = 0.0;
    faf.altitude = 1000.0 * 0.3048 + 200.0;
    return faf;
}

ChartTarget fixAt(double lon, double lat) {
    ChartTarget t;
    t.found = true;
    t.index = 0;
    t.longitude = lon;
    t.latitude = lat;
    t.displayName = "FIX";
    return t;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const double lon = 8.5, lat = 47.4;
    all.push_back({"direct", lon, lat, around(), [=](std::vector<Vector2d>& fixes) {
                       fixes = {Vector2d(lon, lat)};
                       return std::make_unique<DirectProcedure>(lon, lat);
                   }});
    for (const bool toFix : {true, false}) {
        for (const double radial : {0.0, 250.0}) {
            // Besides the starts all round: on the course line and 1 degree off it, 10 km out, heading away.
            std::vector<Start> starts = around();
            for (const double off : {0.0, 1.0, -1.0}) {
                const double b = toRadians(radial + off);
                starts.push_back({10000.0 * std::sin(b), 10000.0 * std::cos(b), radial});
                starts.push_back({10000.0 * std::sin(b), 10000.0 * std::cos(b), wrap360(radial + 180.0)});
            }
            all.push_back({std::string("intercept ") + (toFix ? "to " : "from ") + std::to_string(int(radial)), lon,
                           lat, starts, [=](std::vector<Vector2d>& fixes) {
                               fixes.clear();
                               return std::make_unique<InterceptProcedure>(fixAt(lon, lat), toFix, radial, 30.0);
                           }});
        }
    }
    // Holdings: inbound 090 and 300, both turn sides; the starts all round the fix cover every entry sector. The
    // aircraft passes the fix, the end of the outbound leg and the fix again.
    for (const double inbound : {90.0, 300.0}) {
        for (const std::int32_t side : {HoldingProcedure::kRightTurns, HoldingProcedure::kLeftTurns}) {
            all.push_back({"holding " + std::to_string(int(inbound)) + (side ? " right" : " left"), lon, lat, around(),
                           [=](std::vector<Vector2d>& fixes) {
                               auto h = std::make_unique<HoldingProcedure>(nullptr, side, lon, lat, inbound, 2.0);
                               const double outbound = wrap360(inbound + 180.0);
                               const double across = wrap360(inbound + (side ? 90.0 : -90.0));
                               const SpherePoint abeam = sphereDestination(lon, lat, across, 2.0 * kRadius);
                               const SpherePoint end =
                                   sphereDestination(abeam.longitude, abeam.latitude, outbound, 2.0 * 1852.0);
                               fixes = {Vector2d(lon, lat), Vector2d(end.longitude, end.latitude), Vector2d(lon, lat)};
                               return h;
                           }});
        }
    }
    // A holding at the present position: the aircraft is over the fix.
    all.push_back({"holding here", lon, lat, {{0.0, 0.0, 90.0}, {0.0, 0.0, 300.0}}, [=](std::vector<Vector2d>& fixes) {
                       auto h = std::make_unique<HoldingProcedure>(nullptr, HoldingProcedure::kRightTurns, lon, lat,
                                                                   90.0, 2.0);
                       h->destinationType = kCurrentPosition;
                       fixes = {Vector2d(lon, lat)};
                       return h;
                   }});
    // Holdings near the 180-degree meridian and far north.
    for (const Vector2d& place : {Vector2d(179.99, -20.0), Vector2d(30.0, 85.0)}) {
        all.push_back({"holding at " + std::to_string(place.X) + "," + std::to_string(place.Y), place.X, place.Y,
                       around(), [=](std::vector<Vector2d>& fixes) {
                           fixes = {place, place};
                           return std::make_unique<HoldingProcedure>(nullptr, HoldingProcedure::kRightTurns, place.X,
                                                                     place.Y, 20.0, 2.0);
                       }});
    }
    // Approaches to runway 36 at (lon, lat): long final, via an IAF, both traffic circuits.
    const SpherePoint faf = sphereDestination(lon, lat, 180.0, 2.0 * 1852.0);
    all.push_back({"final approach", lon, lat, around(), [=](std::vector<Vector2d>& fixes) {
                       fixes = {Vector2d(faf.longitude, faf.latitude), Vector2d(lon, lat)};
                       return std::make_unique<FinalApproach>(IApproach::MessagePoster(), selection(),
                                                              runwayAt(lon, lat), faf2nm());
                   }});
    const SpherePoint iaf = sphereDestination(faf.longitude, faf.latitude, 240.0, 6000.0);
    all.push_back(
        {"IAF approach", lon, lat, around(), [=](std::vector<Vector2d>& fixes) {
             fixes = {Vector2d(iaf.longitude, iaf.latitude), Vector2d(faf.longitude, faf.latitude), Vector2d(lon, lat)};
             return std::make_unique<IAFApproach>(IApproach::MessagePoster(), selection(), runwayAt(lon, lat), faf2nm(),
                                                  iaf.longitude, iaf.latitude);
         }});
    for (const std::int32_t side : {TrafficPatternApproach::kRightHand, TrafficPatternApproach::kLeftHand}) {
        all.push_back({std::string("traffic pattern ") + (side ? "left" : "right"), lon, lat, around(),
                       [=](std::vector<Vector2d>& fixes) {
                           fixes = {Vector2d(lon, lat)};
                           return std::make_unique<TrafficPatternApproach>(IApproach::MessagePoster(), selection(),
                                                                           runwayAt(lon, lat), faf2nm(), side,
                                                                           1000.0 * 0.3048 + 300.0);
                       }});
    }
    return all;
}

TEST(ProcedureFlight, EveryKindIsFlownToItsEndFromEveryStart) {
    double longest = 0.0;
    for (const Case& c : cases()) {
        for (const Start& s : c.starts) {
            SCOPED_TRACE(testing::Message()
                         << c.name << " from " << s.east << "," << s.north << " heading " << s.heading);
            std::vector<Vector2d> fixes;
            std::unique_ptr<IProcedure> procedure = c.make(fixes);
            const Vector2d p = east(c.lon, c.lat, s.east, s.north);
            const Flight f = fly(*procedure, SpherePoint{p.X, p.Y, s.heading}, fixes);
            longest = std::max(longest, f.seconds);
            EXPECT_TRUE(f.finished) << "after " << f.seconds << " s, route " << f.routeMetres << " m";
            EXPECT_EQ(f.fixesPassed, fixes.size());
            EXPECT_LE(f.worstRise, kRiseAllowance);
            // An intercept ends established on its course line.
            if (auto* intercept = dynamic_cast<InterceptProcedure*>(procedure.get())) {
                const double flown =
                    wrap360(intercept->isToFix() ? intercept->getRadial() + 180.0 : intercept->getRadial());
                EXPECT_LT(std::fabs(sphereTrackOffset(c.lon, c.lat, flown, f.end.X, f.end.Y).crossTrack), 50.0);
            }
            if (procedure->getKind() == kHoldingProcedure) {
                EXPECT_GT(f.seconds, 2.0 * 1852.0 * 2.0 / kSpeed) << "a whole lap is flown";
            }
        }
    }
    RecordProperty("longest_flight_s", static_cast<int>(longest));
}

}  // namespace
}  // namespace altivue
