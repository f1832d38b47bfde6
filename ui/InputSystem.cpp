#include "ui/InputSystem.h"

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "ui/EditKind.h"
#include "ui/EventReceiver.h"
#include "ui/NumberBox.h"
#include "ui/TouchKeyboard.h"
#include "ui/WipeInput.h"

#include <algorithm>
#include <cstdlib>

namespace altivue {

using namespace irr;

namespace {

constexpr s32 kWipeSpan = 10;

gui::IGUIElement* focusedEditBox(gui::IGUIEnvironment* environment) {
    gui::IGUIElement* focused = environment->getFocus();
    return focused && focused->getType() == gui::EGUIET_EDIT_BOX ? focused : nullptr;
}

u32 nowMs() {
    return static_cast<u32>(getMilliseconds());
}

// Boxes whose whole text a tap selects, so that the next key replaces it.
bool selectsOnTap(const gui::IGUIElement* box) {
    const s32 id = box->getID();
    return id == DESTINATION_EDIT || id == DOUBLE_EDIT || id == INT_EDIT;
}

}  // namespace

InputSystem::InputSystem(const InputContext& context)
    : context_(context),
      device_(context.device),
      driver_(device_->getVideoDriver()),
      guiEnvironment_(device_->getGUIEnvironment()),
      lastFrameTime_(nowMs()) {
    if (context_.eventReceiver) context_.eventReceiver->addListener(this);
    const core::dimension2du screen = driver_->getScreenSize();
    changeButton_ = std::make_unique<KeyButton>(
        &context_, 0, 0, KEY_TAB,
        core::recti(0, 0, static_cast<s32>(0.2 * screen.Width), static_cast<s32>(0.125 * screen.Height)),
        context_.loadTexture("media/change.png"));
    inputs_.push_back(std::make_unique<KeyInput>());
    inputs_.push_back(std::make_unique<TouchKeyboard>(&context_, video::SColor(kInitialColor)));
    inputs_.push_back(std::make_unique<WipeInput>(&context_, video::SColor(kInitialColor), kWipeSpan));
}

InputSystem::~InputSystem() {
    if (context_.eventReceiver) context_.eventReceiver->removeListener(this);
}

bool InputSystem::OnEvent(const SEvent& event) {
    // The engine has handled the lift of the focusing tap (which places the cursor); the selection comes
    // before anything after it, so the keys typed next land in it however late the frame is.
    const bool input = event.EventType == EET_KEY_INPUT_EVENT || event.EventType == EET_MOUSE_INPUT_EVENT;
    if (caretAfterRefusal_ >= 0 && input && !selecting_) placeCaretAfterRefusal();
    if (focusState_ == 2 && input && !selecting_) selectPending();
    if (input) noteNumberText();
    if (shown_ && !inputs_[current_]->onEvent(event)) return true;

    if (event.EventType == EET_GUI_EVENT) {
        gui::IGUIElement* caller = event.GUIEvent.Caller;
        switch (event.GUIEvent.EventType) {
            case gui::EGET_EDITBOX_ENTER:
                if (caller && caller->getID() != MULTILINE_STRING_EDIT) guiEnvironment_->setFocus(nullptr);
                break;
            case gui::EGET_EDITBOX_CHANGED:
                // Text typed before the selection that follows a focusing tap is kept: selecting now would
                // let the next key replace it.
                if (caller && caller == focusedEditBox(guiEnvironment_)) focusState_ = 0;
                if (caller) guardNumber(caller);
                break;
            case gui::EGET_ELEMENT_FOCUSED:
                if (caller && caller->getType() == gui::EGUIET_EDIT_BOX) focusState_ = 1;
                if (caller != quietBox_) quietBox_ = nullptr;
                break;
            default:
                break;
        }
    } else if (event.EventType == EET_MOUSE_INPUT_EVENT) {
        const SEvent::SMouseInput& mouse = event.MouseInput;
        pointerDown_ = (mouse.ButtonStates & EMBSM_LEFT) != 0 && mouse.Event != EMIE_LMOUSE_LEFT_UP;
        if (shown_) {
            bool inside = false;
            if (changeButton_->handleTouch(mouse, &inside) && !changeButton_->isPressed()) {
                inputs_[current_]->hide();
                current_ = (current_ + 1) % kMethodCount;
                inputs_[current_]->show();
            }
            if (inside) return true;
        }
        if (mouse.Event == EMIE_LMOUSE_LEFT_UP && quietBox_ && quietBox_ == focusedEditBox(guiEnvironment_) &&
            quietBox_->getAbsoluteClippingRect().isPointInside(core::position2di(mouse.X, mouse.Y)))
            quietBox_ = nullptr;
        if (mouse.Event == EMIE_LMOUSE_LEFT_UP && focusState_ == 1) focusState_ = 2;
        // A tap on the box that already has the focus: the engine would put the cursor where tapped, which
        // right of a short number is its end, and the next key would append to it.
        const core::position2di at(mouse.X, mouse.Y);
        gui::IGUIElement* focused = focusedEditBox(guiEnvironment_);
        const bool onFocused = focused && selectsOnTap(focused) && focused->getAbsoluteClippingRect().isPointInside(at);
        if (mouse.Event == EMIE_LMOUSE_PRESSED_DOWN) {
            pressOnFocused_ = onFocused;
            pressAt_ = at;
        } else if (mouse.Event == EMIE_LMOUSE_LEFT_UP) {
            const bool tapped = std::abs(at.X - pressAt_.X) <= kTapSlop && std::abs(at.Y - pressAt_.Y) <= kTapSlop;
            if (pressOnFocused_ && onFocused && tapped) focusState_ = 2;
            pressOnFocused_ = false;
        }
    }
    return false;
}

void InputSystem::noteNumberText() {
    gui::IGUIElement* focused = focusedEditBox(guiEnvironment_);
    numberBox_ = isNumberBox(focused) ? focused : nullptr;
    if (numberBox_) numberText_ = focused->getText();
}

void InputSystem::placeCaretAfterRefusal() {
    const s32 position = caretAfterRefusal_;
    caretAfterRefusal_ = -1;
    if (!focusedEditBox(guiEnvironment_)) return;
    selecting_ = true;
    postKey(device_, KEY_HOME, 0);
    for (s32 i = 0; i < position; ++i) postKey(device_, KEY_RIGHT, 0);
    selecting_ = false;
}

void InputSystem::guardNumber(gui::IGUIElement* editBox) {
    // Only a change typed into the focused box has a known text before it; the dialog judges any other.
    if (!isNumberBox(editBox) || editBox != numberBox_) return;
    const NumberRange range = numberRangeOf(editBox);
    const std::wstring text = editBox->getText();
    const NumberFault fault = checkTypedNumber(text, range);
    if (fault == NumberFault::kNone) {
        numberText_ = text;
        return;
    }
    editBox->setText(numberText_.c_str());
    // The cursor goes back to where the change began; a key that replaced the whole (selected) text leaves it
    // selected again, so the next key still replaces it. Done before the next input, not from inside the box's
    // own event.
    const std::wstring& before = numberText_;
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < text.size() && before[prefix] == text[prefix]) ++prefix;
    const bool tail = prefix < before.size() && prefix < text.size() && before.back() == text.back();
    if (!before.empty() && prefix == 0 && !tail)
        focusState_ = 2;
    else
        caretAfterRefusal_ = static_cast<s32>(prefix);
    refusal_ = numberFaultMessage(fault, range);
    refusalNear_ = editBox->getAbsolutePosition();
    refusalUntil_ = nowMs() + kRefusalMs;
}

std::wstring InputSystem::getRefusal() const {
    return static_cast<s32>(refusalUntil_ - nowMs()) > 0 ? refusal_ : std::wstring();
}

void InputSystem::drawRefusal() {
    const std::wstring text = getRefusal();
    gui::IGUISkin* skin = guiEnvironment_->getSkin();
    gui::IGUIFont* font = skin ? skin->getFont() : nullptr;
    if (text.empty() || !font) return;
    const core::dimension2du size = font->getDimension(text.c_str());
    const s32 pad = 4;
    const s32 width = static_cast<s32>(size.Width) + 2 * pad;
    const s32 height = static_cast<s32>(size.Height) + 2 * pad;
    // Under the box, or above it where the screen ends.
    s32 top = refusalNear_.LowerRightCorner.Y + 2;
    if (top + height > static_cast<s32>(driver_->getScreenSize().Height))
        top = refusalNear_.UpperLeftCorner.Y - 2 - height;
    const core::recti r(refusalNear_.UpperLeftCorner.X, top, refusalNear_.UpperLeftCorner.X + width, top + height);
    driver_->draw2DRectangle(video::SColor(235, 110, 0, 0), r);
    font->draw(text.c_str(), r, video::SColor(255, 255, 255, 255), true, true);
}

void InputSystem::focusWithoutInput(gui::IGUIElement* editBox) {
    quietBox_ = editBox;
    guiEnvironment_->setFocus(editBox);
}

bool InputSystem::shouldShow(gui::IGUIElement* focused) const {
    if (!focused || focused->getID() == NO_EDIT || focused == quietBox_) return false;
    // Comes up only after the touch that focused the box is lifted.
    return !(pointerDown_ && !shown_);
}

f32 InputSystem::update() {
    gui::IGUIElement* focused = focusedEditBox(guiEnvironment_);
    const bool show = shouldShow(focused);
    if (show) {
        if (!shown_) inputs_[current_]->show();
        changeButton_->draw(true, inputColor_);
        inputs_[current_]->draw();
    } else if (shown_) {
        inputs_[current_]->hide();
    }
    shown_ = show;

    drawRefusal();
    if (caretAfterRefusal_ >= 0) placeCaretAfterRefusal();
    if (focusState_ == 2) selectPending();

    sleepForFrameFloor();
    return frameRate_;
}

void InputSystem::selectPending() {
    focusState_ = 0;
    selecting_ = true;
    selectAfterFocus(focusedEditBox(guiEnvironment_));
    selecting_ = false;
}

void InputSystem::selectAfterFocus(gui::IGUIElement* focused) {
    if (!focused) return;
    const s32 id = focused->getID();
    if (id != DESTINATION_EDIT && id != STRING_EDIT && id != DOUBLE_EDIT && id != INT_EDIT) return;
    // The cursor goes to the end; numbers and destinations also get their whole text selected, so that
    // typing replaces it.
    postKey(device_, KEY_END, 0);
    if (id != STRING_EDIT) postKey(device_, KEY_KEY_A, L'a', true);
}

void InputSystem::sleepForFrameFloor() {
    const s64 elapsed = getTimeDiff(nowMs(), lastFrameTime_);
    if (kMinFrameMs - elapsed >= 1) sleepMs(static_cast<s32>(std::min<s64>(kMinFrameMs - elapsed, kMinFrameMs)));
    const u32 now = nowMs();
    const u32 frameTime = getTimeDiff(now, lastFrameTime_);
    frameRate_ = frameTime > 0 ? 1000.0f / static_cast<f32>(frameTime) : 0.0f;
    lastFrameTime_ = now;
}

void InputSystem::applyInputColor(IniFile& config) {
    auto channel = [&](const char* key) {
        return static_cast<u32>(std::atoi(config.getValue("", key).c_str()) % 256) & 0xff;
    };
    setInputColor(video::SColor(channel("inputColor.A"), channel("inputColor.R"), channel("inputColor.G"),
                                channel("inputColor.B")));
}

void InputSystem::setInputColor(video::SColor color) {
    inputColor_ = color;
    for (auto& input : inputs_) input->setColor(color);
}

}  // namespace altivue
