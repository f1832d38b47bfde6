// Stand-in until the screen manager lands: only the timed messages and top elements the sensor side uses.
#include "core/ScreenManager.h"

namespace altivue {

void ScreenManager::setMessage(const void* key, const std::string& text, irr::s32 level, irr::s32 durationMs) {
    messages_[key] = TimedMessage{text, level, durationMs};
}

void ScreenManager::clearMessage(const void* key) { messages_.erase(key); }

const TimedMessage* ScreenManager::getMessage(const void* key) const {
    const auto it = messages_.find(key);
    return it == messages_.end() ? nullptr : &it->second;
}

void ScreenManager::addTopElement(irr::gui::IGUIElement* element) { topElements_.push_back(element); }

}  // namespace altivue
