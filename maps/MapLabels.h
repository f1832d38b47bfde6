#pragma once
// Name labels of the 2D map. A label box is placed once, in geographic coordinates, pushed off the boxes
// placed before it, and kept in a cache under the element's global index until the zoom changes.

#include "core/LruCache.h"
#include "core/Vector.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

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

// The cached boxes are also filed in a grid of geographic cells, so that placing a label visits only the
// boxes that may touch it instead of every cached box.
class LabelCache : public LruCache<LabelBox> {
public:
    static constexpr std::int32_t kCapacity = 500;
    LabelCache() : LruCache<LabelBox>(kCapacity) {}

    // Pushes the candidate off every cached box (ascending element index) for at most `passes` passes, then
    // caches and returns the placed box. A box that does not touch the candidate leaves it where it is, so
    // only the boxes that touch it at their turn are offered it.
    LabelBox* place(std::int32_t elementIndex, int passes, Vector2d first, Vector2d second, double scale);
    // Empties the cache and the grid.
    void clear();

private:
    // A box or candidate in degrees: west in [0, 360), south, and the spans east and north.
    struct Extent {
        double west, south, width, height;
    };
    struct Filed {
        std::int32_t key;
        const LabelBox* box;
    };
    static Extent extentOf(const Vector2d& first, const Vector2d& second);
    static bool touches(const Extent& a, const Extent& b);
    // The grid cells of an extent; false when it spans too many of them to be filed cell by cell.
    bool cellRange(const Extent& extent, std::int64_t& x0, std::int64_t& x1, std::int64_t& y0, std::int64_t& y1) const;
    std::int64_t cellKey(std::int64_t x, std::int64_t y) const;
    void file(std::int32_t key, const LabelBox* box);
    void rebuildGrid();
    // The cached box of the lowest key above `after` that touches the candidate, or null.
    const LabelBox* nextTouching(std::int64_t after, const Extent& candidate, std::int32_t& key) const;

    double cell_ = 0;  // degrees; 0 until the first box is filed
    std::int64_t columns_ = 1;
    std::unordered_map<std::int64_t, std::vector<Filed>> grid_;
    std::vector<Filed> large_;  // boxes spanning too many cells
    std::size_t filed_ = 0;
};

}  // namespace altivue
