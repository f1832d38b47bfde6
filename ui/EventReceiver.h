#pragma once
// The application's one engine event receiver: listeners see each event first, the back key leaves an
// edit box or an open drop-down list or clicks a chosen button, the engine's log lines go to the program's
// log, and everything else waits in a bounded queue that the main loop and every modal dialog loop pop once
// per frame.

#include <irrlicht.h>

#include <deque>
#include <functional>
#include <vector>

namespace altivue {

class EventReceiver : public irr::IEventReceiver {
public:
    static constexpr irr::s32 kDefaultQueueLimit = 200;

    EventReceiver(irr::IrrlichtDevice* device, irr::s32 queueLimit);
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;

    // true: the event is absorbed and the engine's GUI does not see it.
    bool OnEvent(const irr::SEvent& event) override;

    bool hasEvents() const { return !queue_.empty(); }
    // The oldest queued event. Called only after hasEvents() returned true; on an empty queue it returns
    // an all-zero user event that no handler acts on.
    irr::SEvent popEvent();
    irr::s32 getQueuedCount() const { return static_cast<irr::s32>(queue_.size()); }
    // Removes every queued event for which keep returns false; the rest stay in order. keep sees the
    // events oldest first, once each.
    void retainEvents(const std::function<bool(const irr::SEvent&)>& keep);

    void addListener(irr::IEventReceiver* listener);
    // Removes the first registration of listener; nothing when it was never added.
    void removeListener(irr::IEventReceiver* listener);

    void setBackTarget(irr::gui::IGUIElement* target) { backTarget_ = target; }
    irr::gui::IGUIElement* getBackTarget() const { return backTarget_; }
    // A back target is set, is still in the GUI and shown: the back key would click it now.
    bool isBackTargetShown() const;

    // Mouse events inside rect (all edges included) are still queued but hidden from the engine's GUI.
    // null clears the rectangle.
    void setSwallowRect(const irr::core::recti* rect);

private:
    bool handleBackKeyRelease();
    bool handleJoystick(const irr::SEvent::SJoystickEvent& event);
    void enqueue(const irr::SEvent& event);
    bool isSwallowed(const irr::SEvent& event) const;

    irr::IrrlichtDevice* device_;  // not owned
    std::deque<irr::SEvent> queue_;
    irr::s32 queueLimit_;
    irr::core::array<irr::SJoystickInfo> joysticks_;
    std::vector<irr::SEvent::SJoystickEvent> joystickStates_;
    std::vector<irr::u32> joystickChangeTimes_;
    bool swallowEnabled_ = false;
    irr::core::recti swallowRect_;
    std::vector<irr::IEventReceiver*> listeners_;  // not owned, in order of registration
    irr::gui::IGUIElement* backTarget_ = nullptr;  // not owned
};

}  // namespace altivue
