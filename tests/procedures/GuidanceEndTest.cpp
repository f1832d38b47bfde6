// Where the guidance takes the aircraft and where it ends, flown in closed loop (tests/support/ProcedureFlyer.h):
// a procedure ends when the aircraft passes over its last fix, not when it is merely near it or a speed reading
// says so; fixes close by or behind are flown to; aligned starts add no circle; a holding at the present position
// turns at the fix whatever the heading; a traffic circuit is joined on the leg the aircraft flies.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/ProcedureSweep.h"

namespace altivue {
namespace guidance_end_test {
namespace {

using namespace flyer;

constexpr double kFixMissMax = 150.0;  // metres, calm air
constexpr double kLon = 8.5;
constexpr double kLat = 47.4;

Vector2d at(double bearing, double metres, double lon = kLon, double lat = kLat) {
    const SpherePoint p = sphereDestination(lon, lat, bearing, metres);
    return Vector2d(p.longitude, p.latitude);
}

TEST(GuidanceEnd, DirectToAFixCloseByOrBehindIsFlownOverIt) {
    for (const double speedKt : {50.0, 120.0, 250.0}) {
        for (const double nm : {0.1, 0.5, 1.0, 3.0}) {
            for (double bearing = 0.0; bearing < 360.0; bearing += 45.0) {
                SCOPED_TRACE(testing::Message() << speedKt << " kt, fix " << nm << " NM at " << bearing);
                Aircraft aircraft;
                aircraft.speedKt = speedKt;
                Flyer flyer(aircraft, kLon, kLat, 0.0);
                const Vector2d fix = at(bearing, nm * kMetresPerNauticalMile);
                DirectProcedure direct(fix.X, fix.Y);
                direct.speed = speedKt;
                direct.turnRate = 2.5;
                flyer.rebuildHere(direct);
                const Flight f = flyer.fly(direct, {fix}, timeBound(direct.getRoute(), kLon, kLat, aircraft));
                EXPECT_EQ(f.failure, "");
                ASSERT_EQ(f.fixMisses.size(), 1u);
                EXPECT_LE(f.fixMisses[0], kFixMissMax);
                EXPECT_LE(f.endDistance, IProcedure::kEndPassBound);
            }
        }
    }
}

// One reading of a ground speed no aircraft flies, while the aircraft passes 22 km abeam the fix: the direct is
// not finished and shows no time to go it cannot have.
TEST(GuidanceEnd, AGroundSpeedTheAircraftCannotFlyIsNoMeasurement) {
    const Vector2d from = at(180.0, 15000.0);
    for (const double knots : {1000.0, 1e308, std::numeric_limits<double>::infinity(), -120.0, 120.0}) {
        SCOPED_TRACE(knots);
        DirectProcedure direct(kLon, kLat);
        direct.speed = 120.0;
        direct.turnRate = 2.5;
        direct.rebuildRoute(from.X, from.Y, 900.0, 0.0);
        // Flying north 22 km east of the fix, the odd reading abeam it.
        for (double north = -15000.0; north <= 15000.0; north += 60.0) {
            const Vector2d p = fromSphereFrame(kLon, kLat, Vector2d(22000.0, north));
            const bool abeam = std::fabs(north) < 30.0;
            direct.update(p.X, p.Y, 900.0, abeam ? knots : 120.0, 0.0);
            if (abeam) {
                const bool flyable = knots >= 0.0 && knots <= IProcedure::kMaxGroundSpeed;
                const double expected = direct.getRemainingDistance() / 120.0 * 3600.0;
                if (flyable) EXPECT_NEAR(direct.getTimeToGo(), expected, 1.0);
                if (!flyable) EXPECT_EQ(direct.getTimeToGo(), -1);
            }
        }
        EXPECT_FALSE(direct.isFinished());
    }
}

// One position 2 km ahead, farther than the aircraft can fly in a second, as the aircraft flies at a fix: the
// reading is refused, so it neither passes the fix nor ends the procedure; the aircraft flies on over the fix.
TEST(GuidanceEnd, APositionTheAircraftCannotHaveFlownToPassesNothing) {
    struct Case {
        Kind kind;
        double beforeFix;  // metres from the fix when the position jumps 2 km east, past it
    };
    const Case cases[] = {
        {Kind::kDirect, 1975.0}, {Kind::kDirect, 1900.0}, {Kind::kHolding, 1975.0}, {Kind::kFinal, 1975.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << kindName(c.kind) << ", " << c.beforeFix << " m before the fix");
        Aircraft aircraft;
        Flyer flyer(aircraft, kLon, kLat, 90.0);
        const double fixDistance = 5000.0;
        const Vector2d fix = at(90.0, fixDistance);
        const Vector2d threshold = c.kind == Kind::kFinal ? at(90.0, 2.0 * kMetresPerNauticalMile, fix.X, fix.Y) : fix;
        std::unique_ptr<IProcedure> p = makeProcedure(c.kind, threshold.X, threshold.Y, 90.0, 2.0, true);
        p->speed = aircraft.speedKt;
        p->turnRate = 2.5;
        flyer.rebuildHere(*p);
        Glitch glitch;
        glitch.kind = GlitchKind::kPosition;
        glitch.value = 2000.0;
        glitch.atSeconds = std::floor((fixDistance - c.beforeFix) / (aircraft.speedKt * kMetresPerSecondPerKnot));
        const Flight f = flyer.fly(*p, fixesOnRoute(c.kind, *p, threshold.X, threshold.Y),
                                   timeBound(p->getRoute(), kLon, kLat, aircraft), -1.0, glitch);
        EXPECT_EQ(f.failure, "");
        for (const double miss : f.fixMisses) EXPECT_LE(miss, kFixMissMax);
    }
}

// One wrong reading in a fast traffic circuit whose pilot turns at the circuit's own 3 deg/s, with no rate to
// spare: a track turned round sent the course round with it for a step, and a refused position held the course
// for a step; either way the pilot fell a step behind the turn for good and passed the fixes up to 290 m off.
TEST(GuidanceEnd, OneWrongReadingInAFastTurnLeavesItFlownAsDrawn) {
    // Chains at 50 to 550 kt (flyChain's seeds) whose one glitch fell in a fast circuit's turn: the track turned
    // round (81318: 264 m, 81219: 209 m) or a position 2 km off (81522: 291 m, 90722: 198 m, 92221: 193 m).
    constexpr std::uint32_t kSeeds[] = {81318, 81219, 81522, 90722, 92221, 90495, 91649};
    for (const std::uint32_t seed : kSeeds) {
        const SweepResult r = flyChain(seed, true, nullptr, 550.0);
        EXPECT_EQ(r.failure, "") << r.flight.describe();
        for (const double miss : r.fixMisses) EXPECT_LE(miss, kFixMissMax) << r.flight.describe();
    }
}

// The aircraft is put elsewhere for good (a simulator moved, a source changed): the first position there is
// refused; the next one that agrees with it is taken, or, standing there, the same one once the aircraft could
// have flown there; the guidance then leads from there.
TEST(GuidanceEnd, APositionThatStaysWhereItJumpedIsTaken) {
    for (const bool standing : {false, true}) {
        SCOPED_TRACE(standing ? "standing" : "flying on");
        DirectProcedure direct(kLon, kLat);
        direct.speed = 120.0;
        direct.turnRate = 2.5;
        const Vector2d start = at(180.0, 15000.0);
        direct.rebuildRoute(start.X, start.Y, 900.0, 0.0);
        direct.update(start.X, start.Y, 900.0, 120.0, 0.0, 0.0);
        const double before = direct.getRemainingDistance();
        const Vector2d moved = at(180.0, 5000.0);
        double now = 1.0;
        direct.update(moved.X, moved.Y, 900.0, 120.0, 0.0, now);
        EXPECT_DOUBLE_EQ(direct.getRemainingDistance(), before) << "one jump is refused";
        const Vector2d on = standing ? moved : at(180.0, 4940.0);
        // 10 km at the top ground speed take 32 s.
        while (direct.getRemainingDistance() == before && now < 60.0) {
            now += 1.0;
            direct.update(on.X, on.Y, 900.0, 120.0, 0.0, now);
        }
        EXPECT_NEAR(now, standing ? 33.0 : 2.0, 1.0);
        EXPECT_NEAR(direct.getRemainingDistance() * kMetresPerNauticalMile, standing ? 5000.0 : 4940.0, 400.0);
        EXPECT_NEAR(direct.getCourse(), 0.0, 1.0);
        EXPECT_FALSE(direct.isFinished());
    }
}

// A holding at the present position, the aircraft over the fix on any heading: the guidance leads round the
// turn at the fix point by point, never skipping a stretch of the route in one step.
TEST(GuidanceEnd, HoldingHereTurnsAtTheFixWhateverTheHeading) {
    for (const double inbound : {90.0, 300.0}) {
        for (const std::int32_t side : {HoldingProcedure::kRightTurns, HoldingProcedure::kLeftTurns}) {
            for (double heading = 0.0; heading < 360.0; heading += 15.0) {
                SCOPED_TRACE(testing::Message() << "inbound " << inbound << " side " << side << " heading " << heading);
                HoldingProcedure hold(nullptr, side, kLon, kLat, inbound, 2.0);
                hold.destinationType = kCurrentPosition;
                hold.speed = 120.0;
                hold.turnRate = 2.5;
                Aircraft aircraft;
                Flyer flyer(aircraft, kLon, kLat, heading);
                flyer.rebuildHere(hold);
                const Flight f =
                    flyer.fly(hold, {Vector2d(kLon, kLat)}, timeBound(hold.getRoute(), kLon, kLat, aircraft));
                EXPECT_EQ(f.failure, "");
                EXPECT_LE(f.largestSkip, hold.getTurnRadius() / 4.0);
                EXPECT_LE(f.endDistance, IProcedure::kEndPassBound);
            }
        }
    }
}

// The aircraft on the fix's inbound line heading at it to within a tenth of a degree: the route to the fix is
// the straight line, not one with a full circle in it.
TEST(GuidanceEnd, AlignedStartsAddNoCircle) {
    for (const Kind kind : {Kind::kHolding, Kind::kFinal, Kind::kDirect}) {
        for (const double nm : {0.1, 1.0, 3.0}) {
            for (const double off : {0.0, 0.001, 0.01, 0.03, -0.03, 0.06, 0.1, -0.1}) {
                for (const double inbound : {0.0, 73.0, 300.0}) {
                    SCOPED_TRACE(testing::Message()
                                 << kindName(kind) << " " << nm << " NM, inbound " << inbound << ", off by " << off);
                    const Vector2d fix = at(inbound, nm * kMetresPerNauticalMile);
                    const double arriving = sphereFinalCourse(kLon, kLat, fix.X, fix.Y);
                    const Vector2d threshold =
                        kind == Kind::kFinal ? at(arriving, 2.0 * kMetresPerNauticalMile, fix.X, fix.Y) : fix;
                    std::unique_ptr<IProcedure> p = makeProcedure(kind, threshold.X, threshold.Y, arriving, 2.0, true);
                    p->speed = 120.0;
                    p->turnRate = 2.5;
                    p->rebuildRoute(kLon, kLat, 900.0, wrap360(inbound + off));
                    EXPECT_LE(transitionRatio(kind, *p, wrap360(inbound + off)), 1.05);
                }
            }
        }
    }
}

// A traffic circuit (runway 30, either hand) flown from the middle of its downwind: joined there, it is flown on
// round base and final over the threshold and once round the circuit to where it was joined, not back to where
// the route began.
TEST(GuidanceEnd, TrafficCircuitIsJoinedOnTheLegTheAircraftFlies) {
    for (const bool right : {false, true}) {
        for (const bool seenAtStart : {false, true}) {
            // Seen at the start it was planned from, then put on the downwind: the jump is joined afresh there.
            SCOPED_TRACE(testing::Message() << (right ? "right-hand" : "left-hand") << (seenAtStart ? ", moved" : ""));
            std::unique_ptr<IProcedure> circuit = makeProcedure(Kind::kCircuit, kLon, kLat, 300.0, 1.5, right);
            circuit->speed = 90.0;
            circuit->turnRate = 2.5;
            const Vector2d start = at(30.0, 9000.0);
            circuit->rebuildRoute(start.X, start.Y, 900.0, 210.0);
            const Route route = circuit->getRoute();
            // The downwind: the longest leg flown on the runway's reciprocal.
            std::size_t downwind = route.size();
            double longest = 0.0;
            for (std::size_t i = 0; i + 1 < route.size(); ++i) {
                const double length = sphereDistance(route[i].longitude, route[i].latitude, route[i + 1].longitude,
                                                     route[i + 1].latitude);
                if (std::fabs(wrap180(route[i + 1].course - 120.0)) < 1.0 && length > longest) {
                    longest = length;
                    downwind = i;
                }
            }
            ASSERT_LT(downwind, route.size());
            const RoutePoint& a = route[downwind];
            const SpherePoint mid =
                sphereDestination(a.longitude, a.latitude, route[downwind + 1].course, longest / 2.0);
            Aircraft aircraft;
            aircraft.speedKt = 90.0;
            Flyer flyer(aircraft, mid.longitude, mid.latitude, mid.course);
            if (seenAtStart) circuit->update(start.X, start.Y, 900.0, 90.0, 210.0, 0.0);
            double closest = 1e300, flownToThreshold = -1.0, flown = 0.0;
            flyer.onStep = [&](const Flyer& f, const IProcedure&) {
                const double d = sphereDistance(f.longitude(), f.latitude(), kLon, kLat);
                if (d < closest) {
                    closest = d;
                    flownToThreshold = flown;
                }
                flown += aircraft.speedKt * kMetresPerSecondPerKnot;
            };
            const Flight f = flyer.fly(*circuit, {}, timeBound(route, mid.longitude, mid.latitude, aircraft));
            EXPECT_EQ(f.failure, "");
            EXPECT_TRUE(f.finished);
            EXPECT_LE(closest, kFixMissMax);
            // Base and final come next: the threshold within the way the route takes from the downwind to it.
            const std::size_t join = pointAt(route, Vector2d(route.back().longitude, route.back().latitude), 0);
            std::size_t threshold = pointAt(route, Vector2d(kLon, kLat), join);
            ASSERT_LT(threshold, route.size());
            const double toThreshold = getPathLength(route, downwind + 1) + longest / 2.0 +
                                       getPathLength(Route(route.begin(), route.begin() + threshold + 1), join);
            EXPECT_LE(flownToThreshold, toThreshold + 500.0);
            // Once round: no more than the circuit.
            EXPECT_LE(f.flownMetres, getPathLength(route, join) + 500.0);
        }
    }
}

// Traffic circuits from starts all round, either hand: each is flown once, without an extra loop.
TEST(GuidanceEnd, TrafficCircuitsAreFlownWithoutAnExtraLoop) {
    for (const double runway : {270.0, 0.0}) {
        for (const bool right : {false, true}) {
            for (double bearing = 0.0; bearing < 360.0; bearing += 30.0) {
                for (const double heading : {30.0, 210.0}) {
                    SCOPED_TRACE(testing::Message() << "runway " << runway << (right ? " R" : " L") << " from "
                                                    << bearing << " heading " << heading);
                    std::unique_ptr<IProcedure> circuit = makeProcedure(Kind::kCircuit, kLon, kLat, runway, 1.5, right);
                    circuit->speed = 120.0;
                    circuit->turnRate = 2.5;
                    Aircraft aircraft;
                    const Vector2d start = at(bearing, 5000.0);
                    Flyer flyer(aircraft, start.X, start.Y, heading);
                    flyer.rebuildHere(*circuit);
                    const Route route = circuit->getRoute();
                    const Flight f =
                        flyer.fly(*circuit, {Vector2d(kLon, kLat)}, timeBound(route, start.X, start.Y, aircraft));
                    EXPECT_EQ(f.failure, "");
                    EXPECT_LE(f.flownMetres, 1.02 * getPathLength(route) + 100.0);
                }
            }
        }
    }
}

// The turns of a holding are built and flown with the procedure's one turn rate: its racetrack is two turn
// radii wide at that rate.
TEST(GuidanceEnd, OneTurnRateBuildsAndFliesTheTurns) {
    for (const double rate : {1.5, 2.5, 3.0, 4.5}) {
        SCOPED_TRACE(rate);
        HoldingProcedure hold(nullptr, HoldingProcedure::kRightTurns, kLon, kLat, 0.0, 2.0);
        hold.destinationType = kCurrentPosition;
        hold.speed = 120.0;
        hold.turnRate = rate;
        hold.rebuildRoute(kLon, kLat, 900.0, 0.0);
        double widest = 0.0;
        for (const RoutePoint& p : hold.getRoute()) {
            widest = std::max(widest, toSphereFrame(kLon, kLat, p.longitude, p.latitude).X);
        }
        EXPECT_NEAR(widest, 2.0 * hold.getTurnRadius(), 1e-3 * widest);
    }
}

}  // namespace
}  // namespace guidance_end_test
}  // namespace altivue
