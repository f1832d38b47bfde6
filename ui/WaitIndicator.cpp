/*
 * Draws frames and reads input from inside a long operation, whose owner has to call update again
 * and again. An update first checks the frame interval, then handles events, then paints, so a
 * Cancel click is answered before another frame is drawn. The Cancel button lives in the GUI
 * environment, but this code holds a reference of its own to it.
 */
#include "ui/WaitIndicator.h"

#include "core/Clock.h"
#include "core/Logger.h"
#include "ui/Button.h"
#include "ui/EventReceiver.h"
#include "ui/Renderer2D.h"

#include <cmath>
#include <cstdio>

namespace altivue {

using namespace irr;

namespace {

constexpr double kMinDrawIntervalSeconds = 0.05;

}  // namespace

WaitIndicator::WaitIndicator(const InputContext& context)
    : lastDraw_(getSeconds()),
      context_(context),
      driver_(context.device->getVideoDriver()),
      environment_(context.device->getGUIEnvironment()),
      cancelButton_(addButton(environment_, core::recti(0, 0, 10, 10), nullptr, -1, L"Cancel")),
      spinner_(context_.loadTexture("media/waiting.png")) {
    cancelButton_->grab();  // removing it stays safe even after the GUI was cleared
    cancelButton_->setVisible(false);
}

WaitIndicator::~WaitIndicator() {
    // The reference grabbed in the constructor keeps the button alive through remove, so drop has
    // to come last.
    cancelButton_->remove();
    cancelButton_->drop();
}

void WaitIndicator::setVisible(bool visible) {
    cancelButton_->setVisible(visible);
}

// Rounds to whole degrees and wraps them: 12.5 s gives 450, which becomes -90.
f32 WaitIndicator::spinnerAngle(double seconds) {
    const long n = std::lround(seconds * 36.0);
    return -static_cast<f32>(n % 360);
}

s32 WaitIndicator::update(const wchar_t* text, f32 progress) {
    const double now = getSeconds();
    // A call that comes too early reads no events either, so a Cancel click is noticed only by a
    // later call.
    if (now - lastDraw_ <= kMinDrawIntervalSeconds) return 0;

    const core::dimension2du screen = driver_->getScreenSize();
    const s32 W = static_cast<s32>(screen.Width);
    const s32 H = static_cast<s32>(screen.Height);
    // Placed again for each frame, so the button follows a changed screen size. On a 1000 by 800
    // screen it spans x 350 to 650 and y 600 to 650.
    cancelButton_->setRelativePosition(core::recti(static_cast<s32>((W - W * 0.3) * 0.5), static_cast<s32>(H * 0.75),
                                                   static_cast<s32>((W + W * 0.3) * 0.5),
                                                   static_cast<s32>(H * 0.75 + H * 0.0625)));
    lastDraw_ = now;

    context_.device->run();
    if (EventReceiver* events = context_.eventReceiver) {
        bool cancelled = false;
        // Returning true keeps an event in the queue.
        events->retainEvents([&](const SEvent& e) {
            if (cancelled) return true;  // after the Cancel click: left for the owner's loop
            if (e.EventType != EET_GUI_EVENT) return false;
            if (e.GUIEvent.EventType == gui::EGET_BUTTON_CLICKED && e.GUIEvent.Caller == cancelButton_) {
                cancelled = true;
                return false;
            }
            return true;
        });
        if (cancelled) {
            logPrintf("Cancel pressed\n");
            if (context_.messageScreen) context_.messageScreen(L"Please wait...");
            return 1;
        }
    }

    driver_->beginScene(true, true, video::SColor(0xff000000));
    if (gui::IGUIFont* font = environment_->getSkin()->getFont())
        font->draw(text, core::recti(0, 0, W, H / 2), video::SColor(0xffffffff), true, true);
    environment_->drawAll();
    if (Renderer2D* renderer = context_.renderer) {
        renderer->setColor(video::SColor(0xffc4c4c4));
        drawProgressBar(
            context_.device, video::SColor(0xc8ffffff),
            core::recti(W / 4, static_cast<s32>(H / 2 + H * 0.0625), 3 * W / 4, static_cast<s32>(H / 2 + H * 0.09375)),
            progress);
        const s32 size = static_cast<s32>(H * 0.0625);
        renderer->drawImage(spinner_, core::vector2di(W / 2, H / 2), size, size, core::vector2df(0.5f, 0.5f),
                            spinnerAngle(now));
        // Back to white, so the grey does not tint what the shared renderer draws next.
        renderer->setColor(video::SColor(0xffffffff));
    }
    driver_->endScene();
    return 0;
}

}  // namespace altivue
