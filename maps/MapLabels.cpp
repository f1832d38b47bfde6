// Label boxes and the placing of a new label off the boxes placed before it.

#include "maps/MapLabels.h"

#include "core/Geo.h"

#include <cmath>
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
    const double sx = shift.x / scale, sy = shift.y / scale;
    first = fromLocalCoordinates(Vector3d(x1 + sx, 0, -(y1 + sy)), topLeft_.X, topLeft_.Y);
    second = fromLocalCoordinates(Vector3d(x2 + sx, 0, -(y2 + sy)), topLeft_.X, topLeft_.Y);
    return true;
}

LabelBox* LabelCache::place(std::int32_t elementIndex, int passes, Vector2d first, Vector2d second, double scale) {
    if (passes > 0) {
        // The cached boxes in ascending index order; looking them up must not change their recency.
        std::vector<const LabelBox*> boxes;
        forEach([&boxes](std::int32_t, const LabelBox* box) {
            if (box) boxes.push_back(box);
        });
        for (int pass = 0; pass < passes; ++pass) {
            bool moved = false;
            for (const LabelBox* box : boxes) moved = box->shiftOff(first, second, scale) || moved;
            if (!moved) break;
        }
    }
    LabelBox* box = new LabelBox(first, second);
    put(elementIndex, std::unique_ptr<LabelBox>(box));
    return box;
}

}  // namespace altivue
