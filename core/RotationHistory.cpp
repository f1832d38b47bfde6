#include "core/RotationHistory.h"

#include <algorithm>

namespace altivue {

void RotationHistory::init(double window) {
    window_ = window;
    entries_.clear();
    ordered_ = true;
}

void RotationHistory::add(const Matrix3x3& rotation, double start, double end) {
    if (!entries_.empty() && !(end >= entries_.back().end)) {
        ordered_ = false;
    }
    entries_.push_back({rotation, start, end});
    const double oldest = start - window_ - kSlack;
    if (ordered_) {
        // Ordered by end time: the entries to drop are the oldest ones.
        while (!entries_.empty() && entries_.front().end < oldest) {
            entries_.pop_front();
        }
        return;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [oldest](const Entry& e) { return e.end < oldest; }),
                   entries_.end());
}

Matrix3x3 RotationHistory::getRotation(double t0, double t1, double pruneTime) {
    const auto inside = [&](const Entry& e) { return e.start >= t0 - kSlack && e.end <= t1 + kSlack; };
    Matrix3x3 result;
    // Newest first, each multiplied in from the left, so the oldest ends up leftmost.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (inside(*it)) {
            result = Matrix3x3::multiply(it->rotation, result);
        } else if (ordered_ && it->end < t0 - kSlack) {
            // Every older entry also ended, and so started, before the interval.
            break;
        }
    }
    if (ordered_) {
        // Candidates for removal ended before the prune time: a prefix of the ordered entries.
        std::size_t scanned = 0;
        while (scanned < entries_.size() && entries_[scanned].end < pruneTime) {
            ++scanned;
        }
        entries_.erase(std::remove_if(entries_.begin(), entries_.begin() + scanned,
                                      [&](const Entry& e) { return !inside(e); }),
                       entries_.begin() + scanned);
        return result;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return !inside(e) && e.end < pruneTime; }),
                   entries_.end());
    return result;
}

}  // namespace altivue
