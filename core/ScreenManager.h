#pragma once
// Stand-in until the screen manager lands: only the timed messages and top elements the sensor side uses.

#include <irrlicht.h>

#include <map>
#include <string>
#include <vector>

namespace altivue {

struct TimedMessage {
    std::string text;
    irr::s32 level = 0;
    irr::s32 duration = 0;
};

class ScreenManager {
public:
    void setMessage(const void* key, const std::string& text, irr::s32 level, irr::s32 durationMs);
    void clearMessage(const void* key);
    const TimedMessage* getMessage(const void* key) const;
    const std::map<const void*, TimedMessage>& getMessages() const { return messages_; }
    void addTopElement(irr::gui::IGUIElement* element);

private:
    std::map<const void*, TimedMessage> messages_;
    std::vector<irr::gui::IGUIElement*> topElements_;
};

}  // namespace altivue
