#pragma once
// A link: its child on a button face; released on, it opens its target page at the next draw. A target
// that may not be opened (see HyperTextDocument::isAllowedTarget) makes a link that does nothing.

#include <memory>
#include <string>

#include "ui/IDocElement.h"

namespace altivue {

class HyperTextDocument;

class LinkElement : public IDocElement {
public:
    LinkElement(HyperTextDocument* document, std::string target, std::unique_ptr<IDocElement> child);

    irr::core::recti layout(const TextStyle& style, irr::s32 width) override;
    void draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
              const irr::core::vector2di& cursor) override;

    const std::string& getTarget() const { return target; }
    IDocElement* getChild() const { return child.get(); }
    irr::s32 getMargin() const { return margin; }

    // Share of the screen height kept around the child on the button face.
    static constexpr double kMarginFraction = 0.0125;

private:
    HyperTextDocument* document;
    std::string target;
    std::unique_ptr<IDocElement> child;
    irr::s32 margin;
    irr::core::recti childRect;
    irr::core::recti linkRect;
    TextStyle style;
};

}  // namespace altivue
