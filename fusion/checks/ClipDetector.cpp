#include "fusion/checks/ClipDetector.h"

#include <cmath>

namespace altivue {
namespace {

// A reading taken back from the mounted, offset one differs from the sensor's by rounding.
constexpr double kHeldWithin = 1e-9;

}  // namespace

ClipDetector::ClipDetector(double low, int lowReadings, double high, int highReadings)
    : low_(low), high_(high), lowReadings_(lowReadings), highReadings_(highReadings) {}

bool ClipDetector::add(const Vector3d& reading, bool available) {
    clipped_ = false;
    if (!available) {
        held_.fill(0);
        return false;
    }
    const double values[3] = {reading.X, reading.Y, reading.Z};
    const double last[3] = {last_.X, last_.Y, last_.Z};
    for (int axis = 0; axis < 3; ++axis) {
        // Readings in a row at one magnitude, this one included.
        const bool large = std::fabs(values[axis]) >= low_;
        const bool high = std::fabs(values[axis]) >= high_;
        const bool othersChanged = std::fabs(values[(axis + 1) % 3] - last[(axis + 1) % 3]) > kHeldWithin ||
                                   std::fabs(values[(axis + 2) % 3] - last[(axis + 2) % 3]) > kHeldWithin;
        const bool held = large && std::fabs(std::fabs(values[axis]) - std::fabs(last[axis])) <= kHeldWithin &&
                          (high || othersChanged);
        held_[axis] = held ? held_[axis] + 1 : large ? 1 : 0;
        if (held_[axis] >= (high ? highReadings_ : lowReadings_)) clipped_ = true;
    }
    last_ = reading;
    return clipped_;
}

}  // namespace altivue
