/*
 * Collects label candidates by lattice cell and settles each cell once. setScale() must fix the
 * cell size first, since add() ignores candidates without it; decide() then sorts what is pending,
 * fills each cell up to its budget and records the losers in dropped_. Cells in decided_ take no
 * further candidates until clear().
 */
#include "maps/LabelDensity.h"

#include "core/Geo.h"

#include <algorithm>
#include <cmath>

namespace altivue {

void LabelDensity::clear() {
    cell_ = Vector2d(0, 0);
    decided_.clear();
    dropped_.clear();
    pending_.clear();
}

bool LabelDensity::setScale(const Vector2d& degreesPerPixel) {
    // Written as negations so that NaN is refused along with zero and negative scales.
    if (!(degreesPerPixel.X > 0) || !(degreesPerPixel.Y > 0)) return false;
    if (!hasScale()) cell_ = Vector2d(degreesPerPixel.X * kCellPixels, degreesPerPixel.Y * kCellPixels);
    // Degrees of latitude a pixel depend on the zoom alone.
    return std::abs(degreesPerPixel.Y * kCellPixels - cell_.Y) <= 1e-6 * cell_.Y;
}

// With cells of 0.256 degrees, a west of 10.1 moves out to 9.984 and an east of 10.3 to 10.496.
void LabelDensity::growToCells(double& west, double& north, double& east, double& south) const {
    if (!hasScale()) return;
    west = wrap180(std::floor(wrap180(west) / cell_.X) * cell_.X);
    east = wrap180(std::ceil(wrap180(east) / cell_.X) * cell_.X);
    north = std::min(89.0, std::ceil(north / cell_.Y) * cell_.Y);
    south = std::max(-89.0, std::floor(south / cell_.Y) * cell_.Y);
}

std::int64_t LabelDensity::cellOf(const Vector2d& position) const {
    const auto x = static_cast<std::int64_t>(std::floor(wrap180(position.X) / cell_.X));
    const auto y = static_cast<std::int64_t>(std::floor(position.Y / cell_.Y));
    // The row fills the upper half. The mask keeps a negative column's sign bits out of it.
    return (y << 32) ^ (x & 0xFFFFFFFF);
}

void LabelDensity::add(const Candidate& candidate) {
    if (!hasScale()) return;
    const std::int64_t cell = cellOf(candidate.position);
    if (!decided_.count(cell)) pending_.emplace_back(cell, candidate);
}

void LabelDensity::decide() {
    std::sort(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second.rank != b.second.rank) return a.second.rank > b.second.rank;
        // The index breaks ties, which keeps the choice repeatable and puts repeats of one element
        // with equal rank side by side for the check against last.
        return a.second.element < b.second.element;
    });
    // 32768 square pixels: 29 plates of 1100 take 31900, and a thirtieth would reach 33000.
    const double budget = kFill * kCellPixels * kCellPixels;
    for (std::size_t i = 0; i < pending_.size();) {
        const std::int64_t cell = pending_[i].first;
        double filled = 0;
        bool full = false;
        std::int32_t last = -1;
        bool first = true;
        for (; i < pending_.size() && pending_[i].first == cell; ++i) {
            const Candidate& c = pending_[i].second;
            if (!first && c.element == last) continue;  // met twice in one pass
            // Once full, a cell stays full: a smaller label further down does not slip into the
            // remaining space.
            full = full || (!first && filled + c.area > budget);
            if (full)
                dropped_.insert(c.element);
            else
                filled += c.area;
            first = false;
            last = c.element;
        }
        // Recorded even when nothing was dropped, so later candidates cannot reopen the cell.
        decided_.insert(cell);
    }
    pending_.clear();
}

}  // namespace altivue
