#pragma once
// The loop every modal dialog runs: each pass updates the sensors (when asked), hands every queued event to
// the screen's own dispatch and then to the dialog, waits while the application is in the background, draws
// under the dialog, the GUI, over the dialog and the overlay, lets the input system keep the frame floor, and
// runs the device. Like the main loop it draws only when the pacer says so (FramePacer): a dialog that shows
// nothing new is drawn once a second, and a pass that draws nothing sleeps briefly. The back key goes to the dialog's
// back target while it runs. The device's frame limit ends the loop like a closed window.

#include <irrlicht.h>

#include <cstdint>
#include <functional>

namespace altivue {

class UiContext;

struct ModalLoopStyle {
    irr::video::SColor clearColor{0xff808080};
    // Sensors and forwarders keep working while the dialog is open.
    bool updateSensors = false;
    // Every event passes the screen's own dispatch (message box, help window, overlay) before the dialog.
    bool screenEvents = true;
    bool waitWhileInactive = true;
    // The timed messages and overlay instruments stay in front of the dialog.
    bool drawOverlay = true;
    // What the dialog draws moves between events in ways that neither the GUI nor the shown state tells
    // (progress of a download, live previews): every pass draws.
    bool drawsEveryPass = false;
};

class ModalLoop {
public:
    // A loop over the program's context: its event queue, screen, sensors and input system.
    ModalLoop(UiContext& context, const ModalLoopStyle& style);
    // A loop over the device alone; the services it uses are set below by the caller.
    ModalLoop(irr::IrrlichtDevice* device, const ModalLoopStyle& style);

    // The services of the program that the loop uses; unset ones are skipped.
    std::function<bool(irr::SEvent&)> popEvent;
    std::function<void(const irr::SEvent&)> screenEvent;
    std::function<void()> updateSensors;
    std::function<void()> waitWhileInactive;
    std::function<void()> drawOverlay;
    std::function<void()> frameFloor;
    // A digest of what the screen shows from outside the GUI; a change draws a frame.
    std::function<std::uint64_t()> shownState;
    // Whether the overlay drawn over the dialog moves on its own (a fading message box): every pass draws.
    std::function<bool()> overlayMoving;
    // What a pass that draws nothing does instead; by default it waits for input FramePacer::kIdlePassMs at most.
    std::function<void()> idle;
    std::function<void(irr::gui::IGUIElement*)> setBackTargetOfQueue;
    std::function<irr::gui::IGUIElement*()> getBackTargetOfQueue;
    // Whether the queue's back target is set and shown on screen.
    std::function<bool()> isBackTargetOfQueueShown;

    // What the dialog adds: work of each pass before the events (after the sensors), its own handling of
    // each event, and drawing before the GUI and after it (before the overlay).
    std::function<void()> beforeEvents;
    std::function<void(const irr::SEvent&)> onEvent;
    std::function<void()> drawUnder;
    std::function<void()> drawOver;

    // The element that the back key clicks while the loop runs; the earlier one comes back afterwards. Once
    // a window inside the dialog has used or left behind its own target, the dialog's is set again: the back
    // key always goes back one step and never past the dialog.
    void setBackTarget(irr::gui::IGUIElement* target) {
        backTarget_ = target;
        setsBackTarget_ = true;
    }

    // Runs the device once, then passes until done() answers true (checked before each pass and after its
    // events) or the device stops. False when the device stopped first.
    bool run(const std::function<bool()>& done);
    // Frames drawn by the last run.
    unsigned long getFramesDrawn() const { return framesDrawn_; }

private:
    irr::IrrlichtDevice* device_;
    ModalLoopStyle style_;
    irr::gui::IGUIElement* backTarget_ = nullptr;
    bool setsBackTarget_ = false;
    unsigned long framesDrawn_ = 0;
};

}  // namespace altivue
