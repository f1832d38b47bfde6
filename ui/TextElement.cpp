#include "ui/TextElement.h"

#include <algorithm>

#include "core/Text.h"

namespace altivue {

namespace {

irr::core::stringw widen(const std::string& text) {
    const std::wstring wide = toWide(text);
    return irr::core::stringw(wide.c_str(), static_cast<irr::u32>(wide.size()));
}

irr::s32 widthOf(irr::gui::IGUIFont* font, const irr::core::stringw& text) {
    return static_cast<irr::s32>(font->getDimension(text.c_str()).Width);
}

}  // namespace

TextElement::TextElement(HyperTextDocument* document, std::string text) : document(document), text(std::move(text)) {}

void TextElement::wrap(irr::gui::IGUIFont* font, irr::s32 width) {
    wrapped = widen(text);
    // The measured span runs from the line start to the current character. Line feeds of the text do not
    // restart it, so its width is that of its widest line: the lines of the text finished since the line
    // start are measured once, and only the current one again at each character.
    irr::u32 segmentStart = 0;  // start of the current line of the text within the span
    irr::s32 finishedWidth = 0;
    irr::s32 breakCandidate = -1;
    auto finishSegment = [&](irr::u32 lineFeed) {
        const irr::s32 segment = widthOf(font, wrapped.subString(segmentStart, lineFeed - segmentStart));
        finishedWidth = std::max(finishedWidth, segment);
        segmentStart = lineFeed + 1;
    };
    for (irr::u32 k = 0; k < wrapped.size(); ++k) {
        const wchar_t c = wrapped[k];
        if (c == L' ' || c == L'\t') breakCandidate = static_cast<irr::s32>(k);
        const bool tooWide =
            breakCandidate >= 0 &&
            std::max(finishedWidth, widthOf(font, wrapped.subString(segmentStart, k + 1 - segmentStart))) > width;
        if (tooWide) {
            wrapped[breakCandidate] = L'\n';
            segmentStart = static_cast<irr::u32>(breakCandidate) + 1;  // the new line start
            finishedWidth = 0;
            breakCandidate = -1;
            // Line feeds between the new line start and k were seen already.
            for (irr::u32 j = segmentStart; j <= k; ++j) {
                if (wrapped[j] == L'\n') finishSegment(j);
            }
        } else if (c == L'\n') {
            finishSegment(k);
        }
    }
}

irr::core::recti TextElement::layout(const TextStyle& newStyle, irr::s32 width) {
    style = newStyle;
    irr::gui::IGUIFont* font = getStyleFont(style);
    if (!font) {
        wrapped = widen(text);
        wrappedFont = nullptr;
        rect = irr::core::recti(0, 0, width, 0);
        return rect;
    }
    if (font != wrappedFont || width != wrappedWidth || style.fontSet != wrappedFontSet ||
        style.fontIndex != wrappedFontIndex) {
        wrap(font, width);
        wrappedFont = font;
        wrappedWidth = width;
        wrappedFontSet = style.fontSet;
        wrappedFontIndex = style.fontIndex;
    }
    const irr::core::dimension2du size = font->getDimension(wrapped.c_str());
    const irr::s32 w = std::min(static_cast<irr::s32>(std::min<irr::u32>(size.Width, 0x7fffffff)), width);
    const irr::s32 h = static_cast<irr::s32>(std::min<irr::u32>(size.Height, 0x7fffffff));
    if (style.centred) {
        rect = irr::core::recti(width / 2 - w / 2, 0, width / 2 + w / 2, h);
    } else {
        rect = irr::core::recti(0, 0, w, h);
    }
    return rect;
}

void TextElement::draw(const irr::core::recti& position, const irr::core::recti& clip, irr::s32 /*pressState*/,
                       const irr::core::vector2di& /*cursor*/) {
    irr::gui::IGUIFont* font = getStyleFont(style);
    const irr::core::recti screen = rect + position.UpperLeftCorner;
    if (!font || !overlapsClip(screen, clip)) return;
    irr::s32 top = screen.UpperLeftCorner.Y;
    irr::u32 lineStart = 0;
    while (lineStart <= wrapped.size() && top <= clip.LowerRightCorner.Y) {
        irr::s32 lineEnd = wrapped.findNext(L'\n', lineStart);
        if (lineEnd < 0) lineEnd = static_cast<irr::s32>(wrapped.size());
        const irr::core::stringw line = wrapped.subString(lineStart, static_cast<irr::u32>(lineEnd) - lineStart);
        const irr::s32 height = static_cast<irr::s32>(font->getDimension(line.c_str()).Height);
        // Lines above the clip rectangle only advance the position.
        if (top + height >= clip.UpperLeftCorner.Y) {
            font->draw(line, irr::core::recti(screen.UpperLeftCorner.X, top, screen.LowerRightCorner.X, top + height),
                       drawnTextColor(style), style.centred, false, &clip);
        }
        top += height;
        lineStart = static_cast<irr::u32>(lineEnd) + 1;
    }
}

}  // namespace altivue
