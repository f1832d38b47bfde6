#include "core/VectorHistory.h"

#include <algorithm>

namespace altivue {

void VectorHistory::add(const Vector3d& value, double time) {
    if (samples_.empty() || time - samples_.back().time >= minSpacing_) {
        samples_.push_back({value, time});
    }
    const double oldest = time - window_;
    if (minSpacing_ >= 0.0) {
        // Samples are appended in time order, so the old ones are all at the front.
        while (!samples_.empty() && samples_.front().time < oldest) {
            samples_.pop_front();
        }
        return;
    }
    samples_.erase(
        std::remove_if(samples_.begin(), samples_.end(), [oldest](const Sample& s) { return s.time < oldest; }),
        samples_.end());
}

bool VectorHistory::getAverage(double t0, double t1, double pruneTime, double minDuration, Vector3d& average) {
    const double start = std::min(t0, t1);
    const double end = std::max(t0, t1);
    if (start + minDuration >= end) {
        return false;
    }
    Vector3d integral;
    const Sample* previous = nullptr;
    std::size_t walked = 0;
    for (; walked < samples_.size(); ++walked) {
        const Sample& s = samples_[walked];
        if (s.time < start) {
            continue;
        }
        if (!previous) {
            integral = s.value * (s.time - start);
        } else if (s.time <= end) {
            integral += (previous->value + s.value) * ((s.time - previous->time) / 2.0);
        } else {
            break;
        }
        previous = &s;
    }
    if (previous) {
        integral += previous->value * (end - previous->time);
        average = integral / (end - start);
    }
    // Prune only now, so that the pointer above stayed valid during the walk.
    samples_.erase(std::remove_if(samples_.begin(), samples_.begin() + walked,
                                  [pruneTime](const Sample& s) { return s.time < pruneTime; }),
                   samples_.begin() + walked);
    return previous != nullptr;
}

}  // namespace altivue
