#pragma once
// What the screen shows from outside the GUI, as one number that changes when any of it changes.

#include <cstdint>

namespace altivue {

class ScreenManager;
class SensorManager;

// A digest of every routed sensor record's fields (without its time stamp; none for a record flagged wrong or
// for the raw samples) and warning level, the sensors' overall warning level, and the timed messages with their
// levels. Equal digests mean nothing of it changed.
std::uint64_t digestShownState(SensorManager& sensors, const ScreenManager& screen);

}  // namespace altivue
