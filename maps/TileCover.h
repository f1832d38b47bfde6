#pragma once
// What a tile of the 2D map may leave undrawn. Every label of a tile is drawn after every symbol, and a
// label's plate is opaque: a symbol or label whose every pixel a later plate paints over shows nothing of
// itself in the finished tile. A tile's labels are surveyed (placed and laid out, not drawn) before its
// symbols; the survey, read from the last label back, tells which labels are hidden by later ones, and the
// plates together tell which symbols they hide. Hiding is decided only where it is certain, so that the
// tile's pixels stay exactly those of drawing everything.

#include "maps/MapLabels.h"
#include "ui/LabelAtlas.h"

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace altivue {

// One bit per pixel of a target: whether a later opaque draw paints it.
class CoverMask {
public:
    // All pixels of width x height uncovered.
    void reset(irr::s32 width, irr::s32 height);
    void cover(const irr::core::recti& area);
    // Whether every pixel of the area that lies on the target is covered (an area off the target is).
    bool covers(const irr::core::recti& area) const;
    // The covered pixels of the area that lie on the target.
    long countCovered(const irr::core::recti& area) const;

private:
    irr::s32 width_ = 0, height_ = 0, words_ = 0;  // words_ per row
    std::vector<std::uint64_t> bits_;
};

// The texels of a texture whose alpha is full, read once: the largest rectangle of them within a part.
class OpaqueTexels {
public:
    explicit OpaqueTexels(irr::video::ITexture* texture);
    bool isReadable() const { return width_ > 0; }
    irr::s32 getWidth() const { return width_; }
    irr::s32 getHeight() const { return height_; }
    // The largest rectangle of opaque texels (texel coordinates) within the part `source` (texture
    // coordinates) covers; empty when there is none.
    irr::core::recti largest(const irr::core::rectf& source);

private:
    irr::s32 width_ = 0, height_ = 0;
    std::vector<std::uint8_t> opaque_;  // 1 per texel of full alpha
    std::unordered_map<std::uint64_t, irr::core::recti> found_;
};

class TileCover {
public:
    // A tile's label survey starts (width x height pixels).
    void begin(irr::s32 width, irr::s32 height);
    // The survey: each label drawn through an atlas with its quads (from LabelAtlas::layout), or one drawn
    // otherwise, which is always drawn and hides nothing. Labels are counted in drawing order.
    void addLabel(std::int32_t element, LabelAtlas& atlas, const std::vector<LabelAtlas::Quad>& quads);
    void addOtherLabel(std::int32_t element);
    // The boxes the survey found for elements, for the drawing pass to draw them without placing them again.
    void keepBox(std::int32_t element, const LabelBox& box);
    LabelBox* findBox(std::int32_t element);
    // Ends the survey: decides the hidden labels and which pixels the plates paint.
    void finish();
    bool isReady() const { return ready_; }
    // Drawing: whether the next label (of `element`) is hidden; true only when the survey says so for the
    // label at that place in the order.
    bool nextLabelHidden(std::int32_t element);
    // Whether a symbol drawn within `area` (every pixel it may touch) is hidden by the tile's plates.
    bool hidesSymbol(const irr::core::recti& area);
    // The tile pass is over.
    void end();

    // Symbols and labels left out since the counts were last taken.
    long takeSkipped();

private:
    struct Label {
        std::int32_t element;
        irr::core::recti footprint;
        std::uint32_t coreBegin, coreEnd;  // into cores_
        bool known, hidden;
    };
    OpaqueTexels* texelsOf(LabelAtlas& atlas);

    CoverMask mask_;
    std::vector<Label> labels_;
    std::vector<irr::core::recti> cores_;
    std::unordered_map<std::int32_t, LabelBox> boxes_;
    std::unordered_map<std::uint64_t, std::unique_ptr<OpaqueTexels>> texels_;  // by atlas id
    std::size_t next_ = 0;
    bool ready_ = false;
    long skipped_ = 0;
};

}  // namespace altivue
