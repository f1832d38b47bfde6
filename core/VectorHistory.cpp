#include "core/VectorHistory.h"

#include <algorithm>

namespace altivue {
namespace {

// A sample taken in the same pass as a rotation's end belongs to the frame after it.
constexpr double kFrameSlack = 0.0005;

}  // namespace

void VectorHistory::add(const Vector3d& value, double time) {
    if (samples_.empty() || time - samples_.back().time >= minSpacing_) {
        samples_.push_back({value, time});
        // A sample inside the cached interval changes its average.
        if (cache_.valid && time <= cache_.end) cache_.valid = false;
    }
    const double oldest = time - window_;
    if (ordered()) {
        // Samples are appended in time order, so the old ones are all at the front.
        while (!samples_.empty() && samples_.front().time < oldest) {
            if (cache_.valid && samples_.front().time >= cache_.start) cache_.valid = false;
            samples_.pop_front();
        }
        return;
    }
    cache_.valid = false;
    samples_.erase(
        std::remove_if(samples_.begin(), samples_.end(), [oldest](const Sample& s) { return s.time < oldest; }),
        samples_.end());
}

bool VectorHistory::getAverage(double t0, double t1, double pruneTime, double minDuration, Vector3d& average) {
    const double start = std::min(t0, t1);
    const double end = std::max(t0, t1);
    if (!ordered() || !cache_.valid || cache_.start != start || cache_.end != end ||
        cache_.minDuration != minDuration || pruneTime > start) {
        const bool found = getAverage(t0, t1, pruneTime, minDuration, nullptr, average);
        cache_.valid = ordered() && start + minDuration < end;
        cache_.start = start;
        cache_.end = end;
        cache_.minDuration = minDuration;
        cache_.found = found;
        cache_.average = average;
        // The walk may have pruned samples of the interval after using them: the next answer would differ.
        if (pruneTime > start) cache_.valid = false;
        return found;
    }
    // The same pruning as the walk (pruneTime is at most the interval's start here).
    while (!samples_.empty() && samples_.front().time < pruneTime) {
        samples_.pop_front();
    }
    if (cache_.found) average = cache_.average;
    return cache_.found;
}

bool VectorHistory::getAverage(double t0, double t1, double pruneTime, double minDuration,
                               const RotationHistory::Run& run, Vector3d& average) {
    return getAverage(t0, t1, pruneTime, minDuration, &run, average);
}

bool VectorHistory::getAverage(double t0, double t1, double pruneTime, double minDuration,
                               const RotationHistory::Run* run, Vector3d& average) {
    const double start = std::min(t0, t1);
    const double end = std::max(t0, t1);
    if (start + minDuration >= end) {
        return false;
    }
    Vector3d integral;
    const Sample* previous = nullptr;
    Vector3d previousValue;
    std::size_t walked = 0;
    std::size_t mark = run ? run->first : 0;  // the next entry of the run
    const Matrix3x3* frame = run ? &run->before : nullptr;
    if (ordered()) {
        // Every sample before the first at or after start is skipped by the walk below.
        walked = static_cast<std::size_t>(std::lower_bound(samples_.begin(), samples_.end(), start,
                                                           [](const Sample& s, double t) { return s.time < t; }) -
                                          samples_.begin());
    }
    for (; walked < samples_.size(); ++walked) {
        const Sample& s = samples_[walked];
        if (s.time < start) {
            continue;
        }
        if (previous && s.time > end) {
            break;
        }
        Vector3d value = s.value;
        if (run) {
            while (mark < run->end && (*run->entries)[mark].end <= s.time + kFrameSlack) {
                frame = &(*run->entries)[mark++].through;
            }
            const double* m = frame->m;
            value.set(m[0] * value.X + m[1] * value.Y + m[2] * value.Z,
                      m[3] * value.X + m[4] * value.Y + m[5] * value.Z,
                      m[6] * value.X + m[7] * value.Y + m[8] * value.Z);
        }
        if (!previous) {
            integral = value * (s.time - start);
        } else {
            integral += (previousValue + value) * ((s.time - previous->time) / 2.0);
        }
        previous = &s;
        previousValue = value;
    }
    if (previous) {
        integral += previousValue * (end - previous->time);
        average = integral / (end - start);
        if (run) average = Matrix3x3::transform(Matrix3x3::transpose(run->before), average);
    }
    // Prune only now, so that the pointer above stayed valid during the walk.
    samples_.erase(std::remove_if(samples_.begin(), samples_.begin() + walked,
                                  [pruneTime](const Sample& s) { return s.time < pruneTime; }),
                   samples_.begin() + walked);
    return previous != nullptr;
}

}  // namespace altivue
