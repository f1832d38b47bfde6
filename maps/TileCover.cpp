/*
 * Works out which labels and symbols of a tile end up fully painted over, so that they can be left
 * undrawn. The calls run in a fixed order: begin(), one addLabel() or addOtherLabel() per label in
 * drawing order, finish(), then the drawing queries, and end(). addLabel() turns quads into a
 * footprint rounded outwards and cores of opaque pixels rounded inwards, and finish() tests each
 * footprint against the cores of later labels in a bit mask. Before finish() and after end() the
 * queries answer false, so everything is drawn.
 */
#include "maps/TileCover.h"

#include <algorithm>
#include <cmath>

namespace altivue {

using irr::core::rectf;
using irr::core::recti;

void CoverMask::reset(irr::s32 width, irr::s32 height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    // Rounded up so that each row starts on a word of its own: a width of 100 takes 2 words, and
    // the 28 spare bits are never asked for because areas are clipped to width_.
    words_ = (width_ + 63) / 64;
    bits_.assign(static_cast<std::size_t>(words_) * static_cast<std::size_t>(height_), 0);
}

namespace {
// The bits of [from, to) within one 64-bit word (0 <= from < to <= 64).
std::uint64_t bitsOf(irr::s32 from, irr::s32 to) {
    // Shifting a 64-bit value by 64 is undefined, so a range that reaches the word's end takes all
    // ones instead. For [3, 6) the result is 63 & ~7 = 56, which is bits 3, 4 and 5.
    const std::uint64_t high = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
    return high & ~((std::uint64_t{1} << from) - 1);
}
}  // namespace

void CoverMask::cover(const recti& area) {
    // Right and lower edges are exclusive. Clipping to the target first keeps the row and word
    // indexes below inside bits_.
    const irr::s32 x0 = std::max(0, area.UpperLeftCorner.X), x1 = std::min(width_, area.LowerRightCorner.X);
    const irr::s32 y0 = std::max(0, area.UpperLeftCorner.Y), y1 = std::min(height_, area.LowerRightCorner.Y);
    if (x0 >= x1 || y0 >= y1) return;
    for (irr::s32 y = y0; y < y1; ++y) {
        std::uint64_t* row = &bits_[static_cast<std::size_t>(y) * words_];
        // The last word is taken from x1 - 1, so an edge on a word boundary adds no empty range.
        // For x0 = 60 and x1 = 130 the words 0, 1 and 2 get the bits [60, 64), [0, 64) and [0, 2).
        for (irr::s32 w = x0 / 64; w <= (x1 - 1) / 64; ++w)
            row[w] |= bitsOf(std::max(x0 - 64 * w, 0), std::min(x1 - 64 * w, 64));
    }
}

bool CoverMask::covers(const recti& area) const {
    const irr::s32 x0 = std::max(0, area.UpperLeftCorner.X), x1 = std::min(width_, area.LowerRightCorner.X);
    const irr::s32 y0 = std::max(0, area.UpperLeftCorner.Y), y1 = std::min(height_, area.LowerRightCorner.Y);
    // Nothing of the area can show on the target, so it counts as covered; finish() and
    // hidesSymbol() therefore leave out what lies wholly outside the tile.
    if (x0 >= x1 || y0 >= y1) return true;
    for (irr::s32 y = y0; y < y1; ++y) {
        const std::uint64_t* row = &bits_[static_cast<std::size_t>(y) * words_];
        for (irr::s32 w = x0 / 64; w <= (x1 - 1) / 64; ++w) {
            const std::uint64_t need = bitsOf(std::max(x0 - 64 * w, 0), std::min(x1 - 64 * w, 64));
            // One missing bit settles the answer, so the scan stops at the first word that lacks
            // any of the needed bits.
            if ((row[w] & need) != need) return false;
        }
    }
    return true;
}

long CoverMask::countCovered(const recti& area) const {
    const irr::s32 x0 = std::max(0, area.UpperLeftCorner.X), x1 = std::min(width_, area.LowerRightCorner.X);
    const irr::s32 y0 = std::max(0, area.UpperLeftCorner.Y), y1 = std::min(height_, area.LowerRightCorner.Y);
    long count = 0;
    if (x0 >= x1 || y0 >= y1) return 0;
    for (irr::s32 y = y0; y < y1; ++y) {
        const std::uint64_t* row = &bits_[static_cast<std::size_t>(y) * words_];
        // The same walk over words as in cover(), with the bits outside the area masked off before
        // counting.
        for (irr::s32 w = x0 / 64; w <= (x1 - 1) / 64; ++w)
            count += __builtin_popcountll(row[w] & bitsOf(std::max(x0 - 64 * w, 0), std::min(x1 - 64 * w, 64)));
    }
    return count;
}

OpaqueTexels::OpaqueTexels(irr::video::ITexture* texture) {
    // Each early return leaves width_ at 0, which is what isReadable() reports as unreadable.
    if (!texture || texture->getColorFormat() != irr::video::ECF_A8R8G8B8) return;
    const irr::core::dimension2du size = texture->getSize();
    const auto* data = static_cast<const std::uint32_t*>(texture->lock(irr::video::ETLM_READ_ONLY));
    if (!data) return;
    // The pitch is in bytes and may include padding after each row, so rows are stepped by it and
    // not by the width; one texel is 4 bytes.
    const irr::u32 pitch = texture->getPitch() / 4;
    opaque_.resize(static_cast<std::size_t>(size.Width) * size.Height);
    // The copy is packed without padding. Alpha is the top byte of an A8R8G8B8 texel, and only
    // 0xFF counts: 0xFE would still let something through.
    for (irr::u32 y = 0; y < size.Height; ++y)
        for (irr::u32 x = 0; x < size.Width; ++x)
            opaque_[static_cast<std::size_t>(y) * size.Width + x] = (data[y * pitch + x] >> 24) == 0xFF;
    texture->unlock();
    width_ = static_cast<irr::s32>(size.Width);
    height_ = static_cast<irr::s32>(size.Height);
}

recti OpaqueTexels::largest(const rectf& source) {
    // Texture coordinates become the nearest texel edge, held within the texture: 0.25 of 256
    // texels gives 64.
    const auto texel = [](irr::f32 at, irr::s32 size) {
        return std::clamp(static_cast<irr::s32>(std::lround(at * size)), 0, size);
    };
    irr::s32 x0 = texel(source.UpperLeftCorner.X, width_), x1 = texel(source.LowerRightCorner.X, width_);
    irr::s32 y0 = texel(source.UpperLeftCorner.Y, height_), y1 = texel(source.LowerRightCorner.Y, height_);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // Four edges of 16 bits each make the key, so keys stay distinct as long as no edge exceeds
    // 65535.
    const std::uint64_t key = (static_cast<std::uint64_t>(x0) << 48) | (static_cast<std::uint64_t>(y0) << 32) |
                              (static_cast<std::uint64_t>(x1) << 16) | static_cast<std::uint64_t>(y1);
    const auto found = found_.find(key);
    if (found != found_.end()) return found->second;
    // Row by row, the run of opaque texels above each column; the largest rectangle under that outline is
    // found with a stack of rising runs.
    recti best(0, 0, 0, 0);
    long bestArea = 0;
    std::vector<irr::s32> runs(static_cast<std::size_t>(x1 - x0) + 1, 0);
    std::vector<irr::s32> stack;
    for (irr::s32 y = y0; y < y1; ++y) {
        for (irr::s32 x = x0; x < x1; ++x) {
            // The runs carry over from row to row: an opaque texel lengthens its column's run by
            // one, any other sets it back to 0.
            irr::s32& run = runs[static_cast<std::size_t>(x - x0)];
            run = opaque_[static_cast<std::size_t>(y) * width_ + x] ? run + 1 : 0;
        }
        stack.clear();
        // One step past the last column runs with height 0, which pops whatever is still on the
        // stack so that rectangles reaching the right edge are measured too.
        for (irr::s32 i = 0; i <= x1 - x0; ++i) {
            const irr::s32 run = i < x1 - x0 ? runs[static_cast<std::size_t>(i)] : 0;
            // The stack holds columns whose runs strictly rise. With runs 2, 3, 3, 1 the second 3
            // pops the first (area 3), then the 1 pops the second 3 with left = 1 and i = 3,
            // giving 3 * 2 = 6, and then the 2, whose area 2 * 3 = 6 does not replace the equal
            // best.
            while (!stack.empty() && runs[static_cast<std::size_t>(stack.back())] >= run) {
                const irr::s32 height = runs[static_cast<std::size_t>(stack.back())];
                stack.pop_back();
                // The columns between the one left on the stack and the popped one had runs at
                // least as high, so the rectangle reaches back over them.
                const irr::s32 left = stack.empty() ? 0 : stack.back() + 1;
                const long area = static_cast<long>(height) * (i - left);
                if (area > bestArea) {
                    bestArea = area;
                    best = recti(x0 + left, y + 1 - height, x0 + i, y + 1);
                }
            }
            stack.push_back(i);
        }
    }
    // An empty result is kept as well, so a part without opaque texels is searched only once.
    found_.emplace(key, best);
    return best;
}

// Clears what belongs to one tile. The texel copies in texels_ and the count in skipped_ live on
// across tiles.
void TileCover::begin(irr::s32 width, irr::s32 height) {
    mask_.reset(width, height);
    labels_.clear();
    cores_.clear();
    boxes_.clear();
    next_ = 0;
    ready_ = false;
}

OpaqueTexels* TileCover::texelsOf(LabelAtlas& atlas) {
    // An unreadable texture keeps its entry too, so the read is not tried again for that atlas id.
    // The returned pointer stays owned by texels_.
    std::unique_ptr<OpaqueTexels>& texels = texels_[atlas.getId()];
    if (!texels) texels = std::make_unique<OpaqueTexels>(atlas.getTexture());
    return texels->isReadable() ? texels.get() : nullptr;
}

void TileCover::addLabel(std::int32_t element, LabelAtlas& atlas, const std::vector<LabelAtlas::Quad>& quads) {
    OpaqueTexels* texels = texelsOf(atlas);
    // The label is still recorded, because nextLabelHidden() steps through the labels by position
    // and a gap would shift all later ones.
    if (!texels || quads.empty()) {
        addOtherLabel(element);
        return;
    }
    // The label's cores are the stretch [coreBegin, coreEnd) of cores_, which works because labels
    // are added one after another.
    Label label{element, recti(0, 0, 0, 0), static_cast<std::uint32_t>(cores_.size()), 0, true, false};
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const rectf& d = quads[i].destination;
        // Every pixel the quad may touch, one to spare on each side.
        const recti touched(static_cast<irr::s32>(std::floor(d.UpperLeftCorner.X)) - 1,
                            static_cast<irr::s32>(std::floor(d.UpperLeftCorner.Y)) - 1,
                            static_cast<irr::s32>(std::ceil(d.LowerRightCorner.X)) + 1,
                            static_cast<irr::s32>(std::ceil(d.LowerRightCorner.Y)) + 1);
        if (i == 0) {
            // The first quad sets the footprint; growing it from the initial zero rectangle would
            // pull in the tile's origin.
            label.footprint = touched;
        } else {
            label.footprint.addInternalPoint(touched.UpperLeftCorner);
            label.footprint.addInternalPoint(touched.LowerRightCorner);
        }
        // A quad that is not fully opaque adds to the footprint but hides nothing. The test must
        // come after the footprint has grown.
        if (quads[i].color.getAlpha() != 255) continue;
        const rectf& s = quads[i].source;
        const recti t = texels->largest(s);
        const double sx0 = s.UpperLeftCorner.X * texels->getWidth(), sx1 = s.LowerRightCorner.X * texels->getWidth();
        const double sy0 = s.UpperLeftCorner.Y * texels->getHeight(), sy1 = s.LowerRightCorner.Y * texels->getHeight();
        // An empty or mirrored source part would make the scale below infinite or negative, so
        // such a quad gets no core.
        if (t.getWidth() <= 0 || t.getHeight() <= 0 || !(sx1 > sx0) || !(sy1 > sy0)) continue;
        // The opaque texels' edges in pixels. A pixel counts as painted when a pixel more on each side still
        // lies within them: its sample lands on one of them however it rounds.
        const double kx = (d.LowerRightCorner.X - d.UpperLeftCorner.X) / (sx1 - sx0);
        const double ky = (d.LowerRightCorner.Y - d.UpperLeftCorner.Y) / (sy1 - sy0);
        // With a quad from 10 to 42 showing texels 0 to 64, kx is 0.5; opaque texels 8 to 56 then
        // span pixels 14 to 38, and the core becomes 15 to 37 with the right edge exclusive.
        const double left = d.UpperLeftCorner.X + (t.UpperLeftCorner.X - sx0) * kx;
        const double right = d.UpperLeftCorner.X + (t.LowerRightCorner.X - sx0) * kx;
        const double top = d.UpperLeftCorner.Y + (t.UpperLeftCorner.Y - sy0) * ky;
        const double bottom = d.UpperLeftCorner.Y + (t.LowerRightCorner.Y - sy0) * ky;
        const recti core(static_cast<irr::s32>(std::ceil(left + 0.5)), static_cast<irr::s32>(std::ceil(top + 0.5)),
                         static_cast<irr::s32>(std::floor(right - 1.5)) + 1,
                         static_cast<irr::s32>(std::floor(bottom - 1.5)) + 1);
        if (core.getWidth() > 0 && core.getHeight() > 0) cores_.push_back(core);
    }
    label.coreEnd = static_cast<std::uint32_t>(cores_.size());
    labels_.push_back(label);
}

// The empty core range paints nothing in finish(), and known = false keeps the label from being
// marked hidden.
void TileCover::addOtherLabel(std::int32_t element) {
    const std::uint32_t at = static_cast<std::uint32_t>(cores_.size());
    labels_.push_back({element, recti(0, 0, 0, 0), at, at, false, false});
}

void TileCover::keepBox(std::int32_t element, const LabelBox& box) {
    boxes_.insert_or_assign(element, box);
}

// The pointer leads into boxes_ and holds until begin() or end() clears the map.
LabelBox* TileCover::findBox(std::int32_t element) {
    const auto found = boxes_.find(element);
    return found != boxes_.end() ? &found->second : nullptr;
}

void TileCover::finish() {
    // From the last label back: a label is hidden when the plates after it paint all of it.
    for (std::size_t i = labels_.size(); i-- > 0;) {
        Label& label = labels_[i];
        // Tested before the label's own cores go into the mask; the other way round a label could
        // count as hidden by itself.
        label.hidden = label.known && mask_.covers(label.footprint);
        for (std::uint32_t c = label.coreBegin; c < label.coreEnd; ++c) mask_.cover(cores_[c]);
    }
    next_ = 0;
    ready_ = true;
}

bool TileCover::nextLabelHidden(std::int32_t element) {
    if (!ready_ || next_ >= labels_.size()) return false;
    // Each call uses up one surveyed label, so the drawing pass must ask once for each label,
    // including those it then draws.
    const Label& label = labels_[next_++];
    // Another order than surveyed (the view changed meanwhile): nothing more is left out.
    if (label.element != element) ready_ = false;
    // A mismatch has cleared ready_, which also turns off hidesSymbol() until the next finish().
    if (!ready_ || !label.hidden) return false;
    ++skipped_;
    return true;
}

bool TileCover::hidesSymbol(const recti& area) {
    // After finish() the mask holds the cores of all labels, which fits symbols because every
    // label is drawn after them.
    if (!ready_ || !mask_.covers(area)) return false;
    ++skipped_;
    return true;
}

void TileCover::end() {
    ready_ = false;
    labels_.clear();
    cores_.clear();
    boxes_.clear();
    next_ = 0;
}

long TileCover::takeSkipped() {
    const long skipped = skipped_;
    skipped_ = 0;
    return skipped;
}

}  // namespace altivue
