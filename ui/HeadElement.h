#pragma once
// A heading: its child two font sizes larger, centred, underlined over the width of its text.

#include <memory>

#include "ui/IDocElement.h"

namespace altivue {

class HyperTextDocument;

class HeadElement : public IDocElement {
public:
    HeadElement(HyperTextDocument* document, std::unique_ptr<IDocElement> child);

    irr::core::recti layout(const TextStyle& style, irr::s32 width) override;
    void draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
              const irr::core::vector2di& cursor) override;

    IDocElement* getChild() const { return child.get(); }

    static constexpr irr::s32 kSizeSteps = 2;

private:
    HyperTextDocument* document;
    std::unique_ptr<IDocElement> child;
    TextStyle style;
    irr::core::recti rect;
};

}  // namespace altivue
