// End to end under a display (Xvfb): a direct-to set up through the procedures dialog, then a simulated flight
// towards the target, frame by frame through the program's own frame work.

#include <gtest/gtest.h>

#include "app/ScreenManager.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "procedures/ApproachProcedureFactory.h"
#include "procedures/DirectProcedureFactory.h"
#include "procedures/HoldingProcedureFactory.h"
#include "procedures/InterceptProcedureFactory.h"
#include "procedures/ProcedureKinds.h"
#include "procedures/ProcedureManager.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "tests/procedures/FakeChart.h"
#include "tests/sensors/FakeSensors.h"
#include "tests/support/GlDriverSupport.h"
#include "tests/support/PlaybackApp.h"
#include "ui/IScreen.h"

namespace altivue {
namespace {

constexpr double kDirectLon = 8.0, kDirectLat = 49.0;
constexpr double kKnots = 1852.0 / 3600.0;

TEST(DirectToFlight, RemainingDistanceAndTimeFallWhileTheCourseIsHeld) {
    test::keepGlDriverLoaded();
    test::PlaybackApp app(irr::video::EDT_OPENGL, 800, 600);
    if (!app.context) GTEST_SKIP() << "no display";
    auto* chart = new test::FakeChart();
    app.context->screenManager->chart.reset(chart);
    const double targetLon = test::eastOf(kDirectLon, kDirectLat, 30000.0);
    chart->addWaypoint(40, "TARGT", targetLon, kDirectLat);
    ProcedureManager& m = *app.context->procedureManager;
    ProcedureContext* c = app.context.get();
    addProcedureFactories(m, c);

    SensorManager& sensors = *app.context->sensorManager;
    // The record kinds the program registers at start-up, then the null sensor and the simulator.
    test::registerRecordFactories(sensors);
    IniFile noSensors;
    sensors.loadConfiguration(noSensors);
    const double speedKt = 120.0;
    auto fly = [&](double longitude) {
        sensors.setSimulationData(Vector2d(longitude, kDirectLat), 90, 1000);
        // The simulator writes position, heading and altitude; the speed is the test's.
        ISensor* simulator = sensors.getSensor(SensorDataType::GroundSpeed);
        ASSERT_NE(simulator, nullptr);
        auto* speed = dynamic_cast<GroundSpeed_Data*>(simulator->getData(SensorDataType::GroundSpeed));
        ASSERT_NE(speed, nullptr);
        speed->groundSpeed = speedKt;
    };
    fly(kDirectLon);

    // The user searches the target, picks the "Direct" offer and goes on.
    app.device->then([&] {
        m.getSearchBox()->setText(L"TARG");
        app.device->postEventFromUser(test::guiEvent(m.getSearchBox(), irr::gui::EGET_EDITBOX_CHANGED));
    });
    app.device->then([&] {
        irr::gui::IGUIListBox* offers = m.getOffersList();
        ASSERT_GT(offers->getItemCount(), 0u);
        EXPECT_EQ(std::wstring(offers->getListItem(offers->getItemCount() - 1)), L"Direct");
        offers->setSelected(static_cast<irr::s32>(offers->getItemCount() - 1));
        app.pressEnter();
    });
    app.device->then([&] { app.click(m.getNextButton()); });
    m.showProcedureDialog(nullptr, 0, false);
    ASSERT_EQ(m.getCurrentProcedure()->getKind(), kDirectProcedure);
    ASSERT_EQ(m.getCurrentProcedure()->destinationIndex, 40);
    ASSERT_FALSE(m.getCurrentProcedure()->route.empty()) << "recalculated when inserted";

    // 30 seconds of flight per frame, drawn as the main loop draws.
    irr::video::IVideoDriver* driver = app.device->getVideoDriver();
    double longitude = kDirectLon;
    double lastDistance = 1e9;
    std::int32_t lastTime = 1 << 30;
    for (int frame = 0; frame < 12; ++frame) {
        fly(longitude);
        sensors.update();
        m.update(false);
        ASSERT_TRUE(app.device->run());
        driver->beginScene(true, true, irr::video::SColor(0xff000000));
        app.context->screen->drawPanels();
        app.gui()->drawAll();
        app.context->screen->drawOverlay();
        driver->endScene();

        IProcedure& direct = *m.getCurrentProcedure();
        EXPECT_LT(direct.getRemainingDistance(), lastDistance) << frame;
        EXPECT_LT(direct.getTimeToGo(), lastTime) << frame;
        EXPECT_NEAR(direct.getCourse(), 90.0, 1.0) << frame;
        const double expectedNm = getDistance(longitude, kDirectLat, targetLon, kDirectLat) / 1852.0;
        EXPECT_NEAR(direct.getRemainingDistance(), expectedNm, 0.1) << frame;
        EXPECT_NEAR(direct.getTimeToGo(), expectedNm * 1852.0 / (speedKt * kKnots), 2.0) << frame;
        lastDistance = direct.getRemainingDistance();
        lastTime = direct.getTimeToGo();
        longitude = test::eastOf(longitude, kDirectLat, speedKt * kKnots * 30.0);
        app.clock.advance(30000);
    }
    EXPECT_LT(lastDistance, 6.0);
}

}  // namespace
}  // namespace altivue
