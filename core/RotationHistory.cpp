#include "core/RotationHistory.h"

#include <algorithm>

namespace altivue {

void RotationHistory::init(double window) {
    window_ = window;
    entries_.clear();
}

void RotationHistory::add(const Matrix3x3& rotation, double start, double end) {
    entries_.push_back({rotation, start, end});
    const double oldest = start - window_ - kSlack;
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
        }
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return !inside(e) && e.end < pruneTime; }),
                   entries_.end());
    return result;
}

}  // namespace altivue
