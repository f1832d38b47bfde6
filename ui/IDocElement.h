#pragma once
// One element of a parsed hypertext document. The viewer lays the root out at the width of its pane and
// draws it every frame; containers pass both calls on to their children.

#include <irrlicht.h>

#include <cmath>
#include <limits>

#include "ui/TextStyle.h"

namespace altivue {

// Pointer state seen by the elements while drawing.
enum PressState : irr::s32 {
    kPressIdle = 0,
    kPressJustPressed = 1,
    kPressHeld = 2,
    kPressJustReleased = 3,
};

class IDocElement {
public:
    // The element's rectangle relative to its own origin (top always 0) at the given width.
    virtual irr::core::recti layout(const TextStyle& style, irr::s32 width) = 0;
    // position: screen rectangle whose upper-left corner is the element's origin and whose right edge is the
    // right edge of the available width.
    virtual void draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
                      const irr::core::vector2di& cursor) = 0;
    virtual ~IDocElement() = default;
};

// Whether rect overlaps clip, edges included, tested per axis: an edge of rect lies within the clip's span
// or rect spans the clip entirely.
inline bool overlapsClip(const irr::core::recti& rect, const irr::core::recti& clip) {
    auto spans = [](irr::s32 a0, irr::s32 a1, irr::s32 c0, irr::s32 c1) {
        return (a0 >= c0 && a0 <= c1) || (a1 >= c0 && a1 <= c1) || (a0 <= c0 && a1 >= c1);
    };
    return spans(rect.UpperLeftCorner.X, rect.LowerRightCorner.X, clip.UpperLeftCorner.X, clip.LowerRightCorner.X) &&
           spans(rect.UpperLeftCorner.Y, rect.LowerRightCorner.Y, clip.UpperLeftCorner.Y, clip.LowerRightCorner.Y);
}

// Truncation toward zero that stays defined for any value: saturates at the s32 range, NaN gives 0.
inline irr::s32 truncateToS32(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<irr::s32>::min())) return std::numeric_limits<irr::s32>::min();
    if (value >= static_cast<double>(std::numeric_limits<irr::s32>::max())) return std::numeric_limits<irr::s32>::max();
    return static_cast<irr::s32>(value);
}

}  // namespace altivue
