#include "ui/Skin.h"

namespace altivue {

namespace {

const irr::video::SColor kBackground(0xff40465b);

}  // namespace

Skin::Skin(irr::gui::IGUISkin* defaultSkin, irr::IrrlichtDevice*, Renderer2D*, DataLocation*)
    : defaultSkin_(defaultSkin)
{
    defaultSkin_->grab();
}

Skin::~Skin()
{
    defaultSkin_->drop();
}

irr::s32 Skin::getStyleIndex(const std::string&) const
{
    return -1;
}

irr::video::SColor Skin::getNamedColor(const std::string& name) const
{
    return name == "bg" ? kBackground : getColor(irr::gui::EGDC_3D_HIGH_LIGHT);
}

irr::video::SColor Skin::getColor(irr::gui::EGUI_DEFAULT_COLOR color) const
{
    return defaultSkin_->getColor(color);
}

void Skin::setColor(irr::gui::EGUI_DEFAULT_COLOR which, irr::video::SColor newColor)
{
    defaultSkin_->setColor(which, newColor);
}

irr::s32 Skin::getSize(irr::gui::EGUI_DEFAULT_SIZE size) const
{
    return defaultSkin_->getSize(size);
}

const wchar_t* Skin::getDefaultText(irr::gui::EGUI_DEFAULT_TEXT text) const
{
    return defaultSkin_->getDefaultText(text);
}

void Skin::setDefaultText(irr::gui::EGUI_DEFAULT_TEXT which, const wchar_t* newText)
{
    defaultSkin_->setDefaultText(which, newText);
}

void Skin::setSize(irr::gui::EGUI_DEFAULT_SIZE which, irr::s32 size)
{
    defaultSkin_->setSize(which, size);
}

irr::gui::IGUIFont* Skin::getFont(irr::gui::EGUI_DEFAULT_FONT which) const
{
    return defaultSkin_->getFont(which);
}

void Skin::setFont(irr::gui::IGUIFont* font, irr::gui::EGUI_DEFAULT_FONT which)
{
    defaultSkin_->setFont(font, which);
}

irr::gui::IGUISpriteBank* Skin::getSpriteBank() const
{
    return defaultSkin_->getSpriteBank();
}

void Skin::setSpriteBank(irr::gui::IGUISpriteBank* bank)
{
    defaultSkin_->setSpriteBank(bank);
}

irr::u32 Skin::getIcon(irr::gui::EGUI_DEFAULT_ICON icon) const
{
    return defaultSkin_->getIcon(icon);
}

void Skin::setIcon(irr::gui::EGUI_DEFAULT_ICON icon, irr::u32 index)
{
    defaultSkin_->setIcon(icon, index);
}

void Skin::draw3DButtonPaneStandard(irr::gui::IGUIElement* element, const irr::core::recti& rect,
                                    const irr::core::recti* clip)
{
    defaultSkin_->draw3DButtonPaneStandard(element, rect, clip);
}

void Skin::draw3DButtonPanePressed(irr::gui::IGUIElement* element, const irr::core::recti& rect,
                                   const irr::core::recti* clip)
{
    defaultSkin_->draw3DButtonPanePressed(element, rect, clip);
}

void Skin::draw3DSunkenPane(irr::gui::IGUIElement* element, irr::video::SColor bgcolor, bool flat,
                            bool fillBackGround, const irr::core::recti& rect, const irr::core::recti* clip)
{
    defaultSkin_->draw3DSunkenPane(element, bgcolor, flat, fillBackGround, rect, clip);
}

irr::core::recti Skin::draw3DWindowBackground(irr::gui::IGUIElement* element, bool drawTitleBar,
                                              irr::video::SColor titleBarColor, const irr::core::recti& rect,
                                              const irr::core::recti* clip, irr::core::recti* checkClientArea)
{
    return defaultSkin_->draw3DWindowBackground(element, drawTitleBar, titleBarColor, rect, clip, checkClientArea);
}

void Skin::draw3DMenuPane(irr::gui::IGUIElement* element, const irr::core::recti& rect, const irr::core::recti* clip)
{
    defaultSkin_->draw3DMenuPane(element, rect, clip);
}

void Skin::draw3DToolBar(irr::gui::IGUIElement* element, const irr::core::recti& rect, const irr::core::recti* clip)
{
    defaultSkin_->draw3DToolBar(element, rect, clip);
}

void Skin::draw3DTabButton(irr::gui::IGUIElement* element, bool active, const irr::core::recti& rect,
                           const irr::core::recti* clip, irr::gui::EGUI_ALIGNMENT alignment)
{
    defaultSkin_->draw3DTabButton(element, active, rect, clip, alignment);
}

void Skin::draw3DTabBody(irr::gui::IGUIElement* element, bool border, bool background, const irr::core::recti& rect,
                         const irr::core::recti* clip, irr::s32 tabHeight, irr::gui::EGUI_ALIGNMENT alignment)
{
    defaultSkin_->draw3DTabBody(element, border, background, rect, clip, tabHeight, alignment);
}

void Skin::drawIcon(irr::gui::IGUIElement* element, irr::gui::EGUI_DEFAULT_ICON icon,
                    const irr::core::position2di position, irr::u32 starttime, irr::u32 currenttime, bool loop,
                    const irr::core::recti* clip)
{
    defaultSkin_->drawIcon(element, icon, position, starttime, currenttime, loop, clip);
}

void Skin::draw2DRectangle(irr::gui::IGUIElement* element, const irr::video::SColor& color,
                           const irr::core::recti& pos, const irr::core::recti* clip)
{
    defaultSkin_->draw2DRectangle(element, color, pos, clip);
}

}  // namespace altivue
