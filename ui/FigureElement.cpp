/*
 * Shows one image file as a block of a document. The constructor tries the driver's image loaders
 * on the file; layout then derives the image's place and the element's height from the given
 * width, and draw shifts that place to the position it is handed. A figure without a texture stays
 * in the document with no height and draws nothing.
 */
#include "ui/FigureElement.h"
#include "core/Logger.h"

#include <cstdio>

#include "ui/HyperTextDocument.h"

namespace altivue {

namespace {

// Suffix of the driver names of figure textures, which keeps them apart from cached textures.
constexpr const char* kTextureNameSuffix = "no_tex_cache.png";

// At one half or more nothing of the height would be left for the image (the element height is the image
// height divided by 1 - 2 v); such a fraction keeps no space instead.
irr::f32 usableTopBottom(irr::f32 topBottom) {
    // The test is also false for a value that is not a number, so that gives 0 too.
    return topBottom < 0.5f ? topBottom : 0.0f;
}

}  // namespace

// The parameter fileName is moved from, so the later initialisers read the member, which must stay
// declared before fullPath.
FigureElement::FigureElement(HyperTextDocument* document, std::string fileName, irr::f32 sides, irr::f32 topBottom)
    : document(document),
      fileName(std::move(fileName)),
      fullPath(document->getBasePath() + this->fileName),
      sides(sides),
      topBottom(topBottom) {
    if (HyperTextDocument::isAllowedTarget(this->fileName)) loadImage();
}

// The device is reached through the document, which therefore has to outlive the figure.
FigureElement::~FigureElement() {
    if (!texture) return;
    logMessage("removeTexture\n");
    document->getDevice()->getVideoDriver()->removeTexture(texture);
}

void FigureElement::loadImage() {
    irr::video::IVideoDriver* driver = document->getDevice()->getVideoDriver();
    irr::io::IFileSystem* fileSystem = document->getDevice()->getFileSystem();
    for (irr::u32 i = 0; i < driver->getImageLoaderCount() && !texture; ++i) {
        irr::video::IImageLoader* loader = driver->getImageLoader(i);
        // Each loader gets a freshly opened file, dropped at the end of its pass; the loop stops
        // at the first texture made.
        irr::io::IReadFile* file = fileSystem->createAndOpenFile(fullPath.c_str());
        if (!file) continue;
        file->seek(0);
        if (loader && loader->isALoadableFileFormat(file)) {
            // The format check may have read from the file, so loading starts again at its
            // beginning.
            file->seek(0);
            if (irr::video::IImage* image = loader->loadImage(file)) {
                const std::string name = std::to_string(driver->getTextureCount()) + kTextureNameSuffix;
                texture = driver->addTexture(name.c_str(), image);
                if (texture) imageSize = image->getDimension();
                image->drop();
            }
        }
        file->drop();
    }
}

irr::core::recti FigureElement::layout(const TextStyle& newStyle, irr::s32 width) {
    style = newStyle;
    const double w = width;
    const irr::s32 side = truncateToS32(w * sides);
    // Also keeps a zero image width out of the division below.
    if (!texture || imageSize.Width == 0) {
        imageRect = irr::core::recti(side, 0, side, 0);
        rect = irr::core::recti(0, 0, width, 0);
        return rect;
    }
    const double v = usableTopBottom(topBottom);
    const irr::s32 imageWidth = truncateToS32(w - 2 * w * sides);
    const irr::s32 imageHeight =
        truncateToS32(imageWidth * (static_cast<double>(imageSize.Height) / static_cast<double>(imageSize.Width)));
    // With width 400, sides 0.125, topBottom 0.25 and an 800 by 400 image, side is 50, the image
    // 300 by 150 and top 75; the element is 300 high, a quarter of it free above and below.
    const irr::s32 top = truncateToS32((imageHeight / (1 - 2 * v) - imageHeight) * 0.5);
    imageRect = irr::core::recti(side, top, addClamped(imageWidth, side), addClamped(top, imageHeight));
    rect = irr::core::recti(0, 0, width, addClamped(imageHeight, addClamped(top, top)));
    return rect;
}

void FigureElement::draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 /*pressState*/,
                         const irr::core::vector2di& /*cursor*/) {
    if (!texture) return;
    // imageRect is relative to the element's corner and is set by layout, which has to run first.
    const irr::core::recti place = imageRect + position.UpperLeftCorner;
    if (!overlapsClip(place, clip)) return;
    const double x0 = place.UpperLeftCorner.X;
    const double y0 = place.UpperLeftCorner.Y;
    const double x1 = place.LowerRightCorner.X;
    const double y1 = place.LowerRightCorner.Y;
    const double v = usableTopBottom(topBottom);
    const irr::core::recti destination(truncateToS32(x0 + (x1 - x0) * sides), truncateToS32(y0 + (y1 - y0) * v),
                                       truncateToS32(x1 - (x1 - x0) * sides), truncateToS32(y1 - (y1 - y0) * v));
    const irr::core::recti source(0, 0, static_cast<irr::s32>(imageSize.Width),
                                  static_cast<irr::s32>(imageSize.Height));
    const irr::video::SColor white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    document->getDevice()->getVideoDriver()->draw2DImage(texture, destination, source, &clip, white, true);
}

}  // namespace altivue
