#include "sensors/PositionMotionCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace altivue;

namespace position_motion {

constexpr double kRad = 3.14159265358979323846 / 180.0;
constexpr double kMetresPerDegree = 6371000.0 * kRad;

struct Flown {
    double north = 0.0;  // metres
    double east = 0.0;
};

struct MotionCase {
    const char* name;
    double knots;
    double turnRate;                                       // deg/s
    double fixRate;                                        // Hz
    double positionNoise;                                  // metres, 1 sigma
    std::function<void(double t, Flown& reported)> fault;  // changes the reported position at time t
    PositionMotionCheck::Verdict expected;                 // after 20 s
};

PositionMotionCheck::Verdict fly(const MotionCase& c) {
    PositionMotionCheck check;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    Flown truth;
    const double dt = 1.0 / c.fixRate;
    double track = 30.0;
    for (double t = 0.0; t <= 20.0 + 1e-9; t += dt) {
        Flown reported = truth;
        if (c.fault) c.fault(t, reported);
        reported.north += c.positionNoise * noise(random);
        reported.east += c.positionNoise * noise(random);
        const double latitude = 47.0 + reported.north / kMetresPerDegree;
        const double longitude = 8.0 + reported.east / (kMetresPerDegree * std::cos(47.0 * kRad));
        check.add(t, latitude, longitude, c.knots, std::fmod(track + 360.0, 360.0));
        const double speed = c.knots * 1852.0 / 3600.0;
        // Half steps, so that the track of the step lies halfway through the turn.
        track += c.turnRate * dt * 0.5;
        truth.north += speed * std::cos(track * kRad) * dt;
        truth.east += speed * std::sin(track * kRad) * dt;
        track += c.turnRate * dt * 0.5;
    }
    return check.verdict();
}

}  // namespace position_motion

using namespace position_motion;

TEST(PositionMotionCheck, APositionAgreesWithItsSpeedAndTrackOrNot) {
    using V = PositionMotionCheck::Verdict;
    const auto freezeAfter = [](double from) {
        return [from, held = Flown(), set = false](double t, Flown& r) mutable {
            if (t < from) return;
            if (!set) held = r, set = true;
            r = held;
        };
    };
    const MotionCase cases[] = {
        {"straight, 1 Hz", 150.0, 0.0, 1.0, 5.0, nullptr, V::Agrees},
        {"straight, 20 Hz", 150.0, 0.0, 20.0, 2.0, nullptr, V::Agrees},
        {"standard-rate turn, 1 Hz", 100.0, 3.0, 1.0, 5.0, nullptr, V::Agrees},
        {"steep turn, 5 Hz", 60.0, 20.0, 5.0, 3.0, nullptr, V::Agrees},
        {"noisy receiver, slow", 20.0, 0.0, 1.0, 15.0, nullptr, V::Agrees},
        {"parked, noisy", 0.0, 0.0, 1.0, 10.0, nullptr, V::Agrees},
        {"frozen at 150 kt", 150.0, 0.0, 20.0, 0.0, freezeAfter(12.0), V::Disagrees},
        {"frozen at 150 kt, 1 Hz", 150.0, 0.0, 1.0, 0.0, freezeAfter(14.0), V::Disagrees},
        {"frozen in a turn", 100.0, 3.0, 1.0, 2.0, freezeAfter(14.0), V::Disagrees},
        {"jumps 1.25 NM", 150.0, 0.0, 20.0, 0.0, [](double t, Flown& r) { r.east += t >= 18.0 ? 2315.0 : 0.0; },
         V::Disagrees},
        {"runs at twice its speed", 100.0, 0.0, 1.0, 2.0,
         [](double t, Flown& r) { r.east *= 2.0, r.north *= 2.0, (void)t; }, V::Disagrees},
    };
    for (const MotionCase& c : cases) EXPECT_EQ(fly(c), c.expected) << c.name;
}

TEST(PositionMotionCheck, NoVerdictWithoutAVelocityOrAfterAGap) {
    PositionMotionCheck check;
    // Speed and track not known: nothing to compare with.
    for (int i = 0; i < 10; ++i) check.add(i, 47.0, 8.0, -1.0, -1.0);
    EXPECT_EQ(check.verdict(), PositionMotionCheck::Verdict::Unknown);
    // Standing still at 150 kt: disagrees once the span is long enough.
    for (int i = 10; i < 20; ++i) check.add(i, 47.0, 8.0, 150.0, 90.0);
    EXPECT_TRUE(check.disagrees());
    // A gap in the stream starts the history again.
    check.add(20.0 + PositionMotionCheck::kMaxGapS + 1.0, 47.0, 8.0, 150.0, 90.0);
    EXPECT_EQ(check.verdict(), PositionMotionCheck::Verdict::Unknown);
}

namespace position_motion {

// How a receiver's service hands one fix over: whole, in two parts with the same time (the position first, as
// after a GGA sentence, or the velocity first, as after an RMC), or whole and once more a moment later.
enum class Delivery { Whole, PositionThenVelocity, VelocityThenPosition, Twice };

struct DeliveryCase {
    const char* name;
    Delivery delivery;
    double frozenFrom;  // s; the reported position stands still from then on (negative: never)
    PositionMotionCheck::Verdict expected;
};

// A standard-rate turn at 100 kt, one fix a second for 60 s, the verdict after the last.
PositionMotionCheck::Verdict flyTurn(const DeliveryCase& c) {
    PositionMotionCheck check;
    const double speed = 100.0 * 1852.0 / 3600.0;
    const double radius = speed / (3.0 * kRad);
    Flown held;
    for (int k = 0; k <= 60; ++k) {
        const double angle = 3.0 * k * kRad;
        Flown p{radius * std::sin(angle), radius - radius * std::cos(angle)};
        if (c.frozenFrom >= 0.0 && k >= c.frozenFrom) {
            if (k == static_cast<int>(c.frozenFrom)) held = p;
            p = held;
        }
        const double latitude = 47.0 + p.north / kMetresPerDegree;
        const double longitude = 8.0 + p.east / (kMetresPerDegree * std::cos(47.0 * kRad));
        const double track = std::fmod(3.0 * k, 360.0);
        switch (c.delivery) {
            case Delivery::Whole:
                check.add(k, latitude, longitude, 100.0, track);
                break;
            case Delivery::PositionThenVelocity:
                check.add(k, latitude, longitude, -1.0, -1.0);
                check.add(k, latitude, longitude, 100.0, track);
                break;
            case Delivery::VelocityThenPosition:
                check.add(k, latitude, longitude, 100.0, track);
                check.add(k, latitude, longitude, -1.0, -1.0);
                break;
            case Delivery::Twice:
                check.add(k, latitude, longitude, 100.0, track);
                check.add(k, latitude, longitude, 100.0, track);
                break;
        }
    }
    return check.verdict();
}

}  // namespace position_motion

TEST(PositionMotionCheck, AFixInPartsOrTwiceCountsOnceWithItsOwnVelocity) {
    using V = PositionMotionCheck::Verdict;
    const DeliveryCase cases[] = {
        {"whole", Delivery::Whole, -1.0, V::Agrees},
        {"position, then velocity", Delivery::PositionThenVelocity, -1.0, V::Agrees},
        {"velocity, then position", Delivery::VelocityThenPosition, -1.0, V::Agrees},
        {"each fix twice", Delivery::Twice, -1.0, V::Agrees},
        // Parts and copies hide no frozen position.
        {"frozen, position then velocity", Delivery::PositionThenVelocity, 50.0, V::Disagrees},
        {"frozen, each fix twice", Delivery::Twice, 50.0, V::Disagrees},
    };
    for (const DeliveryCase& c : cases) EXPECT_EQ(flyTurn(c), c.expected) << c.name;
}
