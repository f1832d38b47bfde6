// Every row of the kinds tables made through its factory and drawn under OpenGL (Xvfb), read back from a render
// target: each panel kind and its preview, each chart element kind on the 2D map and in the 3D view, and each
// procedure kind through its dialog pages to a route, with its preview. A new row is covered without a change here.

#include "app/Application.h"
#include "app/ScreenManager.h"
#include "charts/AirportElement.h"
#include "charts/ChartElementKinds.h"
#include "charts/IChartElement.h"
#include "charts/IChartElementFactory.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/PanelKinds.h"
#include "maps/ChartElementRendererKinds.h"
#include "maps/IChartElementRenderer.h"
#include "maps/Map2D.h"
#include "maps/Map3D.h"
#include "procedures/IProcedureFactory.h"
#include "procedures/ProcedureKinds.h"
#include "procedures/ProcedureManager.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/procedures/FakeChart.h"
#include "tests/support/PlaybackApp.h"
#include "ui/IPanel.h"
#include "ui/IPanelFactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace altivue {
namespace {

using irr::core::recti;
using irr::video::SColor;

constexpr irr::u32 kKindsW = 1024, kKindsH = 768;
const SColor kKindsClear(0xff305070);
// Pixels a drawing must change at least: a few strokes of a symbol, far fewer than any panel covers.
constexpr int kDrawn = 40;

// Pixels of the area that differ from the other picture's (or from the clear colour without one).
int differing(const test::Pixels& pixels, const recti& area, const test::Pixels* other = nullptr) {
    int n = 0;
    for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y)
        for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x)
            n += !test::near(pixels.at(x, y), other ? other->at(x, y) : kKindsClear, 8);
    return n;
}

// Draws into a render target of the screen's size, cleared to kKindsClear, and reads it back.
class TargetDrawer {
public:
    explicit TargetDrawer(irr::video::IVideoDriver* driver_) : driver(driver_) {
        target = driver->addRenderTargetTexture(irr::core::dimension2du(kKindsW, kKindsH), "kinds",
                                                irr::video::ECF_A8R8G8B8);
    }
    ~TargetDrawer() {
        if (target) driver->removeTexture(target);
    }
    TargetDrawer(const TargetDrawer&) = delete;
    TargetDrawer& operator=(const TargetDrawer&) = delete;

    test::Pixels draw(const std::function<void()>& drawing) {
        if (!target) {
            ADD_FAILURE() << "no render target";
            return {};
        }
        return test::renderToTarget(driver, target, kKindsW, kKindsH, kKindsClear, drawing);
    }

private:
    irr::video::IVideoDriver* driver;
    irr::video::ITexture* target = nullptr;
};

// A chart whose elements are custom ones outside the area tree (index -1, -2, ...), which the 3D view visits
// every frame.
class CustomElementChart : public test::FakeChart {
public:
    bool customElementsInAreaTree() override { return false; }
};

class EveryKind : public ::testing::Test {
protected:
    void SetUp() override {
        test::keepGlDriverLoaded();
        app = std::make_unique<test::AppFixture>(kKindsW, kKindsH, irr::video::EDT_OPENGL);
        if (!app->context) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
        drawer = std::make_unique<TargetDrawer>(app->device->getVideoDriver());
        sensor = test::routeToFakeSensor(
            *app->context->sensorManager,
            {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position, SensorDataType::Altitude,
             SensorDataType::GroundSpeed, SensorDataType::VerticalSpeed, SensorDataType::TurnRate});
        ASSERT_NE(sensor, nullptr);
        sensor->reportsNewData = true;
        test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude = kLon;
        test::recordOf<Position_Data>(*sensor, SensorDataType::Position).latitude = kLat;
        test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 600.0;
        test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 100.0;
        app->context->sensorManager->update();
    }
    void TearDown() override {
        drawer.reset();
        if (app && app->context) app->context->screenManager->chart.reset();
    }

    static constexpr double kLon = Map2D::kStartLongitude, kLat = Map2D::kStartLatitude;
    std::unique_ptr<test::AppFixture> app;
    std::unique_ptr<TargetDrawer> drawer;
    test::FakeSensor* sensor = nullptr;
};

TEST_F(EveryKind, EveryPanelKindIsMadeByItsFactoryAndDrawsItsPanelAndPreview) {
    const recti half(0, 0, kKindsW / 2, kKindsH / 2);
    for (const PanelKind& kind : panelKinds()) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<IPanelFactory> factory = kind.make(app->context.get());
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->getName(), kind.name);
        IniFile ini;
        ini.parseText("[P0]\n");
        factory->load(ini, "P0");
        const std::unique_ptr<IPanel> panel(factory->createPanel());
        ASSERT_NE(panel, nullptr);
        panel->factory = factory.get();
        recti viewport = half;
        const test::Pixels drawn = drawer->draw([&] { panel->render(viewport); });
        EXPECT_GT(differing(drawn, half), kDrawn);
        const test::Pixels preview = drawer->draw([&] { factory->drawPreview(half); });
        EXPECT_GT(differing(preview, half), kDrawn) << "preview";
    }
}

// Each chart element kind made by its factory from its edit form's defaults (placed by the test), drawn by its
// renderer on the 2D map and, from a chart holding it alone, in the 3D view. Kinds whose form holds no geometry
// get it here, and values that a map shows where the form's defaults are hidden (an obstacle of 0 ft, an airway
// of no altitude band).
TEST_F(EveryKind, EveryChartElementKindDrawsOnTheMapAndInTheThreeDView) {
    const double north = kLat + 0.01;  // about 1.1 km ahead
    // Kinds the 3D view leaves out: drawn there, they must leave it as it was.
    const std::set<std::string> not3D = {"AIRSPACE", "AIRWAY_SEGMENT", "MARK"};
    const std::map<std::string, std::string> geometry = {
        {"AIRSPACE",
         "VCount = 4\n[0]\nLong = 9.08\nLat = 48.53\n[1]\nLong = 9.12\nLat = 48.53\n"
         "[2]\nLong = 9.12\nLat = 48.56\n[3]\nLong = 9.08\nLat = 48.56\n"},
        {"AIRWAY_SEGMENT", "startLong = 9.06\nstartLat = 48.54\nendLong = 9.14\nendLat = 48.545\nlowAltUsage = 1\n"},
        {"OBSTRUCTION", "AGL = 1000\nMSL = 3000\n"},
    };
    Map2DSettings settings2D;
    settings2D.useRTT = false;
    settings2D.backgroundKind = kBackgroundNone;
    settings2D.layers.marks = settings2D.layers.airways = settings2D.layers.lowObstacles = true;
    Map2D map2D(app->context.get(), settings2D);
    Map3DSettings settings3D;
    settings3D.bars.renderSpeedBar = settings3D.bars.renderAltBar = false;
    settings3D.bars.renderVSpeedBar = settings3D.bars.renderTrackBar = false;
    settings3D.switches.lowObstacles = settings3D.switches.standAlone = settings3D.switches.highIFR = 1;
    Map3D map3D(app->context.get(), settings3D);
    const recti screen(0, 0, kKindsW, kKindsH);
    recti viewport = screen;
    drawer->draw([&] { map2D.render(viewport); });
    map2D.setScale(kKindsH / (0.08 * kMetresPerDegree));
    auto* chart = new CustomElementChart;
    app->context->screenManager->chart.reset(chart);
    const test::Pixels empty3D = drawer->draw([&] { map3D.render(viewport); });

    std::set<int> types;
    for (const ChartElementKind& kind : chartElementKinds()) {
        SCOPED_TRACE(kind.typeName);
        types.insert(kind.type);
        IChartElementFactory* factory = app->context->getChartElementFactories()[kind.type];
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->getTypeName(), kind.typeName);
        std::unique_ptr<IChartElement> element = factory->createElement(nullptr);
        ASSERT_NE(element, nullptr);
        ASSERT_EQ(element->getType(), kind.type);
        std::string text;
        for (const SettingRow& row : *kind.form)
            text += row.key + " = " + (row.type == kChoiceRow ? std::string("0") : row.defaultText) + "\n";
        if (kind.formTakesPosition)
            text += "Long = " + std::to_string(kLon) + "\nLat = " + std::to_string(north) + "\n";
        const auto extra = geometry.find(kind.typeName);
        if (extra != geometry.end()) text += extra->second;
        IniFile ini;
        ini.parseText(text.c_str());
        element->readIni(ini);

        IChartElementRenderer* renderer = app->context->getChartElementRenderers()[kind.type];
        ASSERT_NE(renderer, nullptr);
        const test::Pixels drawn2D = drawer->draw([&] {
            renderer->beginFrame();
            renderer->draw2D(element.get(), &map2D, 1000, kMapView, false);
            renderer->drawLabel2D(element.get(), &map2D, 1000, kMapView, false);
        });
        EXPECT_GT(differing(drawn2D, screen), kDrawn) << "2D map";
        map2D.clearLabels();
        const test::Pixels icon = drawer->draw([&] { renderer->drawIcon(element.get(), recti(8, 8, 72, 72)); });
        EXPECT_GT(differing(icon, recti(8, 8, 72, 72)), kDrawn) << "icon";

        chart->elements.clear();
        chart->elements[-1] = std::move(element);
        map3D.onChartElementsChanged();  // as the screen manager tells every panel
        const test::Pixels drawn3D = drawer->draw([&] { map3D.render(viewport); });
        if (not3D.count(kind.typeName))
            EXPECT_EQ(differing(drawn3D, screen, &empty3D), 0) << "3D view";
        else
            EXPECT_GT(differing(drawn3D, screen, &empty3D), kDrawn) << "3D view";
    }
    EXPECT_EQ(types.size(), static_cast<std::size_t>(kChartElementTypeCount));
    for (const ChartElementRendererKind& kind : chartElementRendererKinds())
        EXPECT_EQ(types.count(kind.type), 1u) << "a renderer without its element kind: " << kind.name;
}

// Each procedure kind's factory offers a procedure for a VOR or an airport, draws its preview, and through the
// procedures dialog and its own pages (Next until Finish) makes a procedure of its kind with a route.
TEST(EveryProcedureKind, GoesThroughItsPagesToARouteAndDrawsItsPreview) {
    test::keepGlDriverLoaded();
    test::PlaybackApp app(irr::video::EDT_OPENGL, kKindsW, kKindsH);
    if (!app.context) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
    constexpr double lon = 8.0, lat = 49.0;
    auto* chart = new test::FakeChart;
    app.context->screenManager->chart.reset(chart);
    chart->addVor(6, "FFM", test::eastOf(lon, lat, 6000), lat);
    // An airway from the VOR, for the intercept's default choice.
    chart->addAirway(8, "T1", Vector2d(test::eastOf(lon, lat, 6000), lat),
                     Vector2d(test::eastOf(lon, lat, 40000), lat));
    AirportElement& airport = chart->addAirport(7, "EDFM", test::eastOf(lon, lat, -9000), lat, 300);
    RunwayRecord runway;
    runway.direction = 93;
    airport.runways = {runway};
    test::FakeSensor* sensor = test::routeToFakeSensor(
        *app.context->sensorManager,
        {SensorDataType::Position, SensorDataType::Altitude, SensorDataType::GroundSpeed, SensorDataType::Heading});
    ASSERT_NE(sensor, nullptr);
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude = lon;
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).latitude = lat;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1000.0;
    // The dialog keeps the elements chosen last in the data folder.
    std::filesystem::create_directories(std::filesystem::path(app.context->getFullPath("data/recent")).parent_path());
    ProcedureManager& manager = *app.context->procedureManager;
    addProcedureFactories(manager, app.context.get());
    ASSERT_EQ(manager.getFactoryCount(), static_cast<int>(procedureKinds().size()));
    TargetDrawer drawer(app.device->getVideoDriver());
    irr::gui::IGUIElement* root = app.gui()->getRootGUIElement();
    for (std::size_t i = 0; i < procedureKinds().size(); ++i) {
        const ProcedureKindRow& kind = procedureKinds()[i];
        SCOPED_TRACE(kind.name);
        IProcedureFactory* factory = manager.getFactory(static_cast<int>(i));
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->getName(), kind.name);
        EXPECT_EQ(factory->getKind(), kind.kind);
        std::int32_t id = 0;
        std::list<ProcedureEntry> offers;
        for (const std::int32_t candidate : {6, 7}) {
            offers = factory->getProcedures(chart->getElement(candidate), static_cast<std::uint32_t>(candidate));
            id = candidate;
            if (!offers.empty()) break;
        }
        ASSERT_FALSE(offers.empty()) << "no offer for a VOR or an airport";
        const ProcedureEntry entry = offers.front();
        const recti rect(100, 100, 500, 400);
        const test::Pixels preview = drawer.draw([&] { factory->drawPreview(entry, rect); });
        EXPECT_GT(differing(preview, rect), kDrawn) << "preview";

        app.device->then([&] {
            irr::gui::IGUIListBox* list = manager.getOffersList();
            const std::wstring name = toWide(entry.name);
            for (irr::u32 row = 0; row < list->getItemCount(); ++row)
                if (name == list->getListItem(row)) list->setSelected(static_cast<irr::s32>(row));
            ASSERT_GE(list->getSelected(), 0) << "the offer is not listed";
            app.device->postEventFromUser(test::guiEvent(list, irr::gui::EGET_LISTBOX_CHANGED));
        });
        app.device->then([&] { app.click(manager.getNextButton()); });
        // The factory's pages: Next on each, until Finish.
        app.device->step([&] {
            if (irr::gui::IGUIElement* finish = test::lastShown(root, L"Finish")) {
                app.click(finish);
                return true;
            }
            if (irr::gui::IGUIElement* next = test::lastShown(root, L"Next")) app.click(next);
            return false;
        });
        manager.showProcedureDialog(chart->getElement(id), id, true);
        app.device->abandonSteps();  // a kind without pages leaves the page step unused
        IProcedure* procedure = manager.getCurrentProcedure();
        ASSERT_NE(procedure, nullptr);
        EXPECT_EQ(procedure->getKind(), kind.kind);
        EXPECT_FALSE(procedure->route.empty());
    }
}

}  // namespace
}  // namespace altivue
