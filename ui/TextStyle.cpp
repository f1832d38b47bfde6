/*
 * Resolves a text style to the font and colour it is drawn with, and adds sizes without overflow.
 */
#include "ui/TextStyle.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "ui/Contrast.h"
#include "ui/FontSet.h"

namespace altivue {

irr::gui::IGUIFont* getStyleFont(const TextStyle& style) {
    return style.fontSet ? style.fontSet->getFont(style.fontIndex) : nullptr;
}

irr::video::SColor drawnTextColor(const TextStyle& style) {
    // 4.5:1 once drawn: a little more, for the rounding of the glyphs' blending.
    return style.pane.getAlpha() ? readableOn(style.textColor, style.pane, 4.6) : style.textColor;
}

irr::s32 addClamped(irr::s32 a, irr::s32 b) {
    // Summed in 64 bits, since overflow of a signed 32-bit sum is undefined: 2147483647 + 1 stays
    // 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<irr::s32>(
        std::clamp<int64_t>(sum, std::numeric_limits<irr::s32>::min(), std::numeric_limits<irr::s32>::max()));
}

}  // namespace altivue
