#pragma once
// An input method for the focused edit box: it draws itself while shown and types by posting ordinary
// engine key events through the device.

#include <irrlicht.h>

namespace altivue {

class IInput {
public:
    virtual void draw() = 0;
    // true when the event is to be passed on, false when the method consumed it.
    virtual bool onEvent(const irr::SEvent& event) = 0;
    virtual void show() = 0;
    virtual void setColor(irr::video::SColor color) = 0;
    virtual void hide() = 0;
    virtual ~IInput() = default;
};

// The method for a hardware keyboard: draws nothing and lets every event pass.
class KeyInput : public IInput {
public:
    void draw() override {}
    bool onEvent(const irr::SEvent&) override { return true; }
    void show() override {}
    void setColor(irr::video::SColor) override {}
    void hide() override {}
};

// Posts a press and then a release of one key through the device, with SystemKeyCode 0.
void postKey(irr::IrrlichtDevice* device, irr::EKEY_CODE key, wchar_t ch, bool control = false);
void postKeyInput(irr::IrrlichtDevice* device, const irr::SEvent::SKeyInput& input);

// The element whose text the input methods show in their preview: the focused one, unless it is a
// multi-line box; null without a focus.
irr::gui::IGUIElement* getPreviewElement(irr::IrrlichtDevice* device);
// Fills rect with fill and draws the element's text in black, centred and clipped to rect.
void drawTextPreview(irr::IrrlichtDevice* device, irr::gui::IGUIFont* font, irr::gui::IGUIElement* element,
                     const irr::core::recti& rect, irr::video::SColor fill);

}  // namespace altivue
