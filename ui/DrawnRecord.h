#pragma once
// What a frame drew where: the boxes of the texts and of the symbols that hide what lies under them (value
// boxes, pointers, plates), noted in drawing order while a recorder is active, so that a check can find a
// text or a symbol covering another. Without a recorder noting costs one test of a pointer.

#include <irrlicht.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace altivue {

struct DrawnItem {
    enum Kind { Text, Symbol, Line };
    Kind kind = Text;
    irr::core::recti rect;          // in the drawing's coordinates, already clipped; a line's bounds
    std::wstring what;              // the text, or the symbol's or line's name
    irr::core::vector2df from, to;  // a line's ends
    irr::f32 width = 0;             // a line's width
};

// Collects what is drawn for its lifetime; at most one is active, the latest made.
class DrawnRecorder {
public:
    DrawnRecorder();
    ~DrawnRecorder();
    DrawnRecorder(const DrawnRecorder&) = delete;
    DrawnRecorder& operator=(const DrawnRecorder&) = delete;

    static DrawnRecorder* active() { return active_; }
    void add(DrawnItem item) { items_.push_back(std::move(item)); }
    const std::vector<DrawnItem>& items() const { return items_; }
    void clear() { items_.clear(); }

private:
    static DrawnRecorder* active_;
    DrawnRecorder* previous_;
    std::vector<DrawnItem> items_;
};

// Notes a text as the engine's font draws it into rect (centred as asked): the band of its ink, clipped.
void noteDrawnText(irr::gui::IGUIFont* font, const wchar_t* text, const irr::core::recti& rect, bool centreX,
                   bool centreY, const irr::core::recti* clip);
// Notes a symbol that covers rect (clipped).
void noteDrawnSymbol(const wchar_t* name, const irr::core::recti& rect, const irr::core::recti* clip);
// Notes a straight line `width` pixels wide.
void noteDrawnLine(const wchar_t* name, const irr::core::vector2df& from, const irr::core::vector2df& to,
                   irr::f32 width);

// The part of the segment from `from` to `to` inside rect, as fractions [t0, t1] of its length; false when
// it misses the rectangle.
bool segmentInRect(const irr::core::vector2df& from, const irr::core::vector2df& to, const irr::core::rectf& rect,
                   irr::f32& t0, irr::f32& t1);

// Pairs (earlier, later) of items that cover each other: two texts that share pixels, a symbol drawn over a
// text or over another symbol, a text that reaches out of a symbol under it, a line drawn across a text or a
// symbol. A text on a symbol drawn before it (whole inside it across, its middle row within it) is that
// symbol's content; what is drawn over a line leaves it alone.
std::vector<std::pair<std::size_t, std::size_t>> findCoverings(const std::vector<DrawnItem>& items);

}  // namespace altivue
