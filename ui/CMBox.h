#pragma once
// The program's message box: a full-screen GUI element with a centred window holding a word-wrapped text
// and up to two buttons. It does not block its creator. The answer arrives later through the event queue
// as a GUI event whose Caller is the box: EGET_MESSAGEBOX_YES for the first button, EGET_MESSAGEBOX_NO
// for the second. After answering the box removes and destroys itself.

#include <irrlicht.h>

namespace altivue {

class CMBox : public irr::gui::IGUIElement {
public:
    // Create it with new and keep the pointer only to recognise the answer; never delete or drop it: the
    // GUI tree owns it. Without a first caption the box has no buttons and only the back key closes it,
    // answering nothing.
    CMBox(irr::IrrlichtDevice* device, const irr::core::stringw& text, const wchar_t* firstCaption,
          const wchar_t* secondCaption, irr::s32 firstId, irr::s32 secondId, bool modal, irr::f32 widthFraction,
          irr::f32 heightFraction);
    ~CMBox() override;

    bool OnEvent(const irr::SEvent& event) override;
    // Keeps the window, which the user can drag, inside the screen.
    void OnPostRender(irr::u32 timeMs) override;

    irr::gui::IGUIWindow* getWindow() const { return window_; }
    irr::gui::IGUIStaticText* getTextElement() const { return textElement_; }
    irr::gui::IGUIButton* getFirstButton() const { return firstButton_; }
    irr::gui::IGUIButton* getSecondButton() const { return secondButton_; }

private:
    // Posts the answer for button (null: none), then removes the box, which destroys it.
    void answer(irr::gui::IGUIButton* button);

    irr::gui::IGUIEnvironment* environment_;  // not owned
    irr::video::IVideoDriver* driver_;        // not owned
    irr::gui::IGUIWindow* window_ = nullptr;
    irr::gui::IGUIStaticText* textElement_ = nullptr;
    irr::gui::IGUIButton* firstButton_ = nullptr;
    irr::gui::IGUIButton* secondButton_ = nullptr;
    irr::s32 screenWidth_;
    irr::s32 screenHeight_;
};

// Size of text wrapped at spaces, tabs and line feeds to lines at most maxWidth wide, as the font draws
// it; a word wider than maxWidth stays whole on a line of its own.
irr::core::dimension2du measureWrappedText(irr::gui::IGUIFont* font, const irr::core::stringw& text, irr::s32 maxWidth);

}  // namespace altivue
