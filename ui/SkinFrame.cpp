/*
 * Cuts one image into nine pieces (four corners, four edges, a centre), turns each into a texture,
 * and draws them so that a rectangle of any size keeps its corners in proportion while the edges
 * and centre stretch. The constructor does all the cutting and resampling once; draw then only
 * computes nine target rectangles and hands them to the driver. Cutting, layout and drawing share
 * one piece order, corners 0 to 3, edges 4 to 7, centre 8, and must change together. A centre that
 * is null marks a frame that could not be built.
 */
#include "ui/SkinFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace irr;

namespace altivue {

namespace {

// Halves round away from zero, so 2.5 gives 3.
s32 roundToInt(f32 value) {
    return static_cast<s32>(std::lround(value));
}

}  // namespace

// The result is strictly greater than n: 3 gives 4, but 4 gives 8. Zero and negative values give
// 1, so an empty piece still yields a one-pixel image.
u32 powerOfTwoAbove(s32 n) {
    u32 power = 1;
    while (n >= 1 && power <= static_cast<u32>(n)) power *= 2;
    return power;
}

// Scales a piece up to power-of-two sides. The caller owns the returned image and must drop it;
// null means that the driver could not create it.
video::IImage* resamplePiece(video::IVideoDriver* driver, video::IImage* image, const core::recti& piece) {
    const core::dimension2du imageSize = image->getDimension();
    const s32 w = static_cast<s32>(imageSize.Width);
    const s32 h = static_cast<s32>(imageSize.Height);
    const s32 pw = piece.getWidth();
    const s32 ph = piece.getHeight();
    const u32 outW = powerOfTwoAbove(pw);
    const u32 outH = powerOfTwoAbove(ph);
    video::IImage* out = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(outW, outH));
    if (!out) return nullptr;
    for (u32 j = 0; j < outH; ++j) {
        for (u32 i = 0; i < outW; ++i) {
            // For a piece 3 pixels wide at X = 0, outW is 4 and the samples fall at 0, 0.75, 1.5
            // and 2.25.
            const f64 x = piece.UpperLeftCorner.X + static_cast<f64>(pw) * i / outW;
            const f64 y = piece.UpperLeftCorner.Y + static_cast<f64>(ph) * j / outH;
            // Clamping is to the image, not to the piece: a piece that reaches past the image
            // repeats its last row or column, and the last samples of an inner piece blend in the
            // pixel beside it.
            const s32 x0 = core::clamp(static_cast<s32>(std::floor(x)), 0, w - 1);
            const s32 y0 = core::clamp(static_cast<s32>(std::floor(y)), 0, h - 1);
            const s32 x1 = std::min(x0 + 1, w - 1);
            const s32 y1 = std::min(y0 + 1, h - 1);
            const s32 nx[4] = {x0, x1, x0, x1};
            const s32 ny[4] = {y0, y0, y1, y1};
            f64 distance[4];
            // On the last column or row two neighbours coincide, so both can be at distance zero.
            // Every weight would then be zero and the average 0/0, which is why an exact hit is
            // handled apart.
            int exact = -1;
            for (int k = 0; k < 4; ++k) {
                distance[k] = (x - nx[k]) * (x - nx[k]) + (y - ny[k]) * (y - ny[k]);
                if (distance[k] == 0 && exact < 0) exact = k;
            }
            video::SColor result;
            if (exact >= 0) {
                // On a source pixel: the weights of all others vanish.
                result = image->getPixel(nx[exact], ny[exact]);
            } else {
                // Each neighbour weighs the product of the squared distances to the other three.
                f64 sum[4] = {0, 0, 0, 0};
                f64 weightSum = 0;
                // This is inverse squared distance weighting without a division per neighbour. At
                // an offset of 0.75 across and 0 down, the right pixel (0.0625) weighs nine times
                // the left one (0.5625).
                for (int k = 0; k < 4; ++k) {
                    f64 weight = 1;
                    for (int m = 0; m < 4; ++m)
                        if (m != k) weight *= distance[m];
                    const video::SColor c = image->getPixel(nx[k], ny[k]);
                    sum[0] += weight * c.getAlpha();
                    sum[1] += weight * c.getRed();
                    sum[2] += weight * c.getGreen();
                    sum[3] += weight * c.getBlue();
                    weightSum += weight;
                }
                u32 channel[4];
                for (int k = 0; k < 4; ++k)
                    channel[k] = static_cast<u32>(std::min(255.0, std::floor(sum[k] / weightSum + 0.5)));
                result = video::SColor(channel[0], channel[1], channel[2], channel[3]);
            }
            out->setPixel(i, j, result);
        }
    }
    return out;
}

SkinFrame::SkinFrame(video::IVideoDriver* driver_, Renderer2D* renderer_, const std::string& imagePath_,
                     f32 imageCornerRatio_, f32 screenCornerRatio_)
    : driver(driver_),
      renderer(renderer_),
      imageCornerRatio(imageCornerRatio_),
      screenCornerRatio(screenCornerRatio_),
      imagePath(imagePath_) {
    // After a failed load no piece is cut, and draw and createPieceImages return early on the null
    // centre.
    video::IImage* image = driver->createImageFromFile(imagePath.c_str());
    if (!image) return;
    const s32 w = static_cast<s32>(image->getDimension().Width);
    const s32 h = static_cast<s32>(image->getDimension().Height);
    // The corner is square and follows the shorter side: a ratio of 0.25 on a 64 by 32 image gives
    // 8, leaving 48 by 16 for the centre.
    const s32 c = roundToInt(imageCornerRatio * std::min(w, h));
    // Edge and centre pieces are at least one pixel in each direction.
    const s32 innerW = std::max(1, w - 2 * c);
    const s32 innerH = std::max(1, h - 2 * c);
    // When the corner rounds to 0, the right and bottom strips start just outside the image; the
    // clamping in resamplePiece makes them repeat its last column or row.
    const s32 edge = std::max(1, c);
    const core::recti cornerPieces[4] = {core::recti(0, 0, c, c), core::recti(w - c, 0, w, c),
                                         core::recti(0, h - c, c, h), core::recti(w - c, h - c, w, h)};
    const core::recti edgePieces[4] = {core::recti(0, c, edge, c + innerH), core::recti(c, 0, c + innerW, edge),
                                       core::recti(w - c, c, w - c + edge, c + innerH),
                                       core::recti(c, h - c, c + innerW, h - c + edge)};
    const core::recti centrePiece(c, c, c + innerW, c + innerH);
    // Kept so that createPieceImages can cut the same pieces again later.
    for (int i = 0; i < 4; ++i) {
        imagePieces[i] = cornerPieces[i];
        imagePieces[4 + i] = edgePieces[i];
    }
    imagePieces[8] = centrePiece;

    // Texture names unique to this frame, so that frames cut from one image do not share textures.
    const std::string address = std::to_string(reinterpret_cast<std::uintptr_t>(this));
    // Sets source to the whole resampled image, whose sides differ from the piece's. The four
    // corners are equal in size and so can share cornerSource, while each edge needs its own.
    auto makeTexture = [&](const core::recti& piece, const std::string& name, core::recti& source) {
        video::IImage* pieceImage = resamplePiece(driver, image, piece);
        if (!pieceImage) return static_cast<video::ITexture*>(nullptr);
        const core::dimension2du size = pieceImage->getDimension();
        source = core::recti(0, 0, static_cast<s32>(size.Width), static_cast<s32>(size.Height));
        video::ITexture* texture = driver->addTexture(name.c_str(), pieceImage);
        pieceImage->drop();
        return texture;
    };
    for (int i = 0; i < 4; ++i)
        corners[i] = makeTexture(cornerPieces[i], "Jewpacabra" + address + std::to_string(i) + ".png", cornerSource);
    for (int i = 0; i < 4; ++i)
        edges[i] = makeTexture(edgePieces[i], "Cartmenace" + address + std::to_string(i) + ".png", edgeSource[i]);
    centre = makeTexture(centrePiece, "Willzyx" + address + ".png", centreSource);
    image->drop();
}

// The textures are registered with the driver, so it must still exist when the frame is destroyed.
SkinFrame::~SkinFrame() {
    for (video::ITexture* texture : corners)
        if (texture) driver->removeTexture(texture);
    for (video::ITexture* texture : edges)
        if (texture) driver->removeTexture(texture);
    if (centre) driver->removeTexture(centre);
}

// Takes the smaller of a screen-based and a destination-based size, so corners stop growing on
// large rectangles and shrink on small ones. With ratios 0.05 and 0.25, a 1280 by 720 screen
// allows 36, but a 200 by 60 destination only 15. An image ratio below one half keeps opposite
// corners from overlapping.
s32 SkinFrame::getCornerSize(const core::recti& destination) const {
    const core::dimension2du screen = driver->getScreenSize();
    const s32 screenSide = static_cast<s32>(std::min(screen.Width, screen.Height));
    const s32 destinationSide = std::min(destination.getWidth(), destination.getHeight());
    return std::min(roundToInt(screenCornerRatio * screenSide), roundToInt(imageCornerRatio * destinationSide));
}

// Neighbouring pieces share their border coordinates, leaving no gap. For (0, 0) to (100, 40) with
// m = 10, the top edge is (10, 0) to (90, 10) and the centre (10, 10) to (90, 30).
void SkinFrame::layout(const core::recti& destination, core::recti pieces[kPieceCount]) const {
    const s32 m = getCornerSize(destination);
    const s32 x1 = destination.UpperLeftCorner.X, y1 = destination.UpperLeftCorner.Y;
    const s32 x2 = destination.LowerRightCorner.X, y2 = destination.LowerRightCorner.Y;
    pieces[0] = core::recti(x1, y1, x1 + m, y1 + m);
    pieces[1] = core::recti(x2 - m, y1, x2, y1 + m);
    pieces[2] = core::recti(x1, y2 - m, x1 + m, y2);
    pieces[3] = core::recti(x2 - m, y2 - m, x2, y2);
    pieces[4] = core::recti(x1, y1 + m, x1 + m, y2 - m);
    pieces[5] = core::recti(x1 + m, y1, x2 - m, y1 + m);
    pieces[6] = core::recti(x2 - m, y1 + m, x2, y2 - m);
    pieces[7] = core::recti(x1 + m, y2 - m, x2 - m, y2);
    pieces[8] = core::recti(x1 + m, y1 + m, x2 - m, y2 - m);
}

// Reads the file again, since the constructor drops its image. On true the caller owns all nine
// images and must drop them; on false those already made have been dropped, so the array's
// pointers must not be used.
bool SkinFrame::createPieceImages(video::IImage* images[kPieceCount]) const {
    if (!centre) return false;
    video::IImage* image = driver->createImageFromFile(imagePath.c_str());
    if (!image) return false;
    int made = 0;
    for (; made < kPieceCount; ++made)
        if (!(images[made] = resamplePiece(driver, image, imagePieces[made]))) break;
    image->drop();
    if (made == kPieceCount) return true;
    for (int i = 0; i < made; ++i) images[i]->drop();
    return false;
}

// The four colours apply to each piece separately, so a gradient restarts in every piece instead
// of running across the whole frame.
void SkinFrame::draw(const core::recti& destination, const core::recti* clip, const video::SColor* colors) const {
    if (!centre) return;
    core::recti targets[kPieceCount];
    layout(destination, targets);
    // A piece whose texture could not be made is skipped and the others are still drawn.
    auto piece = [&](video::ITexture* texture, const core::recti& target, const core::recti& source) {
        if (texture) driver->draw2DImage(texture, target, source, clip, colors, true);
    };
    for (int i = 0; i < 4; ++i) piece(corners[i], targets[i], cornerSource);
    for (int i = 0; i < 4; ++i) piece(edges[i], targets[4 + i], edgeSource[i]);
    piece(centre, targets[8], centreSource);
}

}  // namespace altivue
