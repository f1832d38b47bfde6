#include "ui/DrawnRecord.h"

#include <algorithm>
#include <cmath>

namespace altivue {

DrawnRecorder* DrawnRecorder::active_ = nullptr;

DrawnRecorder::DrawnRecorder() : previous_(active_) {
    active_ = this;
}

DrawnRecorder::~DrawnRecorder() {
    active_ = previous_;
}

namespace {

void noteClipped(DrawnItem::Kind kind, const wchar_t* what, irr::core::recti rect, const irr::core::recti* clip) {
    DrawnRecorder* recorder = DrawnRecorder::active();
    if (!recorder) return;
    if (clip) rect.clipAgainst(*clip);
    if (rect.getWidth() <= 0 || rect.getHeight() <= 0) return;
    DrawnItem item;
    item.kind = kind;
    item.rect = rect;
    item.what = what ? what : L"";
    recorder->add(std::move(item));
}

bool sharePixels(const irr::core::recti& a, const irr::core::recti& b) {
    return a.UpperLeftCorner.X < b.LowerRightCorner.X && b.UpperLeftCorner.X < a.LowerRightCorner.X &&
           a.UpperLeftCorner.Y < b.LowerRightCorner.Y && b.UpperLeftCorner.Y < a.LowerRightCorner.Y;
}

// Whether the line's stroke passes over the rectangle.
bool lineMeets(const DrawnItem& line, const irr::core::recti& rect) {
    const irr::f32 half = line.width / 2;
    const irr::core::rectf widened(
        static_cast<irr::f32>(rect.UpperLeftCorner.X) - half, static_cast<irr::f32>(rect.UpperLeftCorner.Y) - half,
        static_cast<irr::f32>(rect.LowerRightCorner.X) + half, static_cast<irr::f32>(rect.LowerRightCorner.Y) + half);
    irr::f32 t0 = 0, t1 = 0;
    return segmentInRect(line.from, line.to, widened, t0, t1) && t1 > t0;
}

// Whether a text is the content of a plate: whole inside it across, and its middle row within it. A font's
// line box is taller than its ink by the line's spacing, which may reach past a plate fitted to the ink.
bool onPlate(const irr::core::recti& plate, const irr::core::recti& text) {
    const irr::s32 middle = text.getCenter().Y;
    return plate.UpperLeftCorner.X <= text.UpperLeftCorner.X && text.LowerRightCorner.X <= plate.LowerRightCorner.X &&
           plate.UpperLeftCorner.Y <= middle && middle < plate.LowerRightCorner.Y;
}

}  // namespace

void noteDrawnText(irr::gui::IGUIFont* font, const wchar_t* text, const irr::core::recti& rect, bool centreX,
                   bool centreY, const irr::core::recti* clip) {
    if (!DrawnRecorder::active() || !font || !text || !*text) return;
    // Blanks only draw nothing.
    bool ink = false;
    for (const wchar_t* c = text; *c && !ink; ++c) ink = *c != L' ';
    if (!ink) return;
    const irr::core::dimension2du size = font->getDimension(text);
    irr::core::position2di at = rect.UpperLeftCorner;
    if (centreX) at.X += (rect.getWidth() - static_cast<irr::s32>(size.Width)) / 2;
    if (centreY) at.Y += (rect.getHeight() - static_cast<irr::s32>(size.Height)) / 2;
    // A line's box holds the spacing between lines above and below the ink; the record keeps the ink's band,
    // an eighth of the line in from the top and from the bottom, so that lines set close read as apart.
    const irr::s32 height = static_cast<irr::s32>(size.Height);
    const irr::core::recti box(at.X, at.Y + height / 8, at.X + static_cast<irr::s32>(size.Width),
                               at.Y + height - height / 8);
    noteClipped(DrawnItem::Text, text, box, clip);
}

void noteDrawnSymbol(const wchar_t* name, const irr::core::recti& rect, const irr::core::recti* clip) {
    noteClipped(DrawnItem::Symbol, name, rect, clip);
}

void noteDrawnLine(const wchar_t* name, const irr::core::vector2df& from, const irr::core::vector2df& to,
                   irr::f32 width) {
    DrawnRecorder* recorder = DrawnRecorder::active();
    if (!recorder) return;
    DrawnItem item;
    item.kind = DrawnItem::Line;
    item.what = name ? name : L"";
    item.from = from;
    item.to = to;
    item.width = width;
    const irr::f32 half = width / 2;
    item.rect = irr::core::recti(static_cast<irr::s32>(std::floor(std::min(from.X, to.X) - half)),
                                 static_cast<irr::s32>(std::floor(std::min(from.Y, to.Y) - half)),
                                 static_cast<irr::s32>(std::ceil(std::max(from.X, to.X) + half)),
                                 static_cast<irr::s32>(std::ceil(std::max(from.Y, to.Y) + half)));
    recorder->add(std::move(item));
}

bool segmentInRect(const irr::core::vector2df& from, const irr::core::vector2df& to, const irr::core::rectf& rect,
                   irr::f32& t0, irr::f32& t1) {
    // Liang-Barsky: narrow [0, 1] by each of the four edges in turn.
    const irr::f32 d[2] = {to.X - from.X, to.Y - from.Y};
    const irr::f32 p[2] = {from.X, from.Y};
    const irr::f32 low[2] = {rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y};
    const irr::f32 high[2] = {rect.LowerRightCorner.X, rect.LowerRightCorner.Y};
    t0 = 0;
    t1 = 1;
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0) {
            if (p[axis] < low[axis] || p[axis] > high[axis]) return false;
            continue;
        }
        irr::f32 a = (low[axis] - p[axis]) / d[axis];
        irr::f32 b = (high[axis] - p[axis]) / d[axis];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

std::vector<std::pair<std::size_t, std::size_t>> findCoverings(const std::vector<DrawnItem>& items) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t later = 0; later < items.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const DrawnItem& a = items[earlier];
            const DrawnItem& b = items[later];
            if (!sharePixels(a.rect, b.rect)) continue;
            // A line covers only what it is drawn over; what is drawn over a line stays whole.
            if (a.kind == DrawnItem::Line) continue;
            if (b.kind == DrawnItem::Line && !lineMeets(b, a.rect)) continue;
            if (a.kind == DrawnItem::Symbol && b.kind == DrawnItem::Text && onPlate(a.rect, b.rect)) continue;
            found.emplace_back(earlier, later);
        }
    return found;
}

}  // namespace altivue
