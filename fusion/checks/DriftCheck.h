#pragma once
// A slow fault cannot hide in what is learned: the gyroscope's bias that the fixes teach follows a bias that
// grows (a ramp), a step taken out of the yaw, or the tilt an accelerometer's own bias asks for in turns, while
// each residual alone stays within its scatter. A real gyroscope's bias moves by hundredths of a degree a second
// over minutes (with its temperature): the learned bias is compared with the one learned before, which follows
// it only that slowly. Once the learned bias has left it, the sensors are going wrong until the bias is known
// back near it (a jump that ended) or has held steady at a new one, which is then the one learned before. A bias
// that grows is learned in steps, each once the checks see what it turned: between them the learned one stands
// still, and each step looks like a jump that stays. A bias that moves on soon after it held at a new one must
// therefore hold at least as long as it kept moving since it first left before it counts as steady.
// Belongs to the fusion worker's thread.

#include <deque>

#include "core/Matrix3x3.h"
#include "core/Vector.h"

namespace altivue {

// A cumulative (CUSUM) test of a consistency check's residuals against the scatter it learned before they
// drifted: a residual that grows slowly stays within the bound of each window's mean, and the scatter learned
// from residuals that agree widens with it; their sum beyond half a scatter per residual does not.
class CumulativeTest {
public:
    // One residual beyond what known effects allow (signed, zero within them), and the check's scatter now.
    void add(double excess, double scatter);
    // Forgets the evidence (the check starts again).
    void restart();
    bool alarm() const { return alarm_; }
    // Whether residuals have summed beyond what is forgiven and not yet come back.
    bool accumulating() const { return high_ > 0.0 || low_ > 0.0; }

private:
    double reference_ = -1.0;  // the scatter learned before; follows the check's while nothing accumulates
    double high_ = 0.0, low_ = 0.0;
    bool alarm_ = false;
};

class DriftCheck {
public:
    // The learned gyro bias (rad/s, the sensor's axes) after a fusion step at time now (s); known: the fixes
    // know it well.
    void add(const Vector3d& bias, bool known, double now);
    // Whether the bias has left the one learned before and has neither come back nor held steady since.
    bool drifting() const { return drifting_; }
    // How far (deg/s) the bias is from the one learned before.
    double moved() const { return moved_; }

private:
    bool hasBefore_ = false;
    Vector3d before_{0.0, 0.0, 0.0};
    double lastAdd_ = 0.0;
    bool drifting_ = false;
    double driftingSince_ = 0.0;
    double leftAt_ = -1.0;  // s: when the bias first left the one learned before; below 0: it has not
    // Since when (s) the bias, known all the while, has kept within half the drift bound of settledBias_.
    double settledSince_ = 0.0;
    Vector3d settledBias_{0.0, 0.0, 0.0};
    double moved_ = 0.0;
};

// The gyroscope's own turn over the last seconds against the fusion's: the fusion pulls the attitude towards its
// references, pass by pass, by what an unknown bias of the gyroscope turned it away, each pull within the
// references' noise. Summed over a window, the pulls are that bias times the window, and the references' noise
// adds only the attitude's error at the window's two ends. The window's pull rates, about the vertical and about
// the horizontal, are tested against their scatter.
class PullCheck {
public:
    // A pass: the orientation before the fusion's step (device to world) and the gyroscope's rotation since the
    // previous pass (device frame), at time now (s); gyro: the gyroscope delivered and its attitude had come in
    // (without, the window starts anew).
    void add(const Matrix3x3& orientation, const Matrix3x3& delta, bool gyro, double now);
    // Whether a window's pull rate went beyond its scatter a short while ago.
    bool drifting(double now) const { return now < driftingUntil_; }

private:
    struct Snapshot {
        double time;
        Matrix3x3 orientation;
        Matrix3x3 turned;  // the gyroscope's rotation from this snapshot to the next
    };
    // The newest window's rates against their scatters, which learn from the rates within their bounds.
    void test(double now);

    std::deque<Snapshot> snapshots_;
    double lastPass_ = -1.0;
    double yawRate_ = 0.0, tiltRate_ = 0.0;        // the newest window's pull rates (deg/s)
    double yawSquare_ = -1.0, tiltSquare_ = -1.0;  // the rates' mean squares (deg^2/s^2); below 0: none yet
    double driftingUntil_ = -1.0;
};

}  // namespace altivue
