#pragma once
// A whole application context on a scripted device: each run of the device first performs
// the next scheduled step, so a test drives a modal loop from inside with posted input events, as a user
// would, frame by frame. The device's frame limit ends every loop even when a script goes wrong. A manual
// clock makes the frame-time floor cost nothing.

#include "app/AppContext.h"
#include "core/Clock.h"
#include "platform/Platform.h"
#include "platform/PlatformDevice.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/ScriptedDevice.h"
#include "tests/support/UiTestSupport.h"
#include "ui/ComboBox.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace altivue::test {

struct PlaybackApp {
    static constexpr std::int64_t kFrameLimit = 600;

    explicit PlaybackApp(irr::video::E_DRIVER_TYPE driverType = irr::video::EDT_NULL, irr::u32 width = 800,
                         irr::u32 height = 600, const std::string& screenshot = "") {
        // Without a window manager the window is never focused: count it as active.
        setAlwaysActive(driverType != irr::video::EDT_NULL);
        device = createTestDevice<ScriptedDevice>(driverType, width, height, kFrameLimit, screenshot, &report);
        if (device) context = std::make_unique<AppContext>(device);
    }
    ~PlaybackApp() {
        if (const std::size_t pending = device ? device->abandonSteps() : 0) {
            ADD_FAILURE() << pending << " steps of the script never ran";
        }
        context.reset();
        if (device) device->drop();
        setAlwaysActive(false);
    }
    PlaybackApp(const PlaybackApp&) = delete;
    PlaybackApp& operator=(const PlaybackApp&) = delete;

    irr::gui::IGUIEnvironment* gui() const { return device->getGUIEnvironment(); }

    // ---- Posting input as a user gives it (call these from steps) ----
    void clickAt(irr::s32 x, irr::s32 y) {
        device->postEventFromUser(mouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, x, y));
        device->postEventFromUser(mouseEvent(irr::EMIE_LMOUSE_LEFT_UP, x, y));
    }
    void click(irr::gui::IGUIElement* element) {
        ASSERT_NE(element, nullptr);
        const irr::core::position2di centre = element->getAbsolutePosition().getCenter();
        clickAt(centre.X, centre.Y);
    }
    void type(const std::wstring& text) {
        for (wchar_t c : text) typeKey(device, irr::KEY_KEY_X, c);
    }
    void pressEnter() { typeKey(device, irr::KEY_RETURN, L'\r'); }

    // Schedules what a user does to put text into an edit box: tap it, wait until the input system has
    // selected its text, type, and confirm with Enter (which also takes the on-screen input away).
    void scheduleTyping(const std::function<irr::gui::IGUIElement*()>& box, const std::wstring& text) {
        device->then([this, box] { click(box()); });
        device->wait(10);
        device->then([this, text] { type(text); });
        device->then([this] { pressEnter(); });
    }
    // Opens a combo box's list with a tap and taps the item.
    void scheduleChoice(const std::function<irr::gui::IGUIElement*()>& combo, irr::s32 item) {
        device->then([this, combo] { click(combo()); });
        device->then([this, combo, item] {
            auto* box = static_cast<ComboBox*>(combo());
            irr::gui::IGUIListBox* list = box->getListBox();
            ASSERT_NE(list, nullptr) << "the list did not open";
            const irr::core::recti area = list->getAbsolutePosition();
            const irr::s32 row = box->getRowHeight();
            clickAt(area.UpperLeftCorner.X + 10, area.UpperLeftCorner.Y + row * item + row / 2);
        });
    }
    void scheduleClick(const std::function<irr::gui::IGUIElement*()>& element) {
        device->then([this, element] { click(element()); });
    }

    ScopedDataFolders folders;
    ManualClock clock{1000000};
    ScopedManualClock clockScope{clock};
    DeviceRunReport report;
    ScriptedDevice* device = nullptr;
    std::unique_ptr<AppContext> context;
};

// The first visible element (itself and its ancestors visible) of the type whose text is `text`.
inline irr::gui::IGUIElement* findVisible(irr::gui::IGUIElement* root, irr::gui::EGUI_ELEMENT_TYPE type,
                                          const wchar_t* text) {
    if (!root->isVisible()) return nullptr;
    if (root->getType() == type && std::wstring(root->getText()) == text) return root;
    for (irr::gui::IGUIElement* child : root->getChildren())
        if (irr::gui::IGUIElement* found = findVisible(child, type, text)) return found;
    return nullptr;
}

// The visible element of the type that shares the row (the same top edge) of the static text `label`.
inline irr::gui::IGUIElement* findBeside(irr::gui::IGUIElement* root, const wchar_t* label,
                                         irr::gui::EGUI_ELEMENT_TYPE type) {
    irr::gui::IGUIElement* text = findVisible(root, irr::gui::EGUIET_STATIC_TEXT, label);
    if (!text) return nullptr;
    for (irr::gui::IGUIElement* sibling : text->getParent()->getChildren())
        if (sibling->getType() == type && sibling->isVisible() &&
            sibling->getRelativePosition().UpperLeftCorner.Y == text->getRelativePosition().UpperLeftCorner.Y)
            return sibling;
    return nullptr;
}

}  // namespace altivue::test
