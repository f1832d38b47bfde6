// Labels drawn from their cached images against the same labels drawn glyph by glyph from their atlas, pixel
// by pixel on the OpenGL driver.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/LabelDrawingSupport.h"
#include "ui/LabelAtlas.h"
#include "ui/LabelImageCache.h"

using namespace irr;

namespace altivue {
namespace {

const video::SColor kCacheBackground(255, 30, 60, 90);
constexpr u32 kWidth = 256, kHeight = 128;

using test::Label;

class LabelImageCacheTest : public test::LabelTest {
protected:
    void SetUp() override {
        LabelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        renderer->setTextureFilter(false, false, 0);
        atlases = std::make_unique<LabelAtlasCache>(driver);
        atlas = atlases->get(font, frame.get());
        ASSERT_NE(atlas, nullptr);
        cache = std::make_unique<LabelImageCache>(driver);
    }
    void TearDown() override {
        cache.reset();
        atlases.reset();
        LabelTest::TearDown();
    }
    // The labels in a batch as the map's label pass draws them: glyphs and frames from the atlas.
    test::Pixels drawDirect(const std::vector<Label>& labels) {
        return render(kWidth, kHeight, kCacheBackground, [&] {
            renderer->setMaterialType(video::EMT_TRANSPARENT_ALPHA_CHANNEL);
            renderer->beginBatch();
            for (const Label& label : labels) {
                core::recti box, frameBox;
                boxes(label, box, frameBox);
                atlas->draw(renderer.get(), font, label.text, box, label.color, &frameBox, label.frameColor);
            }
            renderer->endBatch();
        });
    }
    // One frame through the cache: its queued images made first, then each label from its image where the
    // cache has one (counted in `fromCache`), else from the atlas.
    test::Pixels drawCached(const std::vector<Label>& labels, int* fromCache = nullptr) {
        int hits = 0;
        const test::Pixels pixels = render(kWidth, kHeight, kCacheBackground, [&] {
            cache->renderPending(renderer.get(), *atlases, target);
            renderer->beginBatch();
            for (const Label& label : labels) {
                core::recti box, frameBox;
                boxes(label, box, frameBox);
                if (cache->draw(renderer.get(), atlas, font, label.text, box, label.color, frameBox,
                                label.frameColor)) {
                    ++hits;
                    continue;
                }
                renderer->setMaterialType(video::EMT_TRANSPARENT_ALPHA_CHANNEL);
                renderer->setMaterialTypeParam(0);
                atlas->draw(renderer.get(), font, label.text, box, label.color, &frameBox, label.frameColor);
            }
            renderer->endBatch();
            renderer->setMaterialType(video::EMT_TRANSPARENT_ALPHA_CHANNEL);
            renderer->setMaterialTypeParam(0);
        });
        if (fromCache) *fromCache = hits;
        return pixels;
    }
    // Pixels whose colour differs by more than two steps in a channel (one image blends once where glyphs
    // over their frame blend twice). Where the frame's rim is minified a sample can fall exactly between two
    // texels, and the page (drawn upside down, as render targets are) may pick the other one: only pixels
    // more than a few pixels inside a frame box count.
    int differing(const test::Pixels& a, const test::Pixels& b, const std::vector<Label>& labels) const {
        constexpr s32 kRim = 4;
        int n = 0, rim = 0, area = 0;
        for (s32 y = 0; y < static_cast<s32>(kHeight); ++y)
            for (s32 x = 0; x < static_cast<s32>(kWidth); ++x) {
                video::SColor p = a.at(x, y), q = b.at(x, y);
                p.setAlpha(255);
                q.setAlpha(255);
                if (test::near(p, q, 2)) continue;
                bool inside = false, onRim = false;
                for (const Label& label : labels) {
                    core::recti box, frameBox;
                    boxes(label, box, frameBox);
                    const core::recti plate = inset(frameBox, kRim);
                    inside = inside || plate.isPointInside({x, y});
                    onRim = onRim || (frameBox.isPointInside({x, y}) && !plate.isPointInside({x, y}));
                }
                ++(inside && !onRim ? n : rim);
            }
        for (const Label& label : labels) {
            core::recti box, frameBox;
            boxes(label, box, frameBox);
            frameBox.clipAgainst(core::recti(0, 0, kWidth, kHeight));
            area += frameBox.getArea();
        }
        // The rim may differ in a few pixels; each counts as a twentieth of a pixel inside.
        return n + (rim > area / 25 ? rim : 0);
    }

    std::unique_ptr<LabelAtlasCache> atlases;
    LabelAtlas* atlas = nullptr;
    std::unique_ptr<LabelImageCache> cache;
};

// The labels overlap, so the rim of one blends over the plate of another.
TEST_F(LabelImageCacheTest, CachedLabelsLookAsDrawnGlyphByGlyph) {
    const std::vector<Label> kLabels = test::mixedLabels();
    const test::Pixels expected = drawDirect(kLabels);
    int hits = -1;
    const test::Pixels first = drawCached(kLabels, &hits);
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(cache->getPendingCount(), kLabels.size());
    EXPECT_EQ(differing(expected, first, kLabels), 0);
    // The images are made (two draw calls into the page) and drawn.
    u32 before = renderer->getDrawCallCount();
    EXPECT_EQ(differing(expected, drawCached(kLabels, &hits), kLabels), 0);
    EXPECT_EQ(renderer->getDrawCallCount() - before, 3u);
    EXPECT_EQ(hits, static_cast<int>(kLabels.size()));
    EXPECT_EQ(cache->getImageCount(), kLabels.size());
    EXPECT_EQ(cache->getPageCount(), 1u);
    before = renderer->getDrawCallCount();
    const test::Pixels cached = drawCached(kLabels, &hits);
    EXPECT_EQ(hits, static_cast<int>(kLabels.size()));
    EXPECT_EQ(renderer->getDrawCallCount() - before, 1u);
    EXPECT_EQ(differing(expected, cached, kLabels), 0);
    // Drawn at all: the first label's blue text and its dark plate.
    EXPECT_GT(cached.count({20, 20, 120, 45}, [](video::SColor c) { return test::near(c, {255, 0, 0, 255}, 2); }), 20);
    EXPECT_GT(cached.count({20, 20, 120, 45},
                           [](video::SColor c) { return c.getRed() < 48 && c.getGreen() < 48 && c.getBlue() < 48; }),
              200);
}

TEST_F(LabelImageCacheTest, AChangedLabelIsNotTakenForTheOneCachedBefore) {
    const Label base{L"EDDS", {40, 40}, video::SColor(255, 0, 0, 255), video::SColor(255, 255, 255, 255)};
    struct Change {
        const char* name;
        Label label;
    };
    const Change changes[] = {
        {"text", {L"EDDT", base.topLeft, base.color, base.frameColor}},
        {"colour", {base.text, base.topLeft, video::SColor(255, 0, 160, 0), base.frameColor}},
        {"frame colour", {base.text, base.topLeft, base.color, video::SColor(255, 250, 250, 120)}},
        {"frame size", {base.text, base.topLeft, base.color, base.frameColor, 3}},
    };
    drawCached({base});
    int hits = 0;
    drawCached({base}, &hits);
    ASSERT_EQ(hits, 1);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const test::Pixels expected = drawDirect({change.label});
        const test::Pixels before = drawCached({change.label}, &hits);
        EXPECT_EQ(hits, 0);
        EXPECT_EQ(differing(expected, before, {change.label}), 0);
        const test::Pixels after = drawCached({change.label}, &hits);
        EXPECT_EQ(hits, 1);
        EXPECT_EQ(differing(expected, after, {change.label}), 0);
        // Moved, it is the same image.
        Label moved = change.label;
        moved.topLeft += core::vector2di(17, -9);
        const test::Pixels movedExpected = drawDirect({moved});
        EXPECT_EQ(differing(movedExpected, drawCached({moved}, &hits), {moved}), 0);
        EXPECT_EQ(hits, 1);
    }
    // The first one is still cached as it was.
    const test::Pixels expected = drawDirect({base});
    EXPECT_EQ(differing(expected, drawCached({base}, &hits), {base}), 0);
    EXPECT_EQ(hits, 1);
}

TEST_F(LabelImageCacheTest, FullPagesMakeRoomFromThePageLeastRecentlyDrawnFrom) {
    // Labels of 1020 x 1020 pixels: four fill a page.
    const auto big = [&](int i) {
        Label label{L"N" + std::to_wstring(i),
                    {100, 50},
                    video::SColor(255, 255, 255, 255),
                    video::SColor(255, static_cast<u32>(40 + 9 * i), 60, 90)};
        core::recti box, frameBox;
        boxes(label, box, frameBox);
        label.grow = (1020 - frameBox.getWidth()) / 2;
        return label;
    };
    const auto drawOne = [&](const Label& label) {
        int hits = 0;
        const test::Pixels pixels = drawCached({label}, &hits);
        EXPECT_EQ(differing(drawDirect({label}), pixels, {label}), 0)
            << "label " << std::string(label.text.begin(), label.text.end());
        return hits == 1;
    };
    const std::size_t perPage = 4, pages = LabelImageCache::kMaxPages;
    std::vector<Label> labels;
    for (std::size_t i = 0; i < perPage * (pages + 1); ++i) labels.push_back(big(static_cast<int>(i)));
    // Every page filled, one after another; each label drawn once more after its image was made.
    for (std::size_t i = 0; i < perPage * pages; ++i) {
        EXPECT_FALSE(drawOne(labels[i]));
        EXPECT_TRUE(drawOne(labels[i]));
    }
    EXPECT_EQ(cache->getPageCount(), pages);
    EXPECT_EQ(cache->getImageCount(), perPage * pages);
    // The first page drawn from again, so the second is the oldest: the next labels empty that one.
    for (std::size_t i = 0; i < perPage; ++i) EXPECT_TRUE(drawOne(labels[i]));
    for (std::size_t i = perPage * pages; i < labels.size(); ++i) {
        EXPECT_FALSE(drawOne(labels[i]));
        EXPECT_TRUE(drawOne(labels[i]));
    }
    EXPECT_EQ(cache->getPageCount(), pages);
    for (std::size_t i = 0; i < perPage; ++i) EXPECT_TRUE(drawOne(labels[i])) << i;
    // The second page's labels are gone: made again (into the oldest page now), never drawn as another's.
    for (std::size_t i = perPage; i < 2 * perPage; ++i) EXPECT_FALSE(drawOne(labels[i])) << i;
    drawCached({});
    EXPECT_EQ(cache->getImageCount(), perPage * pages);
}

TEST_F(LabelImageCacheTest, AFrameMakesABoundedNumberOfImagesAndTheRestLater) {
    std::vector<Label> labels;
    for (std::size_t i = 0; i < LabelImageCache::kMaxMadePerFrame + 5; ++i)
        labels.push_back(
            {L"L" + std::to_wstring(i), {20, 20}, video::SColor(255, 0, 0, 255), video::SColor(255, 255, 255, 255)});
    int hits = -1;
    drawCached(labels, &hits);
    EXPECT_EQ(cache->getPendingCount(), labels.size());
    drawCached({}, &hits);
    EXPECT_EQ(cache->getImageCount(), LabelImageCache::kMaxMadePerFrame);
    EXPECT_EQ(cache->getPendingCount(), 5u);
    // The last ones are made in the next frame and drawn from their images as the others.
    const std::vector<Label> last(labels.end() - 2, labels.end());
    const test::Pixels expected = drawDirect(last);
    EXPECT_EQ(differing(expected, drawCached(last, &hits), last), 0);
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(cache->getPendingCount(), 0u);
    EXPECT_EQ(cache->getImageCount(), labels.size());
}

TEST_F(LabelImageCacheTest, LabelsOfAnAtlasGoneAreDropped) {
    const Label label{L"EDDS", {40, 40}, video::SColor(255, 0, 0, 255), video::SColor(255, 255, 255, 255)};
    drawCached({label});
    EXPECT_EQ(cache->getPendingCount(), 1u);
    // A fresh set of atlases: the queued label's atlas is no more.
    atlases = std::make_unique<LabelAtlasCache>(driver);
    int hits = -1;
    drawCached({}, &hits);
    EXPECT_EQ(cache->getPendingCount(), 0u);
    EXPECT_EQ(cache->getImageCount(), 0u);
    // Multi-line text is never cached.
    EXPECT_FALSE(cache->draw(renderer.get(), atlases->get(font, frame.get()), font, L"ONE\nTWO",
                             core::recti(0, 0, 50, 40), video::SColor(0xffffffff), core::recti(-5, -5, 55, 45),
                             video::SColor(0xffffffff)));
    EXPECT_EQ(cache->getPendingCount(), 0u);
}

}  // namespace
}  // namespace altivue
