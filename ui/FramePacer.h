#pragma once
// Which passes of a frame loop (the main loop, every modal dialog's loop) draw a frame. A picture that shows
// nothing new is not drawn again at the full rate. After input (an event, a rebuild, typing) the loop draws every
// pass for a second, so that what follows a touch (drags, controls, menus) runs smoothly. A change of the shown
// data (new sensor values, a message, a changed GUI element) draws at once and for a short hold after it, a
// longer one in a fast feed: such a feed is drawn at its own rate, and the time of day, which changes every
// second on a still page, costs a few frames a second rather than every pass. Otherwise the loop draws one frame a
// second, which keeps clocks and time-outs current. Passes that draw nothing only poll the input and the
// sensors. Pictures that move on their own (a map completing its tiles, a fading message box) ask their loop for
// every pass outside the pacer.

#include <irrlicht.h>

#include <cstddef>
#include <cstdint>

namespace altivue {

class FramePacer {
public:
    // Full rate this long after the last input.
    static constexpr std::int64_t kHoldMs = 1000;
    // Full rate this long after a change of the shown data: its frame and one more at the frame floor, for
    // pictures that settle over two frames (a layout that avoids what the last frame drew). A change once a
    // second costs two or three frames.
    static constexpr std::int64_t kDataHoldMs = 50;
    // Full rate this long after a change that came this soon after the one before: a feed of 10 Hz or faster is
    // drawn every pass, so that no record waits out a pass that sleeps.
    static constexpr std::int64_t kFeedHoldMs = 100;
    // At least one frame this often while nothing changes.
    static constexpr std::int64_t kIdleFrameMs = 1000;
    // A pass that draws nothing waits for input this long at most, which bounds the delay of new data.
    static constexpr std::int32_t kIdlePassMs = 50;

    // Notes whether this pass (on the program's clock) saw input and whether the data it shows changed; true
    // when the pass is to draw. The first pass draws and holds the full rate like input.
    bool shouldDraw(bool input, bool dataChanged);

    // shouldDraw for a pass that saw `events` and whose digest of what it shows is `shown`: input is an event
    // or a focused edit box (typing shows at once and the cursor blinks); a new digest is a change of data.
    bool shouldDraw(bool events, std::uint64_t shown, irr::gui::IGUIEnvironment* gui);

private:
    bool started_ = false;
    // End of the current full-rate hold.
    std::int64_t holdUntilMs_ = 0;
    // The last change of data; none yet while negative.
    std::int64_t lastDataMs_ = -1;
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
