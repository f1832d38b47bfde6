// Relative luminance, contrast ratio and the text colour made readable on its background.

#include "ui/Contrast.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace altivue {
namespace {

using irr::video::SColor;

const SColor kSlate(0xff40465b), kContrastWhite(0xffffffff), kContrastBlack(0xff000000);

TEST(Contrast, LuminanceAndRatioAtTheirEnds) {
    EXPECT_DOUBLE_EQ(relativeLuminance(kContrastBlack), 0.0);
    EXPECT_DOUBLE_EQ(relativeLuminance(kContrastWhite), 1.0);
    EXPECT_NEAR(contrastRatio(kContrastBlack, kContrastWhite), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(kContrastWhite, kContrastBlack), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(kSlate, kSlate), 1.0, 1e-9);
    // Green weighs most, blue least.
    EXPECT_GT(relativeLuminance(SColor(0xff00ff00)), relativeLuminance(SColor(0xffff0000)));
    EXPECT_GT(relativeLuminance(SColor(0xffff0000)), relativeLuminance(SColor(0xff0000ff)));
    // Alpha plays no part.
    EXPECT_DOUBLE_EQ(relativeLuminance(SColor(0x00808080)), relativeLuminance(SColor(0xff808080)));
}

TEST(Contrast, ReadableColourIsTheLeastChangeThatReads) {
    const struct {
        const char* name;
        SColor text, background;
        bool lighter;  // moved towards white (else black)
    } cases[] = {
        {"black on slate", kContrastBlack, kSlate, true},
        {"heading blue on slate", SColor(0xff0087ff), kSlate, true},
        {"dark red on slate", SColor(0xffbe0000), kSlate, true},
        {"yellow on white", SColor(0xffe3e336), kContrastWhite, false},
        {"light grey on pale yellow", SColor(0x80c0c0c0), SColor(0xffffffc0), false},
    };
    for (const auto& c : cases) {
        ASSERT_LT(contrastRatio(c.text, c.background), 4.5) << c.name;
        const SColor made = readableOn(c.text, c.background);
        EXPECT_GE(contrastRatio(made, c.background), 4.5) << c.name;
        EXPECT_EQ(made.getAlpha(), c.text.getAlpha()) << c.name;
        EXPECT_EQ(relativeLuminance(made) > relativeLuminance(c.text), c.lighter) << c.name;
        // Not further than needed: a colour a little closer to the original fails.
        const int step = c.lighter ? -4 : 4;
        const auto back = [step](irr::u32 channel, irr::u32 original) {
            const int v = static_cast<int>(channel) + step;
            return static_cast<irr::u32>(step < 0 ? std::max<int>(v, static_cast<int>(original))
                                                  : std::min<int>(v, static_cast<int>(original)));
        };
        const SColor closer(made.getAlpha(), back(made.getRed(), c.text.getRed()),
                            back(made.getGreen(), c.text.getGreen()), back(made.getBlue(), c.text.getBlue()));
        EXPECT_LT(contrastRatio(closer, c.background), 4.5) << c.name;
    }
    // The hue stays: the blue heading stays bluest.
    const SColor blue = readableOn(SColor(0xff0087ff), kSlate);
    EXPECT_GT(blue.getBlue(), blue.getGreen());
    EXPECT_GT(blue.getGreen(), blue.getRed());
}

TEST(Contrast, ReadableColourKeepsWhatReadsAndEndsWhereNothingWould) {
    EXPECT_EQ(readableOn(kContrastWhite, kSlate), kContrastWhite);
    EXPECT_EQ(readableOn(SColor(0xff0000ff), kContrastWhite), SColor(0xff0000ff));
    // No colour reads at 21:1 on slate: the best end colour is given.
    EXPECT_EQ(readableOn(SColor(0xff808080), kSlate, 21.0), kContrastWhite);
    EXPECT_EQ(readableOn(SColor(0xff808080), SColor(0xffe0e0e0), 21.0), kContrastBlack);
}

}  // namespace
}  // namespace altivue
