// Label boxes and the placing of a new label off the boxes placed before it.

#include "maps/MapLabels.h"

#include "core/Geo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace altivue {

namespace {

constexpr double kLabelWindow = 10000.0;  // metres of the local projection window

struct Point {
    double x, y;
};

// The smallest single-axis move that brings the point to the edge of a box (width w, height h, centred at
// the origin) on the side the direction points to; equal moves go along y.
Point separation(const Point& direction, const Point& p, double w, double h) {
    const double tx = direction.x > 0 ? w / 2 : -w / 2;
    const double ty = direction.y > 0 ? h / 2 : -h / 2;
    if (std::abs(ty - p.y) > std::abs(tx - p.x)) return {tx - p.x, 0};
    return {0, ty - p.y};
}

bool inside(const Point& p, double left, double top, double right, double bottom) {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

}  // namespace

LabelBox::LabelBox(const Vector2d& topLeft, const Vector2d& bottomRight)
    : topLeft_(topLeft), bottomRight_(bottomRight) {
    const Vector3d local = getLocalProjection(topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y, 0, kLabelWindow);
    maxX_ = local.X;
    maxY_ = -local.Z;
    centreX_ = maxX_ / 2;
    centreY_ = maxY_ / 2;
    width_ = maxX_;
    height_ = maxY_;
}

bool LabelBox::shiftOff(Vector2d& first, Vector2d& second, double scale) const {
    const Vector3d a = getLocalProjection(topLeft_.X, topLeft_.Y, first.X, first.Y, 0, kLabelWindow);
    const Vector3d b = getLocalProjection(topLeft_.X, topLeft_.Y, second.X, second.Y, 0, kLabelWindow);
    const double x1 = a.X, y1 = -a.Z, x2 = b.X, y2 = -b.Z;
    const Point c{(x1 + x2) / 2, (y1 + y2) / 2};
    const Point d{c.x - centreX_, c.y - centreY_};
    const double cw = x2 - x1, ch = y2 - y1;
    double best = cw + ch + width_ + height_;
    Point shift{0, 0};
    const Point candidateCorners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    for (const Point& corner : candidateCorners) {
        if (!inside(corner, 0, 0, maxX_, maxY_)) continue;
        const Point v = separation(d, {corner.x - centreX_, corner.y - centreY_}, width_, height_);
        const double length = std::hypot(v.x, v.y);
        if (length > 2.5 && length < best) {
            best = length;
            shift = v;
        }
    }
    const Point ownCorners[4] = {{0, 0}, {maxX_, 0}, {maxX_, maxY_}, {0, maxY_}};
    for (const Point& corner : ownCorners) {
        if (!inside(corner, x1, y1, x2, y2)) continue;
        const Point v = separation({-d.x, -d.y}, {corner.x - c.x, corner.y - c.y}, cw, ch);
        const double length = std::hypot(v.x, v.y);
        if (length > 2.5 && length < best) {
            best = length;
            shift = {-v.x, -v.y};
        }
    }
    if (best < 2) return false;
    // A zero shift keeps the corners as they are: converting them back would only add rounding, so that the
    // boxes a candidate does not touch would still nudge it.
    if (shift.x == 0 && shift.y == 0) return true;
    const double sx = shift.x / scale, sy = shift.y / scale;
    first = fromLocalCoordinates(Vector3d(x1 + sx, 0, -(y1 + sy)), topLeft_.X, topLeft_.Y);
    second = fromLocalCoordinates(Vector3d(x2 + sx, 0, -(y2 + sy)), topLeft_.X, topLeft_.Y);
    return true;
}

LabelCache::Extent LabelCache::extentOf(const Vector2d& first, const Vector2d& second) {
    double width = wrap180(second.X - first.X);
    double west = first.X;
    if (width < 0) {
        west = second.X;
        width = -width;
    }
    return Extent{wrap360(west), std::min(first.Y, second.Y), width, std::abs(first.Y - second.Y)};
}

bool LabelCache::touches(const Extent& a, const Extent& b) {
    // Closed boxes with a margin far above rounding and far below a metre: touching boxes never pass as apart.
    constexpr double kMargin = 1e-7;
    if (a.width > 90 || b.width > 90)
        return a.south <= b.south + b.height + kMargin && b.south <= a.south + a.height + kMargin;
    const double dx = wrap180(a.west - b.west);
    return dx <= b.width + kMargin && -dx <= a.width + kMargin && a.south <= b.south + b.height + kMargin &&
           b.south <= a.south + a.height + kMargin;
}

bool LabelCache::cellRange(const Extent& extent, std::int64_t& x0, std::int64_t& x1, std::int64_t& y0,
                           std::int64_t& y1) const {
    constexpr double kMaxSpan = 16;
    if (!(cellWidth_ > 0) || extent.width / cellWidth_ > kMaxSpan || extent.height / cellHeight_ > kMaxSpan)
        return false;
    x0 = static_cast<std::int64_t>(std::floor(extent.west / cellWidth_));
    x1 = static_cast<std::int64_t>(std::floor((extent.west + extent.width) / cellWidth_));
    y0 = static_cast<std::int64_t>(std::floor((extent.south + 90) / cellHeight_));
    y1 = static_cast<std::int64_t>(std::floor((extent.south + extent.height + 90) / cellHeight_));
    return true;
}

std::int64_t LabelCache::cellKey(std::int64_t x, std::int64_t y) const {
    return (((x % columns_) + columns_) % columns_) * 0x100000000LL + (y & 0xFFFFFFFFLL);
}

void LabelCache::setCells(double meanWidth, double meanHeight) {
    // Cells twice the mean box in each direction (labels are wide), so that most boxes lie in one to four
    // cells and a cell holds few boxes. The columns fill the turn exactly: a box across the meridian of 0 is
    // filed in the first column under the same key as a candidate east of that meridian.
    constexpr double kMinCell = 1e-6;
    columns_ =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(360 / std::max(2 * meanWidth, kMinCell))));
    cellWidth_ = 360.0 / static_cast<double>(columns_);
    cellHeight_ = std::max(2 * meanHeight, kMinCell);
}

namespace {
// Orders a heap of runs so that the run with the lowest next key is on top.
struct LaterRun {
    template <typename T>
    bool operator()(const T& a, const T& b) const {
        return a.at->key > b.at->key;
    }
};
// Inserts by key into a run kept in ascending key order.
template <typename T>
void insertByKey(std::vector<T>& run, const T& filed) {
    run.insert(
        std::upper_bound(run.begin(), run.end(), filed.key, [](std::int32_t k, const T& f) { return k < f.key; }),
        filed);
}
}  // namespace

void LabelCache::file(std::int32_t key, const LabelBox* box) {
    const Extent extent = extentOf(box->getTopLeft(), box->getBottomRight());
    if (!(cellWidth_ > 0)) setCells(extent.width, extent.height);
    ++filed_;
    const Filed filed{key, box, extent};
    std::int64_t x0, x1, y0, y1;
    if (!cellRange(extent, x0, x1, y0, y1)) {
        insertByKey(large_, filed);
        return;
    }
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y) insertByKey(grid_[cellKey(x, y)], filed);
}

void LabelCache::rebuildGrid() {
    grid_.clear();
    large_.clear();
    filed_ = 0;
    checkLive_ = false;
    double width = 0, height = 0;
    std::int32_t count = 0;
    forEach([&](std::int32_t, const LabelBox* box) {
        if (!box) return;
        const Extent e = extentOf(box->getTopLeft(), box->getBottomRight());
        width += e.width;
        height += e.height;
        ++count;
    });
    cellWidth_ = cellHeight_ = 0;
    columns_ = 1;
    if (count > 0) setCells(width / count, height / count);
    forEach([&](std::int32_t key, const LabelBox* box) {
        if (box) file(key, box);
    });
}

void LabelCache::queue(const std::vector<Filed>& run, std::int64_t after) {
    const auto from =
        std::upper_bound(run.begin(), run.end(), after, [](std::int64_t k, const Filed& f) { return k < f.key; });
    if (from == run.end()) return;
    runs_.push_back({&*from, run.data() + run.size()});
    std::push_heap(runs_.begin(), runs_.end(), LaterRun{});
}

void LabelCache::queueCells(const Extent& extent, std::int64_t after) {
    if (queuedAll_) return;
    std::int64_t x0, x1, y0, y1;
    if (!cellRange(extent, x0, x1, y0, y1)) {
        queuedAll_ = true;
        runs_.clear();
        all_.clear();
        forEach([&](std::int32_t key, const LabelBox* box) {
            if (box) all_.push_back({key, box, extentOf(box->getTopLeft(), box->getBottomRight())});
        });
        queue(all_, after);
        return;
    }
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y) {
            const std::int64_t cell = cellKey(x, y);
            if (!queuedCells_.insert(cell).second) continue;
            const auto found = grid_.find(cell);
            if (found != grid_.end()) queue(found->second, after);
        }
}

LabelBox* LabelCache::place(std::int32_t elementIndex, int passes, Vector2d first, Vector2d second, double scale) {
    if (getCount() == 0) clear();
    // Boxes evicted since the last placement (or replaced now) leave entries in the grid until it is rebuilt.
    if (getCount() != liveCount_ || peek(elementIndex)) checkLive_ = true;
    for (int pass = 0; pass < passes; ++pass) {
        // Boxes not offered the candidate would have left it in place and answered true.
        bool moved = false;
        std::int32_t offered = 0;
        std::int64_t after = INT64_MIN;
        runs_.clear();
        queuedCells_.clear();
        queuedAll_ = false;
        Extent candidate = extentOf(first, second);
        queue(large_, after);
        queueCells(candidate, after);
        // Every box that may touch the candidate is queued before its turn: a shift queues the cells the
        // candidate moved into, with the boxes above the one that moved it.
        while (!runs_.empty() && offered < kMaxPushes) {
            std::pop_heap(runs_.begin(), runs_.end(), LaterRun{});
            const Filed& next = *runs_.back().at;
            if (++runs_.back().at == runs_.back().end)
                runs_.pop_back();
            else
                std::push_heap(runs_.begin(), runs_.end(), LaterRun{});
            if (next.key <= after || !touches(candidate, next.extent)) continue;
            if (checkLive_ && peek(next.key) != next.box) continue;  // evicted or replaced since it was filed
            moved = next.box->shiftOff(first, second, scale) || moved;
            ++offered;
            after = next.key;
            candidate = extentOf(first, second);
            queueCells(candidate, after);
        }
        if (offered < getCount()) moved = true;
        if (!moved) break;
    }
    LabelBox* box = new LabelBox(first, second);
    const std::int32_t before = getCount();
    put(elementIndex, std::unique_ptr<LabelBox>(box));
    if (getCount() != before + 1) checkLive_ = true;
    liveCount_ = getCount();
    if (filed_ > 2 * static_cast<std::size_t>(getCount()) + 64 ||
        large_.size() > 32 + static_cast<std::size_t>(getCount()) / 8)
        rebuildGrid();
    else
        file(elementIndex, box);
    return box;
}

void LabelCache::clear() {
    LruCache<LabelBox>::clear();
    grid_.clear();
    large_.clear();
    filed_ = 0;
    cellWidth_ = cellHeight_ = 0;
    columns_ = 1;
    liveCount_ = 0;
    checkLive_ = false;
}

}  // namespace altivue
