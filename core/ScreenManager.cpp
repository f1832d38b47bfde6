// Stand-in until the screen manager lands: only the timed messages and top elements the sensor side uses.
#include "core/ScreenManager.h"

namespace altivue {

void ScreenManager::setMessage(const void* key, const std::string& text, std::int32_t level, std::int32_t duration) {
    messages_[key] = Message{text, level, duration};
}

void ScreenManager::clearMessage(const void* key) { messages_.erase(key); }

void ScreenManager::addTopElement(irr::gui::IGUIElement* element) { topElements_.push_back(element); }

}  // namespace altivue
