#pragma once
// Which passes of the main loop draw a frame. A page that shows nothing new is not drawn again at the full
// rate: after the last change (an input event, new sensor data, a message, a rebuild) the loop keeps drawing
// every pass for a second, so that what follows a change (fades, tile and label work, worker results) runs
// smoothly, and after that it draws one frame a second, which keeps clocks and time-outs current. Passes that
// draw nothing only poll the input and the sensors.

#include <cstdint>

namespace altivue {

class ScreenManager;
class SensorManager;

class FramePacer {
public:
    // Full rate this long after the last change.
    static constexpr std::int64_t kHoldMs = 1000;
    // At least one frame this often while nothing changes.
    static constexpr std::int64_t kIdleFrameMs = 1000;
    // A pass that draws nothing sleeps this long, which bounds the delay of a tap.
    static constexpr std::int32_t kIdlePassMs = 10;

    // Notes whether something shown changed in this pass (on the program's clock); true when the pass is to
    // draw. The first pass always draws.
    bool shouldDraw(bool changed);

private:
    bool started_ = false;
    std::int64_t lastChangeMs_ = 0;
    std::int64_t lastFrameMs_ = 0;
};

// A digest of what the screen shows from outside the GUI: every routed sensor record's fields (without its time
// stamp; none for a record flagged wrong or for the raw samples) and warning level, the sensors' overall warning
// level, and the timed messages with their levels. Equal digests mean nothing of it changed.
std::uint64_t digestShownState(SensorManager& sensors, const ScreenManager& screen);

}  // namespace altivue
