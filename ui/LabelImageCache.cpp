/*
 * Draws a repeated label as one textured quad once its image exists, and makes the missing images
 * between frames. draw() looks a label up by its look and size; on a miss it stores the label's
 * quads in pending_ with a marker in images_, and returns false. The next renderPending() gives
 * queued labels places on a page, composes them there and turns their markers into page positions,
 * which later draw() calls use. The frame_ counter ties the two together: draw() stamps the pages
 * it uses, and allocate() reads the stamps to choose a page to empty.
 */
#include "ui/LabelImageCache.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "ui/Renderer2D.h"

using namespace irr;

namespace altivue {

namespace {

// Texels left free right of and below every image.
constexpr u32 kSpacing = 1;
// A shelf takes images up to this many rows lower than itself.
constexpr u32 kShelfSlack = 4;
// Frames before a label that found no room is queued again.
constexpr std::uint64_t kRetryFrames = 60;

// The result is source + destination * (1 - source alpha). The source colour is not multiplied by
// alpha again, because the pages already hold it multiplied.
const f32 kImageBlend =
    video::pack_textureBlendFunc(video::EBF_ONE, video::EBF_ONE_MINUS_SRC_ALPHA, video::EMFN_MODULATE_1X,
                                 video::EAS_TEXTURE | video::EAS_VERTEX_COLOR);

}  // namespace

// Agrees with operator==, since it mixes in the same fields. The casts through uint32 keep a
// negative offset from spreading into the upper half: textX = -1 fills the low 32 bits only and
// leaves textY's bits intact.
std::size_t LabelImageCache::KeyHash::operator()(const Key& key) const {
    std::size_t h = std::hash<std::wstring>()(key.text);
    const std::uint64_t parts[] = {
        key.atlas, key.color, key.frameColor,
        static_cast<std::uint32_t>(key.width) | std::uint64_t{static_cast<std::uint32_t>(key.height)} << 32,
        static_cast<std::uint32_t>(key.textX) | std::uint64_t{static_cast<std::uint32_t>(key.textY)} << 32};
    for (std::uint64_t part : parts) h = (h ^ std::hash<std::uint64_t>()(part)) * 0x100000001b3ull;
    return h;
}

// The textures are removed through the driver, so the driver must outlive the cache.
LabelImageCache::~LabelImageCache() {
    for (Page& page : pages_)
        if (page.texture) driver_->removeTexture(page.texture);
}

void LabelImageCache::useImageMaterial(Renderer2D* renderer) {
    renderer->setMaterialType(video::EMT_ONETEXTURE_BLEND);
    renderer->setMaterialTypeParam(kImageBlend);
}

bool LabelImageCache::draw(Renderer2D* renderer, LabelAtlas* atlas, gui::IGUIFont* font, const std::wstring& text,
                           const core::recti& box, video::SColor color, const core::recti& frameBox,
                           video::SColor frameColor) {
    const s32 width = frameBox.getWidth(), height = frameBox.getHeight();
    // One row and one column are spent on spacing, so the largest image is 2047 texels a side.
    // allocate() relies on this limit: a label that passes here fits an empty page.
    if (!atlas || width <= 0 || height <= 0 || static_cast<u32>(width) + kSpacing > kPageSide ||
        static_cast<u32>(height) + kSpacing > kPageSide)
        return false;
    // The text position is stored relative to the frame, so the same label anywhere on the screen
    // shares one image. The atlas id stands for the font and frame.
    Key key{atlas->getId(),
            text,
            color.color,
            frameColor.color,
            width,
            height,
            box.UpperLeftCorner.X - frameBox.UpperLeftCorner.X,
            box.UpperLeftCorner.Y - frameBox.UpperLeftCorner.Y};
    auto found = images_.find(key);
    if (found != images_.end()) {
        Image& image = found->second;
        if (image.page >= 0) {
            Page& page = pages_[static_cast<std::size_t>(image.page)];
            // This stamp protects the page from being emptied in this frame and the next.
            page.lastUse = frame_;
            useImageMaterial(renderer);
            const f32 side = static_cast<f32>(kPageSide);
            const core::rectf source(image.x / side, image.y / side, (image.x + static_cast<u32>(width)) / side,
                                     (image.y + static_cast<u32>(height)) / side);
            // Both corners get the same shift, so the quad keeps the label's pixel size and texels
            // map 1:1.
            const core::rectf destination(
                frameBox.UpperLeftCorner.X + kEngine2DShift, frameBox.UpperLeftCorner.Y + kEngine2DShift,
                frameBox.LowerRightCorner.X + kEngine2DShift, frameBox.LowerRightCorner.Y + kEngine2DShift);
            // White leaves the texels as they are; the text and frame colours are already in the
            // image.
            renderer->drawRect(page.texture, destination, source, video::SColor(0xffffffff));
            return true;
        }
        // A queued label (-1) must not be queued twice. One that found no room (-2) falls through
        // to be queued again once its retry frame is reached.
        if (image.page == -1 || frame_ < image.retryFrame) return false;
    }
    // No marker is stored here, so the next draw() of this label simply asks again.
    if (pending_.size() >= kMaxPending) return false;
    Pending item{key, {}};
    // Moves the label so that its frame starts at (0, 0); renderPending() then only has to add the
    // place on the page.
    const core::recti localBox(box.UpperLeftCorner - frameBox.UpperLeftCorner,
                               box.LowerRightCorner - frameBox.UpperLeftCorner);
    const core::recti localFrame(core::vector2di(0, 0), frameBox.getSize());
    if (!atlas->layout(font, text, localBox, color, &localFrame, frameColor, item.quads)) return false;
    // Written only after layout() succeeded, so text that cannot be laid out leaves no marker that
    // would wait forever. It also resets a -2 entry to queued.
    images_[key] = Image();
    pending_.push_back(std::move(item));
    return false;
}

// First fit on shelves, which are rows of images side by side. A 100 x 20 image needs 101 x 21
// texels and takes a shelf 21 to 25 rows high with room left; otherwise a new shelf of 21 rows
// opens at page.top, with its next free x at 101.
bool LabelImageCache::allocateIn(Page& page, u32 width, u32 height, u32& x, u32& y) {
    const u32 w = width + kSpacing, h = height + kSpacing;
    for (Shelf& shelf : page.shelves)
        if (shelf.height >= h && shelf.height <= h + kShelfSlack && shelf.x + w <= kPageSide) {
            x = shelf.x;
            y = shelf.y;
            shelf.x += w;
            return true;
        }
    if (page.top + h > kPageSide) return false;
    page.shelves.push_back({page.top, h, w});
    x = 0;
    y = page.top;
    page.top += h;
    return true;
}

// Entries must go together with the shelves, or draw() would show whatever is placed there next.
// Queued and refused labels have negative pages and are kept.
void LabelImageCache::emptyPage(int index) {
    for (auto it = images_.begin(); it != images_.end();)
        it = it->second.page == index ? images_.erase(it) : std::next(it);
    resetPage(pages_[static_cast<std::size_t>(index)]);
}

void LabelImageCache::resetPage(Page& page) {
    page.shelves.clear();
    page.top = 0;
    page.clear = true;
}

// Tries the existing pages, then a new page, then emptying an old one, so images are discarded
// only as the last resort. A failed texture creation also leads to the last step.
bool LabelImageCache::allocate(u32 width, u32 height, int& page, u32& x, u32& y, int& emptied) {
    emptied = -1;
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (allocateIn(pages_[i], width, height, x, y)) {
            page = static_cast<int>(i);
            return true;
        }
    if (pages_.size() < kMaxPages) {
        Page fresh;
        const std::string name = "labelImages" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" +
                                 std::to_string(pages_.size());
        fresh.texture = driver_->addRenderTargetTexture(core::dimension2du(kPageSide, kPageSide), name.c_str(),
                                                        video::ECF_A8R8G8B8);
        if (fresh.texture) {
            pages_.push_back(fresh);
            page = static_cast<int>(pages_.size() - 1);
            return allocateIn(pages_.back(), width, height, x, y);
        }
    }
    // The page drawn from longest ago, unless it was drawn from in the last frame.
    int oldest = -1;
    // With frame_ at 10, pages stamped 9 or 10 are kept and one stamped 8 may be emptied. Labels
    // on the screen in the last frame therefore keep their images.
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].lastUse + 1 < frame_ &&
            (oldest < 0 || pages_[i].lastUse < pages_[static_cast<std::size_t>(oldest)].lastUse))
            oldest = static_cast<int>(i);
    if (oldest < 0) return false;
    emptyPage(oldest);
    emptied = oldest;
    page = oldest;
    return allocateIn(pages_[static_cast<std::size_t>(oldest)], width, height, x, y);
}

void LabelImageCache::renderPending(Renderer2D* renderer, const LabelAtlasCache& atlases, video::ITexture* output) {
    // Counted even when nothing is queued, as page ages and retry delays are measured in calls of
    // this method.
    ++frame_;
    if (pending_.empty()) return;
    renderer->flush();
    // Places first (emptying a page drops the images placed in it before).
    struct Placed {
        const Pending* item;
        LabelAtlas* atlas;
        u32 x, y;
    };
    std::vector<std::vector<Placed>> byPage;
    const std::size_t made = std::min(pending_.size(), kMaxMadePerFrame);
    for (std::size_t n = 0; n < made; ++n) {
        const Pending& item = pending_[n];
        auto found = images_.find(item.key);
        if (found == images_.end()) continue;
        LabelAtlas* atlas = atlases.find(item.key.atlas);
        int page = -1, emptied = -1;
        u32 x = 0, y = 0;
        // The queued quads refer to the atlas's texture, so they cannot be drawn without it. Ids
        // are not reused, so the entry could not be matched again either.
        if (!atlas) {
            images_.erase(found);
            continue;
        }
        const bool placed =
            allocate(static_cast<u32>(item.key.width), static_cast<u32>(item.key.height), page, x, y, emptied);
        // Images placed in an emptied page earlier in this round are gone with it.
        if (emptied >= 0 && static_cast<std::size_t>(emptied) < byPage.size())
            byPage[static_cast<std::size_t>(emptied)].clear();
        // Still valid after allocate(): emptying a page erases only entries placed on it, and this
        // one is still marked -1.
        Image& image = found->second;
        // Refused at frame 100, a label is queued again at frame 160 at the earliest. Until then
        // draw() returns false without laying it out.
        if (!placed) {
            image.page = -2;
            image.retryFrame = frame_ + kRetryFrames;
            continue;
        }
        image.page = page;
        image.x = x;
        image.y = y;
        if (byPage.size() < pages_.size()) byPage.resize(pages_.size());
        byPage[static_cast<std::size_t>(page)].push_back({&item, atlas, x, y});
    }
    const video::SMaterial saved = renderer->getMaterial();
    const core::recti viewport = driver_->getViewPort();
    // Runs once for each pass. The quads keep their queued order, because glyphs must blend over
    // the frame beneath them.
    const auto drawItems = [&](const std::vector<Placed>& items) {
        renderer->beginBatch();
        for (const Placed& placed : items) {
            const core::vector2df at(static_cast<f32>(placed.x), static_cast<f32>(placed.y));
            for (const LabelAtlas::Quad& q : placed.item->quads)
                renderer->drawRect(placed.atlas->getTexture(),
                                   core::rectf(q.destination.UpperLeftCorner + at, q.destination.LowerRightCorner + at),
                                   q.source, q.color);
        }
        renderer->endBatch();
    };
    renderer->setTextureFilter(false, false, 0);
    for (std::size_t p = 0; p < byPage.size(); ++p) {
        if (byPage[p].empty()) continue;
        Page& page = pages_[p];
        // Clears to transparent black only after a reset; otherwise the images already on the page
        // must survive.
        driver_->setRenderTarget(page.texture, page.clear, false, video::SColor(0));
        page.clear = false;
        driver_->setViewPort(core::recti(0, 0, static_cast<s32>(kPageSide), static_cast<s32>(kPageSide)));
        // Coverage: each quad adds its share of what is still uncovered (a + d (1 - a)).
        useImageMaterial(renderer);
        // Alpha needs its own pass, since the colour pass would multiply it by itself. Two layers
        // of 0.5 give 0.5 + 0.5 * 0.5 = 0.75 here, but 0.375 with the colour pass's blending.
        renderer->setColorMask(video::ECP_ALPHA);
        drawItems(byPage[p]);
        // Colour: blended over black as over the map, which leaves it multiplied by the coverage.
        renderer->setMaterialType(video::EMT_TRANSPARENT_ALPHA_CHANNEL);
        renderer->setMaterialTypeParam(0);
        renderer->setColorMask(video::ECP_RGB);
        drawItems(byPage[p]);
    }
    // Must wait until the drawing is done, because the placed items point into pending_. Dropped
    // and refused labels leave the queue here too.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(made));
    renderer->setColorMask(saved.ColorMask);
    renderer->setMaterialType(saved.MaterialType);
    renderer->setMaterialTypeParam(saved.MaterialTypeParam);
    const video::SMaterialLayer& layer = saved.TextureLayer[0];
    renderer->setTextureFilter(layer.BilinearFilter, layer.TrilinearFilter, layer.AnisotropicFilter);
    driver_->setRenderTarget(output, false, false);
    driver_->setViewPort(viewport);
}

// The queue is emptied along with the entries, and the pages' old texels are wiped when they are
// next drawn into.
void LabelImageCache::clear() {
    images_.clear();
    pending_.clear();
    for (Page& page : pages_) resetPage(page);
}

// Queued and refused labels have entries too, so the size of the map would count too many.
std::size_t LabelImageCache::getImageCount() const {
    return static_cast<std::size_t>(
        std::count_if(images_.begin(), images_.end(), [](const auto& entry) { return entry.second.page >= 0; }));
}

}  // namespace altivue
