#pragma once
// The program's push button. It behaves like the engine's button but takes its caption colour from the
// skin per element (getTextColor in ui/Skin.h), so that a button's style decides its caption colour.
// Every place that makes a button calls addButton below instead of IGUIEnvironment::addButton.

#include <irrlicht.h>

namespace altivue {

class Button : public irr::gui::IGUIButton {
public:
    Button(irr::gui::IGUIEnvironment* environment, irr::gui::IGUIElement* parent, irr::s32 id,
           const irr::core::recti& rectangle);
    ~Button() override;

    bool OnEvent(const irr::SEvent& event) override;
    void draw() override;

    void setOverrideFont(irr::gui::IGUIFont* font = nullptr) override;
    irr::gui::IGUIFont* getOverrideFont() const override { return overrideFont; }
    irr::gui::IGUIFont* getActiveFont() const override;
    void setImage(irr::video::ITexture* image = nullptr) override;
    void setImage(irr::video::ITexture* image, const irr::core::recti& pos) override;
    void setPressedImage(irr::video::ITexture* image = nullptr) override;
    void setPressedImage(irr::video::ITexture* image, const irr::core::recti& pos) override;
    void setSpriteBank(irr::gui::IGUISpriteBank* bank = nullptr) override;
    void setSprite(irr::gui::EGUI_BUTTON_STATE state, irr::s32 index,
                   irr::video::SColor color = irr::video::SColor(255, 255, 255, 255), bool loop = false) override;
    void setIsPushButton(bool isPushButton = true) override { pushButton = isPushButton; }
    bool isPushButton() const override { return pushButton; }
    void setPressed(bool pressed = true) override;
    bool isPressed() const override { return pressed; }
    void setUseAlphaChannel(bool useAlphaChannel = true) override { useAlpha = useAlphaChannel; }
    bool isAlphaChannelUsed() const override { return useAlpha; }
    void setDrawBorder(bool border = true) override { drawBorder = border; }
    bool isDrawingBorder() const override { return drawBorder; }
    void setScaleImage(bool scale = true) override { scaleImage = scale; }
    bool isScalingImage() const override { return scaleImage; }

private:
    struct Sprite {
        irr::s32 index = -1;
        irr::video::SColor color;
        bool loop = false;
    };
    void setTexture(irr::video::ITexture*& slot, irr::video::ITexture* image);
    void drawImage(irr::video::ITexture* image, const irr::core::recti& source, const irr::core::vector2di& offset);
    void drawSprite(irr::gui::EGUI_BUTTON_STATE state, irr::u32 startTime, const irr::core::vector2di& center);

    irr::gui::IGUIFont* overrideFont = nullptr;
    irr::gui::IGUISpriteBank* spriteBank = nullptr;
    Sprite sprites[irr::gui::EGBS_COUNT];
    irr::video::ITexture* image = nullptr;
    irr::video::ITexture* pressedImage = nullptr;
    irr::core::recti imageRect;
    irr::core::recti pressedImageRect;
    irr::u32 clickTime = 0;
    bool pushButton = false;
    bool pressed = false;
    bool useAlpha = false;
    bool drawBorder = true;
    bool scaleImage = false;
};

// Hands a GUI event from `caller` to its parent, the way the engine's elements report to the application.
void sendGuiEvent(irr::gui::IGUIElement* caller, irr::gui::EGUI_EVENT_TYPE type);

// Makes one of the program's buttons, with the arguments of IGUIEnvironment::addButton; a null parent is
// the GUI root. The parent owns the button, as with the engine's call.
irr::gui::IGUIButton* addButton(irr::gui::IGUIEnvironment* environment, const irr::core::recti& rectangle,
                                irr::gui::IGUIElement* parent = nullptr, irr::s32 id = -1,
                                const wchar_t* text = nullptr, const wchar_t* tooltiptext = nullptr);

}  // namespace altivue
