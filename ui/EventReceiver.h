#pragma once
// Stand-in until the event queue lands: the application's engine event receiver with its bounded queue and
// back target; no listeners, no back key, no swallow rectangle.

#include <irrlicht.h>

#include <deque>

namespace altivue {

class EventReceiver : public irr::IEventReceiver {
public:
    EventReceiver(irr::IrrlichtDevice* device, irr::s32 queueLimit) : device_(device), queueLimit_(queueLimit) {}
    EventReceiver(const EventReceiver&) = delete;
    EventReceiver& operator=(const EventReceiver&) = delete;

    bool OnEvent(const irr::SEvent& event) override;
    bool hasEvents() const { return !queue_.empty(); }
    irr::SEvent popEvent();
    void setBackTarget(irr::gui::IGUIElement* target) { backTarget_ = target; }
    irr::gui::IGUIElement* getBackTarget() const { return backTarget_; }

private:
    irr::IrrlichtDevice* device_;
    std::deque<irr::SEvent> queue_;
    irr::s32 queueLimit_;
    irr::gui::IGUIElement* backTarget_ = nullptr;
};

}  // namespace altivue
