#pragma once
// Label text and its skin frame from one texture: a copy of a bitmap font's glyph page with the frame's nine
// pieces below it. A run of labels then draws through the 2D renderer's batch as one mesh, where the font and
// the frame would each switch texture and the engine's 2D mode several times per label.
//
// Labels of one font share their frame's height. For the heights of one to two lines of the font an atlas can
// also hold each frame's left and right columns (corner, edge, corner) composed at that height, and, where
// the frame's top edge, centre and bottom edge do not change along a row, its middle column one texel wide:
// such a frame is then three quads instead of nine, which a software renderer sets up in a third of the time.

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/SkinFrame.h"

namespace altivue {

class Renderer2D;

class LabelAtlas {
public:
    // Null unless the font is a bitmap font whose glyphs all lie on one page and both the page's and the
    // frame's images can be read. With `frameColumns`, the atlas also holds the frame's columns (above).
    static std::unique_ptr<LabelAtlas> create(irr::video::IVideoDriver* driver, irr::gui::IGUIFont* font,
                                              const SkinFrame* frame, bool frameColumns = false);
    ~LabelAtlas();
    LabelAtlas(const LabelAtlas&) = delete;
    LabelAtlas& operator=(const LabelAtlas&) = delete;

    // Whether this atlas holds the font's page and the frame.
    bool matches(irr::gui::IGUIFont* font, const SkinFrame* frame) const;
    // Draws the frame into `frameBox` in `frameColor` (with a frame box given) and then the text from the
    // top-left corner of `box`, as SkinFrame::draw and IGUIFont::draw (not centred) would draw them with
    // nearest filtering. False, and nothing drawn, for text of more than one line. `font` is the font this
    // atlas was made for.
    bool draw(Renderer2D* renderer, irr::gui::IGUIFont* font, const std::wstring& text, const irr::core::recti& box,
              irr::video::SColor color, const irr::core::recti* frameBox, irr::video::SColor frameColor);

    // One quad of a label: where it lands (viewport pixels), the part of the atlas it shows, its colour.
    struct Quad {
        irr::core::rectf destination, source;
        irr::video::SColor color;
    };
    // The quads that draw() would draw, appended to `quads`; false (nothing appended) where draw() fails.
    bool layout(irr::gui::IGUIFont* font, const std::wstring& text, const irr::core::recti& box,
                irr::video::SColor color, const irr::core::recti* frameBox, irr::video::SColor frameColor,
                std::vector<Quad>& quads);

    irr::video::ITexture* getTexture() const { return texture_; }
    // A number no other atlas of this process has had.
    std::uint64_t getId() const { return id_; }

private:
    // A glyph's quad covers its ink only (the texels that are not fully transparent): drawn at 1:1 with
    // nearest sampling it sets the same pixels as the font's whole cell, and a software renderer fills less.
    struct Glyph {
        irr::core::rectf source;  // texture coordinates
        irr::s32 x = 0, y = 0;    // the ink's corner in the font's cell
        irr::s32 width = 0, height = 0;
        irr::s32 before = 0, advance = 0;  // pixels moved before and after the glyph is drawn
        bool drawn = false;
    };

    // A frame's columns composed at one height and corner size (texture coordinates).
    struct Columns {
        irr::s32 height = 0, corner = 0;
        irr::core::rectf left, middle, right;
    };

    LabelAtlas() = default;
    const Glyph& glyph(irr::gui::IGUIFont* font, wchar_t c);
    // The composed columns for a frame box; null where its frame is drawn piece by piece.
    const Columns* columnsFor(const irr::core::recti& frameBox) const;

    irr::video::IVideoDriver* driver_ = nullptr;
    irr::video::ITexture* page_ = nullptr;     // the font's page, held so that its address stays unique
    irr::video::IImage* pageImage_ = nullptr;  // its texels, where glyphs are trimmed to their ink
    const SkinFrame* frame_ = nullptr;
    irr::video::ITexture* texture_ = nullptr;
    irr::core::dimension2df size_;
    irr::core::rectf pieces_[SkinFrame::kPieceCount];  // texture coordinates of the frame's pieces
    std::vector<Columns> columns_;
    std::unordered_map<wchar_t, Glyph> glyphs_;
    std::vector<Quad> quads_;
    std::uint64_t id_ = 0;
};

// The atlases of the font and frame pairs met so far, one each; a pair that cannot have one is remembered
// as such and not tried again.
class LabelAtlasCache {
public:
    // frameColumns: the atlases hold their frames' columns (for many labels a frame, as a map's tiles draw).
    explicit LabelAtlasCache(irr::video::IVideoDriver* driver, bool frameColumns = false)
        : driver_(driver), frameColumns_(frameColumns) {}
    // The pair's atlas, made at the first call; null when the font or frame cannot have one.
    LabelAtlas* get(irr::gui::IGUIFont* font, const SkinFrame* frame);
    // The atlas of that id when it still lives; null otherwise.
    LabelAtlas* find(std::uint64_t id) const;

private:
    struct Entry {
        irr::gui::IGUIFont* font;
        const SkinFrame* frame;
        std::unique_ptr<LabelAtlas> atlas;
    };
    irr::video::IVideoDriver* driver_;
    bool frameColumns_;
    std::vector<Entry> entries_;
};

}  // namespace altivue
