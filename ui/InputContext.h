#pragma once
// What the input methods, the input system and the wait indicator use of the application: the device, the
// event queue, the 2D drawing helper, path resolution and the screen font. The program builds it from the
// UiContext (makeInputContext); tests build it by hand on the null driver.

#include <irrlicht.h>

#include <functional>
#include <string>

namespace altivue {

class UiContext;
class EventReceiver;
class Renderer2D;

struct InputContext {
    irr::IrrlichtDevice* device = nullptr;
    EventReceiver* eventReceiver = nullptr;
    Renderer2D* renderer = nullptr;                           // icons are drawn only with a renderer
    std::function<std::string(const std::string&)> fullPath;  // UiContext::getFullPath; unset: unchanged
    std::function<irr::gui::IGUIFont*()> screenFont;          // unset or null: the skin's default font
    std::function<void(const wchar_t*)> messageScreen;        // showMessageScreen; unset: nothing shown

    std::string resolve(const std::string& path) const { return fullPath ? fullPath(path) : path; }
    // The texture at a resource path, or null when it cannot be loaded.
    irr::video::ITexture* loadTexture(const std::string& path) const;
    // The font of the text previews of the input methods.
    irr::gui::IGUIFont* getPreviewFont() const;
};

InputContext makeInputContext(UiContext* context);

}  // namespace altivue
