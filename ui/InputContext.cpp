/*
 * Loads textures through the resolved path and picks the preview font, falling back to the skin's
 * when screenFont is unset or returns null.
 */
#include "ui/InputContext.h"

namespace altivue {

using namespace irr;

video::ITexture* InputContext::loadTexture(const std::string& path) const {
    return device->getVideoDriver()->getTexture(resolve(path).c_str());
}

gui::IGUIFont* InputContext::getPreviewFont() const {
    if (screenFont)
        if (gui::IGUIFont* font = screenFont()) return font;
    return device->getGUIEnvironment()->getSkin()->getFont();
}

}  // namespace altivue
