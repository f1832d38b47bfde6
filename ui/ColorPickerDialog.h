#pragma once
// Sets a colour by its red, green, blue and (optionally) alpha components, 0 to 255 each, with an edit box
// and a slider per component and a preview over a transparency pattern. It runs no loop: its owner passes
// it every event while it is open, calls draw once a frame after the GUI, and reads the result when it has
// closed.

#include <irrlicht.h>

#include <vector>

namespace altivue {

class UiContext;

class ColorPickerDialog {
public:
    // Component rows, in the order they are shown.
    enum Component { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3, kComponentCount = 4 };

    // Builds the hidden window. color: ARGB.
    ColorPickerDialog(UiContext* context, irr::u32 color);
    // Removes every element of the picker from the GUI.
    ~ColorPickerDialog();
    ColorPickerDialog(const ColorPickerDialog&) = delete;
    ColorPickerDialog& operator=(const ColorPickerDialog&) = delete;

    void setColor(irr::u32 color) { color_ = color; }
    irr::u32 getColor() const { return color_; }
    // Shows the picker for the current colour; without alpha the colour becomes opaque and the alpha row
    // is hidden. Cancel becomes the back target.
    void open(bool withAlpha);
    bool isOpen() const { return window_->isVisible(); }
    // Whether the last closing was by Ok.
    bool wasAccepted() const { return accepted_; }
    void onEvent(const irr::SEvent& event);
    // The preview, while open; also takes the focus back from elements outside the picker.
    void draw();

    irr::gui::IGUIWindow* getWindow() const { return window_; }
    irr::gui::IGUIEditBox* getEditBox(Component component) const { return editBoxes_[component]; }
    irr::gui::IGUIScrollBar* getSlider(Component component) const { return sliders_[component]; }
    irr::gui::IGUIStaticText* getLabel(Component component) const { return labels_[component]; }
    irr::gui::IGUIButton* getOkButton() const { return okButton_; }
    irr::gui::IGUIButton* getCancelButton() const { return cancelButton_; }
    // The preview rectangle on the screen for the window's current place.
    irr::core::recti getPreviewRect() const;

private:
    irr::u32 getComponent(int component) const;
    void setComponent(int component, irr::u32 value);
    bool isOwnElement(const irr::gui::IGUIElement* element) const;
    void collectElements(irr::gui::IGUIElement* element);

    UiContext* context_;  // not owned
    irr::u32 color_;
    bool accepted_ = false;
    bool withAlpha_ = false;
    [[maybe_unused]] irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
    irr::gui::IGUIEnvironment* environment_;
    irr::s32 screenWidth_;
    irr::s32 screenHeight_;
    irr::core::recti windowRect_;
    irr::gui::IGUIWindow* window_ = nullptr;  // grabbed: stays valid until the destructor
    irr::gui::IGUIStaticText* labels_[kComponentCount] = {};
    irr::gui::IGUIEditBox* editBoxes_[kComponentCount] = {};
    irr::gui::IGUIScrollBar* sliders_[kComponentCount] = {};
    irr::gui::IGUIButton* okButton_ = nullptr;
    irr::gui::IGUIButton* cancelButton_ = nullptr;
    std::vector<irr::gui::IGUIElement*> ownElements_;  // the window and everything inside it
    irr::video::ITexture* alphaBackground_ = nullptr;
};

}  // namespace altivue
