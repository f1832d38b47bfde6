// The renderers under OpenGL (Xvfb): a gallery of every symbol as icons at three sizes and on the 2D map at
// three zooms, read back from a render target and written to renderer-gallery.png in the build folder; the
// airspace box of the side view in its class colours. Skipped without a display.

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "charts/AirportElement.h"
#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "charts/IChart.h"
#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"
#include "core/Geo.h"
#include "maps/ChartElementRenderers.h"
#include "maps/Map2D.h"
#include "maps/Map3D.h"
#include "maps/MapLabels.h"
#include "maps/RendererSupport.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/DrawingSupport.h"
#include "ui/Renderer2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace altivue {
namespace {

using irr::core::recti;
using irr::core::vector2di;
using irr::video::SColor;

// Size of the render target, of the fixture's device and of the viewports handed to the maps. They
// have to agree, since pixel coordinates from geoToScreen() are used directly to index the pixels
// read back.
constexpr irr::u32 kRendererWidth = 1024, kRendererHeight = 768;
// The map opens at this position, so elements placed by at() as metre offsets from it land around
// the map's centre without any panning.
constexpr double kRendererLon = Map2D::kStartLongitude, kRendererLat = Map2D::kStartLatitude;
const SColor kBackground(0xff204060);

// Makes an element at an offset in metres from the start position. The local frame has X to the
// east and Z to the north, so at(-4000, 3000) lies 4 km west and 3 km north. The result carries
// longitude in X and latitude in Y. Fields not set here keep the defaults of T.
template <typename T>
std::unique_ptr<T> at(double east, double north) {
    auto element = std::make_unique<T>();
    const Vector2d p = fromLocalCoordinates(Vector3d(east, 0, north), kRendererLon, kRendererLat);
    element->longitude = p.X;
    element->latitude = p.Y;
    return element;
}

// Gives the two runway ends different circuits: 0 at the first, 1 at the second. The 1 is what
// makes an airport symbol draw a mirrored arrow, which the compass card test depends on.
Runway runway(int direction, int lengthFeet, int surface, bool light, const std::string& name0) {
    Runway r;
    r.direction = direction;
    r.length = lengthFeet;
    r.width = 150;
    r.surface = surface;
    r.light = light;
    r.name0 = name0;
    r.trafficPattern0 = 0;
    r.trafficPattern1 = 1;
    return r;
}

// Shared ground for the tests: SetUp() creates a render target and one set of elements, a test
// draws through render() into that target and gets the pixels back, and changed() measures what
// was painted by comparing with kBackground. Tests pick elements by position in the list or by
// ident, so the list built by buildElements() is part of the contract.
class RendererDrawing : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown() still follows, with driver and
    // target null. A failed assertion on the target likewise stops the body.
    void SetUp() override {
        test::keepGlDriverLoaded();
        if (!fixture.context) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
        driver = fixture.device->getVideoDriver();
        target = driver->addRenderTargetTexture(irr::core::dimension2du(kRendererWidth, kRendererHeight), "gallery",
                                                irr::video::ECF_A8R8G8B8);
        ASSERT_NE(target, nullptr);
        buildElements();
    }
    // The map goes first, while the context it was built with is still alive. The check on target
    // covers skipped tests, where driver is null too.
    void TearDown() override {
        map.reset();
        if (target) driver->removeTexture(target);
    }

    // Runs draw with the target bound and returns a copy of the pixels, so images of several calls
    // can be kept and compared. The clear colour must stay the one changed() tests against.
    test::Pixels render(const std::function<void()>& draw) {
        return test::renderToTarget(driver, target, kRendererWidth, kRendererHeight, kBackground, draw);
    }
    // Writes the pixels as an image into the build folder, for looking at by eye; no test reads it
    // back. The copy is linear, so pixels must come from render(), whose size equals that of the
    // image created here.
    void save(const test::Pixels& pixels, const std::string& name) {
        irr::video::IImage* image =
            driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(kRendererWidth, kRendererHeight));
        auto* out = static_cast<std::uint32_t*>(image->lock());
        for (std::size_t i = 0; i < pixels.argb.size(); ++i) out[i] = pixels.argb[i];
        image->unlock();
        driver->writeImageToFile(image, (std::string(ALTIVUE_BINARY_DIR) + "/" + name).c_str());
        // createImage() hands over a reference, which has to be given back by drop().
        image->drop();
    }
    // Counts the pixels in area that differ from the background by more than a tolerance of 8, so
    // slight rounding in blending does not pass for a drawn symbol.
    static int changed(const test::Pixels& pixels, const recti& area) {
        return pixels.count(area, [](SColor c) { return !test::near(c, kBackground, 8); });
    }
    // The context holds one renderer per element type, indexed by that type, so all four VORs, for
    // example, go through the same object.
    IChartElementRenderer& renderer(IChartElement& element) {
        return *fixture.context->chartElementRenderers[element.getType()];
    }

    // Every symbol kind, spread over a 10 km square around the map's start position.
    void buildElements() {
        // The order of insertion matters: the zoom test takes index 0 as the low obstacle and
        // index 10 as the mark. The obstacles and the NDB take 0 to 3, the VORs 4 to 7, waypoints
        // and mark 8 to 10, airports 11 to 13, the airway 14 and the airspaces 15 to 17.
        auto low = at<ObstructionElement>(-4000, 3000);
        low->agl = 300;
        auto high = at<ObstructionElement>(-2500, 3000);
        high->agl = 1200;
        high->msl = 3000;
        auto group = at<ObstructionElement>(-1000, 3000);
        group->agl = 400;
        group->group = true;
        auto ndb = at<NDBElement>(500, 3000);
        ndb->ident = "NDB";
        elements.push_back(std::move(low));
        elements.push_back(std::move(high));
        elements.push_back(std::move(group));
        elements.push_back(std::move(ndb));
        for (int type = 0; type < 4; ++type) {
            // Types 0 to 3 stand 1.5 km apart, at 2000, 3500, 5000 and 6500 m east, continuing the
            // northern row after the NDB at 500 m.
            auto vor = at<VORElement>(2000 + 1500 * type, 3000);
            vor->vorType = type;
            vor->ident = "VO" + std::to_string(type);
            elements.push_back(std::move(vor));
        }
        auto waypoint = at<WaypointElement>(-4000, 0);
        waypoint->ident = "WPT";
        auto reporting = at<WaypointElement>(-2500, 0);
        reporting->rp = true;
        reporting->ident = "RP";
        auto mark = at<MarkElement>(-1000, 0);
        mark->name = "Home";
        elements.push_back(std::move(waypoint));
        elements.push_back(std::move(reporting));
        elements.push_back(std::move(mark));
        auto towered = at<AirportElement>(1000, 0);
        towered->towered = true;
        towered->ident = "EDTW";
        towered->name = "Towered Field";
        towered->runways = {runway(70, 6000, 0, true, "07"), runway(160, 4000, 2, false, "16")};
        auto soft = at<AirportElement>(3500, 0);
        soft->ident = "EDSF";
        soft->name = "Grass Strip";
        soft->runways = {runway(90, 2000, 2, false, "09")};
        auto flags = at<AirportElement>(6000, 0);
        // All four flags are set on one airport, so a single symbol goes through their
        // combination. Its runway has an empty name, which covers drawing without a designator.
        flags->isPrivate = flags->heliport = flags->glider = flags->closed = true;
        flags->ident = "EDFL";
        flags->runways = {runway(120, 1500, 3, false, "")};
        elements.push_back(std::move(towered));
        elements.push_back(std::move(soft));
        elements.push_back(std::move(flags));
        auto airway = std::make_unique<AirwayElement>();
        airway->start = fromLocalCoordinates(Vector3d(-4000, 0, -3000), kRendererLon, kRendererLat);
        airway->end = fromLocalCoordinates(Vector3d(0, 0, -2000), kRendererLon, kRendererLat);
        airway->name = "T123";
        airway->lowAltUsage = true;
        airway->oneDirection = true;
        elements.push_back(std::move(airway));
        for (const char* airspaceClass : {"C", "D", "RA"}) {
            auto airspace = std::make_unique<AirspaceElement>();
            airspace->airspaceClass = airspaceClass;
            // The list's length picks the column. It is 15, 16 and 17 on the three passes, so the
            // remainders 0, 1 and 2 give 1500, 4000 and 6500 m. Each box reaches 900 m to either
            // side, which leaves gaps of 700 m between them.
            const double east = 1500.0 + 2500.0 * (elements.size() % 3);
            // Corners run clockwise from the north-west, and the first is not repeated at the end.
            for (const auto& c : {std::pair<int, int>{-1, 1}, {1, 1}, {1, -1}, {-1, -1}})
                airspace->vertices.push_back(fromLocalCoordinates(
                    Vector3d(east + c.first * 900.0, 0, -3000 + c.second * 900.0), kRendererLon, kRendererLat));
            elements.push_back(std::move(airspace));
        }
    }

    // Declared before the other members and therefore destroyed after them: the elements and the
    // map go while the device and context still exist.
    test::AppFixture fixture{kRendererWidth, kRendererHeight, irr::video::EDT_OPENGL};
    irr::video::IVideoDriver* driver = nullptr;
    irr::video::ITexture* target = nullptr;
    // Owns the elements; renderers receive raw pointers, so the list must not change during a
    // draw.
    std::vector<std::unique_ptr<IChartElement>> elements;
    std::unique_ptr<Map2D> map;
};

TEST_F(RendererDrawing, GalleryOfIconsAndMapSymbolsAtSeveralZooms) {
    // Icons: one row per size, one column per element.
    const int sizes[] = {24, 48, 72};
    // Filled in drawing order, all elements at one size and then the next size. That is why i %
    // elements.size() finds the element of a cell in the check below.
    std::vector<recti> cells;
    const test::Pixels icons = render([&] {
        int y = 8;
        for (const int size : sizes) {
            int x = 8;
            for (auto& element : elements) {
                const recti cell(x, y, x + size, y + size);
                renderer(*element).drawIcon(element.get(), cell);
                cells.push_back(cell);
                x += size + 4;
                // Starts a new line when the next icon would pass the right edge. With 18 elements
                // this happens at size 72 alone: after 13 icons x is 996, and 996 + 72 exceeds
                // 1024, so the last five go on a second line.
                if (x + size > static_cast<int>(kRendererWidth)) x = 8, y += size + 4;
            }
            y += size + 8;
        }
    });
    save(icons, "renderer-icons.png");
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_GT(changed(icons, cells[i]), 0)
            << "icon " << i << " of type " << elements[i % elements.size()]->getType();

    // The map: every layer on, three zooms; each element leaves pixels around its position.
    Map2DSettings settings;
    settings.useRTT = false;
    settings.backgroundKind = kBackgroundNone;
    settings.layers.marks = settings.layers.airways = settings.layers.lowObstacles = true;
    settings.layers.privateAirports = settings.layers.heliports = settings.layers.glider = settings.layers.closed =
        true;
    map = std::make_unique<Map2D>(fixture.context.get(), settings);
    recti viewport(0, 0, kRendererWidth, kRendererHeight);
    // The pixels of this pass are dropped. It hands the map its viewport before the renderers are
    // called directly below, with the map serving for projection and labels.
    render([&] { map->render(viewport); });
    fixture.context->chartTargetTest = [](std::int32_t index) { return index >= 1000; };  // navaids count as targets
    // Each value is the visible area in square degrees, longitude times latitude, from close up to
    // far out.
    for (const double viewArea : {0.05, 0.25, 0.9}) {
        const double cosine = std::cos(toRadians(map->getCentre().Y + map->getPanOffset().Y));
        // Solves the visible area for the scale. Dividing pixels by the area gives the square of
        // pixels per degree, the cosine allows for degrees of longitude being shorter than those
        // of latitude, and the last division turns degrees into metres. Leaving the cosine aside,
        // 0.05 gives sqrt(786432 / 0.05), about 3966 pixels per degree, and 0.9 gives about 935.
        map->setScale(std::sqrt(double(kRendererWidth) * kRendererHeight / (cosine * viewArea)) / kMetresPerDegree);
        const test::Pixels drawn = render([&] {
            // Each renderer is told of the new frame before the first symbol is drawn. Those
            // serving several elements hear it repeatedly, all before any drawing.
            for (auto& element : elements) renderer(*element).beginFrame();
            // Symbols come first and labels in a second pass, so a label is painted over a
            // neighbour's symbol and not under it. Index 10, the mark, is drawn with the last
            // argument true to exercise that branch as well.
            for (std::size_t i = 0; i < elements.size(); ++i)
                renderer(*elements[i])
                    .draw2D(elements[i].get(), map.get(), static_cast<irr::s32>(1000 + i), kMapView, i == 10);
            for (std::size_t i = 0; i < elements.size(); ++i)
                renderer(*elements[i])
                    .drawLabel2D(elements[i].get(), map.get(), static_cast<irr::s32>(1000 + i), kMapView, false);
        });
        save(drawn, "renderer-map-" + std::to_string(static_cast<int>(viewArea * 100)) + ".png");
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // Position and symbol size are read again at each zoom, because both the projection
            // and the scale have just changed. The window reaches one element size in every
            // direction from the position.
            const Vector2d p = elements[i]->getPosition();
            const vector2di s = map->geoToScreen(kMapView, p.X, p.Y);
            const irr::s32 r = map->getElementSize();
            EXPECT_GT(changed(drawn, recti(s.X - r, s.Y - r, s.X + r, s.Y + r)), 0)
                << "element " << i << " at view area " << viewArea;
        }
        // The next zoom uses the same label indices, so labels placed at this scale must not be
        // left over.
        map->clearLabels();
    }
    fixture.context->chartTargetTest = nullptr;

    // Obstacles are tinted by height: the low one far below reads red, the high one's top lies above.
    const Vector2d lowPosition = elements[0]->getPosition();
    // The obstacle is drawn alone and without its label, so red pixels can come from no other
    // symbol.
    const test::Pixels obstacle =
        render([&] { renderer(*elements[0]).draw2D(elements[0].get(), map.get(), 1, kMapView, false); });
    const vector2di p = map->geoToScreen(kMapView, lowPosition.X, lowPosition.Y);
    const irr::s32 s = map->getElementSize();
    // The window ends just below the position, taking in the part of the symbol above its foot.
    // The background, 32, 64, 96, misses both the red and the blue limit and cannot be counted.
    EXPECT_GT(obstacle.count(recti(p.X - s, p.Y - s, p.X + s, p.Y + 1),
                             [](SColor c) { return c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90; }),
              0);
}

// A right-hand circuit's arrow is drawn mirrored; a compass card drawn after the airport keeps its sides, as
// drawn alone.
TEST_F(RendererDrawing, ImagesDrawnAfterAMirroredCircuitArrowKeepTheirSides) {
    Renderer2D& r = *fixture.context->renderer2D;
    irr::video::ITexture* card = driver->getTexture("media/comp_bg.png");
    ASSERT_NE(card, nullptr);
    const recti area(600, 300, 856, 556);
    // Used for both images, so the card is drawn by identical calls. The flush sends it out within
    // the same render pass.
    const auto drawCard = [&] {
        r.drawImage(card, area.UpperLeftCorner, area.getWidth(), area.getHeight(), irr::core::vector2df(0, 0), 0);
        r.flush();
    };
    const test::Pixels alone = render(drawCard);
    IChartElement* field = nullptr;
    for (auto& element : elements)
        if (element->getType() == AIRPORT && static_cast<AirportElement*>(element.get())->ident == "EDSF")
            field = element.get();
    ASSERT_NE(field, nullptr);
    // Guards the premise: without a right-hand circuit no mirrored arrow would be drawn, and the
    // comparison below would pass without testing anything.
    ASSERT_EQ(static_cast<AirportElement*>(field)->runways[0].trafficPattern1, 1);
    const test::Pixels after = render([&] {
        // The icon ends at 208 and the card starts at x 600, so they share no pixel. A difference
        // inside the card can then come only from drawing state the icon left behind.
        renderer(*field).drawIcon(field, recti(8, 8, 208, 208));
        drawCard();
    });
    int differing = 0;
    for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y)
        for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x)
            differing += alone.at(x, y) != after.at(x, y);
    // Compared exactly, without a tolerance, as both images come from the same driver and the same
    // calls.
    EXPECT_EQ(differing, 0);
    // Two blank areas would be equal too. The card must therefore cover more than a quarter of its
    // square, 16384 of 65536 pixels.
    EXPECT_GT(changed(alone, area), area.getArea() / 4);
}

TEST_F(RendererDrawing, EveryLabelReadsOnItsPlate) {
    // Without a background chart (the label frame) and over one (the 3D label frame in a quarter of the colour).
    for (const int background : {kBackgroundNone, kBackgroundVfr}) {
        Map2DSettings settings;
        settings.useRTT = false;
        settings.backgroundKind = background;
        settings.layers.marks = true;
        map = std::make_unique<Map2D>(fixture.context.get(), settings);
        recti viewport(0, 0, kRendererWidth, kRendererHeight);
        render([&] { map->render(viewport); });
        // Every index counts as a target here, so no label is withheld for that reason.
        fixture.context->chartTargetTest = [](std::int32_t) { return true; };
        const double cosine = std::cos(toRadians(map->getCentre().Y + map->getPanOffset().Y));
        map->setScale(std::sqrt(double(kRendererWidth) * kRendererHeight / (cosine * 0.05)) / kMetresPerDegree);
        std::set<int> checked;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const irr::s32 index = static_cast<irr::s32>(2000 + i);
            // One label per image, so that the colours found in a text box belong to that label
            // and not to an overlapping one.
            const test::Pixels drawn = render(
                [&] { renderer(*elements[i]).drawLabel2D(elements[i].get(), map.get(), index, kMapView, false); });
            const LabelBox* box = map->getLabel(index);
            // Some elements may place no label. They are passed over here, and the check on types
            // after the loop makes sure this does not hide a kind that must have one.
            if (!box) continue;
            const vector2di a = map->geoToScreen(kMapView, box->getTopLeft().X, box->getTopLeft().Y);
            const vector2di b = map->geoToScreen(kMapView, box->getBottomRight().X, box->getBottomRight().Y);
            // The box is kept in geographic corners. After projection either may be the smaller in
            // x or y, so the rectangle is put in order before it is used.
            const recti text(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
            // The plate: the commonest colour of the text box; the text: what stands off it the most.
            std::map<irr::u32, int> counts;
            // count() serves as a loop over the pixels: the predicate tallies each colour without
            // its alpha and is true every time, and the returned number is ignored.
            drawn.count(text, [&](SColor c) { return ++counts[c.color & 0xffffff] > 0; });
            if (counts.empty()) continue;
            const auto plate = std::max_element(counts.begin(), counts.end(),
                                                [](const auto& x, const auto& y) { return x.second < y.second; });
            const SColor plateColour(0xff000000 | plate->first);
            // A contrast ratio of 4.5 is the WCAG minimum for normal text. More than eight pixels
            // must reach it, so a few stray ones do not make a label readable.
            const int readable = drawn.count(text, [&](SColor c) { return test::contrast(c, plateColour) >= 4.5; });
            EXPECT_GT(readable, 8) << "label of element " << i << " (type " << elements[i]->getType()
                                   << ") over background " << background << ": plate " << std::hex << plateColour.color;
            checked.insert(elements[i]->getType());
        }
        // The types whose labels are required over both backgrounds. Several elements share a
        // type, and one readable candidate among them is enough to enter it in the set.
        for (const int type : {NDB, VOR, WAYPOINT, MARK, AIRPORT})
            EXPECT_EQ(checked.count(type), 1u) << "no label of type " << type << " over background " << background;
        fixture.context->chartTargetTest = nullptr;
        map->clearLabels();
    }
}

TEST_F(RendererDrawing, AirspacesAreBoxesInTheirClassColoursInTheSideView) {
    auto* airspaces = static_cast<AirspaceRenderer*>(fixture.context->chartElementRenderers[AIRSPACE]);
    // No vertices are needed: the side view gets its box as a screen rectangle, and the class
    // alone decides the style.
    AirspaceElement classC, danger;
    classC.airspaceClass = "C";
    danger.airspaceClass = "RA";
    const recti first(100, 100, 400, 300), second(500, 150, 900, 600);
    const test::Pixels pixels = render([&] {
        airspaces->drawSideView(&classC, first);
        airspaces->drawSideView(&danger, second);
    });
    save(pixels, "renderer-sideview.png");
    // Inside: the class colour, translucent over the background: every channel moved from the background
    // towards the class colour, not all the way.
    const auto tinted = [](SColor pixel, SColor colour) {
        // With a channel going from 32 to 200, a value of 100 passes: it moved the right way and
        // is still more than 8 short of 200. An unmoved 32 fails, and so does 195, which is
        // practically opaque. Where both colours agree in a channel there is no direction, so the
        // value has to stay within 8.
        const auto between = [](int value, int from, int to) {
            return from == to ? std::abs(value - from) <= 8
                              : (value - from) * (to - from) > 0 && std::abs(value - to) > 8;
        };
        return between(pixel.getRed(), kBackground.getRed(), colour.getRed()) &&
               between(pixel.getGreen(), kBackground.getGreen(), colour.getGreen()) &&
               between(pixel.getBlue(), kBackground.getBlue(), colour.getBlue());
    };
    // Both sample points lie 50 pixels in from the left edge and 20 above the bottom, clear of the
    // outline, so they show the filling.
    EXPECT_TRUE(tinted(pixels.at(150, 280), AirspaceRenderer::getStyle("C").color))
        << std::hex << pixels.at(150, 280).color;
    EXPECT_TRUE(tinted(pixels.at(550, 580), AirspaceRenderer::getStyle("RA").color))
        << std::hex << pixels.at(550, 580).color;
    // The outline lies on the box edge in the class colour; outside stays untouched.
    EXPECT_GT(pixels.count(recti(95, 180, 106, 220), [](SColor c) { return c.getRed() > 200 && c.getBlue() > 200; }),
              0);
    // The point lies in the 100 pixel gap between the boxes, so it would show a filling or outline
    // that spills over.
    EXPECT_TRUE(test::near(pixels.at(450, 400), kBackground, 2));
}

TEST_F(RendererDrawing, OnlyTexturesOfOneColourCountAsSingleColoured) {
    const struct {
        const char* name;
        irr::video::ECOLOR_FORMAT format;
        // The two odd values are the smallest kinds of deviation: 0x80ffffff differs from white in
        // alpha alone, 0xfffffffe by one step of blue. Both must be noticed in a single texel out
        // of 128, so the comparison has to be exact and include alpha.
        irr::u32 odd;  // colour of texel (3, 2); 0: none differs
        bool single;
    } cases[] = {
        {"uniform-argb", irr::video::ECF_A8R8G8B8, 0, true},
        {"uniform-rgb", irr::video::ECF_R8G8B8, 0, true},
        {"one-alpha-off", irr::video::ECF_A8R8G8B8, 0x80ffffff, false},
        {"one-colour-off", irr::video::ECF_A8R8G8B8, 0xfffffffe, false},
    };
    for (const auto& c : cases) {
        irr::video::IImage* image = driver->createImage(c.format, irr::core::dimension2du(16, 8));
        image->fill(SColor(0xffffffff));
        if (c.odd) image->setPixel(3, 2, SColor(c.odd));
        irr::video::ITexture* texture = driver->addTexture(c.name, image);
        // The texture was made from the image, which is no longer needed; only this reference is
        // given up.
        image->drop();
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(isSingleColour(texture), c.single) << c.name;
        driver->removeTexture(texture);
    }
    // A null texture is answered with false and not dereferenced.
    EXPECT_FALSE(isSingleColour(nullptr));
}

TEST_F(RendererDrawing, AirspaceOutlinesMatchTheMapsFilteredPolylines) {
    // The outline of a class drawn with a single-coloured texture is sampled unfiltered: the pixels are
    // those of the same polyline under the element pass's anisotropic filtering, and that filtering is in
    // force again afterwards. Dashed classes keep it throughout.
    Map2DSettings settings;
    settings.useRTT = false;
    settings.backgroundKind = kBackgroundNone;
    map = std::make_unique<Map2D>(fixture.context.get(), settings);
    recti viewport(0, 0, kRendererWidth, kRendererHeight);
    render([&] { map->render(viewport); });
    auto* airspaces = static_cast<AirspaceRenderer*>(fixture.context->chartElementRenderers[AIRSPACE]);
    Renderer2D* r = map->getRenderer2D();
    irr::video::ITexture* white = driver->getTexture("media/white.png");
    irr::video::ITexture* dashed = driver->getTexture("media/dashed.png");
    // The test rests on these two facts: solid outlines use the first texture and dashed ones the
    // second. If either image changed its nature, the comparison would no longer cover both paths.
    ASSERT_TRUE(isSingleColour(white));
    ASSERT_FALSE(isSingleColour(dashed));
    for (const char* airspaceClass : {"C", "E", "TMA", "D", "RA"}) {
        AirspaceElement airspace;
        airspace.airspaceClass = airspaceClass;
        for (int k = 0; k < 24; ++k) {
            // The radius cycles through 2000, 3500 and 5000 m while the angle advances by 15
            // degrees, and north is flattened to 0.6. The jagged ring has edges of many slopes and
            // lengths, where a difference in sampling would show.
            const double angle = k * 2 * irr::core::PI64 / 24, radius = 2000.0 + 1500.0 * (k % 3);
            airspace.vertices.push_back(fromLocalCoordinates(
                Vector3d(radius * std::cos(angle), 0, 0.6 * radius * std::sin(angle)), kRendererLon, kRendererLat));
        }
        const AirspaceStyle style = AirspaceRenderer::getStyle(airspaceClass);
        // Applied at the start of both images, so neither depends on the filter the previous one
        // left behind.
        const auto filtered = [&] { r->setTextureFilter(true, true, 16); };
        const test::Pixels drawn = render([&] {
            filtered();
            airspaces->beginFrame();
            airspaces->draw2D(&airspace, map.get(), 7, kMapView, false);
            // Read inside the pass, straight after the draw, to catch an outline that does not put
            // the filter back for the elements drawn after it.
            const irr::video::SMaterialLayer& layer = r->getMaterial().TextureLayer[0];
            EXPECT_TRUE(layer.BilinearFilter && layer.TrilinearFilter && layer.AnisotropicFilter == 16)
                << airspaceClass;
        });
        const test::Pixels reference = render([&] {
            filtered();
            irr::core::array<irr::core::vector2df> points;
            for (const Vector2d& v : airspace.vertices) points.push_back(map->geoToScreenF(kMapView, v.X, v.Y));
            // Repeats the renderer's line by hand: width as a fraction of the screen, texture by
            // dash style, and dash frequency times 60 over the width. These must match the
            // renderer's own arithmetic, because the images are compared pixel for pixel.
            r->drawPolyline(points, style.color, static_cast<irr::s32>(style.widthFraction * kRendererWidth),
                            style.dashed ? dashed : white, true, style.dashFrequency * 60 / kRendererWidth, 0.0f);
        });
        // Makes sure an outline was drawn at all, since two empty images would be equal.
        EXPECT_GT(changed(drawn, recti(0, 0, kRendererWidth, kRendererHeight)), 500) << airspaceClass;
        EXPECT_EQ(drawn.argb, reference.argb) << airspaceClass;
    }
}

// Elements by negative index, outside the area tree, as custom elements are.
class ElementList : public IChart {
public:
    IChartElement* getElement(irr::s32 index) override {
        // Maps -1 to 0, -2 to 1 and so on. Zero or a positive index wraps to a huge number here
        // and is refused by the sign check, and an index past the end yields null.
        const std::size_t i = static_cast<std::size_t>(-index - 1);
        return index < 0 && i < elements.size() ? elements[i] : nullptr;
    }
    void onLowMemory() override {}
    TerrainManager* getTerrainManager() override { return nullptr; }
    std::vector<std::int32_t> findByName(const std::string&, std::int32_t) override { return {}; }
    bool customElementsInAreaTree() override { return false; }
    std::uint32_t getCustomElementCount() override { return static_cast<std::uint32_t>(elements.size()); }

    // Not owned: the elements must outlive their use through this chart.
    std::vector<IChartElement*> elements;
};

TEST_F(RendererDrawing, TheThreeDViewShowsObstaclesRunwaysAndLabels) {
    // Takes over the four kinds of data the view flies by. Position and altitude are filled in
    // below, while attitude and heading keep what the fake sensor starts with.
    test::FakeSensor* sensor = test::routeToFakeSensor(
        *fixture.context->sensorManager,
        {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position, SensorDataType::Altitude});
    ASSERT_NE(sensor, nullptr);
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude = kRendererLon;
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).latitude = kRendererLat;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 600.0;
    // The records count as new at each frame, as in a running program.
    sensor->reportsNewData = true;

    auto obstacle = at<ObstructionElement>(0, 1500);
    obstacle->agl = 900;
    obstacle->msl = 1200;
    auto airport = at<AirportElement>(300, 4000);
    airport->ident = "EDRW";
    airport->name = "Runway Field";
    airport->elevation = 300;
    airport->runways = {runway(0, 6000, 0, true, "36")};
    auto vor = at<VORElement>(-2000, 6000);
    vor->ident = "VRX";
    vor->usedByAirways = vor->lowAltUsage = true;
    // The screen manager's pointer owns the chart from the next line on. The raw pointer is kept
    // to fill the list between the two images and is not used after the chart is released.
    auto* chart = new ElementList;
    fixture.context->screenManager->chart.reset(chart);
    Map3DSettings settings;
    Map3D view(fixture.context.get(), settings);
    recti viewport(0, 0, kRendererWidth, kRendererHeight);
    fixture.context->sensorManager->update();
    // The same view without elements serves as the reference. Sensor data and settings stay as
    // they are, so what differs in the second image is due to the three elements.
    const test::Pixels empty = render([&] { view.render(viewport); });
    chart->elements = {obstacle.get(), airport.get(), vor.get()};
    fixture.context->sensorManager->update();
    const test::Pixels full = render([&] { view.render(viewport); });
    save(full, "renderer-3d.png");
    // Released before the test ends, because the screen manager outlives the local elements the
    // chart points to. The checks below read the labels kept by the view and do not need the
    // chart.
    fixture.context->screenManager->chart.reset();

    int differing = 0;
    for (std::size_t i = 0; i < full.argb.size(); ++i) differing += full.argb[i] != empty.argb[i];
    EXPECT_GT(differing, 200);
    std::vector<std::string> texts;
    for (const auto& label : view.getLabels()) texts.push_back(label.second.text);
    // Besides its own purpose, this secures the loop below, which would pass silently if no label
    // bore the airport's name.
    EXPECT_NE(std::find(texts.begin(), texts.end(), airport->getDisplayName(false, false)), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), vor->getDisplayName(false, false)), texts.end());
    for (const auto& label : view.getLabels())
        if (label.second.text == airport->getDisplayName(false, false)) {
            EXPECT_TRUE(label.second.stalk);
            // The elevation is in feet and the anchor in metres: 300 ft become 91.44 m, so the
            // label's stalk stands on the field's own height.
            EXPECT_NEAR(label.second.anchorAltitude, 300 * 0.3048, 1e-9);
        }
}

}  // namespace
}  // namespace altivue
