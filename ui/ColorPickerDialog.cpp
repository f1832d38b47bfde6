/*
 * Edits one packed ARGB value through four rows of controls that are kept in step with each other.
 * The constructor builds the window once and hides it; open loads the current colour into the
 * controls and shows it. While it is open, onEvent writes a change in an edit box or slider into
 * color_ and updates the other control of that row, and draw paints the preview from the same
 * value. Ok and Cancel both just hide the window and record which was pressed, so the owner checks
 * isOpen and then wasAccepted.
 */
#include "ui/ColorPickerDialog.h"

#include "core/Text.h"
#include "ui/Button.h"
#include "ui/EventReceiver.h"
#include "ui/Renderer2D.h"
#include "ui/UiContext.h"

#include <algorithm>

namespace altivue {

using namespace irr;
using namespace irr::gui;

namespace {

// Indexed by Component like kShifts and the control arrays, so their orders must change together.
const wchar_t* const kLabels[ColorPickerDialog::kComponentCount] = {L"R:", L"G:", L"B:", L"A:"};
// Bit position of each component in an ARGB colour, in row order.
constexpr u32 kShifts[ColorPickerDialog::kComponentCount] = {16, 8, 0, 24};
const char* const kAlphaBackground = "media/alpha_back.png";

}  // namespace

ColorPickerDialog::ColorPickerDialog(UiContext* context, u32 color)
    : context_(context),
      color_(color),
      device_(context->device),
      driver_(context->device->getVideoDriver()),
      environment_(context->device->getGUIEnvironment()) {
    const core::dimension2du screen = driver_->getScreenSize();
    screenWidth_ = static_cast<s32>(screen.Width);
    screenHeight_ = static_cast<s32>(screen.Height);
    const s32 W = screenWidth_;
    const s32 H = screenHeight_;
    // Small screens give the whole screen to the picker.
    const s32 f = W > 614 ? static_cast<s32>(W * 0.76875) : W;
    const s32 l = H > 249 ? static_cast<s32>(H * 0.5) : H;
    windowRect_ = core::recti(W / 2 - f / 2, H / 2 - l / 2, W / 2 + f / 2, H / 2 + l / 2);
    window_ = environment_->addWindow(windowRect_, false, L"", nullptr, -1);
    // The extra reference keeps window_ valid even if the GUI is cleared first; the destructor
    // gives it back.
    window_->grab();
    window_->setDrawTitlebar(false);
    window_->getCloseButton()->setVisible(false);

    // Rows are m / 7 high and start 3m / 14 apart. For a window 240 high, m is 200: red spans 10
    // to 38, green 52 to 81, blue 95 to 124, alpha 138 to 167, and the buttons follow from 181 to
    // 210.
    const s32 m = l - 40;
    const s32 tops[kComponentCount] = {10, 3 * m / 14 + 10, 3 * m / 7 + 10, 9 * m / 14 + 10};
    const s32 bottoms[kComponentCount] = {m / 7 + 10, 5 * m / 14 + 10, 4 * m / 7 + 10, 11 * m / 14 + 10};
    for (int i = 0; i < kComponentCount; ++i) {
        labels_[i] = environment_->addStaticText(kLabels[i], core::recti(f / 3, tops[i], 5 * f / 12, bottoms[i]), false,
                                                 false, window_, -1);
        editBoxes_[i] =
            environment_->addEditBox(L"", core::recti(5 * f / 12, tops[i], f / 2, bottoms[i]), false, window_, -1);
        sliders_[i] =
            environment_->addScrollBar(true, core::recti(f / 2, tops[i], 11 * f / 12, bottoms[i]), window_, -1);
        sliders_[i]->setMin(0);
        sliders_[i]->setMax(255);
        sliders_[i]->setSmallStep(1);
    }
    const core::recti cancelRect(f / 5, 6 * m / 7 + 10, 2 * f / 5, l - 30);
    const core::recti okRect(3 * f / 5, 6 * m / 7 + 10, 4 * f / 5, l - 30);
    cancelButton_ = addButton(environment_, cancelRect, window_, -1, L"Cancel");
    okButton_ = addButton(environment_, okRect, window_, -1, L"Ok");

    window_->setVisible(false);
    // Must run after the last control is added, since elements created later would not count as
    // the picker's own and would lose the focus in draw.
    collectElements(window_);
    alphaBackground_ = driver_->getTexture(context_->getFullPath(kAlphaBackground).c_str());
}

ColorPickerDialog::~ColorPickerDialog() {
    // Removing the window takes its controls out of the GUI with it; drop then releases the
    // reference grabbed in the constructor.
    window_->remove();
    window_->drop();
}

void ColorPickerDialog::collectElements(IGUIElement* element) {
    ownElements_.push_back(element);
    for (IGUIElement* child : element->getChildren()) collectElements(child);
}

// Compares pointers without following them, so a null focus simply counts as outside.
bool ColorPickerDialog::isOwnElement(const IGUIElement* element) const {
    return std::find(ownElements_.begin(), ownElements_.end(), element) != ownElements_.end();
}

u32 ColorPickerDialog::getComponent(int component) const {
    return (color_ >> kShifts[component]) & 0xffu;
}

// Clears the component's 8 bits, then inserts the low 8 bits of value, leaving the other three
// untouched. Setting green to 0x80 in 0xFF336699 gives 0xFF338099.
void ColorPickerDialog::setComponent(int component, u32 value) {
    const u32 shift = kShifts[component];
    color_ = (color_ & ~(0xffu << shift)) | ((value & 0xffu) << shift);
}

void ColorPickerDialog::open(bool withAlpha) {
    withAlpha_ = withAlpha;
    window_->setVisible(true);
    // Puts a window that was dragged during an earlier use back in the centre.
    window_->setRelativePosition(windowRect_);
    environment_->getRootGUIElement()->bringToFront(window_);
    // Must come before the loop, so that the hidden alpha row is loaded with 255 as well.
    if (!withAlpha) setComponent(kAlpha, 0xff);
    for (int i = 0; i < kComponentCount; ++i) {
        const u32 value = getComponent(i);
        editBoxes_[i]->setText(uintToWideString(value).c_str());
        sliders_[i]->setPos(static_cast<s32>(value));
    }
    labels_[kAlpha]->setVisible(withAlpha);
    editBoxes_[kAlpha]->setVisible(withAlpha);
    sliders_[kAlpha]->setVisible(withAlpha);
    // Clears the result of the previous use, so wasAccepted stays false until Ok is clicked.
    accepted_ = false;
    environment_->setFocus(window_);
    context_->eventReceiver->setBackTarget(cancelButton_);
}

void ColorPickerDialog::onEvent(const SEvent& event) {
    if (event.EventType != EET_GUI_EVENT) return;
    const IGUIElement* caller = event.GUIEvent.Caller;
    switch (event.GUIEvent.EventType) {
        case EGET_EDITBOX_CHANGED:
            for (int i = 0; i < kComponentCount; ++i)
                if (caller == editBoxes_[i]) {
                    // The colour keeps the low 8 bits of what was typed; the slider shows it within its range.
                    const s32 typed = wideStringToInt(editBoxes_[i]->getText());
                    // Typing 300 stores 44, its low 8 bits. The edit box keeps the typed text, as
                    // rewriting it would disturb the user's typing.
                    setComponent(i, static_cast<u32>(typed));
                    sliders_[i]->setPos(typed);
                }
            break;
        case EGET_SCROLL_BAR_CHANGED:
            for (int i = 0; i < kComponentCount; ++i)
                if (caller == sliders_[i]) {
                    const s32 position = sliders_[i]->getPos();
                    // The slider's range of 0 to 255 fits a component exactly, so no bits are lost
                    // here.
                    setComponent(i, static_cast<u32>(position));
                    editBoxes_[i]->setText(intToWideString(position).c_str());
                }
            break;
        case EGET_BUTTON_CLICKED:
            if (caller == okButton_ || caller == cancelButton_) {
                // Cancel does not restore the earlier colour: getColor still returns the edited
                // value, and the owner must look at wasAccepted before using it.
                accepted_ = caller == okButton_;
                window_->setVisible(false);
            }
            break;
        default:
            break;
    }
}

// Measured from the window's absolute position, so the preview follows a drag. The height equals
// 4m / 7 of the constructor's layout: a window 240 high gives (960 - 160) / 7 = 114, so the
// preview ends level with the blue row at 124.
core::recti ColorPickerDialog::getPreviewRect() const {
    const core::recti area = window_->getAbsolutePosition();
    const s32 x1 = area.UpperLeftCorner.X;
    const s32 y1 = area.UpperLeftCorner.Y;
    const s32 dx = area.getWidth();
    return core::recti(x1 + dx / 12, y1 + 10, x1 + dx / 4, y1 + 10 + (area.getHeight() * 4 - 160) / 7);
}

void ColorPickerDialog::draw() {
    if (!isOpen()) return;
    const core::recti preview = getPreviewRect();
    // The pattern goes down first, so that a colour with alpha below 255 lets it show through.
    // Without the texture or the renderer, the colour is drawn alone.
    if (alphaBackground_ && context_->renderer2D) {
        context_->renderer2D->setColor(video::SColor(0xffffffff));
        context_->renderer2D->drawImage(alphaBackground_, preview.UpperLeftCorner, preview.getWidth(),
                                        preview.getHeight(), core::vector2df(0.0f, 0.0f), 0.0f);
    }
    driver_->draw2DRectangle(video::SColor(color_), preview);
    if (!isOwnElement(environment_->getFocus())) environment_->setFocus(window_);
}

}  // namespace altivue
