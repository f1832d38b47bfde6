/*
 * Wraps a document element in a clickable button face. layout() must run before draw(): it
 * measures the child, derives the face from it and keeps the style, all of which draw() uses.
 * draw() also handles the click, choosing between the pressed, followed and normal looks from the
 * press state and the cursor.
 */
#include "ui/LinkElement.h"

#include "ui/HyperTextDocument.h"

namespace altivue {

// The margin is fixed here from the current screen height: 1080 * 0.0125 = 13.5, truncated to 13.
LinkElement::LinkElement(HyperTextDocument* document, std::string target, std::unique_ptr<IDocElement> child)
    : document(document),
      target(std::move(target)),
      child(std::move(child)),
      margin(truncateToS32(document->getDevice()->getVideoDriver()->getScreenSize().Height * kMarginFraction)) {}

irr::core::recti LinkElement::layout(const TextStyle& newStyle, irr::s32 width) {
    style = newStyle;
    style.textColor = document->getDevice()->getGUIEnvironment()->getSkin()->getColor(irr::gui::EGDC_BUTTON_TEXT);
    style.centred = true;
    childRect = child->layout(style, width - 2 * margin);
    // The top stays at the child's top and both vertical margins are added below; draw() then
    // moves the child down by one margin, which centres it.
    linkRect = irr::core::recti(childRect.UpperLeftCorner.X - margin, childRect.UpperLeftCorner.Y,
                                childRect.LowerRightCorner.X + margin, childRect.LowerRightCorner.Y + 2 * margin);
    return linkRect;
}

void LinkElement::draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
                       const irr::core::vector2di& cursor) {
    irr::gui::IGUISkin* skin = document->getDevice()->getGUIEnvironment()->getSkin();
    const irr::core::recti face = linkRect + position.UpperLeftCorner;
    const bool hovered = face.isPointInside(cursor);
    const irr::s32 x0 = position.UpperLeftCorner.X;
    const irr::s32 y0 = position.UpperLeftCorner.Y;
    const irr::s32 x1 = position.LowerRightCorner.X;
    const irr::s32 y1 = position.LowerRightCorner.Y;

    // The child moves one pixel right and down with the pressed face.
    if ((pressState == kPressJustPressed || pressState == kPressHeld) && hovered) {
        skin->draw3DButtonPanePressed(nullptr, face, &clip);
        child->draw(irr::core::recti(x0 + 1, y0 + margin + 1, x1 + 1, y1 + 1), clip, pressState, cursor);
        return;
    }
    skin->draw3DButtonPaneStandard(nullptr, face, &clip);
    // Releasing outside the face cancels the click. A target that is not allowed falls through to
    // the normal drawing.
    if (pressState == kPressJustReleased && hovered && HyperTextDocument::isAllowedTarget(target)) {
        document->followLink(target);
        if (style.fontSet) {
            if (irr::gui::IGUIFont* font = getStyleFont(style)) {
                font->draw(L"Loading...", face, style.textColor, true, true, &clip);
            }
        }
        return;
    }
    child->draw(irr::core::recti(x0, y0 + margin, x1, y1), clip, pressState, cursor);
}

}  // namespace altivue
