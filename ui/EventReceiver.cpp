#include "ui/EventReceiver.h"

#include "core/Clock.h"
#include "core/Logger.h"
#include "ui/Keys.h"
#include "ui/MessageWindow.h"

#include <cstring>
#include <string>

namespace altivue {

using namespace irr;

namespace {

bool sameJoystickState(const SEvent::SJoystickEvent& a, const SEvent::SJoystickEvent& b) {
    if (a.ButtonStates != b.ButtonStates || a.POV != b.POV || a.Joystick != b.Joystick) return false;
    for (int i = 0; i < SEvent::SJoystickEvent::NUMBER_OF_AXES; ++i)
        if (a.Axis[i] != b.Axis[i]) return false;
    return true;
}

// The target and every ancestor up to the root report themselves visible.
bool isShownOnScreen(const gui::IGUIElement* element) {
    for (; element; element = element->getParent())
        if (!element->isVisible()) return false;
    return true;
}

// A modal window (a message box, say) that holds the focus keeps the back key for itself unless the
// target lies inside it: the dialog behind it must not be cancelled while the box waits for an answer.
bool isFocusHeldAwayFrom(const gui::IGUIElement* focused, const gui::IGUIElement* target) {
    for (const gui::IGUIElement* e = focused; e; e = e->getParent())
        if (e->getType() == gui::EGUIET_MODAL_SCREEN && !containsElement(e, target)) return true;
    return false;
}

// The combo box that the focused element belongs to (the box itself or its drop-down list), else null.
gui::IGUIElement* focusedComboBox(gui::IGUIElement* focused) {
    if (!focused) return nullptr;
    if (focused->getType() == gui::EGUIET_COMBO_BOX) return focused;
    gui::IGUIElement* parent = focused->getParent();
    if (focused->getType() == gui::EGUIET_LIST_BOX && parent && parent->getType() == gui::EGUIET_COMBO_BOX)
        return parent;
    return nullptr;
}

}  // namespace

EventReceiver::EventReceiver(IrrlichtDevice* device, s32 queueLimit) : device_(device), queueLimit_(queueLimit) {
    if (queueLimit_ < 1) queueLimit_ = 1;
    if (device_ && device_->activateJoysticks(joysticks_)) {
        SEvent::SJoystickEvent zero;
        std::memset(&zero, 0, sizeof zero);
        const u32 now = device_->getTimer()->getRealTime();
        for (u32 i = 0; i < joysticks_.size(); ++i) {
            joystickStates_.push_back(zero);
            joystickChangeTimes_.push_back(now);
        }
    } else {
        joysticks_.clear();
    }
}

bool EventReceiver::OnEvent(const SEvent& event) {
    if (event.EventType == EET_KEY_INPUT_EVENT && event.KeyInput.Key == KEY_ESCAPE && device_) {
        // Escape stands for the device's back key: send the event on as that key, so the queue, the
        // listeners and the GUI all see one key code.
        SEvent back = event;
        back.KeyInput.Key = KEY_BROWSER_BACK;
        back.KeyInput.Char = 0;
        device_->postEventFromUser(back);
        return true;
    }
    if (event.EventType == EET_KEY_INPUT_EVENT && event.KeyInput.Key == KEY_BROWSER_BACK &&
        !event.KeyInput.PressedDown) {
        if (handleBackKeyRelease()) return true;
    }
    if (event.EventType == EET_JOYSTICK_INPUT_EVENT) return handleJoystick(event.JoystickEvent);
    if (event.EventType == EET_LOG_TEXT_EVENT) {
        // The engine's own lines join the program's log instead of being printed beside it.
        if (event.LogEvent.Text) logMessage(std::string(event.LogEvent.Text) + "\n");
        return true;
    }

    // A copy, so that a listener may remove itself while it handles the event.
    const std::vector<IEventReceiver*> listeners = listeners_;
    for (IEventReceiver* listener : listeners)
        if (listener->OnEvent(event)) return true;

    enqueue(event);
    return isSwallowed(event);
}

bool EventReceiver::handleBackKeyRelease() {
    gui::IGUIEnvironment* environment = device_ ? device_->getGUIEnvironment() : nullptr;
    if (!environment) return false;
    gui::IGUIElement* focused = environment->getFocus();
    if (focused && focused->getType() == gui::EGUIET_EDIT_BOX) {
        environment->setFocus(nullptr);
        return true;
    }
    // An open drop-down list is one step: the back key closes it (a combo box closes its list on Escape and
    // answers true only then), and the dialog stays.
    if (gui::IGUIElement* combo = focusedComboBox(focused)) {
        SEvent escape;
        std::memset(&escape, 0, sizeof escape);
        escape.EventType = EET_KEY_INPUT_EVENT;
        escape.KeyInput.Key = KEY_ESCAPE;
        escape.KeyInput.PressedDown = true;
        if (combo->OnEvent(escape)) return true;
    }
    if (backTarget_ && isFocusHeldAwayFrom(focused, backTarget_)) return false;
    if (backTarget_) {
        gui::IGUIElement* target = backTarget_;
        backTarget_ = nullptr;
        // containsElement never dereferences the target, which may have been deleted since it was set.
        if (containsElement(environment->getRootGUIElement(), target) && isShownOnScreen(target)) {
            SEvent click;
            std::memset(&click, 0, sizeof click);
            click.EventType = EET_GUI_EVENT;
            click.GUIEvent.Caller = target;
            click.GUIEvent.Element = nullptr;
            click.GUIEvent.EventType = gui::EGET_BUTTON_CLICKED;
            device_->postEventFromUser(click);
            return true;
        }
    }
    environment->setFocus(nullptr);
    return false;
}

bool EventReceiver::isBackTargetShown() const {
    gui::IGUIEnvironment* environment = device_ ? device_->getGUIEnvironment() : nullptr;
    return backTarget_ && environment && containsElement(environment->getRootGUIElement(), backTarget_) &&
           isShownOnScreen(backTarget_);
}

bool EventReceiver::handleJoystick(const SEvent::SJoystickEvent& event) {
    for (u32 i = 0; i < joysticks_.size(); ++i) {
        if (joysticks_[i].Joystick != event.Joystick) continue;
        if (!sameJoystickState(joystickStates_[i], event))
            joystickChangeTimes_[i] = static_cast<u32>(getMilliseconds());
        joystickStates_[i] = event;
        break;
    }
    return true;
}

void EventReceiver::enqueue(const SEvent& event) {
    if (static_cast<s32>(queue_.size()) >= queueLimit_) {
        // Make room by dropping the oldest raw input (touches, keys, log lines). GUI events carry answers
        // that a dialog or a message box's creator waits for, so they go only when nothing else is left.
        auto victim = queue_.begin();
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if (it->EventType != EET_GUI_EVENT) {
                victim = it;
                break;
            }
        }
        queue_.erase(victim);
    }
    queue_.push_back(event);
}

bool EventReceiver::isSwallowed(const SEvent& event) const {
    if (!swallowEnabled_ || event.EventType != EET_MOUSE_INPUT_EVENT) return false;
    const s32 x = event.MouseInput.X;
    const s32 y = event.MouseInput.Y;
    return x >= swallowRect_.UpperLeftCorner.X && x <= swallowRect_.LowerRightCorner.X &&
           y >= swallowRect_.UpperLeftCorner.Y && y <= swallowRect_.LowerRightCorner.Y;
}

SEvent EventReceiver::popEvent() {
    SEvent event;
    std::memset(&event, 0, sizeof event);
    event.EventType = EET_USER_EVENT;
    if (!queue_.empty()) {
        event = queue_.front();
        queue_.pop_front();
    }
    return event;
}

void EventReceiver::retainEvents(const std::function<bool(const SEvent&)>& keep) {
    std::deque<SEvent> kept;
    for (const SEvent& event : queue_)
        if (keep(event)) kept.push_back(event);
    queue_.swap(kept);
}

void EventReceiver::addListener(IEventReceiver* listener) {
    listeners_.push_back(listener);
}

void EventReceiver::removeListener(IEventReceiver* listener) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (*it == listener) {
            listeners_.erase(it);
            return;
        }
    }
}

void EventReceiver::setSwallowRect(const core::recti* rect) {
    swallowEnabled_ = rect != nullptr;
    if (rect) swallowRect_ = *rect;
}

}  // namespace altivue
