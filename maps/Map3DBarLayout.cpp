/*
 * Works out where the map's instrument bars stand and how large their captions can be, without
 * drawing anything. One calculation turns the viewport and text height into four rectangles, and
 * the list of shown bars is picked from its result. Captions take two steps: sizes and line breaks
 * are chosen to fit the given widths, then the sizes become fonts with their heights, with the
 * value font as the fallback.
 */
#include "maps/Map3DBars.h"

#include "maps/Map3DBarsPrivate.h"
#include "ui/FontSet.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace altivue {

// The inset is 8% of the shorter side, so the border is equally thick all round: a bar of 100 by
// 400 leaves 84 by 384.
recti innerRect(const recti& outer) {
    const irr::s32 inset = trunc32(0.08 * std::min(outer.getWidth(), outer.getHeight()));
    return recti(outer.UpperLeftCorner.X + inset, outer.UpperLeftCorner.Y + inset, outer.LowerRightCorner.X - inset,
                 outer.LowerRightCorner.Y - inset);
}

BarLayout computeBarLayout(const recti& viewport, double pfdSize, double pfdVertRatio, irr::s32 textHeight) {
    const double vx = viewport.UpperLeftCorner.X;
    const double vy = viewport.UpperLeftCorner.Y;
    const double w = viewport.getWidth();
    const double h = viewport.getHeight();
    const double barW = pfdSize * w;
    // A ratio of zero or less gives bars of no height instead of a division by zero.
    double barH = pfdVertRatio > 0.0 ? barW / pfdVertRatio : 0.0;
    double cy = vy + h / 2;
    // Below the bars' bottom the track bar hangs its turn-rate box and the destination line; above their top
    // the minimum-safe-altitude box may reach one text line. On a low view the bars shrink to leave both room,
    // and a quarter line more under the destination line, so that it does not sit on the view's edge.
    const irr::s32 trackH = trunc32(1.5 * textHeight);
    const irr::s32 trackInset = trunc32(0.08 * std::min(trunc32(w - 4.5 * barW), trackH));
    const irr::s32 below = -trackInset + 2 * (trackH - 2 * trackInset) / 3 + 2 * textHeight + textHeight / 4;
    const double highest = std::max(cy - barH / 2, vy + textHeight);
    const double lowest = std::min(cy + barH / 2, vy + h - below);
    // Shrinks only while two track bar heights remain; on a lower view the bars keep their full
    // height. On a view of 1000 by 420 with barW 100, barH 400 and textHeight 20, below is 60,
    // highest 20 and lowest 360, so barH becomes 340 around cy 190.
    if (lowest - highest < barH && lowest - highest >= 2 * trackH) {
        barH = lowest - highest;
        cy = (highest + lowest) / 2;
    }
    BarLayout layout;
    layout.speed = recti(trunc32(vx + barW), trunc32(cy - barH / 2), trunc32(vx + 2 * barW), trunc32(cy + barH / 2));
    layout.altitude =
        recti(trunc32(vx + w - 2 * barW), trunc32(cy - barH / 2), trunc32(vx + w - barW), trunc32(cy + barH / 2));
    layout.verticalSpeed = recti(trunc32(vx + w - barW), trunc32(cy - 0.9 * barH / 2), trunc32(vx + w - 0.1 * barW),
                                 trunc32(cy + 0.9 * barH / 2));
    const irr::s32 bottom = trunc32(cy + barH / 2);
    layout.track =
        recti(trunc32(vx + 2.25 * barW), bottom - trunc32(1.5 * textHeight), trunc32(vx + w - 2.25 * barW), bottom);
    return layout;
}

// The track bar goes in last; Map3DBars::ladderKeepOut relies on that when it enlarges the last
// entry.
std::vector<recti> shownBars(const recti& viewport, const Map3DBarSettings& bars, irr::s32 textHeight) {
    const BarLayout layout = computeBarLayout(viewport, bars.pfdSize, bars.pfdVertRatio, textHeight);
    std::vector<recti> shown;
    if (bars.renderSpeedBar) shown.push_back(layout.speed);
    if (bars.renderAltBar) shown.push_back(layout.altitude);
    if (bars.renderVSpeedBar) shown.push_back(layout.verticalSpeed);
    if (bars.renderTrackBar) shown.push_back(layout.track);
    return shown;
}

namespace {

irr::s32 fontHeight(irr::gui::IGUIFont* font) {
    return font ? std::max<irr::s32>(1, static_cast<irr::s32>(font->getDimension(L"O").Height)) : 0;
}

}  // namespace

// The break whose longer half is shortest wins, the first among equals. "GS km/h" breaks at the
// space (longer half 4), not after the slash (6); "KIAS" has no break and gives two empty strings.
std::pair<std::wstring, std::wstring> splitCaption(const std::wstring& text) {
    std::pair<std::wstring, std::wstring> best;
    size_t longest = text.size();
    auto consider = [&](size_t end, size_t start) {
        if (end == 0 || start >= text.size()) return;
        const size_t longer = std::max(end, text.size() - start);
        if (longer >= longest) return;
        longest = longer;
        best = {text.substr(0, end), text.substr(start)};
    };
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == L' ')
            consider(i, i + 1);
        else if (text[i - 1] == L'/')
            consider(i, i);
        else if (std::iswlower(text[i - 1]) && std::iswupper(text[i]))
            consider(i, i);
    }
    return best;
}

CaptionSizes pickCaptionSizes(FontSet* set, irr::gui::IGUIFont* valueFont, irr::s32 panelWidth,
                              const std::vector<CaptionWidth>& tapeCaptions, const CaptionWidth& trackCaption) {
    if (!set || set->getSizeCount() == 0) return {};
    const irr::s32 textH = fontHeight(valueFont);
    // Ends at the first size of at least kMinCaptionFontHeight, or at the last size if none is
    // that high.
    irr::s32 readable = 0;
    while (readable + 1 < set->getSizeCount() && set->getHeight(readable) < kMinCaptionFontHeight) ++readable;
    irr::s32 wanted = std::max(set->pickSize(1, panelWidth, trunc32(textH / 2.5)), readable);
    wanted = std::min(wanted, set->pickSize(1, panelWidth, textH));
    CaptionSizes sizes;
    sizes.tapes = wanted;
    std::vector<std::pair<std::wstring, std::wstring>> splits;
    for (const auto& [text, width] : tapeCaptions) {
        splits.push_back(splitCaption(text));
        const auto& [first, second] = splits.back();
        // The halves are tried only when the whole caption falls below the readable size. Both
        // lines share one font, so the smaller of their sizes counts: whole 1, halves 3 and 2
        // gives 2.
        irr::s32 size = set->getFittingSize(text, width, wanted);
        if (size < readable && !first.empty())
            size = std::max(size, std::min(set->getFittingSize(first.c_str(), width, wanted),
                                           set->getFittingSize(second.c_str(), width, wanted)));
        sizes.tapes = std::min(sizes.tapes, size);
    }
    for (std::size_t i = 0; i < tapeCaptions.size(); ++i) {
        const auto& [text, width] = tapeCaptions[i];
        // Decided only once the smallest size over the tapes is known: a caption that fits on one
        // line at that size is not wrapped.
        const bool wraps = set->getFittingSize(text, width, sizes.tapes) < sizes.tapes && !splits[i].first.empty();
        sizes.tapeLines.push_back(wraps ? std::move(splits[i]) : std::make_pair(std::wstring(text), std::wstring()));
    }
    sizes.track = set->getFittingSize(trackCaption.first, trackCaption.second, wanted);
    return sizes;
}

CaptionStyles captionStyles(FontSet* set, irr::gui::IGUIFont* valueFont, const CaptionSizes& sizes) {
    CaptionStyles styles{{valueFont, fontHeight(valueFont)}, {valueFont, fontHeight(valueFont)}};
    // A missing set, a negative size or a missing font leaves the value font and its height in
    // place, so that the two stay a pair.
    auto style = [set](irr::s32 size, CaptionStyle& out) {
        if (irr::gui::IGUIFont* font = set && size >= 0 ? set->getFont(size) : nullptr) out = {font, fontHeight(font)};
    };
    style(sizes.tapes, styles.tapes);
    style(sizes.track, styles.track);
    return styles;
}

}  // namespace altivue
