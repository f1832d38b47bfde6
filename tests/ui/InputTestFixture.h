#pragma once
// A null device with the event receiver installed, a manual clock and the input system: typing reaches
// real engine edit boxes as it does in the program.

#include "core/Clock.h"
#include "tests/support/UiTestSupport.h"
#include "ui/EventReceiver.h"
#include "ui/InputContext.h"
#include "ui/InputSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace altivue::test {

class InputTest : public ::testing::Test {
protected:
    explicit InputTest(irr::u32 width = 800, irr::u32 height = 600)
        : device(width, height),
          receiver(device.get(), EventReceiver::kDefaultQueueLimit),
          clockScope(clock),
          context(makeContext()),
          input(context) {
        device->setEventReceiver(&receiver);
    }

    irr::gui::IGUIEditBox* addEditBox(irr::s32 id, const wchar_t* text = L"",
                                      const irr::core::recti& rect = irr::core::recti(200, 100, 600, 130)) {
        return device.gui()->addEditBox(text, rect, true, nullptr, id);
    }

    // A tap at a point: press and release of the left button.
    void tap(irr::s32 x, irr::s32 y) {
        device->postEventFromUser(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, x, y));
        device->postEventFromUser(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, x, y));
    }
    void tap(const irr::core::recti& r) { tap(r.getCenter().X, r.getCenter().Y); }

    // Types each character as a hardware key press and release.
    void type(const std::string& text) {
        for (char c : text) typeKey(device.get(), keyCodeOf(c), static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }

    static irr::EKEY_CODE keyCodeOf(char c) {
        if (c >= '0' && c <= '9') return static_cast<irr::EKEY_CODE>(irr::KEY_KEY_0 + (c - '0'));
        if (c >= 'a' && c <= 'z') return static_cast<irr::EKEY_CODE>(irr::KEY_KEY_A + (c - 'a'));
        if (c >= 'A' && c <= 'Z') return static_cast<irr::EKEY_CODE>(irr::KEY_KEY_A + (c - 'A'));
        if (c == '-') return irr::KEY_MINUS;
        if (c == '.') return irr::KEY_PERIOD;
        if (c == ',') return irr::KEY_COMMA;
        return irr::KEY_SPACE;
    }

    // The key events waiting in the queue, oldest first; the queue is emptied.
    std::vector<irr::SEvent::SKeyInput> queuedKeys() {
        std::vector<irr::SEvent::SKeyInput> keys;
        while (receiver.hasEvents()) {
            const irr::SEvent e = receiver.popEvent();
            if (e.EventType == irr::EET_KEY_INPUT_EVENT) keys.push_back(e.KeyInput);
        }
        return keys;
    }

    // One frame of the main loop as far as the input system goes.
    void frame() { input.update(); }

    NullDevice device;
    EventReceiver receiver;
    ManualClock clock{1000};
    ScopedManualClock clockScope;
    InputContext context;
    InputSystem input;

private:
    InputContext makeContext() {
        InputContext c;
        c.device = device.get();
        c.eventReceiver = &receiver;
        return c;
    }
};

}  // namespace altivue::test
