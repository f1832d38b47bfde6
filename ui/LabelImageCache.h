#pragma once
// Finished label images: a label (text and frame from a LabelAtlas, at its pixel size) is drawn once into a
// page of a render-target atlas and then drawn as one quad. The pages hold the labels with premultiplied
// alpha, so that one quad blends over the map as the label's frame and glyphs would, one after the other.
//
// A label not cached yet is queued when asked for (drawn the usual way meanwhile) and drawn into a page by
// the next renderPending(), which the owner calls before it draws anything else of its frame. Memory is
// bounded: at most kMaxPages pages of kPageSide x kPageSide ARGB texels (48 MiB); when they are full, the
// page least recently drawn from (not in the last frame) is emptied for new labels.

#include <irrlicht.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/LabelAtlas.h"

namespace altivue {

class Renderer2D;

class LabelImageCache {
public:
    static constexpr irr::u32 kPageSide = 2048;
    static constexpr std::size_t kMaxPages = 3;
    // Labels queued at most; the rest are asked for again later.
    static constexpr std::size_t kMaxPending = 8192;
    // Labels drawn into the pages at most per frame (some milliseconds on a software renderer); the rest
    // wait for the next frames.
    static constexpr std::size_t kMaxMadePerFrame = 400;

    explicit LabelImageCache(irr::video::IVideoDriver* driver) : driver_(driver) {}
    ~LabelImageCache();
    LabelImageCache(const LabelImageCache&) = delete;
    LabelImageCache& operator=(const LabelImageCache&) = delete;

    // The material of the cached quads: "over" for premultiplied colours.
    static void useImageMaterial(Renderer2D* renderer);

    // Draws the label (as LabelAtlas::draw with a frame box) from its cached image and returns true, with
    // the renderer's material set by useImageMaterial; the caller sets it back. False when the image is not
    // cached yet: the label is then queued (the atlas lays it out now) and the caller draws it itself.
    bool draw(Renderer2D* renderer, LabelAtlas* atlas, irr::gui::IGUIFont* font, const std::wstring& text,
              const irr::core::recti& box, irr::video::SColor color, const irr::core::recti& frameBox,
              irr::video::SColor frameColor);
    // Draws queued labels (up to kMaxMadePerFrame, the first queued first) into the pages and starts a new frame. No
    // batch may be open; afterwards the render target is `output` (null: the screen) with the viewport as before, the
    // renderer's material as before. Labels of atlases that `atlases` no longer holds are dropped.
    void renderPending(Renderer2D* renderer, const LabelAtlasCache& atlases, irr::video::ITexture* output);
    // Forgets every image (the pages stay for reuse).
    void clear();

    std::size_t getImageCount() const;
    std::size_t getPendingCount() const { return pending_.size(); }
    std::size_t getPageCount() const { return pages_.size(); }

private:
    struct Key {
        std::uint64_t atlas;
        std::wstring text;
        irr::u32 color, frameColor;
        irr::s32 width, height;  // the frame box
        irr::s32 textX, textY;   // the text box's corner in the frame box
        bool operator==(const Key& other) const {
            return atlas == other.atlas && color == other.color && frameColor == other.frameColor &&
                   width == other.width && height == other.height && textX == other.textX && textY == other.textY &&
                   text == other.text;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Image {
        int page = -1;  // -1 while queued, -2 when no page had room
        irr::u32 x = 0, y = 0;
        std::uint64_t retryFrame = 0;  // for -2: when it may be queued again
    };
    struct Pending {
        Key key;
        std::vector<LabelAtlas::Quad> quads;  // relative to the frame box's corner
    };
    struct Shelf {
        irr::u32 y, height, x;
    };
    struct Page {
        irr::video::ITexture* texture = nullptr;
        std::vector<Shelf> shelves;
        irr::u32 top = 0;  // first row below the shelves
        std::uint64_t lastUse = 0;
        bool clear = true;
    };

    // A place of width x height in a page (emptying the least recently used one when all are full, whose
    // index `emptied` then gives, else -1); false when there is none.
    bool allocate(irr::u32 width, irr::u32 height, int& page, irr::u32& x, irr::u32& y, int& emptied);
    static bool allocateIn(Page& page, irr::u32 width, irr::u32 height, irr::u32& x, irr::u32& y);
    void emptyPage(int page);
    // No shelves, cleared before its next drawing.
    static void resetPage(Page& page);

    irr::video::IVideoDriver* driver_;
    std::unordered_map<Key, Image, KeyHash> images_;
    std::vector<Pending> pending_;
    std::vector<Page> pages_;
    std::uint64_t frame_ = 1;
};

}  // namespace altivue
