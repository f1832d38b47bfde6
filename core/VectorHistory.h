#pragma once
// A time-windowed history of 3-vector samples with a trapezoid time average. Times are seconds.

#include <deque>

#include "core/RotationHistory.h"
#include "core/Vector.h"

namespace altivue {

class VectorHistory {
public:
    // Samples closer than minSpacing to the newest are not kept; samples older than window before the newest
    // are dropped.
    VectorHistory(double minSpacing, double window) : minSpacing_(minSpacing), window_(window) {}

    void add(const Vector3d& value, double time);
    // The time average of the samples over [min(t0, t1), max(t0, t1)]: the first sample in the interval is
    // held back to its start, the last one forward to its end, trapezoids in between. False when the interval
    // is not longer than minDuration or no sample lies at or after its start. Samples older than pruneTime are
    // removed as the walk passes them.
    bool getAverage(double t0, double t1, double pruneTime, double minDuration, Vector3d& average);
    // The same average of the samples turned into one frame: each sample by the running product of the last
    // entry of run that ended by its time (the run's before when none has), the average then by the
    // transpose of before, which leaves it in the frame of the run's start.
    bool getAverage(double t0, double t1, double pruneTime, double minDuration, const RotationHistory::Run& run,
                    Vector3d& average);
    int getCount() const { return static_cast<int>(samples_.size()); }

private:
    bool getAverage(double t0, double t1, double pruneTime, double minDuration, const RotationHistory::Run* run,
                    Vector3d& average);

    struct Sample {
        Vector3d value;
        double time;
    };
    double minSpacing_;
    double window_;
    std::deque<Sample> samples_;  // in insertion order
};

}  // namespace altivue
