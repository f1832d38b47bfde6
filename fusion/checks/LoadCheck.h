#pragma once
// The accelerometer's reading along the vertical, which over tens of seconds of flight is gravity and the change of
// the climb: the mean load is one g. A scale error or a bias of the accelerometer along the vertical breaks it. The
// fusion, fitted to the fixes, takes the extra force as its gravity, and in a turn tilts the attitude by it, where no
// other check sees it. Belongs to the fusion worker's thread.

namespace altivue {

class LoadCheck {
public:
    // The specific force's upward part in the world (m/s^2) and the fixes' climb (m/s, not finite: none) of a pass;
    // usable: in flight, with the accelerometer and the gyroscope delivering.
    void add(double up, double climb, bool usable, double now);
    // The readings so far were across other axes (the device's mounting changed): the means start anew.
    void restart() { lastPass_ = -1.0; }
    // Whether the mean load is off one g, or was within the last while.
    bool doubts(double now) const { return now < doubtedUntil_; }
    // The mean reading less gravity and the climb's change (m/s^2).
    double excess() const { return excess_; }

private:
    double mean_ = 0.0;       // m/s^2: the reading less gravity
    double climbMean_ = 0.0;  // m/s, over the same time
    double climb_ = 0.0;      // m/s: the newest
    double excess_ = 0.0;
    double lastPass_ = -1.0;
    double since_ = -1.0;  // s: the start of the means' current run
    double doubtedUntil_ = -1.0;
};

}  // namespace altivue
