#pragma once
// Text against its background: relative luminance and contrast ratio of opaque colours, as WCAG defines them,
// and a text colour moved just far enough to read.

#include <irrlicht.h>

namespace altivue {

// Relative luminance of a colour's red, green and blue (0 black to 1 white); alpha is ignored.
double relativeLuminance(irr::video::SColor color);

// Contrast ratio of two colours, from 1 (equal) to 21 (black on white).
double contrastRatio(irr::video::SColor a, irr::video::SColor b);

// The least change of `text` towards white or black (the one that reads better on `background`) that reads
// at `ratio` or more on it; `text` itself when it already does. Alpha stays.
irr::video::SColor readableOn(irr::video::SColor text, irr::video::SColor background, double ratio = 4.5);

}  // namespace altivue
