/*
 * Binds a dialog's loop to the services around it and runs it. The constructor over a UiContext
 * turns the event queue, screen, sensors and input system into callbacks, and run() skips those
 * left unset, so the same loop also works on a bare device. Each pass collects its reasons to draw
 * (events, a changed digest, a moving overlay) and then either draws a frame or idles. Both ways
 * end in device_->run(), whose answer decides whether another pass follows.
 */
#include "ui/ModalLoop.h"

#include "core/Clock.h"
#include "platform/PlatformDevice.h"
#include "ui/EventReceiver.h"
#include "ui/FramePacer.h"
#include "ui/IScreen.h"
#include "ui/InputSystem.h"
#include "ui/UiContext.h"

namespace altivue {

ModalLoop::ModalLoop(irr::IrrlichtDevice* device, const ModalLoopStyle& style) : device_(device), style_(style) {}

ModalLoop::ModalLoop(UiContext& context, const ModalLoopStyle& style) : ModalLoop(context.device, style) {
    // The callbacks keep plain pointers, so the context and its event receiver must outlive the
    // loop. The screen is looked up at each call, so a screen exchanged while the dialog is open
    // is followed.
    UiContext* c = &context;
    if (EventReceiver* events = context.eventReceiver.get()) {
        popEvent = [events](irr::SEvent& event) {
            if (!events->hasEvents()) return false;
            event = events->popEvent();
            return true;
        };
        setBackTargetOfQueue = [events](irr::gui::IGUIElement* target) { events->setBackTarget(target); };
        getBackTargetOfQueue = [events] { return events->getBackTarget(); };
        isBackTargetOfQueueShown = [events] { return events->isBackTargetShown(); };
    }
    screenEvent = [c](const irr::SEvent& event) {
        if (c->screen) c->screen->handleEvent(event);
    };
    drawOverlay = [c] {
        if (c->screen) c->screen->drawOverlay();
    };
    updateSensors = [c] { c->updateSensors(); };
    shownState = [c] { return c->digestShownState(); };
    overlayMoving = [c] { return c->screen && c->screen->isMessageBoxFading(); };
    waitWhileInactive = [c] { c->waitWhileInactive(); };
    frameFloor = [c] {
        if (c->inputSystem) c->inputSystem->update();
    };
}

bool ModalLoop::run(const std::function<bool()>& done) {
    irr::video::IVideoDriver* driver = device_->getVideoDriver();
    irr::gui::IGUIEnvironment* gui = device_->getGUIEnvironment();
    irr::gui::IGUIElement* previousBackTarget = getBackTargetOfQueue ? getBackTargetOfQueue() : nullptr;
    if (setsBackTarget_ && setBackTargetOfQueue) setBackTargetOfQueue(backTarget_);

    FramePacer pacer;
    framesDrawn_ = 0;
    bool running = device_->run();
    while (running && !done()) {
        if (style_.updateSensors && updateSensors) updateSensors();
        if (beforeEvents) beforeEvents();
        if (setsBackTarget_ && setBackTargetOfQueue && isBackTargetOfQueueShown && !isBackTargetOfQueueShown())
            setBackTargetOfQueue(backTarget_);
        irr::SEvent event;
        bool events = false;
        while (popEvent && popEvent(event)) {
            events = true;
            if (style_.screenEvents && screenEvent) screenEvent(event);
            if (onEvent) onEvent(event);
        }
        // The events may have finished the dialog: leave before waiting or drawing again. running
        // is still true here, so run() reports a normal end.
        if (done()) break;
        if (style_.waitWhileInactive && waitWhileInactive) waitWhileInactive();
        const std::uint64_t shown = mixDigestValue(shownState ? shownState() : 0, digestGui(gui));
        const bool moving = style_.drawOverlay && overlayMoving && overlayMoving();
        // shouldDraw() stands first so that the pacer is asked on every pass, even one that a
        // moving overlay draws anyway.
        if (!pacer.shouldDraw(events || style_.drawsEveryPass, shown, gui) && !moving) {
            if (idle) {
                idle();
            } else {
                waitForInput(device_, FramePacer::kIdlePassMs);
            }
            running = device_->run();
            continue;
        }
        ++framesDrawn_;
        driver->beginScene(true, true, style_.clearColor);
        if (drawUnder) drawUnder();
        gui->drawAll();
        if (drawOver) drawOver();
        if (style_.drawOverlay && drawOverlay) drawOverlay();
        // Nothing else paces a dialog on the desktop: the frame floor keeps it from spinning.
        if (frameFloor) frameFloor();
        driver->endScene();
        running = device_->run();
    }

    // The earlier target comes back only while the queue still holds the dialog's own; a target
    // that other code has set meanwhile stays.
    if (setsBackTarget_ && setBackTargetOfQueue && getBackTargetOfQueue && getBackTargetOfQueue() == backTarget_)
        setBackTargetOfQueue(previousBackTarget);
    return running;
}

}  // namespace altivue
