#pragma once
// The force across the wings, which coordinated flight keeps near zero (the ball in the middle). A fusion fitted to
// the fixes takes the accelerometer's reading across the wings for bank: a bias of that axis, a device rolled on its
// bracket, a slip the pilot holds, each puts the bank off by the reading's angle, and no other check sees it, since
// the attitude then agrees with the fixes and with the gyroscope. Its mean beyond what the bank's goal allows doubts
// the attitude. Belongs to the fusion worker's thread.

namespace altivue {

class SlipCheck {
public:
    // The accelerometer's reading across the wings (m/s^2) and the rate of roll (rad/s) of a pass; usable: readings
    // of sensors that deliver. While the wings roll the reading is not taken: the path has not followed the bank
    // yet (and the ball swings with the adverse yaw).
    void add(double acrossWings, double rollRate, bool usable, double now);
    // The readings so far were across other axes (the device's mounting changed): the means start anew.
    void restart() { lastPass_ = -1.0; }
    // Whether a mean is beyond its bound, or was within the last while.
    bool doubts(double now) const { return now < doubtedUntil_; }

private:
    double mean_ = 0.0;      // m/s^2, over a few seconds
    double longMean_ = 0.0;  // m/s^2, over tens of seconds
    double swing_ = 0.0;     // (m/s^2)^2: the short mean's about the long one
    double lastPass_ = -1.0;
    double since_ = -1.0;  // s: the start of the means' current run of readings
    double doubtedUntil_ = -1.0;
};

}  // namespace altivue
