#pragma once
// The tinted frame that the single-value and glide information panels draw behind their texts: one nine-part
// frame cut from media/onesegment.png, shared by every such panel and freed with the last of them.

#include <irrlicht.h>

#include <memory>
#include <string>

namespace altivue {

class InstrumentContext;
class SkinFrame;

namespace media {
constexpr const char* kSegmentFrame = "media/onesegment.png";
}  // namespace media

// The shared frame; made by the first caller while none is alive. Null when the image cannot be loaded.
std::shared_ptr<SkinFrame> acquireSegmentFrame(InstrumentContext* context);
// How many panels hold the frame now (0 when it is gone).
long segmentFrameUsers();

// The colour with its red, green and blue bytes inverted, opaque.
irr::video::SColor invertedColor(irr::video::SColor color);

// The skin's font; where a text is wider than that, the largest smaller size of the screen's font set that
// fits it (the smallest when none does): a narrow panel would cut its headings off.
irr::gui::IGUIFont* fittingFont(InstrumentContext* context, const wchar_t* text, irr::s32 width);
// Text centred both ways in the rectangle, in the font that fits its width, and clipped to `clip`.
void drawCellText(InstrumentContext* context, const std::wstring& text, const irr::core::recti& rect,
                  irr::video::SColor color, const irr::core::recti& clip);

// Rounding as readers expect it: halves away from zero, so -2.5 gives -3 and -2.4 gives -2.
std::string roundedText(double value);

}  // namespace altivue
