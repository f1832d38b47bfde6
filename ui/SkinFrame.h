#pragma once
// A nine-part frame: one image cut into four corners, four edges and a centre, each resampled into a
// power-of-two texture, drawn stretched into any rectangle with corners of constant size.

#include <irrlicht.h>

#include <string>

namespace altivue {

class Renderer2D;

class SkinFrame {
public:
    static constexpr int kPieceCount = 9;
    // Corner order of every corner array: upper-left, upper-right, lower-left, lower-right.
    // Edge order: left, top, right, bottom.
    SkinFrame(irr::video::IVideoDriver* driver, Renderer2D* renderer, const std::string& imagePath,
              irr::f32 imageCornerRatio, irr::f32 screenCornerRatio);
    ~SkinFrame();
    SkinFrame(const SkinFrame&) = delete;
    SkinFrame& operator=(const SkinFrame&) = delete;

    // Draws the frame stretched into `destination`; `colors` are four corner colours in the order that
    // draw2DImage takes them (upper-left, lower-left, lower-right, upper-right), or null for none.
    // A frame whose image could not be loaded draws nothing.
    void draw(const irr::core::recti& destination, const irr::core::recti* clip = nullptr,
              const irr::video::SColor* colors = nullptr) const;

    // Corner size in pixels for a destination rectangle on the current screen.
    irr::s32 getCornerSize(const irr::core::recti& destination) const;
    // Where the nine pieces land when the frame is drawn into `destination`, in piece order: corners
    // (upper-left, upper-right, lower-left, lower-right), edges (left, top, right, bottom), centre.
    void layout(const irr::core::recti& destination, irr::core::recti pieces[kPieceCount]) const;
    // The nine piece images in piece order, as the textures were made from them; false (and nothing made)
    // when the image cannot be loaded. The caller drops them.
    bool createPieceImages(irr::video::IImage* images[kPieceCount]) const;
    bool isLoaded() const { return centre != nullptr; }
    irr::video::ITexture* getCornerTexture(int i) const { return corners[i]; }
    irr::video::ITexture* getEdgeTexture(int i) const { return edges[i]; }
    irr::video::ITexture* getCentreTexture() const { return centre; }
    const irr::core::recti& getCornerSource() const { return cornerSource; }
    const irr::core::recti& getEdgeSource(int i) const { return edgeSource[i]; }
    const irr::core::recti& getCentreSource() const { return centreSource; }

private:
    irr::video::IVideoDriver* driver;
    [[maybe_unused]] Renderer2D* renderer;  // kept for the frames' users; frames draw with the driver's 2D calls
    irr::video::ITexture* corners[4] = {};
    irr::video::ITexture* edges[4] = {};
    irr::video::ITexture* centre = nullptr;
    irr::f32 imageCornerRatio;
    irr::f32 screenCornerRatio;
    irr::core::recti cornerSource;
    irr::core::recti edgeSource[4];
    irr::core::recti centreSource;
    std::string imagePath;
    irr::core::recti imagePieces[kPieceCount];  // the pieces' rectangles in the image, in piece order
};

// The smallest power of two greater than n (12 gives 16, 16 gives 32); 1 for n below 1.
irr::u32 powerOfTwoAbove(irr::s32 n);

// Resamples the piece of `image` into a new image of powerOfTwoAbove(width) x powerOfTwoAbove(height)
// pixels (ECF_A8R8G8B8). Each destination pixel takes the four source neighbours of its sample point,
// weighted by the inverse of their squared distances. The caller drops the result.
irr::video::IImage* resamplePiece(irr::video::IVideoDriver* driver, irr::video::IImage* image,
                                  const irr::core::recti& piece);

}  // namespace altivue
