// Drawing of the 2D helper checked pixel by pixel on the OpenGL driver.

#include <cmath>
#include <functional>

#include "tests/support/DrawingSupport.h"
#include "ui/Renderer2D.h"

using namespace irr;

namespace altivue {
namespace {

const video::SColor kBlack(255, 0, 0, 0);
const video::SColor kRed(255, 255, 0, 0);
const video::SColor kGreen(255, 0, 255, 0);
const video::SColor kBlue(255, 0, 0, 255);
const video::SColor kWhite(255, 255, 255, 255);

class Renderer2DDrawingTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped()) return;
        renderer = std::make_unique<Renderer2D>(device);
        renderer->setTextureFilter(false, false, 0);
    }
    void TearDown() override {
        renderer.reset();
        if (quadrants) driver->removeTexture(quadrants);
        GlTest::TearDown();
    }
    // A 2 x 2 texture: red top-left, green top-right, blue bottom-left, white bottom-right.
    video::ITexture* quadrantTexture() {
        video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(2, 2));
        image->setPixel(0, 0, kRed);
        image->setPixel(1, 0, kGreen);
        image->setPixel(0, 1, kBlue);
        image->setPixel(1, 1, kWhite);
        quadrants = driver->addTexture("quadrants", image);
        image->drop();
        return quadrants;
    }
    bool lit(const test::Pixels& p, int x, int y) { return p.at(x, y) != kBlack; }
    // The scene drawn call by call and again in one batch (side x side pixels on black).
    struct Comparison {
        test::Pixels single;
        u32 singleCalls = 0, batchedCalls = 0;
        int differing = -1;  // pixels that differ between the two
    };
    Comparison compareBatched(u32 side, const std::function<void()>& scene) {
        Comparison c;
        u32 before = renderer->getDrawCallCount();
        c.single = render(side, side, kBlack, scene);
        c.singleCalls = renderer->getDrawCallCount() - before;
        before = renderer->getDrawCallCount();
        const test::Pixels batched = render(side, side, kBlack, [&] {
            renderer->beginBatch();
            scene();
            renderer->endBatch();
        });
        c.batchedCalls = renderer->getDrawCallCount() - before;
        EXPECT_FALSE(renderer->isBatching());
        if (c.single.argb.size() != batched.argb.size()) return c;
        c.differing = 0;
        for (std::size_t i = 0; i < c.single.argb.size(); ++i) c.differing += c.single.argb[i] != batched.argb[i];
        return c;
    }

    std::unique_ptr<Renderer2D> renderer;
    video::ITexture* quadrants = nullptr;
};

// Where the four quadrant colours of a turned quad land: one sample point per quadrant.
struct QuadCase {
    const char* name;
    core::vector2di position;
    s32 width, height;
    core::vector2df pivot;
    f32 angle;
    core::vector2di samples[4];  // pixels that must show red, green, blue and white
    core::recti outside;         // an area just outside the quad that stays black
};

TEST_F(Renderer2DDrawingTest, QuadsLandTurnedAndScaledAboutTheirPivot) {
    const QuadCase cases[] = {
        // Unturned, top-left corner on the position: x 20..119, y 30..49.
        {"top-left pivot",
         {20, 30},
         100,
         20,
         {0, 0},
         0,
         {{25, 35}, {114, 35}, {25, 44}, {114, 44}},
         {120, 30, 125, 50}},
        // 100 x 20 turned 90 degrees counter-clockwise about its centre: a 20 x 100 strip x 90..109, y 50..149;
        // the top-right corner (green) ends at the strip's top-left.
        {"centre, 90",
         {100, 100},
         100,
         20,
         {0.5f, 0.5f},
         90,
         {{95, 140}, {95, 55}, {104, 140}, {104, 55}},
         {110, 50, 115, 150}},
        {"centre, 180",
         {100, 100},
         100,
         20,
         {0.5f, 0.5f},
         180,
         {{145, 105}, {55, 105}, {145, 94}, {55, 94}},
         {50, 110, 150, 115}},
        {"centre, -90",
         {100, 100},
         100,
         20,
         {0.5f, 0.5f},
         -90,
         {{104, 55}, {104, 140}, {95, 55}, {95, 140}},
         {85, 50, 90, 150}},
        // Pivot at the bottom-right corner: the quad lies up and left of the position.
        {"bottom-right pivot",
         {150, 150},
         60,
         40,
         {1, 1},
         0,
         {{95, 115}, {145, 115}, {95, 145}, {145, 145}},
         {150, 110, 155, 150}},
    };
    video::ITexture* texture = quadrantTexture();
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Pixels p = render(
            200, 200, kBlack, [&] { renderer->drawImage(texture, c.position, c.width, c.height, c.pivot, c.angle); });
        const video::SColor expected[4] = {kRed, kGreen, kBlue, kWhite};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.at(c.samples[i].X, c.samples[i].Y), expected[i]) << "quadrant " << i;
        EXPECT_EQ(p.count(c.outside, [](video::SColor s) { return s != kBlack; }), 0);
    }
}

TEST_F(Renderer2DDrawingTest, QuadCoversExactlyItsPixels) {
    renderer->setColor(kRed);
    const test::Pixels p = render(64, 64, kBlack, [&] { renderer->drawImage(nullptr, {10, 20}, 30, 5, {0, 0}, 0); });
    EXPECT_EQ(p.count({0, 0, 64, 64}, [](video::SColor s) { return s == kRed; }), 30 * 5);
    EXPECT_EQ(p.count({10, 20, 40, 25}, [](video::SColor s) { return s == kRed; }), 30 * 5);
}

// Overlapping quads of two textures and colours, a turned one, lines, a material change and a polyline in
// the middle: collected into batches they give the same pixels as drawn one by one, in fewer draw calls.
TEST_F(Renderer2DDrawingTest, BatchedQuadsDrawTheSamePixelsInFewerCalls) {
    video::ITexture* texture = quadrantTexture();
    core::array<core::vector2df> ring;
    for (const core::vector2df& p : {core::vector2df(20, 20), {100, 30}, {90, 100}, {30, 90}}) ring.push_back(p);
    auto scene = [&] {
        for (int i = 0; i < 6; ++i) {
            renderer->setColor(i % 2 ? kWhite : video::SColor(255, 200, 120, 40));
            renderer->drawImage(i % 3 ? texture : nullptr, {10 + 15 * i, 12 + 9 * i}, 40, 30, {0.5f, 0.5f},
                                i == 4 ? 30.0f : 0.0f);
        }
        renderer->setColor(kWhite);
        renderer->drawPolyline(ring, kGreen, 5, nullptr, true, 1.0f, 0.5f);
        renderer->drawLine(texture, {5, 120}, {120, 5}, 6, 0.5f);
        renderer->setMaterialType(video::EMT_SOLID);
        renderer->drawImage(texture, {60, 60}, 20, 20, {0.5f, 0.5f}, 0);
        renderer->setMaterialType(video::EMT_TRANSPARENT_ALPHA_CHANNEL);
        renderer->drawArc(nullptr, {64, 64}, 3, 40, 0, 180, 20, 0.5f);
    };
    const Comparison c = compareBatched(128, scene);
    EXPECT_LT(c.batchedCalls, c.singleCalls);
    EXPECT_EQ(c.differing, 0);
    EXPECT_GT(c.single.count({0, 0, 128, 128}, [](video::SColor p) { return p != kBlack; }), 1000);
}

// Quads of two textures, or of one texture in a few materials, in turn: those apart from each other join one
// draw call per texture and material, those over one another stay in the order of the calls. A thin turned line passing
// beside a quad's corner does not count as covering it, one crossing it does. Either way the pixels are those drawn one
// by one.
TEST_F(Renderer2DDrawingTest, BatchesGatherEachTextureUnlessAQuadBetweenCoversTheSamePixels) {
    video::ITexture* texture = quadrantTexture();
    struct BatchCase {
        const char* name;
        std::function<void()> scene;
        u32 calls;  // draw calls in a batch
    };
    const auto line = [&](core::vector2di from, core::vector2di to) {
        renderer->setColor(kGreen);
        renderer->drawLine(nullptr, from, to, 3, 0.5f);
        renderer->setColor(kWhite);
    };
    // Two quads of the texture with another drawn between them.
    const auto around = [&](core::vector2di first, std::function<void()> between, core::vector2di last) {
        return [=] {
            renderer->drawImage(texture, first, 24, 24, {0, 0}, 0);
            between();
            renderer->drawImage(texture, last, 24, 24, {0, 0}, 0);
        };
    };
    const auto square = [&] { renderer->drawImage(nullptr, {40, 40}, 24, 24, {0, 0}, 0); };
    const auto turned = [&] { renderer->drawImage(nullptr, {52, 52}, 24, 24, {0.5f, 0.5f}, 90); };
    const auto leftOfView = [&] {
        renderer->drawRect(nullptr, core::rectf(-40, 30, -2, 70), core::rectf(0, 0, 1, 1), kBlue);
    };
    const BatchCase cases[] = {
        {"apart",
         [&] {
             for (int i = 0; i < 8; ++i)
                 renderer->drawImage(i % 2 ? texture : nullptr, {8 + 30 * i, 20}, 20, 20, {0, 0}, 0);
         },
         2},
        {"overlapping",
         [&] {
             for (int i = 0; i < 6; ++i)
                 renderer->drawImage(i % 2 ? texture : nullptr, {20 + 12 * i, 60}, 20, 20, {0, 0}, 0);
         },
         6},
        {"line beside",
         [&] {
             renderer->drawImage(texture, {20, 100}, 30, 30, {0, 0}, 0);
             line({70, 100}, {170, 200});
             renderer->drawImage(texture, {150, 100}, 30, 30, {0, 0}, 0);
         },
         2},
        {"line across",
         [&] {
             renderer->drawImage(texture, {20, 100}, 30, 30, {0, 0}, 0);
             line({10, 110}, {200, 140});
             renderer->drawImage(texture, {150, 100}, 30, 30, {0, 0}, 0);
         },
         3},
        {"materials in turn",
         [&] {
             for (int i = 0; i < 8; ++i) {
                 renderer->setMaterialType(i % 2 ? video::EMT_SOLID : video::EMT_TRANSPARENT_ALPHA_CHANNEL);
                 renderer->setTextureFilter(i % 4 == 1, false, 0);
                 renderer->drawImage(texture, {8 + 30 * i, 160}, 20, 20, {0, 0}, 0);
             }
             renderer->setMaterialType(video::EMT_TRANSPARENT_ALPHA_CHANNEL);
             renderer->setTextureFilter(false, false, 0);
         },
         3},
        // Upright quads count a pixel around them: the quad between spans x 40 to 64 (y 40 to 64), so a
        // quad from 72 on lies in the cells it reaches (8 pixels wide) and one from 73 on does not.
        {"upright, a cell away to the right", around({8, 40}, square, {73, 40}), 2},
        {"upright, within a pixel of the cell to the right", around({8, 40}, square, {72, 40}), 3},
        {"upright, a cell away below", around({40, 8}, square, {40, 73}), 2},
        {"upright, within a pixel of the cell below", around({40, 8}, square, {40, 72}), 3},
        // Turned a quarter about its centre it covers what it covered unturned.
        {"quarter-turned, within a pixel of the cell to the right", around({8, 40}, turned, {72, 40}), 3},
        // Left of the viewport counts as its first column of cells.
        {"upright rectangle left of the viewport", around({30, 20}, leftOfView, {0, 60}), 3},
        // A buffer takes at most 65,535 vertices: the 16,384th quad starts a second one.
        {"more quads than a buffer holds",
         [&] {
             for (int i = 0; i < 16400; ++i)
                 renderer->drawImage(texture, {(i * 7) % 240, (i * 13) % 240}, 8, 8, {0, 0}, 0);
         },
         2},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Comparison result = compareBatched(256, c.scene);
        EXPECT_EQ(result.batchedCalls, c.calls);
        EXPECT_EQ(result.differing, 0);
        EXPECT_GT(result.single.count({0, 0, 256, 256}, [](video::SColor s) { return s != kBlack; }), 1000);
    }
}

// What a flush of the collected quads would cost is judged from earlier flushes: it grows with the quads
// collected and is nothing once they are drawn.
TEST_F(Renderer2DDrawingTest, FlushEstimateGrowsWithTheCollectedQuads) {
    render(256, 256, kBlack, [&] {
        renderer->beginBatch();
        EXPECT_EQ(renderer->getFlushEstimate(), 0.0);
        for (int i = 0; i < 100; ++i) renderer->drawImage(nullptr, {i, i}, 20, 20, {0, 0}, 0);
        const double hundred = renderer->getFlushEstimate();
        for (int i = 0; i < 100; ++i) renderer->drawImage(nullptr, {i, 100 + i}, 20, 20, {0, 0}, 0);
        EXPECT_GT(hundred, 0.0);
        EXPECT_NEAR(renderer->getFlushEstimate(), 2 * hundred, 1e-12);
        renderer->endBatch();
        EXPECT_EQ(renderer->getFlushEstimate(), 0.0);
    });
}

TEST_F(Renderer2DDrawingTest, LinesRunBetweenTheirPointsCentredOnTheLine) {
    struct LineCase {
        core::vector2di from, to;
        core::recti covered;  // every pixel lit
    };
    const LineCase cases[] = {
        {{10, 10}, {110, 10}, {10, 8, 110, 12}},   // rightwards, 4 wide: y 8..11
        {{10, 10}, {10, 110}, {8, 10, 12, 110}},   // downwards
        {{110, 60}, {10, 60}, {10, 58, 110, 62}},  // leftwards
        {{60, 110}, {60, 10}, {58, 10, 62, 110}},  // upwards
    };
    renderer->setColor(kWhite);
    for (const LineCase& c : cases) {
        const test::Pixels p = render(128, 128, kBlack, [&] { renderer->drawLine(nullptr, c.from, c.to, 4, 0.5f); });
        const int area = c.covered.getArea();
        EXPECT_EQ(p.count(c.covered, [](video::SColor s) { return s == kWhite; }), area);
        EXPECT_EQ(p.count({0, 0, 128, 128}, [](video::SColor s) { return s != kBlack; }), area);
    }
}

TEST_F(Renderer2DDrawingTest, ArcFollowsTheCircleFromTopToRight) {
    renderer->setColor(kWhite);
    const core::vector2di centre(100, 100);
    const test::Pixels p =
        render(200, 200, kBlack, [&] { renderer->drawArc(nullptr, centre, 4, 50, 90, 180, 5, 0.5f); });
    // On the arc: top, right and in between (135 degrees lies up and right of the centre).
    for (f32 degrees : {90.0f, 112.0f, 135.0f, 158.0f, 179.0f}) {
        const f64 t = degrees / 57.29577950560105;
        const int x = static_cast<int>(std::lround(centre.X - 50 * std::cos(t)));
        const int y = static_cast<int>(std::lround(centre.Y - 50 * std::sin(t)));
        EXPECT_TRUE(lit(p, x, y)) << degrees << " degrees at " << x << "," << y;
    }
    // The other three quarters and the inside stay empty.
    EXPECT_EQ(p.count({0, 0, 95, 200}, [](video::SColor s) { return s != kBlack; }), 0);
    EXPECT_EQ(p.count({0, 105, 200, 200}, [](video::SColor s) { return s != kBlack; }), 0);
    EXPECT_EQ(p.count({100, 70, 130, 100}, [](video::SColor s) { return s != kBlack; }), 0);
}

TEST_F(Renderer2DDrawingTest, ArcWithEqualAnglesDrawsNothing) {
    renderer->setColor(kWhite);
    const test::Pixels p = render(64, 64, kBlack, [&] {
        renderer->drawArc(nullptr, {32, 32}, 4, 20, 45, 45, 5, 0.5f);
    });
    EXPECT_EQ(p.count({0, 0, 64, 64}, [](video::SColor s) { return s != kBlack; }), 0);
}

TEST_F(Renderer2DDrawingTest, ClosedPolylineIsAMitredRingCentredOnItsPoints) {
    core::array<core::vector2df> square;
    for (auto point :
         {core::vector2df(50, 50), core::vector2df(150, 50), core::vector2df(150, 150), core::vector2df(50, 150)})
        square.push_back(point);
    const test::Pixels p = render(
        200, 200, kBlack, [&] { EXPECT_TRUE(renderer->drawPolyline(square, kGreen, 10, nullptr, true, 1, 0.5f)); });
    // Outer edge at 45 and 155, inner edge at 55 and 145; mitred corners fill the outer corner square.
    EXPECT_EQ(p.count({45, 45, 155, 55}, [](video::SColor s) { return s == kGreen; }), 110 * 10);
    EXPECT_EQ(p.count({45, 145, 155, 155}, [](video::SColor s) { return s == kGreen; }), 110 * 10);
    EXPECT_EQ(p.count({45, 55, 55, 145}, [](video::SColor s) { return s == kGreen; }), 10 * 90);
    EXPECT_EQ(p.count({145, 55, 155, 145}, [](video::SColor s) { return s == kGreen; }), 10 * 90);
    EXPECT_EQ(p.count({0, 0, 200, 200}, [](video::SColor s) { return s != kBlack; }), 110 * 110 - 90 * 90);
}

TEST_F(Renderer2DDrawingTest, OpenPolylinesHaveSquareEnds) {
    struct Case {
        std::vector<core::vector2df> points;
        core::recti covered;
    };
    const Case cases[] = {
        {{{50, 100}, {100, 100}, {150, 100}}, {50, 95, 150, 105}},
        {{{50, 100}, {150, 100}}, {50, 95, 150, 105}},  // a single segment still has its width
        {{{100, 30}, {100, 170}}, {95, 30, 105, 170}},
    };
    for (const Case& c : cases) {
        core::array<core::vector2df> points;
        for (const auto& point : c.points) points.push_back(point);
        const test::Pixels p = render(
            200, 200, kBlack, [&] { EXPECT_TRUE(renderer->drawPolyline(points, kBlue, 10, nullptr, false, 1, 0.5f)); });
        EXPECT_EQ(p.count(c.covered, [](video::SColor s) { return s == kBlue; }), c.covered.getArea());
        EXPECT_EQ(p.count({0, 0, 200, 200}, [](video::SColor s) { return s != kBlack; }), c.covered.getArea());
    }
}

TEST_F(Renderer2DDrawingTest, ProgressBarOutlinesAndFillsToTheFraction) {
    const test::Pixels p =
        render(160, 80, kBlack, [&] { drawProgressBar(device, kWhite, core::recti(20, 20, 120, 40), 0.5f); });
    // The bar: inset 4 (a fifth of 20), from x 24 to 24 + (116 - 24) / 2 = 70, y 24 to 36.
    EXPECT_EQ(p.count({24, 24, 70, 36}, [](video::SColor s) { return s == kWhite; }), 46 * 12);
    EXPECT_EQ(p.count({70, 22, 118, 38}, [](video::SColor s) { return s != kBlack; }), 0);
    EXPECT_EQ(p.at(20, 30), kWhite);  // outline, left
    EXPECT_EQ(p.at(60, 20), kWhite);  // outline, top
    EXPECT_EQ(p.at(22, 30), kBlack);  // between outline and bar
}

}  // namespace
}  // namespace altivue
