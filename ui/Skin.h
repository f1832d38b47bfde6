#pragma once
// The program's GUI skin over the engine's classic skin: named colours and named styles. Its styles, frames
// and icons are not part of the program yet: it knows the colour "bg", no style, and draws as the classic
// skin does.

#include <irrlicht.h>

#include <string>

namespace altivue {

class DataLocation;
class Renderer2D;

class Skin : public irr::gui::IGUISkin {
public:
    // Takes its own reference on the classic skin.
    Skin(irr::gui::IGUISkin* defaultSkin, irr::IrrlichtDevice* device, Renderer2D* renderer,
         DataLocation* dataLocation);
    ~Skin() override;

    // Index of the style registered under the name; -1 when there is none.
    irr::s32 getStyleIndex(const std::string& name) const;
    // The named colour, or the colour EGDC_3D_HIGH_LIGHT for an unknown name.
    irr::video::SColor getNamedColor(const std::string& name) const;
    irr::gui::IGUISkin* getDefaultSkin() const { return defaultSkin_; }

    irr::video::SColor getColor(irr::gui::EGUI_DEFAULT_COLOR color) const override;
    void setColor(irr::gui::EGUI_DEFAULT_COLOR which, irr::video::SColor newColor) override;
    irr::s32 getSize(irr::gui::EGUI_DEFAULT_SIZE size) const override;
    const wchar_t* getDefaultText(irr::gui::EGUI_DEFAULT_TEXT text) const override;
    void setDefaultText(irr::gui::EGUI_DEFAULT_TEXT which, const wchar_t* newText) override;
    void setSize(irr::gui::EGUI_DEFAULT_SIZE which, irr::s32 size) override;
    irr::gui::IGUIFont* getFont(irr::gui::EGUI_DEFAULT_FONT which = irr::gui::EGDF_DEFAULT) const override;
    void setFont(irr::gui::IGUIFont* font, irr::gui::EGUI_DEFAULT_FONT which = irr::gui::EGDF_DEFAULT) override;
    irr::gui::IGUISpriteBank* getSpriteBank() const override;
    void setSpriteBank(irr::gui::IGUISpriteBank* bank) override;
    irr::u32 getIcon(irr::gui::EGUI_DEFAULT_ICON icon) const override;
    void setIcon(irr::gui::EGUI_DEFAULT_ICON icon, irr::u32 index) override;
    void draw3DButtonPaneStandard(irr::gui::IGUIElement* element, const irr::core::recti& rect,
                                  const irr::core::recti* clip = 0) override;
    void draw3DButtonPanePressed(irr::gui::IGUIElement* element, const irr::core::recti& rect,
                                 const irr::core::recti* clip = 0) override;
    void draw3DSunkenPane(irr::gui::IGUIElement* element, irr::video::SColor bgcolor, bool flat,
                          bool fillBackGround, const irr::core::recti& rect, const irr::core::recti* clip = 0) override;
    irr::core::recti draw3DWindowBackground(irr::gui::IGUIElement* element, bool drawTitleBar,
                                            irr::video::SColor titleBarColor, const irr::core::recti& rect,
                                            const irr::core::recti* clip = 0,
                                            irr::core::recti* checkClientArea = 0) override;
    void draw3DMenuPane(irr::gui::IGUIElement* element, const irr::core::recti& rect,
                        const irr::core::recti* clip = 0) override;
    void draw3DToolBar(irr::gui::IGUIElement* element, const irr::core::recti& rect,
                       const irr::core::recti* clip = 0) override;
    void draw3DTabButton(irr::gui::IGUIElement* element, bool active, const irr::core::recti& rect,
                         const irr::core::recti* clip = 0,
                         irr::gui::EGUI_ALIGNMENT alignment = irr::gui::EGUIA_UPPERLEFT) override;
    void draw3DTabBody(irr::gui::IGUIElement* element, bool border, bool background, const irr::core::recti& rect,
                       const irr::core::recti* clip = 0, irr::s32 tabHeight = -1,
                       irr::gui::EGUI_ALIGNMENT alignment = irr::gui::EGUIA_UPPERLEFT) override;
    void drawIcon(irr::gui::IGUIElement* element, irr::gui::EGUI_DEFAULT_ICON icon,
                  const irr::core::position2di position, irr::u32 starttime = 0, irr::u32 currenttime = 0,
                  bool loop = false, const irr::core::recti* clip = 0) override;
    void draw2DRectangle(irr::gui::IGUIElement* element, const irr::video::SColor& color,
                         const irr::core::recti& pos, const irr::core::recti* clip = 0) override;
    irr::gui::EGUI_SKIN_TYPE getType() const override { return defaultSkin_->getType(); }

private:
    irr::gui::IGUISkin* defaultSkin_;
};

}  // namespace altivue
