/*
 * Draws a plain face with a name, for panels and for factory previews alike. Both go through
 * drawNamedFace(), so a preview looks like the panel it stands for.
 */
#include "ui/NamedPanelFactory.h"

#include "core/Text.h"
#include "ui/UiContext.h"

#include <irrlicht.h>

namespace altivue {

const irr::video::SColor NamedPanel::kFaceColor(0xff2a3440);
const irr::video::SColor NamedPanel::kOutlineColor(0xffc8d2dc);

namespace {

// Pixels between the frame and the name.
constexpr irr::s32 kNameMargin = 4;

}  // namespace

void drawNamedFace(UiContext* context, const irr::core::recti& rect, const std::string& name) {
    irr::video::IVideoDriver* driver = context->device->getVideoDriver();
    driver->draw2DRectangle(NamedPanel::kFaceColor, rect);
    driver->draw2DRectangleOutline(rect, NamedPanel::kOutlineColor);
    irr::gui::IGUISkin* skin = context->device->getGUIEnvironment()->getSkin();
    irr::gui::IGUIFont* font = skin ? skin->getFont() : nullptr;
    // Without a skin or font the frame still shows, only the name is left out.
    if (!font) return;
    const irr::core::recti textRect(rect.UpperLeftCorner.X + kNameMargin, rect.UpperLeftCorner.Y + kNameMargin,
                                    rect.LowerRightCorner.X - kNameMargin, rect.LowerRightCorner.Y - kNameMargin);
    // The clip is the whole rectangle, not textRect: a long name may run through the right margin
    // but not out of the panel.
    font->draw(toWide(name).c_str(), textRect, NamedPanel::kOutlineColor, false, false, &rect);
}

void NamedPanel::render(irr::core::recti& viewport) {
    drawNamedFace(context_, viewport, name_);
}

IPanel* NamedPanelFactory::createPanel() {
    auto* panel = new NamedPanel(context_, name_);
    panel->factory = this;
    return panel;
}

}  // namespace altivue
