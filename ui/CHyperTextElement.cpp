/*
 * Shows a hypertext document on a sunken pane, with an optional row of buttons above it for
 * history and text size. Both constructors load the document first, from a page or from a buffer,
 * and then share initialise for the style, the document area and the buttons. The buttons are
 * child elements, so their clicks arrive in OnEvent, which turns them into calls on the document.
 * draw passes the current textStyle to the document each time.
 */
#include "ui/CHyperTextElement.h"

#include <algorithm>

#include "ui/Button.h"
#include "ui/FontSet.h"

namespace altivue {

namespace {

const wchar_t* const kButtonTexts[CHyperTextElement::kButtonCount] = {L"<", L">", L"+", L"-", L"1"};
// The values index both kButtonTexts and buttons, so their order must match the captions above.
enum ButtonIndex { kBack, kForward, kLarger, kSmaller, kNormalSize };

// An element attaches itself only to a parent that is not null, so the root stands in before the
// base constructor runs.
irr::gui::IGUIElement* parentOrRoot(irr::IrrlichtDevice* device, irr::gui::IGUIElement* parent) {
    return parent ? parent : device->getGUIEnvironment()->getRootGUIElement();
}

}  // namespace

CHyperTextElement::CHyperTextElement(irr::IrrlichtDevice* device, const irr::core::recti& rectangle,
                                     const std::string& page, irr::s32 largestButtonWidth, irr::s32 buttonHeight,
                                     const std::optional<std::string>& basePath, irr::gui::IGUIElement* parent,
                                     const TextStyle* style, irr::s32 id)
    : irr::gui::IGUIElement(irr::gui::EGUIET_ELEMENT, device->getGUIEnvironment(), parentOrRoot(device, parent), id,
                            rectangle),
      document(device, page, basePath) {
    initialise(rectangle, largestButtonWidth, buttonHeight, style);
}

CHyperTextElement::CHyperTextElement(irr::IrrlichtDevice* device, const irr::core::recti& rectangle, const char* buffer,
                                     irr::s32 length, irr::s32 largestButtonWidth, irr::s32 buttonHeight,
                                     const std::optional<std::string>& basePath, irr::gui::IGUIElement* parent,
                                     const TextStyle* style, irr::s32 id)
    : irr::gui::IGUIElement(irr::gui::EGUIET_ELEMENT, device->getGUIEnvironment(), parentOrRoot(device, parent), id,
                            rectangle),
      document(device, buffer, length, basePath) {
    initialise(rectangle, largestButtonWidth, buttonHeight, style);
}

CHyperTextElement::~CHyperTextElement() = default;

void CHyperTextElement::initialise(const irr::core::recti& rectangle, irr::s32 largestButtonWidth,
                                   irr::s32 buttonHeight, const TextStyle* style) {
    // The style is copied, so later changes to the caller's object have no effect here. Its pane
    // colour is replaced below in either case.
    if (style) {
        textStyle = *style;
    } else {
        textStyle.textColor = Environment->getSkin()->getColor(irr::gui::EGDC_BUTTON_TEXT);
    }
    // The document is drawn on the sunken pane in this colour (draw below): its texts must read on it.
    textStyle.pane = Environment->getSkin()->getColor(irr::gui::EGDC_3D_HIGH_LIGHT);
    documentArea = rectangle;
    // A height below 1 means no button row: the document keeps the whole rectangle and buttons is
    // not filled.
    if (buttonHeight < 1) return;
    documentArea.UpperLeftCorner.Y += buttonHeight;

    const irr::s32 width = rectangle.getWidth();
    const irr::s32 gap = width / 20;
    // Four gaps separate the five buttons. With a width of 400 the gap is 20 and the share (400 -
    // 80) / 5 = 64; a largest width of 50 lowers that to 50, so the buttons start at 0, 70, 140,
    // 210 and 280, and the last runs from 280 to 400. Positions start at 0 because child
    // rectangles are relative to this element.
    const irr::s32 button = std::min((width - 4 * gap) / kButtonCount, largestButtonWidth);
    for (int i = 0; i < kButtonCount; ++i) {
        const irr::s32 left = i * (button + gap);
        // The last button takes what is left of the width.
        const irr::s32 right = i == kButtonCount - 1 ? width : left + button;
        buttons[i] = addButton(Environment, irr::core::recti(left, 0, right, buttonHeight), this, -1, kButtonTexts[i]);
    }
}

// Only the pointer is kept, so the font set must outlive its use here. The index is read once, so
// textStyle does not follow a later change of the set's current index until this is called again.
void CHyperTextElement::setFontSet(FontSet* fontSet) {
    textStyle.fontSet = fontSet;
    textStyle.fontIndex = fontSet ? fontSet->getCurrentIndex() : 0;
}

void CHyperTextElement::loadFile(const std::string& page, const std::optional<std::string>& newBasePath) {
    document.loadFile(page, newBasePath, true);
}

void CHyperTextElement::loadBuffer(const char* buffer, irr::s32 length) {
    document.parse(buffer, length);
}

// Mouse events go to the document first, wherever the pointer is, and the parent then receives
// every event, including the button clicks, before the document acts on them.
bool CHyperTextElement::OnEvent(const irr::SEvent& event) {
    const bool mouse = event.EventType == irr::EET_MOUSE_INPUT_EVENT;
    if (mouse) document.onMouseEvent(event.MouseInput);
    bool consumed = Parent ? Parent->OnEvent(event) : false;
    // Mouse events over the document count as consumed even if the parent declined them.
    if (mouse && documentArea.isPointInside(irr::core::vector2di(event.MouseInput.X, event.MouseInput.Y))) {
        consumed = true;
    }
    if (event.EventType == irr::EET_GUI_EVENT && event.GUIEvent.EventType == irr::gui::EGET_BUTTON_CLICKED) {
        const irr::gui::IGUIElement* caller = event.GUIEvent.Caller;
        // A null caller must not reach the comparisons, as it could match an entry that initialise
        // left unfilled.
        if (caller == nullptr) return consumed;
        if (caller == buttons[kBack]) document.back();
        if (caller == buttons[kForward]) document.forward();
        // Larger and smaller move the font offset one step through addClamped, while the last
        // button returns it to 0.
        if (caller == buttons[kLarger]) document.setFontOffset(addClamped(document.getFontOffset(), 1));
        if (caller == buttons[kSmaller]) document.setFontOffset(addClamped(document.getFontOffset(), -1));
        if (caller == buttons[kNormalSize]) document.setFontOffset(0);
    }
    return consumed;
}

void CHyperTextElement::draw() {
    if (!IsVisible) return;
    irr::gui::IGUISkin* skin = Environment->getSkin();
    skin->draw3DSunkenPane(this, skin->getColor(irr::gui::EGDC_3D_HIGH_LIGHT), false, true, documentArea,
                           &AbsoluteClippingRect);
    // The document is inset on all four sides to stay off the pane's edge, and is drawn after the
    // pane, whose fill would otherwise cover it.
    irr::core::recti inner = documentArea;
    inner.UpperLeftCorner += irr::core::vector2di(kInnerMargin, kInnerMargin);
    inner.LowerRightCorner -= irr::core::vector2di(kInnerMargin, kInnerMargin);
    document.draw(textStyle, inner);
    irr::gui::IGUIElement::draw();
}

}  // namespace altivue
