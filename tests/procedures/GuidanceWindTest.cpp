// Guidance flown in closed loop with what the drawn route leaves out: a constant wind drifting the aircraft, a
// pilot turning slower or faster than the route's turns, and a position that jumps and stays there. Every
// flight ends at its last fix within twice its ideal time plus ten minutes, fixes are passed near them, and the
// shown distance to go only falls while the route stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Geo.h"
#include "core/GeoSphere.h"
#include "procedures/DirectProcedure.h"
#include "procedures/ProcedureGeometry.h"
#include "tests/support/ProcedureSweep.h"

namespace altivue {
namespace guidance_wind_test {
namespace {

using namespace flyer;

constexpr double kFixMissInWind = 300.0;                    // metres
constexpr double kFixMissCalm = 150.0;                      // metres
constexpr double kFixMissCalmP95 = 50.0;                    // metres
constexpr double kMostRise = 0.1 * kMetresPerNauticalMile;  // metres the shown distance to go may rise
constexpr double kLon = 8.5;
constexpr double kLat = 47.4;

Vector2d at(double bearing, double metres, double lon = kLon, double lat = kLat) {
    const SpherePoint p = sphereDestination(lon, lat, bearing, metres);
    return Vector2d(p.longitude, p.latitude);
}

// Every flight ends in time and the shown distance does not rise; the fixes are passed close where the pilot
// can fly the drawn turns over the ground.
void expectGood(const SweepResult& r, const WindCase& c, const std::string& what) {
    EXPECT_EQ(r.failure, "") << what;
    if (c.turnsAsDrawn()) {
        const double bound = c.windKt > 0.0 ? kFixMissInWind : kFixMissCalm;
        for (const double miss : r.fixMisses) EXPECT_LE(miss, bound) << what;
    }
    EXPECT_LE(r.worstRise, kMostRise) << what;
}

// Flies a table over wind (calm, 20 and 40 kt from three directions), the pilot's turn rate against the route's,
// the pilot flying the course as the track or as the heading, the speeds and the kind; the start and the fix drawn
// from the flight's number, counted on from `seed`. With `calmShare`, of the fixes passed in calm air where the
// pilot turns as drawn, 95 % lie within 50 m.
void flyWindTable(std::initializer_list<double> pilots, std::initializer_list<double> speeds, std::uint32_t seed,
                  bool calmShare = true) {
    struct Wind {
        double kt, from;
    };
    const Wind winds[] = {{0.0, 0.0},   {20.0, 45.0},  {20.0, 160.0}, {20.0, 290.0},
                          {40.0, 45.0}, {40.0, 160.0}, {40.0, 290.0}};
    int finished = 0, flights = 0;
    std::vector<double> misses, calmMisses;
    for (const Wind& wind : winds) {
        for (const double pilot : pilots) {
            for (const double speed : speeds) {
                for (const Kind kind : {Kind::kHolding, Kind::kCircuit, Kind::kFinal, Kind::kDirect}) {
                    for (const bool holdsTrack : {true, false}) {
                        if (wind.kt == 0.0 && !holdsTrack) continue;
                        WindCase c;
                        c.holdsTrack = holdsTrack;
                        c.kind = kind;
                        c.speedKt = speed;
                        c.windKt = wind.kt;
                        c.windFrom = wind.from;
                        c.pilotRate = pilot;
                        c.routeRate = ++seed % 2 == 0 ? 2.5 : 3.0;
                        const SweepResult r = flyInWind(seed, c);
                        expectGood(r, c, "seed " + std::to_string(seed) + ": " + c.describe());
                        ++flights;
                        if (r.failure.empty()) ++finished;
                        if (c.turnsAsDrawn()) {
                            std::vector<double>& into = wind.kt > 0.0 ? misses : calmMisses;
                            into.insert(into.end(), r.fixMisses.begin(), r.fixMisses.end());
                        }
                    }
                }
            }
        }
    }
    if (calmShare) {
        ASSERT_FALSE(calmMisses.empty());
        EXPECT_LE(share(calmMisses, 0.95), kFixMissCalmP95);
    }
    std::printf(
        "%d of %d flights end; fixes where the pilot turns as drawn: calm p95 %.1f m, max %.1f m; wind p95 %.1f m, "
        "max %.1f m\n",
        finished, flights, share(calmMisses, 0.95), share(calmMisses, 1.0), share(misses, 0.95), share(misses, 1.0));
}

TEST(GuidanceWind, EveryFlightEndsAtItsLastFix) {
    flyWindTable({2.0, 3.0, 4.5}, {45.0, 120.0, 250.0}, 0);
}

// The same table at the speeds of fast aircraft, whose turns are kilometres wide (the course led along a turn's
// arc must not cut far inside it), for pilots turning at least as fast as the route.
TEST(GuidanceWind, FastFlightsEndAtTheirLastFix) {
    flyWindTable({3.0, 4.5}, {400.0, 550.0}, 1000);
}

// And with pilots turning slower than the route too: every flight ends (a 550 kt holding whose pilot turns
// 2 deg/s against 3 circled its end).
TEST(GuidanceWind, FastFlightsWithSlowPilotsEndAtTheirLastFix) {
    flyWindTable({2.0, 3.0, 4.5}, {400.0, 550.0}, 1000, false);
}

// A fast holding whose pilot turns slower than the route: its end, passed too wide, lies nearly behind the
// aircraft flying on straight. Turned back as soon as it left the turn's circle, the aircraft came round beside
// it and circled for good (537 kt, pilot 2.5 deg/s: 1,108 s and not ended).
TEST(GuidanceWind, AFastHoldingPassedTooWideIsFlownBackToItsEnd) {
    WindCase c;
    c.kind = Kind::kHolding;
    c.windKt = 16.0;
    c.windFrom = 96.0;
    c.routeRate = 3.0;
    for (const double speed : {450.0, 537.0}) {
        for (const double pilot : {2.0, 2.5}) {
            c.speedKt = speed;
            c.pilotRate = pilot;
            const SweepResult r = flyInWind(72802, c);
            expectGood(r, c, c.describe());
        }
    }
}

// Turning the heading at a rate w, the track turns downwind on a radius of the ground speed squared over w times
// the true speed: a pilot flies the drawn turns over the ground only turning faster than the route by the square of
// ground over true speed (120 kt in 40 kt of wind against 3 deg/s: 5.33 deg/s).
TEST(GuidanceWind, TurningAsDrawnTakesTheTailwindSquared) {
    struct Case {
        Kind kind;
        double windKt, pilotRate, routeRate;
        bool holdsTrack, asDrawn;
    };
    const Case cases[] = {
        {Kind::kHolding, 0.0, 3.0, 3.0, true, true},    {Kind::kHolding, 0.0, 2.9, 3.0, true, false},
        {Kind::kHolding, 40.0, 5.0, 3.0, true, false},  {Kind::kHolding, 40.0, 5.4, 3.0, true, true},
        {Kind::kFinal, 40.0, 4.5, 2.5, true, true},     {Kind::kFinal, 40.0, 4.4, 2.5, true, false},
        {Kind::kCircuit, 0.0, 2.9, 2.5, true, false},   {Kind::kCircuit, 0.0, 3.0, 2.5, true, true},
        {Kind::kHolding, 40.0, 9.0, 3.0, false, false},
    };
    for (const Case& k : cases) {
        WindCase c;
        c.kind = k.kind;
        c.speedKt = 120.0;
        c.windKt = k.windKt;
        c.pilotRate = k.pilotRate;
        c.routeRate = k.routeRate;
        c.holdsTrack = k.holdsTrack;
        EXPECT_EQ(c.turnsAsDrawn(), k.asDrawn) << c.describe();
    }
    // The flyer turning its heading at 3 deg/s at 120 kt in 40 kt of wind: where it flies downwind, the track
    // turns on 160^2 / 120 over 3 deg/s, not 160 over 3 deg/s.
    Aircraft aircraft;
    aircraft.speedKt = 120.0;
    aircraft.windKt = 40.0;
    aircraft.windFrom = 270.0;
    const double step = 0.01;  // seconds
    const double rate = toRadians(3.0);
    const Vector2d before = groundVelocity(aircraft, 90.0 - toDegrees(rate * step));
    const Vector2d after = groundVelocity(aircraft, 90.0 + toDegrees(rate * step));
    const double trackTurn = std::fabs(std::atan2(after.Y, after.X) - std::atan2(before.Y, before.X)) / (2.0 * step);
    const double groundSpeed = groundVelocity(aircraft, 90.0).getLength();
    const double expected = 160.0 * 160.0 / 120.0 * kMetresPerSecondPerKnot / rate;
    EXPECT_NEAR(groundSpeed / trackTurn, expected, 0.001 * expected);
}

// A right-hand holding at 8.5 E 47.4 N, inbound 000, legs of 2 NM, joined from 10 km north heading 180 in 40 kt
// of wind from 045: the route turns at 2.5 deg/s, the pilot at 3 (and faster).
TEST(GuidanceWind, HoldingJoinedInStrongWindEnds) {
    for (const double pilot : {3.0, 4.5}) {
        for (const double speed : {90.0, 120.0}) {
            WindCase c;
            c.kind = Kind::kHolding;
            c.speedKt = speed;
            c.windKt = 40.0;
            c.windFrom = 45.0;
            c.pilotRate = pilot;
            c.routeRate = 2.5;
            const Vector2d start = at(0.0, 10000.0);
            const SweepResult r = flyWindCase(c, start.X, start.Y, 180.0, Vector2d(kLon, kLat), 0.0, 2.0, true);
            expectGood(r, c, c.describe());
        }
    }
}

// A glider at 45 kt in 40 kt of wind, its pilot flying the shown course as the heading, blown past the end or a
// turn: flown on straight downwind before turning back, it crept back upwind at 5 kt and did not end in time.
TEST(GuidanceWind, ASlowAircraftInAWindNearItsSpeedTurnsBackAtOnce) {
    struct Case {
        std::uint32_t seed;
        Kind kind;
        double windFrom, pilotRate, routeRate;
    };
    const Case cases[] = {
        {32, Kind::kDirect, 25.0, 2.8, 2.5},   {468, Kind::kDirect, 273.0, 2.4, 2.5},
        {856, Kind::kFinal, 200.0, 2.2, 3.0},  {1852, Kind::kCircuit, 1.0, 2.9, 3.0},
        {1992, Kind::kCircuit, 0.0, 2.2, 2.5},
    };
    for (const Case& k : cases) {
        WindCase c;
        c.kind = k.kind;
        c.speedKt = 45.0;
        c.windKt = 40.0;
        c.windFrom = k.windFrom;
        c.pilotRate = k.pilotRate;
        c.routeRate = k.routeRate;
        c.holdsTrack = false;
        const SweepResult r = flyInWind(k.seed, c);
        expectGood(r, c, "seed " + std::to_string(k.seed) + ": " + c.describe());
    }
}

// Finals at 45-46 kt in 40 kt of wind across the final, the pilot flying the shown course as the heading: steered
// to the end of the long run to the final and of the final itself, they were blown kilometres downwind of it and
// crept back upwind at 5 kt, ending after the bound (3,695 s against 2 x 1,548 + 600 s; 2,446 s against
// 2 x 923 + 600 s). Steered back to the run ahead, they fly along it crabbed and end in time.
TEST(GuidanceWind, AFinalFlownAsTheHeadingAcrossAStrongWindEndsInTime) {
    for (const std::uint32_t seed : {808u, 500191u}) {
        const WindCase c = drawSlowWindCase(seed, Kind::kFinal);
        ASSERT_GE(c.windKt, 39.0);
        ASSERT_LE(c.speedKt, 47.0);
        ASSERT_FALSE(c.holdsTrack);
        const SweepResult r = flyInWind(seed, c);
        const std::string what = "seed " + std::to_string(seed) + ": " + c.describe();
        expectGood(r, c, what);
        EXPECT_LE(r.seconds, 0.95 * windTimeBound(r.idealSeconds)) << what;
    }
}

// The position jumps 2 km in the middle of a holding's lap and stays there: the guidance leads on from there to
// the lap ahead and ends at the fix, not back to where the route began nor round the fix again.
TEST(GuidanceWind, AJumpMidHoldingIsFlownOnFromWhereItLands) {
    for (const double bearing : {0.0, 90.0, 180.0, 270.0}) {
        for (const double share : {0.25, 0.5, 0.75}) {
            WindCase c;
            c.kind = Kind::kHolding;
            c.speedKt = 120.0;
            c.pilotRate = 3.0;
            c.routeRate = 2.5;
            c.jumpMetres = 2000.0;
            c.jumpBearing = bearing;
            // Started 1 km before the fix on the inbound course: the lap begins after 16 s.
            const double lap =
                (4.0 * kMetresPerNauticalMile + 2.0 * 3.14159 * computeTurnRadius(c.routeRate, c.speedKt)) /
                (c.speedKt * kMetresPerSecondPerKnot);
            c.jumpAt = std::floor(16.0 + share * lap);
            const Vector2d start = at(180.0, 1000.0);
            const SweepResult r = flyWindCase(c, start.X, start.Y, 0.0, Vector2d(kLon, kLat), 0.0, 2.0, true);
            expectGood(r, c, c.describe());
            // No more than the lap and the way back to it.
            EXPECT_LE(r.seconds, 16.0 + lap + 2000.0 / (c.speedKt * kMetresPerSecondPerKnot) + 120.0) << c.describe();
        }
    }
}

// Fast traffic circuits in calm air, the pilot turning at the circuit's own 3 deg/s: a course led along the short
// legs a drawn turn is made of turns each leg's 15 degrees within the lead, faster than the turn, and the pilot,
// with no rate to spare, fell behind and flew the rest of the turn wide (up to 202 m off a fix above 450 kt).
TEST(GuidanceWind, FastCircuitsFlownAtTheirOwnRatePassTheirFixes) {
    struct Case {
        double speedKt, bearing, heading, inbound;
    };
    const Case cases[] = {
        {450.0, 0.0, 90.0, 0.0},     {450.0, 135.0, 300.0, 200.0}, {500.0, 45.0, 180.0, 90.0},
        {500.0, 225.0, 10.0, 300.0}, {550.0, 90.0, 270.0, 45.0},   {550.0, 315.0, 120.0, 160.0},
        {550.0, 180.0, 0.0, 250.0},  {532.0, 270.0, 45.0, 330.0},
    };
    std::vector<double> misses;
    for (const Case& k : cases) {
        for (const bool right : {true, false}) {
            WindCase c;
            c.kind = Kind::kCircuit;
            c.speedKt = k.speedKt;
            c.pilotRate = kStandardTurnRate;
            c.routeRate = 2.5;
            const Vector2d start = at(k.bearing, 8000.0);
            const std::string what =
                c.describe() + (right ? ", right" : ", left") + " from " + std::to_string(static_cast<int>(k.bearing));
            const SweepResult r =
                flyWindCase(c, start.X, start.Y, k.heading, Vector2d(kLon, kLat), k.inbound, 2.0, right);
            ASSERT_TRUE(c.turnsAsDrawn()) << what;
            expectGood(r, c, what);
            misses.insert(misses.end(), r.fixMisses.begin(), r.fixMisses.end());
        }
    }
    ASSERT_FALSE(misses.empty());
    EXPECT_LE(share(misses, 0.95), kFixMissCalmP95);
    std::printf("fast circuits: %zu fixes, p95 %.1f m, max %.1f m\n", misses.size(), share(misses, 0.95),
                share(misses, 1.0));
}

// A direct flown past its fix 300 m beside it is not finished; coming back over it the other way, 1.2 m off,
// it is.
TEST(GuidanceWind, TheEndFlownOverBackwardsFinishes) {
    const Vector2d start = at(270.0, 2000.0);
    DirectProcedure direct(kLon, kLat);
    direct.speed = 45.0;
    direct.turnRate = 2.5;
    direct.rebuildRoute(start.X, start.Y, 900.0, 90.0);
    double t = 0.0;
    const auto feed = [&](double east, double north, double track) {
        const Vector2d p = fromSphereFrame(kLon, kLat, Vector2d(east, north));
        direct.update(p.X, p.Y, 900.0, 45.0, track, t);
        t += 1.0;
    };
    // Along the route, then east 300 m north of the fix, past it, round a half circle to the south and back west 1.2 m
    // north of it.
    for (double x = -2000.0; x <= 500.0; x += 23.0) feed(x, std::min(300.0, (x + 2000.0) * 0.3), 90.0);
    EXPECT_FALSE(direct.isFinished());
    for (double a = 0.0; a <= 180.0; a += 5.0) {
        const double r = (300.0 - 1.2) / 2.0;
        feed(500.0 + r * std::sin(toRadians(a)), 1.2 + r + r * std::cos(toRadians(a)), wrap360(90.0 + a));
    }
    EXPECT_FALSE(direct.isFinished());
    for (double x = 500.0; x >= -500.0 && !direct.isFinished(); x -= 23.0) feed(x, 1.2, 270.0);
    EXPECT_TRUE(direct.isFinished());
}

}  // namespace
}  // namespace guidance_wind_test
}  // namespace altivue
