#include "ui/EventReceiver.h"

namespace altivue {

bool EventReceiver::OnEvent(const irr::SEvent& event)
{
    if (static_cast<irr::s32>(queue_.size()) >= queueLimit_)
        queue_.clear();
    queue_.push_back(event);
    return false;
}

irr::SEvent EventReceiver::popEvent()
{
    const irr::SEvent event = queue_.front();
    queue_.pop_front();
    return event;
}

}  // namespace altivue
