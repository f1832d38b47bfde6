#pragma once
// Which passes of a frame loop (the main loop, every modal dialog's loop) draw a frame. A picture that shows
// nothing new is not drawn again at the full rate: after the last change (an input event, new sensor data, a
// message, a changed GUI element, a rebuild) the loop keeps drawing every pass for a second, so that what
// follows a change (fades, tile and label work, worker results) runs smoothly, and after that it draws one frame
// a second, which keeps clocks and time-outs current. Passes that draw nothing only poll the input and the
// sensors.

#include <irrlicht.h>

#include <cstddef>
#include <cstdint>

namespace altivue {

class FramePacer {
public:
    // Full rate this long after the last change.
    static constexpr std::int64_t kHoldMs = 1000;
    // At least one frame this often while nothing changes.
    static constexpr std::int64_t kIdleFrameMs = 1000;
    // A pass that draws nothing waits for input this long at most, which bounds the delay of new data.
    static constexpr std::int32_t kIdlePassMs = 50;

    // Notes whether something shown changed in this pass (on the program's clock); true when the pass is to
    // draw. The first pass always draws.
    bool shouldDraw(bool changed);

    // shouldDraw for a pass that saw `events` and whose digest of what it shows is `shown`: a change is an
    // event, a new digest or a focused edit box (typing shows at once and the cursor blinks).
    bool shouldDraw(bool events, std::uint64_t shown, irr::gui::IGUIEnvironment* gui);

private:
    bool started_ = false;
    std::int64_t lastChangeMs_ = 0;
    std::int64_t lastFrameMs_ = 0;
    std::uint64_t shown_ = 0;
};

// An FNV-like hash over bytes, continued from the digest so far; kDigestStart begins one.
constexpr std::uint64_t kDigestStart = 0xcbf29ce484222325ull;
std::uint64_t mixDigest(std::uint64_t digest, const void* data, std::size_t length);
template <typename T>
std::uint64_t mixDigestValue(std::uint64_t digest, const T& value) {
    return mixDigest(digest, &value, sizeof value);
}

// A digest of what the GUI shows: for every visible element, its place, type, text, whether it is enabled, and
// the state that the engine's own elements draw (check mark, scroll position, selection, active tab, pressed),
// and which element has the focus.
std::uint64_t digestGui(irr::gui::IGUIEnvironment* gui);

}  // namespace altivue
