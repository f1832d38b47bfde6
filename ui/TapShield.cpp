/*
 * Covers the root element's area and swallows the mouse input that reaches it, showing itself only
 * while a child is visible.
 */
#include "ui/TapShield.h"

namespace altivue {

using namespace irr;

TapShield::TapShield(gui::IGUIEnvironment* environment)
    : gui::IGUIElement(gui::EGUIET_ELEMENT, environment, environment->getRootGUIElement(), -1,
                       environment->getRootGUIElement()->getAbsolutePosition()) {
    // The right and lower edges follow the parent's, so a resized root stays covered.
    setAlignment(gui::EGUIA_UPPERLEFT, gui::EGUIA_LOWERRIGHT, gui::EGUIA_UPPERLEFT, gui::EGUIA_LOWERRIGHT);
}

bool TapShield::isVisible() const {
    // Hiding the shield itself overrides visible children.
    if (!IGUIElement::isVisible()) return false;
    for (const gui::IGUIElement* child : Children)
        if (child->isVisible()) return true;
    return false;
}

bool TapShield::OnEvent(const SEvent& event) {
    if (event.EventType == EET_MOUSE_INPUT_EVENT) return true;
    return IGUIElement::OnEvent(event);
}

}  // namespace altivue
