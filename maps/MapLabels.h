#pragma once
// Name labels of the 2D map. A label box is placed once, in geographic coordinates, pushed off the boxes
// placed before it, and kept in a cache under the element's global index until the zoom changes.

#include "core/LruCache.h"
#include "core/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace altivue {

// The margin (pixels) of the plate drawn around a label's text box of w x h pixels, on both maps.
inline int labelPlateMargin(double w, double h) {
    return static_cast<int>(std::lround(0.175 * std::min(w, h)));
}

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
// boxes in the cells its candidate covers, each once, in ascending index order.
class LabelCache : public LruCache<LabelBox> {
public:
    static constexpr std::int32_t kCapacity = 500;
    // A candidate offered this many boxes in a pass lies far from its element in a crowd of labels; it stays
    // where the last of them left it, which bounds the work of one placement however dense the map.
    static constexpr std::int32_t kMaxPushes = 32;
    LabelCache() : LruCache<LabelBox>(kCapacity) {}

    // Pushes the candidate off every cached box (ascending element index) for at most `passes` passes, then
    // caches and returns the placed box. A box that does not touch the candidate leaves it where it is, so
    // only the boxes that touch it at their turn are offered it, at most kMaxPushes of them a pass.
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
        Extent extent;
    };
    static Extent extentOf(const Vector2d& first, const Vector2d& second);
    static bool touches(const Extent& a, const Extent& b);
    // The grid cells of an extent; false when it spans too many of them to be filed cell by cell.
    bool cellRange(const Extent& extent, std::int64_t& x0, std::int64_t& x1, std::int64_t& y0, std::int64_t& y1) const;
    std::int64_t cellKey(std::int64_t x, std::int64_t y) const;
    void setCells(double meanWidth, double meanHeight);
    void file(std::int32_t key, const LabelBox* box);
    void rebuildGrid();
    // Queues the boxes above `after` filed in the cells of the extent not queued yet in this pass (every
    // cached box when the extent spans too many cells).
    void queueCells(const Extent& extent, std::int64_t after);
    // Queues the part of a run (in ascending key order) above `after`.
    void queue(const std::vector<Filed>& run, std::int64_t after);

    double cellWidth_ = 0, cellHeight_ = 0;  // degrees; 0 until the first box is filed
    std::int64_t columns_ = 1;
    // Each cell's boxes and the large ones in ascending key order.
    std::unordered_map<std::int64_t, std::vector<Filed>> grid_;
    std::vector<Filed> large_;  // boxes spanning too many cells
    std::size_t filed_ = 0;
    // The count after the last placement; when boxes have gone since, filed entries are checked against
    // the cache until the grid is rebuilt.
    std::int32_t liveCount_ = 0;
    bool checkLive_ = false;
    // One pass of a placement: the runs of boxes that may touch the candidate, merged by key in a heap, and
    // the cells queued so far (or all of the boxes, copied).
    struct Run {
        const Filed* at;
        const Filed* end;
    };
    std::vector<Run> runs_;
    std::vector<Filed> all_;
    std::unordered_set<std::int64_t> queuedCells_;
    bool queuedAll_ = false;
};

}  // namespace altivue
