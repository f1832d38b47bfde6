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
    return getAverage(t0, t1, pruneTime, minDuration, nullptr, average);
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
