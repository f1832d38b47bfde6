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
    if (!(cell_ > 0) || extent.width / cell_ > kMaxSpan || extent.height / cell_ > kMaxSpan) return false;
    x0 = static_cast<std::int64_t>(std::floor(extent.west / cell_));
    x1 = static_cast<std::int64_t>(std::floor((extent.west + extent.width) / cell_));
    y0 = static_cast<std::int64_t>(std::floor((extent.south + 90) / cell_));
    y1 = static_cast<std::int64_t>(std::floor((extent.south + extent.height + 90) / cell_));
    return true;
}

std::int64_t LabelCache::cellKey(std::int64_t x, std::int64_t y) const {
    return (((x % columns_) + columns_) % columns_) * 0x100000000LL + (y & 0xFFFFFFFFLL);
}

void LabelCache::file(std::int32_t key, const LabelBox* box) {
    const Extent extent = extentOf(box->getTopLeft(), box->getBottomRight());
    if (!(cell_ > 0)) {
        cell_ = std::max(2 * std::max(extent.width, extent.height), 1e-4);
        columns_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(360 / cell_)));
    }
    ++filed_;
    std::int64_t x0, x1, y0, y1;
    if (!cellRange(extent, x0, x1, y0, y1)) {
        large_.push_back({key, box});
        return;
    }
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y) grid_[cellKey(x, y)].push_back({key, box});
}

void LabelCache::rebuildGrid() {
    grid_.clear();
    large_.clear();
    filed_ = 0;
    // Cells twice the mean box size, so that most boxes lie in one to four cells.
    double sum = 0;
    std::int32_t count = 0;
    forEach([&](std::int32_t, const LabelBox* box) {
        if (!box) return;
        const Extent e = extentOf(box->getTopLeft(), box->getBottomRight());
        sum += std::max(e.width, e.height);
        ++count;
    });
    cell_ = count > 0 ? std::max(2 * sum / count, 1e-4) : 0;
    columns_ = cell_ > 0 ? std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(360 / cell_))) : 1;
    forEach([&](std::int32_t key, const LabelBox* box) {
        if (box) file(key, box);
    });
}

const LabelBox* LabelCache::nextTouching(std::int64_t after, const Extent& candidate, std::int32_t& key) const {
    const LabelBox* best = nullptr;
    auto consider = [&](std::int32_t k, const LabelBox* box) {
        if (k <= after || (best && k >= key) || !box) return;
        if (!touches(candidate, extentOf(box->getTopLeft(), box->getBottomRight()))) return;
        if (peek(k) != box) return;  // evicted or replaced since it was filed
        best = box;
        key = k;
    };
    std::int64_t x0, x1, y0, y1;
    if (!cellRange(candidate, x0, x1, y0, y1)) {
        forEach(consider);
        return best;
    }
    for (const Filed& filed : large_) consider(filed.key, filed.box);
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y) {
            const auto found = grid_.find(cellKey(x, y));
            if (found == grid_.end()) continue;
            for (const Filed& filed : found->second) consider(filed.key, filed.box);
        }
    return best;
}

LabelBox* LabelCache::place(std::int32_t elementIndex, int passes, Vector2d first, Vector2d second, double scale) {
    if (getCount() == 0) clear();
    for (int pass = 0; pass < passes; ++pass) {
        // Boxes not offered the candidate would have left it in place and answered true.
        bool moved = false;
        std::int32_t offered = 0;
        std::int64_t after = INT64_MIN;
        std::int32_t key = 0;
        while (const LabelBox* box = nextTouching(after, extentOf(first, second), key)) {
            moved = box->shiftOff(first, second, scale) || moved;
            ++offered;
            after = key;
        }
        if (offered < getCount()) moved = true;
        if (!moved) break;
    }
    LabelBox* box = new LabelBox(first, second);
    put(elementIndex, std::unique_ptr<LabelBox>(box));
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
    cell_ = 0;
    columns_ = 1;
}

}  // namespace altivue
