#pragma once
// What the round instruments share: their textures, the centred square with its face, the masks, the
// viewport changes around their drawing, and the aircraft's state of the frame.

#include <irrlicht.h>

#include <cstdint>
#include <string>

#include "ui/FailureFlag.h"

namespace altivue {

class InstrumentContext;
class Renderer2D;
class SensorManager;

// Texture paths of the round instruments.
namespace media {
constexpr const char* kGaugeBackBack = "media/gauge_back_back.png";
constexpr const char* kGaugeBackAlpha = "media/gauge_back_alpha.png";
constexpr const char* kLongNeedle = "media/alt_100.png";
constexpr const char* kWhite = "media/white.png";
}  // namespace media

// A texture of the bundle through the driver's cache; null when it cannot be loaded.
irr::video::ITexture* loadTexture(InstrumentContext* context, const std::string& path);

// Renderer2D::drawImage, but nothing for a texture that did not load: a panel draws on without it.
void drawTexture(Renderer2D& renderer, irr::video::ITexture* texture, const irr::core::vector2di& position,
                 irr::s32 width, irr::s32 height, const irr::core::vector2df& pivot, irr::f32 angle);

// For its lifetime the drawing helper filters textures bilinearly only: instrument textures lie flat on the
// screen, so anisotropic and trilinear filtering would only cost time (much of it with a software renderer).
// The helper's filter is restored at the end.
class FlatFilter {
public:
    explicit FlatFilter(Renderer2D* renderer);
    ~FlatFilter();
    FlatFilter(const FlatFilter&) = delete;
    FlatFilter& operator=(const FlatFilter&) = delete;

private:
    Renderer2D* renderer_;
    bool bilinear_;
    bool trilinear_;
    irr::u8 anisotropy_;
};

// One frame of a round instrument: the centred square of the viewport, set as the driver's viewport while
// the face is drawn. Coordinates of draw calls are then relative to the square's top-left corner.
class RoundFace {
public:
    // Shrinks viewport in place to its centred square and sets the driver's viewport to it.
    RoundFace(InstrumentContext* context, irr::core::recti& viewport);
    // Restores the whole screen as the viewport (when end was not called) and leaves the colour white.
    ~RoundFace();
    RoundFace(const RoundFace&) = delete;
    RoundFace& operator=(const RoundFace&) = delete;

    // A face texture at the centre with the face's size, turned counter-clockwise by rotation degrees.
    void drawFace(irr::video::ITexture* texture, irr::f32 rotation = 0) const;
    // A texture over the whole square (the masks), unrotated.
    void drawSquare(irr::video::ITexture* texture) const;
    void setColor(irr::video::SColor color) const;
    // Text in the skin's font, centred on the face's vertical axis at `below` face heights under its centre.
    void drawCaption(const std::wstring& text, double below, irr::video::SColor color) const;
    // Sets the viewport back to the whole screen; later draws are in screen coordinates.
    void end();
    // The failure flag with the label over the square (after end).
    void drawFlag(const wchar_t* label) const;

    const irr::core::recti& square() const { return square_; }
    irr::s32 width() const { return square_.getWidth(); }
    irr::s32 height() const { return square_.getHeight(); }
    irr::core::vector2di centre() const {
        return {static_cast<irr::s32>(width() * 0.5), static_cast<irr::s32>(height() * 0.5)};
    }
    irr::core::dimension2di faceSize() const;

private:
    InstrumentContext* context_;
    FlatFilter filter_;
    irr::core::recti square_;
    bool ended_ = false;
};

// Draws white text with the skin's default font, centred both ways in the rectangle (screen coordinates).
void drawCentredText(InstrumentContext* context, const std::wstring& text, const irr::core::recti& rect,
                     irr::video::SColor color, const irr::core::recti* clip);
// The size of the text in the skin's default font; 0 x 0 without a font.
irr::core::dimension2di measureText(InstrumentContext* context, const std::wstring& text);

}  // namespace altivue
