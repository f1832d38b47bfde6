#include "core/RotationHistory.h"

#include <algorithm>
#include <atomic>

namespace altivue {

std::uint64_t RotationHistory::nextRevision() {
    // Unique over all histories, so that a revision also tells two histories apart.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void RotationHistory::init(double window) {
    window_ = window;
    revision_ = nextRevision();
    entries_.clear();
    ordered_ = true;
    base_.identity();
}

void RotationHistory::popFront() {
    base_ = entries_.front().through;
    entries_.pop_front();
}

void RotationHistory::add(const Matrix3x3& rotation, double start, double end) {
    if (!entries_.empty() && (end < entries_.back().end || start < entries_.back().start)) {
        ordered_ = false;
    }
    const Matrix3x3& before = entries_.empty() ? base_ : entries_.back().through;
    entries_.push_back({rotation, start, end, Matrix3x3::multiply(before, rotation)});
    const double oldest = start - window_ - kSlack;
    if (ordered_) {
        // In time order the old entries are all at the front.
        while (!entries_.empty() && entries_.front().end < oldest) {
            popFront();
        }
        return;
    }
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [oldest](const Entry& e) { return e.end < oldest; }),
        entries_.end());
}

Matrix3x3 RotationHistory::getRotation(double t0, double t1, double pruneTime) {
    const double from = t0 - kSlack;
    const double to = t1 + kSlack;
    const auto inside = [&](const Entry& e) { return e.start >= from && e.end <= to; };
    if (!ordered_) {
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
    // In time order the entries inside are one run [first, last]; their product is the running product
    // through the last, with the running product before the first taken off (a rotation's inverse is its
    // transpose). The same product as multiplying the run, up to rounding.
    const auto first =
        std::lower_bound(entries_.begin(), entries_.end(), from, [](const Entry& e, double t) { return e.start < t; });
    const auto afterLast =
        std::upper_bound(entries_.begin(), entries_.end(), to, [](double t, const Entry& e) { return t < e.end; });
    Matrix3x3 result;
    std::size_t firstIndex = static_cast<std::size_t>(first - entries_.begin());
    std::size_t endIndex = static_cast<std::size_t>(afterLast - entries_.begin());
    if (firstIndex < endIndex) {
        const Matrix3x3& before = firstIndex == 0 ? base_ : entries_[firstIndex - 1].through;
        result = Matrix3x3::multiply(Matrix3x3::transpose(before), entries_[endIndex - 1].through);
    } else {
        endIndex = firstIndex;  // no run: every entry is outside
    }
    // Outside entries that ended before pruneTime go: those before the run are at the front; those after it
    // (only when pruneTime lies beyond t1) follow the run, and the running products behind them are rebuilt.
    std::size_t removedAfter = 0;
    while (endIndex + removedAfter < entries_.size() && entries_[endIndex + removedAfter].end < pruneTime) {
        ++removedAfter;
    }
    if (removedAfter > 0) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(endIndex),
                       entries_.begin() + static_cast<std::ptrdiff_t>(endIndex + removedAfter));
        revision_ = nextRevision();
        for (std::size_t k = endIndex; k < entries_.size(); ++k) {
            const Matrix3x3& before = k == 0 ? base_ : entries_[k - 1].through;
            entries_[k].through = Matrix3x3::multiply(before, entries_[k].rotation);
        }
    }
    while (firstIndex > 0 && entries_.front().end < pruneTime) {
        popFront();
        --firstIndex;
    }
    return result;
}

bool RotationHistory::getRun(double t0, double t1, Run& run) const {
    run.before.identity();
    run.entries = &entries_;
    run.first = run.end = 0;
    run.revision = revision_;
    if (!ordered_) return false;
    const double from = t0 - kSlack;
    const double to = t1 + kSlack;
    const auto first =
        std::lower_bound(entries_.begin(), entries_.end(), from, [](const Entry& e, double t) { return e.start < t; });
    const auto afterLast =
        std::upper_bound(first, entries_.end(), to, [](double t, const Entry& e) { return t < e.end; });
    if (first == afterLast) return true;
    run.before = first == entries_.begin() ? base_ : std::prev(first)->through;
    run.first = static_cast<std::size_t>(first - entries_.begin());
    run.end = static_cast<std::size_t>(afterLast - entries_.begin());
    return true;
}

}  // namespace altivue
