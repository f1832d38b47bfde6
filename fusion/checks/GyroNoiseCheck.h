#pragma once
// The gyroscope's own noise, told by the change from one reading to the next (a flight's rates change little
// within a sample's interval): integrated, white noise walks the attitude away faster than the fusion's other
// references pull it back. Noise that would walk it by more than a degree within a few seconds doubts the attitude.
// Belongs to the fusion worker's thread.

#include "core/Vector.h"

namespace altivue {

class GyroNoiseCheck {
public:
    // A new reading (rad/s, in one fixed frame) at `now`; usable false: none (the noise is learned anew).
    void add(const Vector3d& reading, bool usable, double now);
    // Whether the noise walks the attitude beyond its bound, or did within the last while.
    bool doubts(double now) const { return now < doubtedUntil_; }
    // The attitude's walk over a few seconds that the noise makes (degrees, one sigma).
    double walkDeg() const { return walkDeg_; }

private:
    Vector3d last_{0.0, 0.0, 0.0};
    double lastTime_ = -1.0;
    double meanSquare_ = 0.0;  // (rad/s)^2: of the change between readings, summed over the axes
    double interval_ = 0.0;    // s between readings
    double since_ = -1.0;      // s: the start of the current run of readings
    double walkDeg_ = 0.0;
    double doubtedUntil_ = -1.0;
};

}  // namespace altivue
