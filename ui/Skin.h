#pragma once
// The program's GUI skin. It wraps the engine's classic skin and draws buttons, sunken panes, window
// backgrounds and rectangles with nine-part frames. A button's look is its style, chosen by the element's
// ID: callers ask getStyleIndex for a style by name and give the index to the element as its ID.
// The skin also keeps named frames that panels draw with, and named colours.

#include <irrlicht.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/SkinFrame.h"

namespace altivue {

class DataLocation;
class Renderer2D;

struct SkinStyle {
    enum Look : irr::s32 { Frames = 0, Textures = 1, None = 2 };
    irr::s32 look = Frames;  // 0: the nine-part button frames, 1: the plain button textures, other: no pane
    // Corner colours in the order that draw2DImage takes them: upper-left, lower-left, lower-right, upper-right.
    irr::video::SColor colors[4];
    bool useColors = false;
    irr::video::ITexture* icon = nullptr;
    irr::video::SColor textColor;
    bool useTextColor = false;
};

class Skin : public irr::gui::IGUISkin {
public:
    // `defaultSkin` is the engine's classic skin (createSkin with EGST_WINDOWS_CLASSIC); the skin keeps a
    // reference to it. Its images lie in the bundle's media/, whose paths the data location passes on
    // unchanged; the data location may be null. Release the skin with drop().
    Skin(irr::gui::IGUISkin* defaultSkin, irr::IrrlichtDevice* device, Renderer2D* renderer,
         DataLocation* dataLocation);
    ~Skin() override;
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // Index of the style registered under the name, -1 when there is none.
    irr::s32 getStyleIndex(const std::string& name) const;
    // A named frame, owned by the skin; null when unknown.
    SkinFrame* getFrame(const std::string& name) const;
    // A named colour, or the EGDC_3D_HIGH_LIGHT colour when the name is unknown.
    irr::video::SColor getNamedColor(const std::string& name) const;
    // Appends a style and maps the name to it, replacing an earlier mapping of that name.
    irr::s32 addStyle(const std::string& name, const SkinStyle& style);

    irr::u32 getStyleCount() const { return static_cast<irr::u32>(styles.size()); }
    const SkinStyle& getStyle(irr::s32 index) const { return styles[index]; }
    // The style that an element's ID selects: the style at that index, else (negative, too large, no
    // element) the default style "stdNormal".
    const SkinStyle& getStyleOf(const irr::gui::IGUIElement* element) const;
    irr::s32 getDefaultStyleIndex() const { return defaultStyle; }

    // Caption colour of an element: its style's text colour when the style sets one, else the button text
    // colour when enabled and the grey text colour when not.
    irr::video::SColor getTextColor(irr::gui::IGUIElement* element) const;

    // IGUISkin: colours, sizes, texts, fonts, sprites and icons are the classic skin's.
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
                                  const irr::core::recti* clip = nullptr) override;
    void draw3DButtonPanePressed(irr::gui::IGUIElement* element, const irr::core::recti& rect,
                                 const irr::core::recti* clip = nullptr) override;
    void draw3DSunkenPane(irr::gui::IGUIElement* element, irr::video::SColor bgcolor, bool flat, bool fillBackGround,
                          const irr::core::recti& rect, const irr::core::recti* clip = nullptr) override;
    irr::core::recti draw3DWindowBackground(irr::gui::IGUIElement* element, bool drawTitleBar,
                                            irr::video::SColor titleBarColor, const irr::core::recti& rect,
                                            const irr::core::recti* clip = nullptr,
                                            irr::core::recti* checkClientArea = nullptr) override;
    void draw3DMenuPane(irr::gui::IGUIElement* element, const irr::core::recti& rect,
                        const irr::core::recti* clip = nullptr) override;
    void draw3DToolBar(irr::gui::IGUIElement* element, const irr::core::recti& rect,
                       const irr::core::recti* clip = nullptr) override;
    void draw3DTabButton(irr::gui::IGUIElement* element, bool active, const irr::core::recti& rect,
                         const irr::core::recti* clip = nullptr,
                         irr::gui::EGUI_ALIGNMENT alignment = irr::gui::EGUIA_UPPERLEFT) override;
    void draw3DTabBody(irr::gui::IGUIElement* element, bool border, bool background, const irr::core::recti& rect,
                       const irr::core::recti* clip = nullptr, irr::s32 tabHeight = -1,
                       irr::gui::EGUI_ALIGNMENT alignment = irr::gui::EGUIA_UPPERLEFT) override;
    void drawIcon(irr::gui::IGUIElement* element, irr::gui::EGUI_DEFAULT_ICON icon,
                  const irr::core::position2di position, irr::u32 starttime = 0, irr::u32 currenttime = 0,
                  bool loop = false, const irr::core::recti* clip = nullptr) override;
    void draw2DRectangle(irr::gui::IGUIElement* element, const irr::video::SColor& color, const irr::core::recti& pos,
                         const irr::core::recti* clip = nullptr) override;
    irr::gui::EGUI_SKIN_TYPE getType() const override { return irr::gui::EGST_UNKNOWN; }

private:
    SkinFrame* addFrame(const std::string& name, const std::string& imagePath, irr::f32 imageRatio,
                        irr::f32 screenRatio);
    void makeCheckMarkDisc();
    void drawIconOf(const SkinStyle& style, const irr::core::recti& area, const irr::core::recti* clip);
    void drawPlainPane(const SkinStyle& style, irr::video::ITexture* texture, const irr::core::recti& source,
                       const irr::core::recti& rect, const irr::core::recti* clip);

    [[maybe_unused]] irr::IrrlichtDevice* device;
    [[maybe_unused]] DataLocation* dataLocation;  // kept for the skin's owner; media paths need no resolving
    Renderer2D* renderer;
    irr::gui::IGUISkin* defaultSkin;
    irr::video::IVideoDriver* driver;
    irr::video::ITexture* buttonTexture = nullptr;
    irr::video::ITexture* buttonPressedTexture = nullptr;
    irr::core::recti buttonSource;
    irr::core::recti buttonPressedSource;
    std::map<std::string, irr::s32> styleIndexByName;
    std::vector<SkinStyle> styles;
    std::map<std::string, std::unique_ptr<SkinFrame>> framesByName;
    std::map<std::string, irr::video::SColor> namedColors;
    SkinFrame* buttonNormalFrame = nullptr;
    SkinFrame* buttonPressedFrame = nullptr;
    SkinFrame* sunkenPaneFrame = nullptr;
    SkinFrame* sunkenPaneFlatFrame = nullptr;
    SkinFrame* rectangleFrame = nullptr;
    SkinFrame* windowBackgroundFrame = nullptr;
    SkinFrame* windowShadowFrame = nullptr;
    irr::s32 defaultStyle = -1;
    irr::video::SColor windowColors[4];
};

// Caption colour of an element under any skin: our Skin's own answer, else the classic rule (button text
// when enabled, grey text when not). The program's GUI elements take their caption colour from here.
irr::video::SColor getTextColor(irr::gui::IGUISkin* skin, irr::gui::IGUIElement* element);

}  // namespace altivue
