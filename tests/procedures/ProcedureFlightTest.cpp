// Closed-loop flights: a simple aircraft (fixed speed, bounded turn rate) steers the course that the procedure
// puts out, second by second, from a table of starts, until the procedure is finished. Every procedure kind must
// end within a time bound, pass its fixes in order and close to them, and never let the remaining distance rise
// by more than the turn geometry allows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Geo.h"
#include "core/GeoSphere.h"
#include "procedures/ApproachProcedures.h"
#include "procedures/DirectProcedure.h"
#include "procedures/HoldingProcedure.h"
#include "procedures/InterceptProcedure.h"
#include "tests/support/ProcedureSweep.h"

namespace altivue {
namespace {

constexpr double kSpeedKt = 120.0;
constexpr double kSpeed = kSpeedKt * 0.514444444;  // m/s
constexpr double kTurnRate = 3.0;                  // degrees per second, the aircraft's limit
constexpr double kStep = 1.0;                      // seconds per simulation step
constexpr double kAltitude = 900.0;
// One standard turn circle of the aircraft.
const double kRadius = kSpeed / (kTurnRate * 3.141592654 / 180.0);
// A fix is being passed once the aircraft comes this close to it, and has been passed when the aircraft is this
// much farther from it than at its closest.
constexpr double kFixCapture = 1000.0;
constexpr double kFixLeft = 300.0;
// Calm air: how close the aircraft must pass the fixes, for 95 % of them and for every one.
constexpr double kFixMissP95 = 50.0;
constexpr double kFixMissMax = 150.0;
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
    std::vector<double> fixMisses;  // metres: the closest approach to each fix passed
    double routeMetres = 0.0;
    Vector2d end;  // where the aircraft was when the procedure finished
};

// Distance from the fix to the straight piece flown from a to b.
double closestOnPiece(const Vector2d& a, const Vector2d& b, const Vector2d& fix) {
    const double length = sphereDistance(a.X, a.Y, b.X, b.Y);
    const TrackOffset o = sphereTrackOffset(a.X, a.Y, sphereCourse(a.X, a.Y, b.X, b.Y), fix.X, fix.Y);
    if (length <= 0.0 || o.alongTrack <= 0.0) return sphereDistance(a.X, a.Y, fix.X, fix.Y);
    if (o.alongTrack >= length) return sphereDistance(b.X, b.Y, fix.X, fix.Y);
    return std::fabs(o.crossTrack);
}

// The fixes in order; the closest approach to the one being passed, measured on the pieces flown between steps.
class FixWatch {
public:
    explicit FixWatch(const std::vector<Vector2d>& fixes) : fixes_(fixes) {}
    void piece(const Vector2d& a, const Vector2d& b, Flight& f) {
        if (f.fixesPassed >= fixes_.size()) return;
        const Vector2d& fix = fixes_[f.fixesPassed];
        closest_ = std::min(closest_, closestOnPiece(a, b, fix));
        if (closest_ < kFixCapture && sphereDistance(b.X, b.Y, fix.X, fix.Y) > closest_ + kFixLeft) pass(f);
    }
    // At the end, where the aircraft is, a fix being passed counts as passed.
    void end(const Vector2d& at, Flight& f) {
        if (f.fixesPassed >= fixes_.size()) return;
        const Vector2d& fix = fixes_[f.fixesPassed];
        closest_ = std::min(closest_, sphereDistance(at.X, at.Y, fix.X, fix.Y));
        if (closest_ < kFixCapture) pass(f);
    }

private:
    void pass(Flight& f) {
        f.fixMisses.push_back(closest_);
        ++f.fixesPassed;
        closest_ = 1e300;
    }
    const std::vector<Vector2d>& fixes_;
    double closest_ = 1e300;
};

// The route's points at these positions (within a metre), in the order in which the route first reaches them.
std::vector<Vector2d> inRouteOrder(const Route& route, std::vector<Vector2d> fixes) {
    const auto first = [&](const Vector2d& fix) {
        for (std::size_t i = 0; i < route.size(); ++i) {
            if (sphereDistance(route[i].longitude, route[i].latitude, fix.X, fix.Y) < 1.0) return i;
        }
        return route.size();
    };
    std::stable_sort(fixes.begin(), fixes.end(),
                     [&](const Vector2d& a, const Vector2d& b) { return first(a) < first(b); });
    return fixes;
}

// The aircraft starts at the point; the procedure is rebuilt there, as the manager does (or where builtAt says,
// as for a procedure of the chain that is switched to), and flown. With routeOrder the fixes are passed in the
// order of the route.
Flight fly(IProcedure& procedure, const SpherePoint& start, std::vector<Vector2d>& fixes, bool routeOrder = false,
           const SpherePoint* builtAt = nullptr) {
    procedure.speed = kSpeedKt;
    procedure.turnRate = kTurnRate;
    const SpherePoint& b = builtAt ? *builtAt : start;
    procedure.rebuildRoute(b.longitude, b.latitude, kAltitude, b.course);
    const Route route = procedure.getRoute();
    // An intercept passes the point where its path is established on the course line.
    if (procedure.getKind() == kInterceptProcedure && route.size() >= 2) {
        fixes.emplace_back(route[route.size() - 2].longitude, route[route.size() - 2].latitude);
    }
    if (routeOrder) fixes = inRouteOrder(route, fixes);
    FixWatch watch(fixes);
    Flight f;
    f.routeMetres = getPathLength(procedure.getRoute());
    double lon = start.longitude, lat = start.latitude, heading = start.course;
    // Time bound: the way to the route and the route at the aircraft's speed, plus four full turns for whatever
    // the route leaves out and four more for coming round onto a route that begins away from the aircraft.
    const double toRoute =
        route.empty() ? 0.0 : sphereDistance(start.longitude, start.latitude, route[0].longitude, route[0].latitude);
    const double limit = (f.routeMetres + toRoute) / kSpeed * 1.2 + (toRoute > 0.0 ? 8.0 : 4.0) * 360.0 / kTurnRate;
    double lowest = 1e300;
    for (double t = 0.0; t <= limit; t += kStep) {
        procedure.update(lon, lat, kAltitude, kSpeedKt, heading);
        if (procedure.isFinished()) {
            watch.end(Vector2d(lon, lat), f);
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
        watch.piece(Vector2d(lon, lat), Vector2d(next.longitude, next.latitude), f);
        lon = next.longitude;
        lat = next.latitude;
        heading = next.course;
    }
    f.seconds = limit;
    return f;
}

struct Case {
    std::string group;  // the kind of procedure the figures are gathered for
    std::string name;
    double lon, lat;  // the place the starts are measured from
    std::vector<Start> starts;
    // Builds the procedure and names the fixes it must pass, in order.
    std::function<std::unique_ptr<IProcedure>(std::vector<Vector2d>& fixes)> make;
    bool routeOrder = false;  // the fixes are passed in the order in which the route reaches them
};

Vector2d east(double lon, double lat, double e, double n) {
    return fromSphereFrame(lon, lat, Vector2d(e, n));
}

// Starts all round a point, 12 km out, heading in and across, one close by and one over the point.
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

// Runway 36 at (lon, lat).
ApproachRunway runwayAt(double lon, double lat) {
    return flyer::runwayAt(lon, lat, 0.0);
}

ApproachSelection selection() {
    ApproachSelection s;
    s.airportIndex = 0;
    s.runwayIndex = 0;
    s.runwayCourse = 0.0;
    s.otherSide = 1;
    return s;
}

FafDefinition fafAt(double finalNm = 2.0) {
    FafDefinition faf;
    faf.kind = FafDefinition::kExtrapolate;
    faf.finalLength = finalNm;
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

// A holding's fix, the end of its outbound leg of 2 NM and the fix again.
std::vector<Vector2d> holdingFixes(double lon, double lat, double inbound, std::int32_t side) {
    const double outbound = wrap360(inbound + 180.0);
    const double across = wrap360(inbound + (side == HoldingProcedure::kRightTurns ? 90.0 : -90.0));
    const SpherePoint abeam = sphereDestination(lon, lat, across, 2.0 * kRadius);
    const SpherePoint end = sphereDestination(abeam.longitude, abeam.latitude, outbound, 2.0 * 1852.0);
    return {Vector2d(lon, lat), Vector2d(end.longitude, end.latitude), Vector2d(lon, lat)};
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const double lon = 8.5, lat = 47.4;
    all.push_back({"direct", "direct", lon, lat, around(), [=](std::vector<Vector2d>& fixes) {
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
            all.push_back({"intercept",
                           std::string("intercept ") + (toFix ? "to " : "from ") + std::to_string(int(radial)), lon,
                           lat, starts, [=](std::vector<Vector2d>& fixes) {
                               fixes.clear();
                               return std::make_unique<InterceptProcedure>(fixAt(lon, lat), toFix, radial, 30.0);
                           }});
        }
    }
    // Intercepts of a fix within 0.01 degree of a pole, where the meridians converge within the turns.
    for (const Vector2d& place : {Vector2d(30.0, 89.995), Vector2d(-100.0, -89.992)}) {
        all.push_back({"intercept", "intercept near pole at " + std::to_string(place.X) + "," + std::to_string(place.Y),
                       place.X, place.Y, around(), [=](std::vector<Vector2d>& fixes) {
                           fixes.clear();
                           return std::make_unique<InterceptProcedure>(fixAt(place.X, place.Y), true, 120.0, 30.0);
                       }});
    }
    // Holdings: inbound 090 and 300, both turn sides; the starts all round the fix cover every entry sector. The
    // aircraft passes the fix, the end of the outbound leg and the fix again.
    for (const double inbound : {90.0, 300.0}) {
        for (const std::int32_t side : {HoldingProcedure::kRightTurns, HoldingProcedure::kLeftTurns}) {
            all.push_back({"holding", "holding " + std::to_string(int(inbound)) + (side ? " right" : " left"), lon, lat,
                           around(), [=](std::vector<Vector2d>& fixes) {
                               fixes = holdingFixes(lon, lat, inbound, side);
                               return std::make_unique<HoldingProcedure>(nullptr, side, lon, lat, inbound, 2.0);
                           }});
        }
    }
    // A holding at the present position: the aircraft is over the fix.
    all.push_back(
        {"holding", "holding here", lon, lat, {{0.0, 0.0, 90.0}, {0.0, 0.0, 300.0}}, [=](std::vector<Vector2d>& fixes) {
             auto h = std::make_unique<HoldingProcedure>(nullptr, HoldingProcedure::kRightTurns, lon, lat, 90.0, 2.0);
             h->destinationType = kCurrentPosition;
             fixes = {Vector2d(lon, lat)};
             return h;
         }});
    // Holdings near the 180-degree meridian and far north.
    for (const Vector2d& place : {Vector2d(179.99, -20.0), Vector2d(30.0, 85.0)}) {
        all.push_back({"holding", "holding at " + std::to_string(place.X) + "," + std::to_string(place.Y), place.X,
                       place.Y, around(), [=](std::vector<Vector2d>& fixes) {
                           fixes = holdingFixes(place.X, place.Y, 20.0, HoldingProcedure::kRightTurns);
                           return std::make_unique<HoldingProcedure>(nullptr, HoldingProcedure::kRightTurns, place.X,
                                                                     place.Y, 20.0, 2.0);
                       }});
    }
    // Approaches to runway 36 at (lon, lat): long final, via an IAF, both traffic circuits.
    const SpherePoint faf = sphereDestination(lon, lat, 180.0, 2.0 * 1852.0);
    // Straight-in finals of 2, 5 and 10 NM, from starts all round at 12 and 25 km.
    std::vector<Start> wide = around();
    for (const Start& s : around(25000.0)) {
        if (std::hypot(s.east, s.north) > 20000.0) wide.push_back(s);
    }
    for (const double finalNm : {2.0, 5.0, 10.0}) {
        const SpherePoint f = sphereDestination(lon, lat, 180.0, finalNm * 1852.0);
        const std::string nm = std::to_string(int(finalNm)) + " NM";
        all.push_back({"final " + nm, "final approach " + nm, lon, lat, wide, [=](std::vector<Vector2d>& fixes) {
                           fixes = {Vector2d(f.longitude, f.latitude), Vector2d(lon, lat)};
                           return std::make_unique<FinalApproach>(IApproach::MessagePoster(), selection(),
                                                                  runwayAt(lon, lat), fafAt(finalNm));
                       }});
    }
    const SpherePoint iaf = sphereDestination(faf.longitude, faf.latitude, 240.0, 6000.0);
    all.push_back(
        {"final via IAF", "IAF approach", lon, lat, around(), [=](std::vector<Vector2d>& fixes) {
             fixes = {Vector2d(iaf.longitude, iaf.latitude), Vector2d(faf.longitude, faf.latitude), Vector2d(lon, lat)};
             return std::make_unique<IAFApproach>(IApproach::MessagePoster(), selection(), runwayAt(lon, lat), fafAt(),
                                                  iaf.longitude, iaf.latitude);
         }});
    for (const std::int32_t side : {TrafficPatternApproach::kRightHand, TrafficPatternApproach::kLeftHand}) {
        all.push_back({"pattern", std::string("traffic pattern ") + (side ? "left" : "right"), lon, lat, around(),
                       [=](std::vector<Vector2d>& fixes) {
                           fixes = {Vector2d(faf.longitude, faf.latitude), Vector2d(lon, lat)};
                           return std::make_unique<TrafficPatternApproach>(IApproach::MessagePoster(), selection(),
                                                                           runwayAt(lon, lat), fafAt(), side,
                                                                           1000.0 * 0.3048 + 300.0);
                       },
                       true});
    }
    return all;
}

// The value that this share of the sorted values does not exceed.
double share(std::vector<double> v, double fraction) {
    std::sort(v.begin(), v.end());
    const auto n = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(n, 1)) - 1];
}

TEST(ProcedureFlight, EveryKindIsFlownToItsEndFromEveryStart) {
    double longest = 0.0;
    std::map<std::string, std::vector<double>> misses;  // by group
    for (const Case& c : cases()) {
        for (const Start& s : c.starts) {
            SCOPED_TRACE(testing::Message()
                         << c.name << " from " << s.east << "," << s.north << " heading " << s.heading);
            std::vector<Vector2d> fixes;
            std::unique_ptr<IProcedure> procedure = c.make(fixes);
            const Vector2d p = east(c.lon, c.lat, s.east, s.north);
            const Flight f = fly(*procedure, SpherePoint{p.X, p.Y, s.heading}, fixes, c.routeOrder);
            longest = std::max(longest, f.seconds);
            misses[c.group].insert(misses[c.group].end(), f.fixMisses.begin(), f.fixMisses.end());
            for (const double miss : f.fixMisses) EXPECT_LE(miss, kFixMissMax);
            EXPECT_TRUE(f.finished) << "after " << f.seconds << " s, route " << f.routeMetres << " m";
            EXPECT_EQ(f.fixesPassed, fixes.size());
            EXPECT_LE(f.worstRise, kRiseAllowance);
            // An intercept ends established on its course line.
            if (auto* intercept = dynamic_cast<InterceptProcedure*>(procedure.get())) {
                EXPECT_LT(
                    std::fabs(sphereTrackOffset(c.lon, c.lat, intercept->getLineCourse(), f.end.X, f.end.Y).crossTrack),
                    50.0);
            }
            if (procedure->getKind() == kHoldingProcedure) {
                EXPECT_GT(f.seconds, 2.0 * 1852.0 * 2.0 / kSpeed) << "a whole lap is flown";
            }
        }
    }
    RecordProperty("longest_flight_s", static_cast<int>(longest));
    for (const auto& [group, m] : misses) {
        const double p95 = share(m, 0.95);
        const double worst = share(m, 1.0);
        EXPECT_LE(p95, kFixMissP95) << group;
        EXPECT_LE(worst, kFixMissMax) << group;
        std::string key = group;
        std::replace(key.begin(), key.end(), ' ', '_');
        RecordProperty(key + "_fix_miss_p95_m", static_cast<int>(std::lround(p95)));
        RecordProperty(key + "_fix_miss_max_m", static_cast<int>(std::lround(worst)));
        std::printf("%s: %zu fixes passed, closest approach p95 %.1f m, max %.1f m\n", group.c_str(), m.size(), p95,
                    worst);
    }
}

// A route built far from the aircraft, as one of a chain ahead of it: a route that comes back over its own points
// is flown whole from its start, or, over its fix on its inbound course, from where it first reaches the fix;
// never joined where it comes back, skipping the lap.
TEST(ProcedureFlight, RouteThatComesBackIsJoinedAtItsStart) {
    const double lon = 8.5, lat = 47.4;
    const SpherePoint built{east(lon, lat, 0.0, 12000.0).X, east(lon, lat, 0.0, 12000.0).Y, 180.0};
    for (const Case& c : cases()) {
        if (c.group != "holding" && c.group != "pattern") continue;
        if (c.lon != lon || c.lat != lat) continue;
        // On the holding's inbound leg short of the fix, over the fix, and on the runway's final.
        for (const Start& s : {Start{-3000.0, 1000.0, 110.0}, Start{0.0, 0.0, 300.0}, Start{0.0, -3000.0, 0.0}}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << " from " << s.east << "," << s.north << " heading " << s.heading);
            std::vector<Vector2d> fixes;
            std::unique_ptr<IProcedure> procedure = c.make(fixes);
            if (procedure->destinationType == kCurrentPosition) continue;
            const Vector2d p = east(c.lon, c.lat, s.east, s.north);
            const Flight f = fly(*procedure, SpherePoint{p.X, p.Y, s.heading}, fixes, c.routeOrder, &built);
            EXPECT_TRUE(f.finished);
            EXPECT_EQ(f.fixesPassed, fixes.size());
            // At least the route from its start, less the way to its start; over the fix on its course, the route
            // from where it first reaches the fix.
            const Route route = procedure->getRoute();
            std::size_t at = 0;
            while (at < route.size() && sphereDistance(route[at].longitude, route[at].latitude, p.X, p.Y) >= 1.0) ++at;
            const double least = at < route.size()
                                     ? getPathLength(route, at)
                                     : f.routeMetres - sphereDistance(p.X, p.Y, built.longitude, built.latitude);
            EXPECT_GT(f.seconds * kSpeed, least);
        }
    }
}

// A direct-to is finished only by an aircraft that passes over its fix: one that flies on straight and passes
// the fix abeam, beyond the bound a pilot accepts, has not flown to it.
TEST(ProcedureFlight, DirectToPassedFarAbeamIsNotFinished) {
    const double lon = 8.5, lat = 47.4;
    struct Case {
        double abeam;  // metres beside the fix where the aircraft passes it
        bool finished;
    };
    for (const Case& c : {Case{0.0, true}, Case{150.0, true}, Case{250.0, false}, Case{1000.0, false},
                          Case{7500.0, false}, Case{22000.0, false}}) {
        SCOPED_TRACE(c.abeam);
        DirectProcedure direct(lon, lat);
        direct.speed = kSpeedKt;
        direct.turnRate = kTurnRate;
        // The route from 15 km south of the fix; the aircraft flies north beside it to 15 km beyond the fix.
        const Vector2d from = east(lon, lat, 0.0, -15000.0);
        direct.rebuildRoute(from.X, from.Y, kAltitude, 0.0);
        const Vector2d start = east(lon, lat, c.abeam, -15000.0);
        SpherePoint p{start.X, start.Y, 0.0};
        bool finished = false;
        for (double t = 0.0; t < 30000.0 / kSpeed && !finished; t += kStep) {
            direct.update(p.longitude, p.latitude, kAltitude, kSpeedKt, p.course);
            finished = direct.isFinished();
            p = sphereDestination(p.longitude, p.latitude, p.course, kSpeed * kStep);
        }
        EXPECT_EQ(finished, c.finished);
    }
}

}  // namespace
}  // namespace altivue
