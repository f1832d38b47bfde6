#pragma once
// The gyroscope against the magnetometer. Turned by the gyroscope's rates alone, the field's direction keeps still:
// the Earth's field does not turn within a second, and both sensors feel the same motion, however rough the air. A
// gyroscope gone wrong (a bias that jumps, a scale) turns it away within a fraction of a second, long before a fix
// can show it. Its bound grows with the field's own noise, measured from one reading to the next. A turn about the
// field's direction does not show; the fixes see that. Belongs to the fusion worker's thread.

#include <array>

#include "core/Matrix3x3.h"
#include "core/Vector.h"

namespace altivue {

class GyroFieldCheck {
public:
    // A pass: the gyroscope's rate (rad/s) and the calibrated field (uT), both in the device's frame. gyro: the
    // rate is a reading of a delivering gyroscope; fieldNew: the field is a new reading that may be believed (a
    // field off its strength or dip is iron near the device).
    void add(const Vector3d& rate, bool gyro, const Vector3d& field, bool fieldNew, double now);
    // The readings so far were in other axes (the device's mounting changed): start anew.
    void restart();
    // Whether the field turned away beyond its bound, or did within the last while.
    bool doubts(double now) const { return now < doubtedUntil_; }
    // The field's turn over the window (degrees) and its bound.
    double angleDeg() const { return angleDeg_; }
    double boundDeg() const { return boundDeg_; }

private:
    static constexpr int kHistory = 21;  // the smoothed direction every kStepS over the window

    Matrix3x3 turned_;  // the device's turn since the run began, by the gyroscope alone
    int turns_ = 0;     // since turned_ was last made orthonormal
    double lastRate_ = -1.0;
    double lastField_ = -1.0;
    bool hasDirection_ = false;
    Vector3d last_{0.0, 0.0, 0.0};      // the newest reading's direction, turned
    Vector3d smoothed_{0.0, 0.0, 0.0};  // the direction, turned and smoothed
    double noise_ = 0.0;                // rad^2: a reading's direction's variance
    double share_ = 0.0;                // the smoothing's share of a reading
    std::array<Vector3d, kHistory> history_{};
    int stored_ = 0;  // entries in history_, the newest at (next_ - 1)
    int next_ = 0;
    double nextStore_ = 0.0;
    double scatter_ = 0.0;  // deg^2: of the angles that agreed
    double angleDeg_ = 0.0;
    double boundDeg_ = 0.0;
    double doubtedUntil_ = -1.0;
};

}  // namespace altivue
