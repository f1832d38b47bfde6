#pragma once
// Watches the GUI focus: while an edit box has it, shows the current input method (on-screen keyboard,
// wipe input, or none for a hardware keyboard) with a button that cycles through them, refuses a change to a number
// box that makes its text no number in range (the old text stays and a short message shows under the box), and
// selects a number or destination box's text once a tap that focused it, or a tap on it while focused, is lifted.
// Also the frame clock: every frame lasts at least 36 ms.

#include "ui/IInput.h"
#include "ui/InputContext.h"
#include "ui/KeyButton.h"

#include <irrlicht.h>

#include <memory>
#include <string>
#include <vector>

namespace altivue {

class UiContext;
class IniFile;

class InputSystem : public irr::IEventReceiver {
public:
    static constexpr irr::s32 kMinFrameMs = 36;
    static constexpr irr::u32 kInitialColor = 0xa000ff00;
    static constexpr irr::u32 kRefusalMs = 2500;
    static constexpr irr::s32 kTapSlop = 8;  // pixels a tap's lift may stray from its press
    enum Method { kKeyInput = 0, kTouchKeyboard = 1, kWipeInput = 2, kMethodCount = 3 };

    // Registers itself as a listener of the context's event receiver.
    explicit InputSystem(UiContext* context);
    explicit InputSystem(const InputContext& context);
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // true: the event is consumed and neither queued nor seen by the engine's GUI.
    bool OnEvent(const irr::SEvent& event) override;
    // Once per frame after the GUI is drawn: shows, hides and draws the input method, selects the text of
    // a box whose focusing tap was lifted in this frame, then sleeps so that the frame lasts at least 36 ms. Returns
    // the frame rate.
    irr::f32 update();

    // Reads inputColor.A/.R/.G/.B from the root section (each modulo 256; missing keys read as 0).
    void applyInputColor(IniFile& config);
    void setInputColor(irr::video::SColor color);
    irr::video::SColor getInputColor() const { return inputColor_; }

    // Gives the edit box the focus without raising the input method over the screen: that comes when the user
    // taps the box (a dialog that focuses its search box on opening keeps its buttons in sight). Typing on a
    // hardware keyboard goes to the box at once.
    void focusWithoutInput(irr::gui::IGUIElement* editBox);
    irr::s32 getCurrentMethod() const { return current_; }
    // The message of the last refused change while it shows (kRefusalMs), else empty.
    std::wstring getRefusal() const;
    bool isShown() const { return shown_; }
    const KeyButton& getChangeButton() const { return *changeButton_; }

private:
    bool shouldShow(irr::gui::IGUIElement* focused) const;
    void guardNumber(irr::gui::IGUIElement* editBox);
    void noteNumberText();
    void placeCaretAfterRefusal();
    void drawRefusal();
    void selectPending();
    void selectAfterFocus(irr::gui::IGUIElement* focused);
    void sleepForFrameFloor();

    InputContext context_;
    irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
    irr::gui::IGUIEnvironment* guiEnvironment_;
    irr::f32 frameRate_ = 0.0f;
    irr::u32 lastFrameTime_;
    irr::video::SColor inputColor_{kInitialColor};
    std::unique_ptr<KeyButton> changeButton_;
    std::vector<std::unique_ptr<IInput>> inputs_;  // KeyInput, TouchKeyboard, WipeInput
    irr::s32 current_ = kTouchKeyboard;
    bool shown_ = false;
    bool pointerDown_ = false;
    irr::s32 focusState_ = 0;  // 0 idle, 1 an edit box was focused, 2 the touch that focused it was lifted
    bool selecting_ = false;   // the selection's own keys are passing through OnEvent
    // The box focused by focusWithoutInput until it is tapped or loses the focus; only compared, never used.
    const irr::gui::IGUIElement* quietBox_ = nullptr;
    // The focused number box's text before the input event being handled: what a refused change goes back to.
    const irr::gui::IGUIElement* numberBox_ = nullptr;
    std::wstring numberText_;
    std::wstring refusal_;
    irr::core::recti refusalNear_;
    irr::u32 refusalUntil_ = 0;
    irr::s32 caretAfterRefusal_ = -1;  // where the cursor goes back to in the restored text, -1 nowhere
    // A press on the focused number or destination box, and where: its lift there selects the text.
    bool pressOnFocused_ = false;
    irr::core::position2di pressAt_;
};

}  // namespace altivue
