#pragma once
// An image, scaled to the available width less a margin at each side, with space above and below. The
// figure loads its image at construction into a texture of its own, outside the driver's texture cache.

#include <string>

#include "ui/IDocElement.h"

namespace altivue {

class HyperTextDocument;

class FigureElement : public IDocElement {
public:
    // sides and topBottom: fractions of the width kept free at each side, and of the element's height kept
    // free above and below the image.
    FigureElement(HyperTextDocument* document, std::string fileName, irr::f32 sides, irr::f32 topBottom);
    ~FigureElement() override;
    FigureElement(const FigureElement&) = delete;
    FigureElement& operator=(const FigureElement&) = delete;

    irr::core::recti layout(const TextStyle& style, irr::s32 width) override;
    void draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 pressState,
              const irr::core::vector2di& cursor) override;

    const std::string& getFileName() const { return fileName; }
    irr::f32 getSides() const { return sides; }
    irr::f32 getTopBottom() const { return topBottom; }
    const std::string& getFullPath() const { return fullPath; }
    irr::video::ITexture* getTexture() const { return texture; }
    const irr::core::recti& getImageRect() const { return imageRect; }

private:
    void loadImage();

    HyperTextDocument* document;
    std::string fileName;
    std::string fullPath;
    irr::video::ITexture* texture = nullptr;  // owned: removed from the driver with the figure
    irr::core::dimension2du imageSize;
    irr::f32 sides;
    irr::f32 topBottom;
    TextStyle style;
    irr::core::recti imageRect;
    irr::core::recti rect;
};

}  // namespace altivue
