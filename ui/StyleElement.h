/*
 * Owns one child and holds the style values fixed at construction; they reach the child through
 * layout alone, as draw passes its arguments straight on.
 */
#pragma once
// Changes the text colour, the centring and the font size for its child.

#include <memory>

#include "ui/IDocElement.h"

namespace altivue {

class HyperTextDocument;

class StyleElement : public IDocElement {
public:
    // Takes ownership of the child, which must not be null: layout and draw use it unchecked.
    StyleElement(HyperTextDocument* document, std::unique_ptr<IDocElement> child, irr::s32 sizeStep,
                 irr::video::SColor color, bool centred);

    irr::core::recti layout(const TextStyle& style, irr::s32 width) override;
    void draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
              const irr::core::vector2di& cursor) override;

    // Borrowed: the pointer ends with this element.
    IDocElement* getChild() const { return child.get(); }
    irr::s32 getSizeStep() const { return sizeStep; }
    irr::video::SColor getColor() const { return color; }
    bool isCentred() const { return centred; }

private:
    [[maybe_unused]] HyperTextDocument* document;
    std::unique_ptr<IDocElement> child;
    irr::video::SColor color;
    bool centred;
    // Signed offset to the inherited font index, not an index itself.
    irr::s32 sizeStep;
};

}  // namespace altivue
