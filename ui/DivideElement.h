#pragma once
// Children stacked in rows (each at the full width) or side by side in columns of equal width.

#include <memory>
#include <vector>

#include "ui/IDocElement.h"

namespace altivue {

class HyperTextDocument;

class DivideElement : public IDocElement {
public:
    DivideElement(HyperTextDocument* document, std::vector<std::unique_ptr<IDocElement>> children, bool rows);

    irr::core::recti layout(const TextStyle& style, irr::s32 width) override;
    void draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
              const irr::core::vector2di& cursor) override;

    const std::vector<std::unique_ptr<IDocElement>>& getChildren() const { return children; }
    bool isRows() const { return rows; }

private:
    [[maybe_unused]] HyperTextDocument* document;
    std::vector<std::unique_ptr<IDocElement>> children;
    bool rows;
    std::vector<irr::core::recti> childRects;
    irr::core::recti rect;
};

}  // namespace altivue
