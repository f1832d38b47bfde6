/*
 * Wraps one child element and lays it out with a changed copy of the style it receives, leaving
 * the caller's own style untouched.
 */
#include "ui/StyleElement.h"

#include "ui/FontSet.h"

namespace altivue {

StyleElement::StyleElement(HyperTextDocument* document, std::unique_ptr<IDocElement> child, irr::s32 sizeStep,
                           irr::video::SColor color, bool centred)
    : document(document), child(std::move(child)), color(color), centred(centred), sizeStep(sizeStep) {}

irr::core::recti StyleElement::layout(const TextStyle& style, irr::s32 width) {
    TextStyle own = style;
    own.textColor = color;
    own.centred = centred;
    // The step is relative, so nested elements add up. With five sizes, index 3 and step 4 give 7,
    // cut to 4 below.
    own.fontIndex = addClamped(own.fontIndex, sizeStep);
    if (own.fontSet) {
        if (own.fontIndex > own.fontSet->getSizeCount() - 1) own.fontIndex = own.fontSet->getSizeCount() - 1;
        // Tested last, so a set without sizes ends at 0 rather than -1.
        if (own.fontIndex < 0) own.fontIndex = 0;
    }
    return child->layout(own, width);
}

void StyleElement::draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
                        const irr::core::vector2di& cursor) {
    child->draw(position, clip, pressState, cursor);
}

}  // namespace altivue
