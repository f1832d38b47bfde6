/*
 * Measures contrast from gamma-expanded channels weighted into a luminance, and makes a text
 * colour readable by a halving search along the straight mix from that colour to white or black.
 */
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace altivue {

namespace {

double linear(irr::u32 channel) {
    const double s = channel / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// The target becomes a double before the subtraction because channels are unsigned: going from 200
// to 0 at t 0.25 gives 150 instead of wrapping.
irr::u32 mixChannel(irr::u32 from, irr::u32 to, double t) {
    return static_cast<irr::u32>(std::lround(from + (static_cast<double>(to) - from) * t));
}

irr::video::SColor mix(irr::video::SColor from, irr::video::SColor to, double t) {
    return irr::video::SColor(from.getAlpha(), mixChannel(from.getRed(), to.getRed(), t),
                              mixChannel(from.getGreen(), to.getGreen(), t),
                              mixChannel(from.getBlue(), to.getBlue(), t));
}

}  // namespace

double relativeLuminance(irr::video::SColor c) {
    return 0.2126 * linear(c.getRed()) + 0.7152 * linear(c.getGreen()) + 0.0722 * linear(c.getBlue());
}

double contrastRatio(irr::video::SColor a, irr::video::SColor b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

irr::video::SColor readableOn(irr::video::SColor text, irr::video::SColor background, double ratio) {
    if (contrastRatio(text, background) >= ratio) return text;
    const double back = relativeLuminance(background);
    // Compares the ratio white would give with the one black would give. The two meet at a
    // background luminance of about 0.179, where both are about 4.58, so the default of 4.5 can be
    // reached on any background.
    const bool lighter = (1.0 + 0.05) / (back + 0.05) >= (back + 0.05) / 0.05;
    const irr::video::SColor end = lighter ? irr::video::SColor(255, 255, 255, 255) : irr::video::SColor(255, 0, 0, 0);
    // The luminance this side of the background that gives the ratio; the luminance of the mix grows (or falls)
    // steadily on the way to the end colour, so halving the interval finds the least change.
    const double wanted = lighter ? ratio * (back + 0.05) - 0.05 : (back + 0.05) / ratio - 0.05;
    const auto reads = [&](double t) {
        const double l = relativeLuminance(mix(text, end, t));
        return lighter ? l >= wanted : l <= wanted;
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 12; ++i) {
        const double t = (lo + hi) / 2;
        (reads(t) ? hi : lo) = t;
    }
    // hi is either a mix that passed the test or still 1, so a ratio out of reach yields plain
    // white or black with the text's alpha.
    return mix(text, end, hi);
}

}  // namespace altivue
