#pragma once
// Sweeps of closed-loop flights (ProcedureFlyer.h) over the procedure kinds: chains of two procedures with the
// pilot pressing Next at a random moment before or after the first one's end, and starts aligned with the fix's
// inbound course to within 0.1 degree. Each flight is drawn from a seed, so that a failing one can be flown again
// alone; the tests fly a few hundred of them, tools/procflight all of them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "procedures/ApproachProcedures.h"
#include "procedures/DirectProcedure.h"
#include "procedures/HoldingProcedure.h"
#include "procedures/InterceptProcedure.h"
#include "procedures/ProcedureGeometry.h"
#include "tests/support/ProcedureFlyer.h"

namespace altivue {
namespace flyer {

enum class Kind { kDirect, kHolding, kFinal, kCircuit, kIntercept };
constexpr Kind kKinds[] = {Kind::kDirect, Kind::kHolding, Kind::kFinal, Kind::kCircuit, Kind::kIntercept};

inline const char* kindName(Kind k) {
    switch (k) {
        case Kind::kDirect:
            return "direct";
        case Kind::kHolding:
            return "holding";
        case Kind::kFinal:
            return "final";
        case Kind::kCircuit:
            return "circuit";
        case Kind::kIntercept:
            return "intercept";
    }
    return "?";
}

// A procedure of the kind at a fix (the threshold of an approach), its inbound course there, and the fixes its
// route must take the aircraft over, in route order.
struct Planned {
    std::unique_ptr<IProcedure> procedure;
    std::vector<Vector2d> fixes;
};

inline ApproachRunway runwayAt(double lon, double lat, double course) {
    ApproachRunway r;
    r.airportLongitude = lon;
    r.airportLatitude = lat;
    r.airportIdent = "TEST";
    r.airportAccuracy = 3;
    r.runwayAccuracy = 3;
    r.designator = "RW";
    r.lengthFeet = 2625;
    r.thresholdLongitude = lon;
    r.thresholdLatitude = lat;
    r.thresholdKnown = true;
    r.thresholdElevationFeet = 1000.0;
    const SpherePoint far = sphereDestination(lon, lat, course, 800.0);
    r.farEndLongitude = far.longitude;
    r.farEndLatitude = far.latitude;
    return r;
}

// Makes the procedure; the fixes are filled in once its route is built (fixesOnRoute).
inline std::unique_ptr<IProcedure> makeProcedure(Kind kind, double lon, double lat, double inbound, double finalNm,
                                                 bool rightTurns) {
    ChartTarget fix;
    fix.found = true;
    fix.longitude = lon;
    fix.latitude = lat;
    fix.displayName = "FIX";
    ApproachSelection s;
    s.runwayCourse = inbound;
    s.otherSide = 1;
    FafDefinition faf;
    faf.kind = FafDefinition::kExtrapolate;
    faf.finalLength = finalNm;
    faf.finalCourse = inbound;
    faf.altitude = 1000.0 * 0.3048 + 200.0;
    const std::int32_t side = rightTurns ? HoldingProcedure::kRightTurns : HoldingProcedure::kLeftTurns;
    switch (kind) {
        case Kind::kDirect:
            return std::make_unique<DirectProcedure>(fix);
        case Kind::kHolding:
            return std::make_unique<HoldingProcedure>(nullptr, side, lon, lat, inbound, 2.0);
        case Kind::kFinal:
            return std::make_unique<FinalApproach>(IApproach::MessagePoster(), s, runwayAt(lon, lat, inbound), faf);
        case Kind::kCircuit:
            return std::make_unique<TrafficPatternApproach>(
                IApproach::MessagePoster(), s, runwayAt(lon, lat, inbound), faf,
                rightTurns ? TrafficPatternApproach::kRightHand : TrafficPatternApproach::kLeftHand,
                1000.0 * 0.3048 + 300.0);
        case Kind::kIntercept:
            return std::make_unique<InterceptProcedure>(fix, true, inbound, 30.0);
    }
    return nullptr;
}

// The fixes of the procedure's built route, in the order the route reaches them: the fix (the FAF and the
// threshold of an approach) and the route's end.
inline std::vector<Vector2d> fixesOnRoute(Kind kind, const IProcedure& p, double lon, double lat) {
    const Route route = p.getRoute();
    std::vector<Vector2d> fixes;
    if (route.empty()) return fixes;
    const Vector2d end(route.back().longitude, route.back().latitude);
    std::vector<Vector2d> named;
    if (const auto* approach = dynamic_cast<const IApproach*>(&p)) named = {approach->getFaf()};
    if (kind != Kind::kIntercept) named.push_back(Vector2d(lon, lat));
    // In route order from the route's start, each found after the one before.
    std::size_t from = 0;
    while (!named.empty()) {
        std::size_t bestAt = route.size(), best = 0;
        for (std::size_t i = 0; i < named.size(); ++i) {
            const std::size_t at = pointAt(route, named[i], from);
            if (at < bestAt) {
                bestAt = at;
                best = i;
            }
        }
        if (bestAt >= route.size()) break;
        fixes.push_back(named[best]);
        named.erase(named.begin() + static_cast<std::ptrdiff_t>(best));
        from = bestAt + 1;
    }
    if (fixes.empty() || sphereDistance(fixes.back().X, fixes.back().Y, end.X, end.Y) >= 1.0 ||
        pointAt(route, end, from) < route.size()) {
        fixes.push_back(end);
    }
    return fixes;
}

// The route's way from its start to its first fix against the shortest turn-straight-turn path there (the
// turn-and-straight path for a direct): how many times longer it is.
inline double transitionRatio(Kind kind, const IProcedure& p, double startCourse) {
    const Route route = p.getRoute();
    if (route.size() < 2) return 1.0;
    // The transition ends where the route first reaches a point it ends on or comes back to: the fix of a
    // direct, holding or circuit join, the FAF of a final.
    std::size_t fixAt = route.size() - 1;
    if (kind == Kind::kHolding || kind == Kind::kCircuit) {
        fixAt = pointAt(route, Vector2d(route.back().longitude, route.back().latitude), 1);
    } else if (kind == Kind::kFinal) {
        fixAt = route.size() - 5;  // the final's four legs
    } else if (kind == Kind::kIntercept) {
        return 1.0;  // the intercept angle is the pilot's choice, not the shortest path
    }
    const RoutePoint& s = route.front();
    const RoutePoint& f = route[fixAt];
    const double flown = getPathLength(Route(route.begin(), route.begin() + static_cast<std::ptrdiff_t>(fixAt) + 1));
    const Vector2d local = toSphereFrame(s.longitude, s.latitude, f.longitude, f.latitude);
    const double shortest = shortestTurnStraightTurn(local, startCourse, f.course,
                                                     computeTurnRadius(p.turnRate, p.speed), kind == Kind::kDirect);
    if (!(shortest > 1.0)) return 1.0;
    return flown / shortest;
}

// One flight of a sweep, drawn from its seed.
struct SweepFlight {
    std::uint32_t seed = 0;
    Kind first = Kind::kDirect;
    Kind second = Kind::kDirect;
    double speedKt = 120.0;
    double fixDistance = 0.0;  // metres from the start to the first procedure's fix
    double nextAt = 0.0;       // seconds: when the pilot presses Next (-1: fly the first procedure only)
    GlitchKind glitch = GlitchKind::kNone;
    std::string describe() const {
        return std::string("seed ") + std::to_string(seed) + " " + kindName(first) + " -> " + kindName(second) +
               " at " + std::to_string(static_cast<int>(speedKt)) + " kt, fix " +
               std::to_string(static_cast<int>(fixDistance)) + " m, Next at " +
               std::to_string(static_cast<int>(nextAt)) + " s, glitch " + std::to_string(static_cast<int>(glitch));
    }
};

struct SweepResult {
    SweepFlight flight;
    std::vector<double> fixMisses;  // metres: every fix taken off, both procedures
    double endDistance = -1.0;      // metres from the second procedure's end
    double transitionRatio = 1.0;   // of the second procedure's route
    bool firstFinished = false;
    double worstRise = 0.0;  // metres: the most the shown distance to go rose while the route stayed
    double seconds = 0.0;    // of the flight
    double idealSeconds = 0.0;
    std::string failure;  // empty when the flight met every bound that holds with glitches too
};

constexpr double kPlaceLon = 8.5;
constexpr double kPlaceLat = 47.4;

// Chain: the first procedure at a fix 0.1 to 3 NM from the start in any direction, the second at a fix 2 to
// 12 km beyond it; Next pressed at a random moment, before or after the first one's end. The second procedure
// is rebuilt as the manager's recalculation after Next builds the current one: from the aircraft. The speed is
// drawn from 50 kt to the top speed.
inline SweepResult flyChain(std::uint32_t seed, bool withGlitch,
                            std::function<void(const Flyer&, const IProcedure&)> trace = nullptr,
                            double topSpeedKt = 250.0) {
    std::mt19937 rng(seed);
    const auto uniform = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    SweepResult r;
    SweepFlight& sf = r.flight;
    sf.seed = seed;
    sf.first = kKinds[rng() % 5];
    sf.second = kKinds[rng() % 5];
    sf.speedKt = uniform(50.0, topSpeedKt);
    sf.fixDistance = uniform(0.1, 3.0) * kMetresPerNauticalMile;
    const double bearing = uniform(0.0, 360.0);
    const double heading = uniform(0.0, 360.0);
    const double inboundA = uniform(0.0, 360.0);
    const double inboundB = uniform(0.0, 360.0);
    const bool right = rng() % 2 == 0;
    const double finalNm = uniform(1.0, 5.0);
    const SpherePoint fixA = sphereDestination(kPlaceLon, kPlaceLat, bearing, sf.fixDistance);
    const double bearingB = uniform(0.0, 360.0);
    const double distanceB = uniform(2000.0, 12000.0);
    const SpherePoint fixB = sphereDestination(fixA.longitude, fixA.latitude, bearingB, distanceB);

    Aircraft aircraft;
    aircraft.speedKt = sf.speedKt;
    Flyer flyer(aircraft, kPlaceLon, kPlaceLat, heading);
    flyer.onStep = trace;
    std::unique_ptr<IProcedure> a = makeProcedure(sf.first, fixA.longitude, fixA.latitude, inboundA, finalNm, right);
    std::unique_ptr<IProcedure> b = makeProcedure(sf.second, fixB.longitude, fixB.latitude, inboundB, finalNm, !right);
    for (IProcedure* p : {a.get(), b.get()}) {
        p->speed = sf.speedKt;
        p->turnRate = 2.5;
    }
    flyer.rebuildHere(*a);
    const Route ra = a->getRoute();
    const std::vector<Vector2d> fixesA = fixesOnRoute(sf.first, *a, fixA.longitude, fixA.latitude);
    const double boundA = timeBound(ra, flyer.longitude(), flyer.latitude(), aircraft);
    // Next before the first one's end (within its first half) or after it (up to two minutes later).
    const bool early = rng() % 2 == 0;
    sf.nextAt = early ? uniform(0.0, 0.5) * getPathLength(ra) / (sf.speedKt * kMetresPerSecondPerKnot) : -1.0;
    const double lateBy = uniform(0.0, 120.0);
    Flight fa = flyer.fly(*a, fixesA, boundA, sf.nextAt);
    r.fixMisses = fa.fixMisses;
    r.firstFinished = fa.finished;
    if (!early && fa.finished) {
        // The pilot presses Next a while after the end, flying on straight meanwhile.
        flyer.cruise(lateBy);
    }
    if (!fa.failure.empty() && !(early && !fa.finished && !fa.timedOut)) r.failure = "first: " + fa.failure;
    // The recalculation after Next: the procedure now current is built where the aircraft is.
    flyer.rebuildHere(*b);
    r.transitionRatio = transitionRatio(sf.second, *b, flyer.heading());
    const std::vector<Vector2d> fixesB = fixesOnRoute(sf.second, *b, fixB.longitude, fixB.latitude);
    Glitch g;
    if (withGlitch) {
        sf.glitch = static_cast<GlitchKind>(1 + rng() % 3);
        g.kind = sf.glitch;
        g.atSeconds = std::floor(uniform(0.0, 300.0));
        g.value = sf.glitch == GlitchKind::kGroundSpeed ? (rng() % 2 ? 1000.0 : 1e308)
                  : sf.glitch == GlitchKind::kPosition  ? 2000.0
                                                        : 180.0;
    }
    const Flight fb =
        flyer.fly(*b, fixesB, timeBound(b->getRoute(), flyer.longitude(), flyer.latitude(), aircraft), -1.0, g);
    r.fixMisses.insert(r.fixMisses.end(), fb.fixMisses.begin(), fb.fixMisses.end());
    r.endDistance = fb.endDistance;
    if (!fb.failure.empty() && r.failure.empty()) r.failure = "second: " + fb.failure;
    return r;
}

// Aligned start: the aircraft on the fix's inbound course line, 0.1 to 3 NM before the fix, heading along it to
// within 0 to 0.1 degree either way, at 50 to 550 kt; the procedure built where it is.
inline SweepResult flyAligned(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto uniform = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    SweepResult r;
    SweepFlight& sf = r.flight;
    sf.seed = seed;
    constexpr Kind kAligned[] = {Kind::kDirect, Kind::kHolding, Kind::kFinal};
    sf.first = kAligned[rng() % 3];
    sf.second = sf.first;
    sf.speedKt = uniform(50.0, 550.0);
    sf.nextAt = -1.0;
    const double inbound = uniform(0.0, 360.0);
    const double finalNm = uniform(1.0, 5.0);
    const double off = uniform(-0.1, 0.1);
    sf.fixDistance = uniform(0.1, 3.0) * kMetresPerNauticalMile;
    // The fix of the holding or direct, the FAF of the final, lies ahead on the line.
    const double toThreshold = sf.fixDistance + (sf.first == Kind::kFinal ? finalNm * kMetresPerNauticalMile : 0.0);
    const SpherePoint fix = sphereDestination(kPlaceLon, kPlaceLat, inbound, toThreshold);
    Aircraft aircraft;
    aircraft.speedKt = sf.speedKt;
    Flyer flyer(aircraft, kPlaceLon, kPlaceLat, wrap360(inbound + off));
    std::unique_ptr<IProcedure> p = makeProcedure(sf.first, fix.longitude, fix.latitude, fix.course, finalNm, true);
    p->speed = sf.speedKt;
    p->turnRate = 2.5;
    flyer.rebuildHere(*p);
    r.transitionRatio = transitionRatio(sf.first, *p, flyer.heading());
    const std::vector<Vector2d> fixes = fixesOnRoute(sf.first, *p, fix.longitude, fix.latitude);
    const Flight f = flyer.fly(*p, fixes, timeBound(p->getRoute(), flyer.longitude(), flyer.latitude(), aircraft));
    r.fixMisses = f.fixMisses;
    r.endDistance = f.endDistance;
    r.failure = f.failure;
    return r;
}

// A flight in wind: the aircraft drifted by a constant wind, its pilot turning at most at a rate of their own
// against the route's turn rate, and optionally moved for good once during the flight.
struct WindCase {
    Kind kind = Kind::kHolding;
    double speedKt = 120.0;
    double windKt = 0.0;
    double windFrom = 0.0;    // degrees
    double pilotRate = 3.0;   // degrees per second
    double routeRate = 2.5;   // degrees per second
    bool holdsTrack = true;   // the pilot makes good the course over the ground (else flies it as the heading)
    double jumpMetres = 0.0;  // none for 0
    double jumpBearing = 90.0;
    double jumpAt = 0.0;  // seconds into the flight
    // Whether the pilot can fly the drawn turns over the ground, making good the track: turning faster than the
    // route (a traffic circuit's at least at the standard rate) by at least what a tailwind widens them. Turning
    // the heading at rate w, the track turns downwind on a radius of the ground speed squared over w times the
    // true speed, so the rate needed grows with the square of ground over true speed. Otherwise the aircraft is
    // taken on to the route ahead and ends at the last fix, but passes the fixes on the way farther off.
    bool turnsAsDrawn() const {
        const double drawn = kind == Kind::kCircuit ? std::max(routeRate, kStandardTurnRate) : routeRate;
        const double tailwind = (speedKt + windKt) / speedKt;
        return holdsTrack && pilotRate >= drawn * tailwind * tailwind;
    }
    std::string describe() const {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%s at %.0f kt, wind %.0f kt from %03.0f, pilot %.1f deg/s flying the %s, route %.1f deg/s, "
                      "jump %.0f m to %03.0f at %.0f s",
                      kindName(kind), speedKt, windKt, windFrom, pilotRate, holdsTrack ? "track" : "heading", routeRate,
                      jumpMetres, jumpBearing, jumpAt);
        return text;
    }
};

// The flight must end at its last fix within this time: twice the ideal time plus ten minutes.
inline double windTimeBound(double idealSeconds) {
    return 2.0 * idealSeconds + 600.0;
}

// Flies the case from the start and heading given, the procedure's fix as given.
inline SweepResult flyWindCase(const WindCase& c, double lon, double lat, double heading, const Vector2d& fix,
                               double inbound, double finalNm, bool right,
                               std::function<void(const Flyer&, const IProcedure&)> trace = nullptr) {
    SweepResult r;
    Aircraft aircraft;
    aircraft.speedKt = c.speedKt;
    aircraft.maxTurnRate = c.pilotRate;
    aircraft.windKt = c.windKt;
    aircraft.windFrom = c.windFrom;
    aircraft.step = 0.5;
    aircraft.holdsTrack = c.holdsTrack;
    Flyer flyer(aircraft, lon, lat, heading);
    flyer.onStep = trace;
    std::unique_ptr<IProcedure> p = makeProcedure(c.kind, fix.X, fix.Y, inbound, finalNm, right);
    p->speed = c.speedKt;
    p->turnRate = c.routeRate;
    flyer.rebuildHere(*p);
    const std::vector<Vector2d> fixes = fixesOnRoute(c.kind, *p, fix.X, fix.Y);
    r.idealSeconds = idealTime(p->getRoute(), lon, lat, aircraft);
    Glitch g;
    if (c.jumpMetres > 0.0) {
        g.kind = GlitchKind::kJump;
        g.atSeconds = c.jumpAt;
        g.value = c.jumpMetres;
        g.bearing = c.jumpBearing;
    }
    const Flight f = flyer.fly(*p, fixes, windTimeBound(r.idealSeconds), -1.0, g);
    r.fixMisses = f.fixMisses;
    r.endDistance = f.endDistance;
    r.worstRise = f.worstRise;
    r.seconds = f.seconds;
    r.failure = f.failure;
    return r;
}

// The case flown from a start drawn from the seed: the fix 1 to 10 km away in any direction, any heading and
// inbound course, either turn side, a final of 1 to 5 NM.
inline SweepResult flyInWind(std::uint32_t seed, const WindCase& c,
                             std::function<void(const Flyer&, const IProcedure&)> trace = nullptr) {
    std::mt19937 rng(seed);
    const auto uniform = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const double distance = uniform(1000.0, 10000.0);
    const double bearing = uniform(0.0, 360.0);
    const double heading = uniform(0.0, 360.0);
    const double inbound = uniform(0.0, 360.0);
    const double finalNm = uniform(1.0, 5.0);
    const bool right = rng() % 2 == 0;
    const SpherePoint fix = sphereDestination(kPlaceLon, kPlaceLat, bearing, distance);
    SweepResult r = flyWindCase(c, kPlaceLon, kPlaceLat, heading, Vector2d(fix.longitude, fix.latitude), inbound,
                                finalNm, right, std::move(trace));
    r.flight.seed = seed;
    r.flight.first = c.kind;
    r.flight.second = c.kind;
    r.flight.speedKt = c.speedKt;
    r.flight.fixDistance = distance;
    return r;
}

// A case drawn whole from the seed: any kind but the intercept, 45 to 550 kt, wind 0 to 40 kt from anywhere, the
// pilot turning 2 to 4.5 deg/s against a route of 2.5 or 3 deg/s, flying the track or the heading, and in one
// flight of three a jump of 0.5 to 5 km at any moment.
inline WindCase drawWindCase(std::uint32_t seed) {
    std::mt19937 rng(seed ^ 0x5bd1e995u);
    const auto uniform = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    constexpr Kind kWindKinds[] = {Kind::kDirect, Kind::kHolding, Kind::kFinal, Kind::kCircuit};
    WindCase c;
    c.kind = kWindKinds[rng() % 4];
    c.speedKt = uniform(45.0, 550.0);
    c.windKt = uniform(0.0, 40.0);
    c.windFrom = uniform(0.0, 360.0);
    c.pilotRate = uniform(2.0, 4.5);
    c.routeRate = rng() % 2 == 0 ? 2.5 : 3.0;
    c.holdsTrack = rng() % 2 == 0;
    if (rng() % 3 == 0) {
        c.jumpMetres = uniform(500.0, 5000.0);
        c.jumpBearing = uniform(0.0, 360.0);
        c.jumpAt = std::floor(uniform(0.0, 600.0));
    }
    return c;
}

// A slow aircraft in a wind near its speed, the case hardest to end: the kind given at 45 to 60 kt in 35 to 40 kt
// of wind from anywhere, the pilot flying the shown course as the heading and turning 2 to 4.5 deg/s against a
// route of 2.5 or 3 deg/s; no jump.
inline WindCase drawSlowWindCase(std::uint32_t seed, Kind kind) {
    std::mt19937 rng(seed ^ 0x2545f491u);
    const auto uniform = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    WindCase c;
    c.kind = kind;
    c.speedKt = uniform(45.0, 60.0);
    c.windKt = uniform(35.0, 40.0);
    c.windFrom = uniform(0.0, 360.0);
    c.pilotRate = uniform(2.0, 4.5);
    c.routeRate = rng() % 2 == 0 ? 2.5 : 3.0;
    c.holdsTrack = false;
    return c;
}

}  // namespace flyer
}  // namespace altivue
