#pragma once
// A time-windowed history of gyro delta rotations, from which the rotation over an interval is composed.
// Times are seconds.

#include <cstdint>
#include <deque>

#include "core/Matrix3x3.h"

namespace altivue {

class RotationHistory {
public:
    struct Entry {
        Matrix3x3 rotation;  // the delta rotation over [start, end]
        double start;
        double end;
        Matrix3x3 through;  // the running product of the rotations up to and including this one
    };

    // Empties the history and sets its window in seconds.
    void init(double window);
    // Appends the entry, then drops every entry that ended more than the window before its start.
    void add(const Matrix3x3& rotation, double start, double end);
    // The product M_oldest ... M_newest of the entries lying within [t0, t1] (1 ms slack either side); the
    // identity when there is none. Entries outside the interval that ended before pruneTime are removed.
    Matrix3x3 getRotation(double t0, double t1, double pruneTime);
    // A run of entries, for turning vectors measured at different times into the device frame of the run's
    // start: a vector measured at time t is turned by the running product of the last entry of the run that
    // ended by t (before when none has), then by the transpose of before.
    struct Run {
        Matrix3x3 before;  // the running product before the run
        const std::deque<Entry>* entries = nullptr;
        std::size_t first = 0;
        std::size_t end = 0;  // one past the last
        // Changes whenever a running product already handed out may have changed (a new history, an
        // entry removed from inside): a vector turned by an entry's running product stays valid while the
        // revision stays.
        std::uint64_t revision = 0;
    };
    // The run of entries lying within [t0, t1] (as getRotation); false (run empty) when the entries are not in
    // time order. The run holds until the history next changes.
    bool getRun(double t0, double t1, Run& run) const;
    // The newest entry, or null when the history is empty.
    const Entry* getLatest() const { return entries_.empty() ? nullptr : &entries_.back(); }
    int getCount() const { return static_cast<int>(entries_.size()); }

private:
    static constexpr double kSlack = 0.001;
    double window_ = 0.0;
    std::deque<Entry> entries_;  // in insertion order
    // Every entry started and ended no earlier than the one before it: then the entries of an interval are one
    // run, composed from the running products.
    bool ordered_ = true;
    Matrix3x3 base_;  // the running product through the last entry removed from the front
    std::uint64_t revision_ = nextRevision();

    static std::uint64_t nextRevision();

    void popFront();
};

}  // namespace altivue
