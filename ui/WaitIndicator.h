#pragma once
// Keeps the screen alive while long work runs on the main thread: each call draws, at most every 0.05 s,
// a black screen with a text, a progress bar and a turning spinner, and tells whether the user pressed
// Cancel.

#include "ui/InputContext.h"

#include <irrlicht.h>

namespace altivue {

class UiContext;

class WaitIndicator {
public:
    explicit WaitIndicator(UiContext* context);
    explicit WaitIndicator(const InputContext& context);
    // Removes the Cancel button from the GUI.
    ~WaitIndicator();
    WaitIndicator(const WaitIndicator&) = delete;
    WaitIndicator& operator=(const WaitIndicator&) = delete;

    // Shows or hides the Cancel button; owners show it before a long operation and hide it after.
    void setVisible(bool visible);
    // 1 when the user pressed Cancel (the owner then stops its work), else 0. Answers that wait in the
    // event queue (GUI events such as a message box's reply) stay queued; raw touches and keys, aimed at
    // a screen the user could not see, are dropped.
    irr::s32 update(const wchar_t* text, irr::f32 progress);

    irr::gui::IGUIButton* getCancelButton() const { return cancelButton_; }
    // The spinner's angle in degrees at a program clock reading: clockwise, 36 degrees a second.
    static irr::f32 spinnerAngle(double seconds);

private:
    double lastDraw_;
    InputContext context_;
    irr::video::IVideoDriver* driver_;
    irr::gui::IGUIEnvironment* environment_;
    irr::gui::IGUIButton* cancelButton_;
    irr::video::ITexture* spinner_;
};

}  // namespace altivue
