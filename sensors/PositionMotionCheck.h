#pragma once
// Whether a stream of positions moves as its own ground speed and track say. Over the last seconds the
// displacement between the oldest and the newest position is compared with the ground velocity integrated
// over the same time: a position that stands still while the speed says 150 kt (a frozen source), or one
// that jumps, disagrees. The allowance grows with the distance flown (speed and track noise, a fix's latency)
// on top of a fixed part for the position's own noise, so a slow or parked aircraft is never judged.

#include <deque>

namespace altivue {

class PositionMotionCheck {
public:
    enum class Verdict { Unknown, Agrees, Disagrees };

    // Span of the comparison and the gap after which the history starts again, seconds.
    static constexpr double kWindowS = 5.0;
    static constexpr double kMinSpanS = 3.0;
    static constexpr double kMaxGapS = 3.0;
    // Allowed difference: this many metres plus this share of the distance the velocity gives.
    static constexpr double kPositionNoiseM = 60.0;
    static constexpr double kVelocityShare = 0.3;

    // One position: time in seconds; latitude and longitude in degrees; speed in knots and track in degrees
    // true, negative when not known (the last known ones stand in). A sample at the time of the previous one
    // completes it (its position, and its velocity where it gives one) and is not counted again; one from the
    // past or after a gap restarts the history.
    void add(double time, double latitude, double longitude, double knots, double track);
    void reset();
    Verdict verdict() const { return verdict_; }
    bool disagrees() const { return verdict_ == Verdict::Disagrees; }
    // The last comparison's misfit and its allowance, metres (0 before the first).
    double misfit() const { return misfit_; }
    double allowance() const { return allowance_; }

private:
    struct Sample {
        double time;
        double latitude;  // degrees
        double longitude;
        double vEast;  // m/s
        double vNorth;
    };

    void judge();

    std::deque<Sample> samples_;
    bool velocityKnown_ = false;
    double vEast_ = 0.0;
    double vNorth_ = 0.0;
    Verdict verdict_ = Verdict::Unknown;
    double misfit_ = 0.0;
    double allowance_ = 0.0;
};

}  // namespace altivue
