#pragma once
// A run of text, word-wrapped at the available width: blanks become line feeds where a line would grow
// too wide; a word wider than the width is never broken.

#include <string>

#include "ui/IDocElement.h"

namespace altivue {

class HyperTextDocument;

class TextElement : public IDocElement {
public:
    TextElement(HyperTextDocument* document, std::string text);

    irr::core::recti layout(const TextStyle& style, irr::s32 width) override;
    void draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
              const irr::core::vector2di& cursor) override;

    const std::string& getText() const { return text; }
    // The text of the last layout, each byte one character, with the line feeds of the word wrap.
    const irr::core::stringw& getWrappedText() const { return wrapped; }

private:
    void wrap(irr::gui::IGUIFont* font, irr::s32 width);

    [[maybe_unused]] HyperTextDocument* document;
    std::string text;
    TextStyle style;
    irr::core::stringw wrapped;
    irr::core::recti rect;
    // What the wrapped text was made for; layout runs every frame and wrapping is the costly part.
    FontSet* wrappedFontSet = nullptr;
    irr::s32 wrappedFontIndex = 0;
    irr::gui::IGUIFont* wrappedFont = nullptr;
    irr::s32 wrappedWidth = -1;
};

}  // namespace altivue
