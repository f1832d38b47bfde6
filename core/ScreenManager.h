#pragma once
// Stand-in until the screen manager lands: only the timed messages and top elements the sensor side uses.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace irr::gui {
class IGUIElement;
}

namespace altivue {

class ScreenManager {
public:
    struct Message {
        std::string text;
        std::int32_t level;
        std::int32_t duration;
    };

    void setMessage(const void* key, const std::string& text, std::int32_t level, std::int32_t duration);
    void clearMessage(const void* key);
    void addTopElement(irr::gui::IGUIElement* element);

    const std::map<const void*, Message>& getMessages() const { return messages_; }

private:
    std::map<const void*, Message> messages_;
    std::vector<irr::gui::IGUIElement*> topElements_;
};

}  // namespace altivue
