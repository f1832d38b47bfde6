#pragma once
// Text attributes handed down a hypertext element tree; each element may change them for its children.

#include <irrlicht.h>

namespace altivue {

class FontSet;

struct TextStyle {
    FontSet* fontSet = nullptr;  // not owned; none: texts have no font and neither size nor draw
    irr::s32 fontIndex = 0;      // size index in the font set
    irr::video::SColor textColor{0xFF000000};
    bool centred = false;  // text centred within the available width
    // What the texts are drawn on; alpha 0: not known. A text colour that reads less than 4.5:1 on it is
    // drawn lighter or darker until it does.
    irr::video::SColor pane{0};
};

// The colour a text of this style is drawn in: its colour, made readable on the pane when one is known.
irr::video::SColor drawnTextColor(const TextStyle& style);

// The font of the style's size index, or null without a font set or font.
irr::gui::IGUIFont* getStyleFont(const TextStyle& style);

// a + b saturated at the s32 range (size steps and heights come from documents).
irr::s32 addClamped(irr::s32 a, irr::s32 b);

}  // namespace altivue
