#pragma once
// Name labels of the 2D map. A label box is placed once, in geographic coordinates, pushed off the boxes
// placed before it, and kept in a cache under the element's global index until the zoom changes.

#include "core/LruCache.h"
#include "core/Vector.h"

#include <cstdint>

namespace altivue {

// One placed label: its corners in degrees and its extent in its own local frame (origin at the top-left
// corner, x metres east, y metres south).
class LabelBox {
public:
    LabelBox(const Vector2d& topLeft, const Vector2d& bottomRight);

    const Vector2d& getTopLeft() const { return topLeft_; }
    const Vector2d& getBottomRight() const { return bottomRight_; }
    double getWidth() const { return width_; }
    double getHeight() const { return height_; }

    // Moves the candidate corners (degrees, in and out) off this box by the shortest single-axis move;
    // true when it moved them (see the placing rule in MapLabels.cpp).
    bool shiftOff(Vector2d& first, Vector2d& second, double scale) const;

private:
    Vector2d topLeft_, bottomRight_;
    double maxX_ = 0, maxY_ = 0, centreX_ = 0, centreY_ = 0, width_ = 0, height_ = 0;
};

class LabelCache : public LruCache<LabelBox> {
public:
    static constexpr std::int32_t kCapacity = 500;
    LabelCache() : LruCache<LabelBox>(kCapacity) {}

    // Pushes the candidate off every cached box (ascending element index) for at most `passes` passes, then
    // caches and returns the placed box.
    LabelBox* place(std::int32_t elementIndex, int passes, Vector2d first, Vector2d second, double scale);
};

}  // namespace altivue
