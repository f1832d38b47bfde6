#pragma once
// Which labels a crowded 2D map leaves out. The map is cut into square cells of a fixed size at the current
// zoom; the labels of a cell (by their element's position) are ranked by their element's selection key, the
// higher first, then by element index, and kept in that order while their plates fill at most half of the
// cell; the first label that would overfill it and all after it are left out (the best one of a cell is kept
// whatever its size). A label left out is neither placed nor drawn. The cells lie on a lattice in degrees
// fixed until the next clear, so that a cell's choice is the same whichever tile or pass meets it first, and
// the tiles that share a cell agree on its labels.

#include "core/Vector.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace altivue {

class LabelDensity {
public:
    // Cells of this many pixels a side; with a label plate of about 50 x 22 pixels, a cell keeps up to 29,
    // and 50 labels over a view of 1024 x 768 are kept whole even with long names.
    static constexpr int kCellPixels = 256;
    static constexpr double kFill = 0.5;

    struct Candidate {
        std::int32_t element;
        Vector2d position;  // the element's longitude and latitude
        std::int32_t rank;  // its selection key
        double area;        // its plate's area in pixels
    };

    // Forgets every choice and the lattice.
    void clear();
    // Fixes the lattice from the degrees per pixel of the current zoom, once after a clear; true when the
    // lattice is that of this scale (a pass drawn at another zoom is not capped).
    bool setScale(const Vector2d& degreesPerPixel);
    bool hasScale() const { return cell_.X > 0 && cell_.Y > 0; }
    // Grows the bounds (degrees; west and east in (-180, 180]) outward to whole cells: a pass that collects
    // the labels within them sees every label of each cell it touches.
    void growToCells(double& west, double& north, double& east, double& south) const;

    // A label of a cell not decided yet; the labels of decided cells are ignored.
    void add(const Candidate& candidate);
    // Decides the cells of the labels added since the last call.
    void decide();
    bool isDropped(std::int32_t element) const { return dropped_.count(element) != 0; }
    // Whether the cell of an element at `position` is decided.
    bool isDecided(const Vector2d& position) const { return hasScale() && decided_.count(cellOf(position)) != 0; }
    std::size_t getDroppedCount() const { return dropped_.size(); }

private:
    std::int64_t cellOf(const Vector2d& position) const;

    Vector2d cell_{0, 0};  // degrees
    std::unordered_set<std::int64_t> decided_;
    std::unordered_set<std::int32_t> dropped_;
    std::vector<std::pair<std::int64_t, Candidate>> pending_;
};

}  // namespace altivue
