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
    // transpose of before, which leaves it in the frame of the run's start. In a history kept in time order
    // each sample is turned once and the turned trapezoids are summed as they come, so that a window moving
    // forward costs what is new in it (the sum agrees with the walk up to rounding).
    bool getAverage(double t0, double t1, double pruneTime, double minDuration, const RotationHistory::Run& run,
                    Vector3d& average);
    int getCount() const { return static_cast<int>(samples_.size()); }

private:
    bool getAverage(double t0, double t1, double pruneTime, double minDuration, const RotationHistory::Run* run,
                    Vector3d& average);

    bool getTurnedAverage(double start, double end, double pruneTime, const RotationHistory::Run& run,
                          Vector3d& average);
    // Removes the oldest sample.
    void popFront();

    struct Sample {
        Vector3d value;
        double time;
        // Set while the sample lies in the turned range below: the value turned by its running product, and
        // the turned trapezoid sum from the range's first sample to this one.
        Vector3d turned;
        Vector3d sum;
    };
    // Samples appended in time order (a spacing of 0 or more): the walk starts at the interval by bisection.
    bool ordered() const { return minSpacing_ >= 0.0; }

    double minSpacing_;
    double window_;
    std::deque<Sample> samples_;  // in insertion order
    // The last plain average: asked again for the same interval (as the estimators do every pass between two
    // fixes) while no sample in it changed, it is the same.
    struct Cache {
        bool valid = false;
        double start = 0.0, end = 0.0, minDuration = 0.0;
        Vector3d average;
        bool found = false;
    } cache_;
    // The samples [turnedFirst_, turnedEnd_) hold their turned value and sum, by the running products of the
    // history and revision named here.
    std::size_t turnedFirst_ = 0;
    std::size_t turnedEnd_ = 0;
    const void* turnedEntries_ = nullptr;
    std::uint64_t turnedRevision_ = 0;
};

}  // namespace altivue
