/*
 * Provides the frame and the text helpers of the segment panels. A weak reference lets panels
 * share one SkinFrame without keeping it alive, and drawCellText picks a font through fittingFont
 * before it draws and records the text.
 */
#include "instruments/SegmentFrame.h"

#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "ui/DrawnRecord.h"
#include "ui/FontSet.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/SkinFrame.h"

#include <cmath>

namespace altivue {

namespace {

constexpr irr::f32 kImageCornerRatio = 0.4f;
constexpr irr::f32 kScreenCornerRatio = 0.1f;

// Holds no ownership: the panels' shared pointers alone decide how long the frame lives.
std::weak_ptr<SkinFrame>& sharedFrame() {
    static std::weak_ptr<SkinFrame> frame;
    return frame;
}

}  // namespace

std::shared_ptr<SkinFrame> acquireSegmentFrame(InstrumentContext* context) {
    std::shared_ptr<SkinFrame> frame = sharedFrame().lock();
    if (frame) return frame;
    irr::video::IVideoDriver* driver = context->device->getVideoDriver();
    frame = std::make_shared<SkinFrame>(driver, context->renderer2D.get(), context->getFullPath(media::kSegmentFrame),
                                        kImageCornerRatio, kScreenCornerRatio);
    // A frame that failed to load is not stored, so the next caller tries again.
    if (!frame->isLoaded()) return nullptr;
    sharedFrame() = frame;
    return frame;
}

long segmentFrameUsers() {
    return sharedFrame().use_count();
}

// The alpha of the input is ignored: 0xff000080 gives red 255, green 255, blue 127.
irr::video::SColor invertedColor(irr::video::SColor color) {
    return irr::video::SColor(255, 255 - color.getRed(), 255 - color.getGreen(), 255 - color.getBlue());
}

irr::gui::IGUIFont* fittingFont(InstrumentContext* context, const wchar_t* text, irr::s32 width) {
    irr::gui::IGUISkin* skin = context->device->getGUIEnvironment()->getSkin();
    irr::gui::IGUIFont* font = skin ? skin->getFont() : nullptr;
    if (!font || static_cast<irr::s32>(font->getDimension(text).Width) <= width) return font;
    FontSet* fonts = context->screen ? context->screen->getFontSet(false) : nullptr;
    // At index 0 there is no smaller size to try, and the search below would start from -1.
    if (!fonts || fonts->getCurrentIndex() < 1) return font;
    irr::gui::IGUIFont* smaller = fonts->getFont(fonts->getFittingSize(text, width, fonts->getCurrentIndex() - 1));
    return smaller ? smaller : font;
}

void drawCellText(InstrumentContext* context, const std::wstring& text, const irr::core::recti& rect,
                  irr::video::SColor color, const irr::core::recti& clip) {
    irr::gui::IGUIFont* font = fittingFont(context, text.c_str(), rect.getWidth());
    if (!font) return;
    font->draw(text.c_str(), rect, color, true, true, &clip);
    noteDrawnText(font, text.c_str(), rect, true, true, &clip);
}

std::string roundedText(double value) {
    // Must come before lround, which has no defined result for NaN or infinity.
    if (!std::isfinite(value)) return "n/A";
    return intToString(static_cast<std::int32_t>(std::lround(value)));
}

}  // namespace altivue
