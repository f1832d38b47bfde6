#pragma once
// The mark over a display whose data is missing, not vouched for or stale: a red cross over the whole
// area and a red label box in its upper half, so that no reading under it is taken for a good one.

#include <irrlicht.h>

namespace altivue {

class Renderer2D;

constexpr irr::u32 kFailureFlagColor = 0xffff0000;
// What value panels and tapes show for a value whose record is missing, not GOOD or stale.
constexpr const wchar_t* kNoValueText = L"---";

// Draws the flag over area (coordinates of the driver's current viewport) with a plain white texture, and the
// label in the font (no label without a font). The renderer's colour is white afterwards.
void drawFailureFlag(irr::video::IVideoDriver* driver, Renderer2D& renderer, irr::video::ITexture* white,
                     const irr::core::recti& area, irr::gui::IGUIFont* font, const wchar_t* label);

}  // namespace altivue
