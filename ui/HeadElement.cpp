/*
 * Lays the child out in a larger, centred style and draws a line along the bottom of the area the
 * child reports. layout must run before draw, which relies on the style and rectangle it stored.
 */
#include "ui/HeadElement.h"

#include "ui/FontSet.h"
#include "ui/HyperTextDocument.h"

namespace altivue {

HeadElement::HeadElement(HyperTextDocument* document, std::unique_ptr<IDocElement> child)
    : document(document), child(std::move(child)) {}

irr::core::recti HeadElement::layout(const TextStyle& newStyle, irr::s32 width) {
    style = newStyle;
    style.fontIndex = addClamped(style.fontIndex, kSizeSteps);
    // With five sizes, index 3 plus two steps gives 5, which is held at 4, the largest.
    if (style.fontSet && style.fontIndex > style.fontSet->getSizeCount() - 1) {
        style.fontIndex = style.fontSet->getSizeCount() - 1;
    }
    style.centred = true;
    rect = child->layout(style, width);
    return rect;
}

void HeadElement::draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
                       const irr::core::vector2di& cursor) {
    child->draw(position, clip, pressState, cursor);
    // The stored rectangle is relative to the heading's corner, so the position is added on each
    // draw.
    irr::core::recti line = rect + position.UpperLeftCorner;
    if (!overlapsClip(line, clip)) return;
    line.clipAgainst(clip);
    document->getDevice()->getVideoDriver()->draw2DLine(
        irr::core::vector2di(line.UpperLeftCorner.X, line.LowerRightCorner.Y), line.LowerRightCorner,
        drawnTextColor(style));
}

}  // namespace altivue
