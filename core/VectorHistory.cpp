#include "core/VectorHistory.h"

#include <algorithm>

namespace altivue {
namespace {

// A sample taken in the same pass as a rotation's end belongs to the frame after it.
constexpr double kFrameSlack = 0.0005;

}  // namespace

void VectorHistory::add(const Vector3d& value, double time) {
    if (samples_.empty() || time - samples_.back().time >= minSpacing_) {
        samples_.push_back({value, time, {}, {}});
        // A sample inside the cached interval changes its average.
        if (cache_.valid && time <= cache_.end) cache_.valid = false;
    }
    const double oldest = time - window_;
    if (ordered()) {
        // Samples are appended in time order, so the old ones are all at the front.
        while (!samples_.empty() && samples_.front().time < oldest) {
            popFront();
        }
        return;
    }
    cache_.valid = false;
    turnedFirst_ = turnedEnd_ = 0;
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
        popFront();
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
    if (run && ordered() && run->first < run->end) return getTurnedAverage(start, end, pruneTime, *run, average);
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
    if (ordered()) {
        for (; walked > 0 && !samples_.empty() && samples_.front().time < pruneTime; --walked) popFront();
    } else {
        samples_.erase(std::remove_if(samples_.begin(), samples_.begin() + walked,
                                      [pruneTime](const Sample& s) { return s.time < pruneTime; }),
                       samples_.begin() + walked);
    }
    return previous != nullptr;
}

void VectorHistory::popFront() {
    if (cache_.valid && samples_.front().time >= cache_.start) cache_.valid = false;
    samples_.pop_front();
    if (turnedFirst_ > 0) --turnedFirst_;
    if (turnedEnd_ > 0) --turnedEnd_;
}

bool VectorHistory::getTurnedAverage(double start, double end, double pruneTime, const RotationHistory::Run& run,
                                     Vector3d& average) {
    const std::deque<RotationHistory::Entry>& entries = *run.entries;
    if (turnedEntries_ != run.entries || turnedRevision_ != run.revision) {
        turnedFirst_ = turnedEnd_ = 0;
        turnedEntries_ = run.entries;
        turnedRevision_ = run.revision;
    }
    // The number of entries that ended by time (the history is in time order).
    const auto ended = [&entries](double time) {
        return static_cast<std::size_t>(
            std::upper_bound(entries.begin(), entries.end(), time + kFrameSlack,
                             [](double t, const RotationHistory::Entry& e) { return t < e.end; }) -
            entries.begin());
    };
    const auto frameOf = [&](std::size_t count) -> const Matrix3x3& {
        return count == 0 ? run.before : entries[count - 1].through;
    };
    const std::size_t a =
        static_cast<std::size_t>(std::lower_bound(samples_.begin(), samples_.end(), start,
                                                  [](const Sample& s, double t) { return s.time < t; }) -
                                 samples_.begin());
    std::size_t walked = samples_.size();
    if (a < samples_.size()) {
        // The samples taken: the first at or after start, then those up to end.
        walked = std::max(
            a + 1, static_cast<std::size_t>(std::upper_bound(samples_.begin() + a, samples_.end(), end,
                                                             [](double t, const Sample& s) { return t < s.time; }) -
                                            samples_.begin()));
        // [p, q): the samples whose own frame is the run's and settled: at least one entry ended by their time
        // (the frame before every kept entry moves as entries go), some entry ends after it, and the last one
        // ended is within the run. Their turned values are kept; the others are turned for this call only.
        const std::size_t low = std::max<std::size_t>(run.first, 1) - 1;
        const std::size_t high = std::min(run.end, entries.size() - 1);
        const auto p = static_cast<std::size_t>(
            std::partition_point(samples_.begin() + a, samples_.begin() + walked,
                                 [&](const Sample& s) { return entries[low].end > s.time + kFrameSlack; }) -
            samples_.begin());
        const auto q = static_cast<std::size_t>(
            std::partition_point(samples_.begin() + p, samples_.begin() + walked,
                                 [&](const Sample& s) { return entries[high].end > s.time + kFrameSlack; }) -
            samples_.begin());
        if (p < q) {
            if (p < turnedFirst_ || p > turnedEnd_) turnedFirst_ = turnedEnd_ = p;
            for (; turnedEnd_ < q; ++turnedEnd_) {
                Sample& s = samples_[turnedEnd_];
                s.turned = Matrix3x3::transform(frameOf(ended(s.time)), s.value);
                if (turnedEnd_ == turnedFirst_) {
                    s.sum.set(0.0, 0.0, 0.0);
                } else {
                    const Sample& r = samples_[turnedEnd_ - 1];
                    s.sum = r.sum + (r.turned + s.turned) * ((s.time - r.time) / 2.0);
                }
            }
        }
        Vector3d integral;
        Vector3d previous;
        double previousTime = start;
        for (std::size_t i = a; i < walked;) {
            const Sample& s = samples_[i];
            const bool kept = i == p && p < q;
            const Vector3d value =
                kept ? s.turned
                     : Matrix3x3::transform(frameOf(std::min(std::max(ended(s.time), run.first), run.end)), s.value);
            // The first sample is held back to start, then trapezoids.
            integral += (i == a ? value * 2.0 : previous + value) * ((s.time - previousTime) / 2.0);
            previous = value;
            previousTime = s.time;
            ++i;
            if (kept) {
                const Sample& last = samples_[q - 1];
                integral += last.sum - s.sum;
                previous = last.turned;
                previousTime = last.time;
                i = q;
            }
        }
        integral += previous * (end - previousTime);
        average = Matrix3x3::transform(Matrix3x3::transpose(run.before), integral / (end - start));
    }
    const bool found = a < samples_.size();
    for (; walked > 0 && !samples_.empty() && samples_.front().time < pruneTime; --walked) popFront();
    return found;
}

}  // namespace altivue
