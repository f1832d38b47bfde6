#pragma once
// The accelerometer against the fixes, with the attitude held by the gyroscope. The fusion pulls the attitude
// towards the accelerometer, so that the tilt measured from the fixes at the current attitude agrees with a
// biased accelerometer within a few seconds and never sees its bias. Here the specific force is turned into the
// world by the attitude at the start of a window of several seconds carried on by the gyroscope alone: a bias,
// a scale error or noise that the fusion followed within the window shows as a mismatch with the change of the
// fixes' velocity over it, which that window is long enough to measure well. The mismatch's scatter is learned
// from the windows that agree. World frame: x east, y up, z north. Belongs to the fusion worker's thread.

#include <deque>

#include "core/Matrix3x3.h"
#include "core/Vector.h"

namespace altivue {

class AccelCheck {
public:
    AccelCheck();

    // A motion pass at time now (s): the attitude (device to world), the gyroscope's turn since the previous
    // pass (device frame, as the attitude is carried on: attitude := attitude * delta) and the accelerometer's
    // reading (device frame, gravity-like: (0, -9.81, 0) level at rest); usable: both sensors delivered.
    void addPass(const Matrix3x3& attitude, const Matrix3x3& delta, const Vector3d& reading, bool usable, double now);
    // A good fix in motion: its own time (s), its ground velocity (m/s east, north), at the worker's time now;
    // headingSettled: the attitude's heading is the nose's, within a few degrees (else it may be the track's).
    void addFix(double fixTime, double east, double north, bool headingSettled, double now);
    // Forgets the fixes (a gap, a change of their timing): the next windows start afresh.
    void restart();

    // Whether the newest windows disagree beyond the learned scatter; it agrees again once the windows have
    // kept within it for a while.
    bool disagrees() const { return disagrees_; }
    // The newest window's mismatch (m/s^2, beyond what a heading error allows) and the bound it is judged against.
    double residual() const { return residual_; }
    double bound() const;
    double scatter() const;

private:
    struct Pass {
        double time;
        Matrix3x3 carry;  // the attitude times the inverse of the gyroscope's own orientation
        Vector3d sum;     // the reading turned by that orientation, integrated (m/s)
    };
    struct Fix {
        double time;
        double east, north;
    };
    // The window's mean specific force in the world (m/s^2) between two times of the passes, with the
    // attitude of its start carried by the gyroscope; false where the passes do not cover it.
    bool meanForce(double from, double to, Vector3d& force) const;
    Pass at(double time) const;
    // The mismatch (m/s^2, east and north) of a window with the fixes' acceleration over it and the heading
    // error (rad) it allows for.
    void judge(double east, double north, double accEast, double accNorth, double headingError);

    std::deque<Pass> passes_;
    Matrix3x3 gyro_;  // the gyroscope's own orientation, from an arbitrary start
    int turns_ = 0;   // since it was last made orthonormal
    Vector3d sum_{0.0, 0.0, 0.0};
    double lastPass_ = -1.0;
    std::deque<Fix> fixes_;
    double fixAge_ = 0.0;  // the fixes' least delay (s)
    bool hasAge_ = false;
    double variance_;  // of one component of the mismatch, (m/s^2)^2
    int samples_ = 0;
    int offRuns_ = 0;
    double agreeingSince_ = -1.0;
    double lastFix_ = 0.0;
    double residual_ = 0.0;
    bool disagrees_ = false;
};

}  // namespace altivue
