// A 2D map panel of the configuration driven through the main loop by posted input, as a user drives it: show
// the controls, zoom by button and wheel, pan, select the element under the cross, open the Create window,
// and switch a display preset.

#include "tests/maps/Map2DTestSupport.h"

#include "app/Application.h"
#include "core/IniFile.h"
#include "tests/support/PlaybackApp.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace altivue {
namespace {

using irr::core::position2di;
using irr::core::vector2df;

TEST(Map2DEvents, PostedInputZoomsPansSelectsAndOpensTheCreateWindow) {
    test::PlaybackApp app;
    ASSERT_NE(app.context, nullptr);
    registerFactories(*app.context);
    // The program's configuration: one page with the map, a display preset chosen (so that the menu does not
    // ask for one), read at start-up as the program reads it and again by every rebuild.
    testing_files::writeFile(
        app.context->getFullPath("data/config.ini"),
        "PanelCount = 1\noptimized = 0\n[P0]\nFactoryIndex = 2\nFactoryName = 2D-Map\nName = map\nPage = 0\n"
        "ViewPortSX = 0\nViewPortSY = 0\nViewPortTX = 1\nViewPortTY = 1\nmapElementSize = 0.05\n"
        "maxElementDrawArea = 10000\nchartElements = 1\ndescriptions = 1\nmarks = 1\nlowIFR = 1\n"
        "planeSize = 0.1\ndrawNose = 1\nnoseLength = 10\nbgType = none\n");
    loadConfiguration(*app.context, nullptr);
    ScreenManager& screen = *app.context->screenManager;
    ASSERT_EQ(screen.getPanelCount(), 1);
    auto* map = dynamic_cast<Map2D*>(screen.getPanel(0));
    ASSERT_NE(map, nullptr);
    test::MapHarness harness(app.context.get());
    test::ScriptedDevice& device = *app.device;
    auto post = [&](irr::EMOUSE_INPUT_EVENT kind, int x, int y, bool held, float wheel = 0) {
        irr::SEvent event{};
        event.EventType = irr::EET_MOUSE_INPUT_EVENT;
        event.MouseInput.Event = kind;
        event.MouseInput.X = x;
        event.MouseInput.Y = y;
        event.MouseInput.Wheel = wheel;
        event.MouseInput.ButtonStates = held ? irr::EMBSM_LEFT : 0;
        device.postEventFromUser(event);
    };
    double scale = 0;
    std::int32_t element = -1;
    bool sawSelection = false, sawCreate = false;
    device.wait(2);
    device.then([&] {
        scale = map->getScale();
        post(irr::EMIE_LMOUSE_PRESSED_DOWN, 400, 300, true);
        post(irr::EMIE_LMOUSE_LEFT_UP, 400, 300, false);
    });
    device.wait(1);
    device.then([&] {
        EXPECT_TRUE(map->areControlsShown());
        device.click(map->getButton(Map2D::kZoomIn));
    });
    device.wait(1);
    device.then([&] {
        EXPECT_DOUBLE_EQ(map->getScale(), scale * Map2D::kZoomStep);
        post(irr::EMIE_MOUSE_WHEEL, 300, 300, false, -1);
    });
    device.wait(1);
    device.then([&] {
        EXPECT_DOUBLE_EQ(map->getScale(), scale);
        post(irr::EMIE_LMOUSE_PRESSED_DOWN, 300, 300, true);
        post(irr::EMIE_MOUSE_MOVED, 250, 300, true);
        post(irr::EMIE_MOUSE_MOVED, 200, 300, true);
        post(irr::EMIE_LMOUSE_LEFT_UP, 200, 300, false);
    });
    device.wait(1);
    device.then([&] {
        EXPECT_GT(map->getPanOffset().X, 0);  // dragged west: the view moved east
        const Vector2d centre = map->screenToGeo(vector2df(400, 300), kMapView);
        element = harness.chart->add(NDB, centre.X, centre.Y, "NDBX");
        post(irr::EMIE_MOUSE_MOVED, 400, 300, false);  // keeps the controls shown
    });
    device.wait(2);
    device.then([&] {
        sawSelection = map->getSelectedIndex() == element;
        EXPECT_TRUE(map->getButton(Map2D::kInfo)->isVisible());
        device.click(map->getButton(Map2D::kCreate));
    });
    device.wait(2);
    device.then([&] {
        sawCreate = map->getCreateWindow()->isVisible();
        // The position reads in degrees: one Latin-1 degree sign, not the two bytes of its UTF-8 form.
        std::wstring position;
        for (irr::gui::IGUIElement* child : map->getCreateWindow()->getChildren())
            if (std::wstring(child->getText()).rfind(L"Position:", 0) == 0) position = child->getText();
        EXPECT_NE(position.find(L"\xb0 E\n"), std::wstring::npos);
        EXPECT_NE(position.find(L"\xb0 N"), std::wstring::npos);
        EXPECT_EQ(position.find(L'\xc2'), std::wstring::npos);
        screen.applyPreset(3);
    });
    device.wait(1);
    device.then([&] {
        EXPECT_TRUE(map->getLayerFlags().lowIFR);
        EXPECT_FALSE(map->getLayerFlags().marks);
        app.context->setQuitFlag(true);
    });
    runMainLoop(*app.context);
    EXPECT_TRUE(device.isScriptDone());
    EXPECT_TRUE(sawSelection);
    EXPECT_TRUE(sawCreate);
}

// The name of the element under the cross is written above the cross; with the map on the own aircraft it is
// written above the aircraft's symbol, not over it.
TEST(Map2DEvents, SelectionNameKeepsOffTheOwnAircraft) {
    test::PlaybackApp app;
    ASSERT_NE(app.context, nullptr);
    registerFactories(*app.context);
    testing_files::writeFile(
        app.context->getFullPath("data/config.ini"),
        "PanelCount = 1\noptimized = 0\n[P0]\nFactoryIndex = 2\nFactoryName = 2D-Map\nName = map\nPage = 0\n"
        "ViewPortSX = 0\nViewPortSY = 0\nViewPortTX = 1\nViewPortTY = 1\nmapElementSize = 0.05\n"
        "maxElementDrawArea = 10000\nchartElements = 1\nplaneSize = 0.1\nbgType = none\n");
    loadConfiguration(*app.context, nullptr);
    auto* map = dynamic_cast<Map2D*>(app.context->screenManager->getPanel(0));
    ASSERT_NE(map, nullptr);
    test::MapHarness harness(app.context.get());
    test::ScriptedDevice& device = *app.device;
    irr::core::recti name, own;
    device.wait(2);
    device.then([&] {
        const Vector2d centre = map->screenToGeo(vector2df(400, 300), kMapView);
        harness.chart->add(NDB, centre.X, centre.Y, "NDBX");
        irr::SEvent event{};
        event.EventType = irr::EET_MOUSE_INPUT_EVENT;
        event.MouseInput.X = 400;
        event.MouseInput.Y = 300;
        for (const auto kind : {irr::EMIE_LMOUSE_PRESSED_DOWN, irr::EMIE_LMOUSE_LEFT_UP}) {
            event.MouseInput.Event = kind;
            event.MouseInput.ButtonStates = kind == irr::EMIE_LMOUSE_PRESSED_DOWN ? irr::EMBSM_LEFT : 0;
            device.postEventFromUser(event);
        }
    });
    device.wait(2);
    device.then([&] {
        name = map->getSelectionNameBox();
        const irr::core::vector2di p = map->geoToScreen(kMapView, map->getCentre().X, map->getCentre().Y);
        const irr::s32 half = map->getPlaneSize() / 2;
        own = irr::core::recti(p.X - half, p.Y - half, p.X + half, p.Y + half);
        app.context->setQuitFlag(true);
    });
    runMainLoop(*app.context);
    EXPECT_TRUE(device.isScriptDone());
    ASSERT_GT(name.getArea(), 0);
    EXPECT_TRUE(own.isPointInside(irr::core::vector2di(400, 300)));
    EXPECT_FALSE(name.isRectCollided(own));
}

}  // namespace
}  // namespace altivue
