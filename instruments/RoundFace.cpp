/*
 * Sets up and takes down the drawing state for one frame of a round instrument. Constructing a
 * RoundFace saves the renderer's filter, shrinks the viewport to a square and hands that to the
 * driver; faces and masks are then drawn relative to the square. end() or the destructor brings
 * the whole screen back. The flag is placed in screen coordinates and so belongs after end(),
 * while captions switch the viewport for themselves and work before or after it.
 */
#include "instruments/RoundFace.h"

#include "core/Geo.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentContext.h"
#include "sensors/ISensor.h"
#include "sensors/SensorManager.h"
#include "ui/DrawnRecord.h"
#include "ui/FailureFlag.h"
#include "ui/Renderer2D.h"

namespace altivue {

namespace {

const irr::video::SColor kWhite(0xffffffff);

}  // namespace

irr::video::ITexture* loadTexture(InstrumentContext* context, const std::string& path) {
    return context->device->getVideoDriver()->getTexture(context->getFullPath(path).c_str());
}

void drawTexture(Renderer2D& renderer, irr::video::ITexture* texture, const irr::core::vector2di& position,
                 irr::s32 width, irr::s32 height, const irr::core::vector2df& pivot, irr::f32 angle) {
    if (texture) renderer.drawImage(texture, position, width, height, pivot, angle);
}

// The old settings are read from texture layer 0 before they are changed, as the destructor has
// nothing else to restore from. Nested filters must therefore end in reverse order, which scoped
// objects do.
FlatFilter::FlatFilter(Renderer2D* renderer) : renderer_(renderer) {
    const irr::video::SMaterialLayer& layer = renderer_->getMaterial().TextureLayer[0];
    bilinear_ = layer.BilinearFilter;
    trilinear_ = layer.TrilinearFilter;
    anisotropy_ = layer.AnisotropicFilter;
    renderer_->setTextureFilter(true, false, 0);
}

FlatFilter::~FlatFilter() {
    renderer_->setTextureFilter(bilinear_, trilinear_, anisotropy_);
}

// square_ is copied after the shrinking, so the caller's rectangle and the stored one agree.
RoundFace::RoundFace(InstrumentContext* context, irr::core::recti& viewport)
    : context_(context), filter_(context->renderer2D.get()) {
    toCenteredSquare(viewport);
    square_ = viewport;
    context_->device->getVideoDriver()->setViewPort(square_);
}

// The body runs before filter_ is destroyed, so the viewport and colour are reset first and the
// texture filter last.
RoundFace::~RoundFace() {
    end();
    setColor(kWhite);
}

irr::core::dimension2di RoundFace::faceSize() const {
    return {static_cast<irr::s32>(width() * gauge::kFaceScale), static_cast<irr::s32>(height() * gauge::kFaceScale)};
}

void RoundFace::drawFace(irr::video::ITexture* texture, irr::f32 rotation) const {
    const irr::core::dimension2di face = faceSize();
    drawTexture(*context_->renderer2D, texture, centre(), face.Width, face.Height, {0.5f, 0.5f}, rotation);
}

void RoundFace::drawCaption(const std::wstring& text, double below, irr::video::SColor color) const {
    // Text is drawn in screen coordinates with the whole screen as the viewport.
    const irr::core::dimension2di size = measureText(context_, text);
    // The middle of the text in screen coordinates. With a face 200 high and `below` at 0.25, it
    // lies 50 pixels under the centre.
    const irr::core::vector2di at =
        square_.UpperLeftCorner + centre() + irr::core::vector2di(0, static_cast<irr::s32>(below * faceSize().Height));
    irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
    const irr::core::recti viewport = driver->getViewPort();
    const irr::core::dimension2du screen = driver->getScreenSize();
    driver->setViewPort(
        irr::core::recti(0, 0, static_cast<irr::s32>(screen.Width), static_cast<irr::s32>(screen.Height)));
    // The extra pixel on each side makes up for the integer halving: a text 31 wide gives 15 + 1
    // to either side, a box of 32, where the halves alone would make 30.
    drawCentredText(context_, text,
                    irr::core::recti(at.X - size.Width / 2 - 1, at.Y - size.Height / 2 - 1, at.X + size.Width / 2 + 1,
                                     at.Y + size.Height / 2 + 1),
                    color, nullptr);
    driver->setViewPort(viewport);
}

void RoundFace::drawSquare(irr::video::ITexture* texture) const {
    // The square's own corner is the origin while its viewport is set; after end() the same spot
    // has to be given in screen coordinates.
    const irr::core::vector2di origin = ended_ ? square_.UpperLeftCorner : irr::core::vector2di(0, 0);
    drawTexture(*context_->renderer2D, texture, origin, width(), height(), {0, 0}, 0);
}

void RoundFace::setColor(irr::video::SColor color) const {
    context_->renderer2D->setColor(color);
}

void RoundFace::end() {
    // Makes a second call harmless, which the destructor relies on after an explicit end().
    if (ended_) return;
    ended_ = true;
    irr::video::IVideoDriver* driver = context_->device->getVideoDriver();
    const irr::core::dimension2du screen = driver->getScreenSize();
    driver->setViewPort(
        irr::core::recti(0, 0, static_cast<irr::s32>(screen.Width), static_cast<irr::s32>(screen.Height)));
}

void RoundFace::drawFlag(const wchar_t* label) const {
    irr::gui::IGUISkin* skin = context_->device->getGUIEnvironment()->getSkin();
    drawFailureFlag(context_->device->getVideoDriver(), *context_->renderer2D, loadTexture(context_, media::kWhite),
                    square_, skin ? skin->getFont() : nullptr, label);
}

irr::core::dimension2di measureText(InstrumentContext* context, const std::wstring& text) {
    irr::gui::IGUISkin* skin = context->device->getGUIEnvironment()->getSkin();
    irr::gui::IGUIFont* font = skin ? skin->getFont() : nullptr;
    if (!font) return {0, 0};
    const irr::core::dimension2du size = font->getDimension(text.c_str());
    return {static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height)};
}

// Without a skin or font nothing is drawn and nothing recorded. The record gets the same
// rectangle, centring and clip as the draw call, so keep the two in step.
void drawCentredText(InstrumentContext* context, const std::wstring& text, const irr::core::recti& rect,
                     irr::video::SColor color, const irr::core::recti* clip) {
    irr::gui::IGUISkin* skin = context->device->getGUIEnvironment()->getSkin();
    irr::gui::IGUIFont* font = skin ? skin->getFont() : nullptr;
    if (!font) return;
    font->draw(text.c_str(), rect, color, true, true, clip);
    noteDrawnText(font, text.c_str(), rect, true, true, clip);
}

}  // namespace altivue
