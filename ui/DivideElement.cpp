/*
 * Arranges child elements in rows or columns in two steps: layout measures the children and keeps
 * their rectangles, and draw places them from the position it is given. Rows are drawn with the
 * kept heights, so layout has to run before draw.
 */
#include "ui/DivideElement.h"

#include <algorithm>

namespace altivue {

DivideElement::DivideElement(HyperTextDocument* document, std::vector<std::unique_ptr<IDocElement>> children, bool rows)
    : document(document), children(std::move(children)), rows(rows) {}

irr::core::recti DivideElement::layout(const TextStyle& style, irr::s32 width) {
    const irr::s32 count = static_cast<irr::s32>(children.size());
    // The test for zero children also guards the division. Columns round down: a width of 100 with
    // 3 children gives 33 each and leaves one pixel free at the right.
    const irr::s32 childWidth = (rows || count == 0) ? width : width / count;
    childRects.clear();
    irr::s32 height = 0;
    for (const auto& child : children) {
        childRects.push_back(child->layout(style, childWidth));
        const irr::s32 h = childRects.back().getHeight();
        // Rows add up their heights, while columns take the tallest child.
        height = rows ? addClamped(height, h) : std::max(height, h);
    }
    rect = irr::core::recti(0, 0, width, height);
    return rect;
}

void DivideElement::draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
                         const irr::core::vector2di& cursor) {
    irr::core::recti shown = rect + position.UpperLeftCorner;
    shown.clipAgainst(position);
    if (!overlapsClip(shown, clip) || children.empty()) return;
    const irr::s32 x0 = position.UpperLeftCorner.X;
    const irr::s32 y0 = position.UpperLeftCorner.Y;
    if (rows) {
        irr::s32 top = y0;
        for (size_t i = 0; i < children.size(); ++i) {
            const irr::s32 h = childRects[i].getHeight();
            children[i]->draw(irr::core::recti(x0, top, position.LowerRightCorner.X, top + h), clip, pressState,
                              cursor);
            top = addClamped(top, h);
        }
    } else {
        // Column width comes from the position and not from the last layout, so columns follow the
        // rectangle actually drawn into.
        const irr::s32 column = position.getWidth() / static_cast<irr::s32>(children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            const irr::s32 left = x0 + static_cast<irr::s32>(i) * column;
            children[i]->draw(irr::core::recti(left, y0, left + column, y0 + shown.getHeight()), clip, pressState,
                              cursor);
        }
    }
}

}  // namespace altivue
