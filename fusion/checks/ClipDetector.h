#pragma once
// A three-axis sensor held at its range (clipped): one axis read at one magnitude again and again. A magnitude
// of at least `high` clips after `highReadings` readings in a row; one of at least `low` after `lowReadings`, and
// only while another axis's reading changes every time (a working sensor's noise; a sample repeated whole is a
// steady motion replayed or simulated, or a frozen sensor). Readings are the sensor's own, before the mounting
// and any learned offsets.

#include <array>

#include "core/Vector.h"

namespace altivue {

class ClipDetector {
public:
    ClipDetector(double low, int lowReadings, double high, int highReadings);

    // The newest reading; available false: none (the counts start again). Whether an axis is clipped now.
    bool add(const Vector3d& reading, bool available);
    bool clipped() const { return clipped_; }

private:
    double low_, high_;
    int lowReadings_, highReadings_;
    Vector3d last_{0.0, 0.0, 0.0};
    std::array<int, 3> held_{};
    bool clipped_ = false;
};

}  // namespace altivue
