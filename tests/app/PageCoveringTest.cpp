// Every page of the default configuration, and of the panel kinds it leaves out on pages of their own, drawn
// under OpenGL (Xvfb) at the screen sizes the program runs at: no text or symbol that a frame draws covers
// another, without data and with data of every kind.

#include "app/AppContext.h"
#include "app/DefaultConfig.h"
#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "instruments/PanelKinds.h"
#include "sensors/SensorManager.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/support/AppTestSupport.h"
#include "tests/support/CoveringSupport.h"
#include "tests/support/DrawingSupport.h"
#include "ui/DrawnRecord.h"
#include "ui/IPanelFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace altivue {
namespace {

// One screen size is one run of this fixture. A test calls loadEveryPanel before checkEveryPage,
// because the pages to walk come from the loaded configuration; checkEveryPage in turn draws them
// with drawPage into the shared target.
class PageCoveringTest : public ::testing::TestWithParam<irr::core::dimension2du> {
protected:
    // GTEST_SKIP leaves this method at once, so without a device the test body is not run and
    // target stays null.
    void SetUp() override {
        test::keepGlDriverLoaded();
        app = std::make_unique<test::AppFixture>(GetParam().Width, GetParam().Height, irr::video::EDT_OPENGL);
        if (!app->context) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
        // Registration follows the order of panelKinds(), the order in which loadEveryPanel counts
        // its FactoryIndex values. release() gives up ownership, so the factories are no longer
        // the fixture's to delete.
        for (const PanelKind& kind : panelKinds())
            app->context->screenManager->registerPanelFactory(kind.make(app->context.get()).release());
        target = app->device->getVideoDriver()->addRenderTargetTexture(GetParam(), "pages", irr::video::ECF_A8R8G8B8);
    }
    // googletest calls this after a skipped SetUp too, hence the null check. The texture goes
    // while app, and with it the driver, still exists.
    void TearDown() override {
        if (target) app->device->getVideoDriver()->removeTexture(target);
    }
    // The default configuration with each panel kind it lacks on a page of its own (the whole page).
    void loadEveryPanel() {
        IniFile ini;
        ini.parseText(kDefaultConfigIni);
        std::set<std::string> placed;
        const int count = ini.getInt("", "PanelCount");
        int pages = 0;
        for (int i = 0; i < count; ++i) {
            const std::string section = "P" + std::to_string(i);
            placed.insert(ini.getValue(section, "FactoryName"));
            // One past the highest page in use, so the first added page follows it: with panels on
            // pages 0 to 3, pages is 4.
            pages = std::max(pages, ini.getInt(section, "Page") + 1);
        }
        int added = 0;
        for (std::size_t index = 0; index < panelKinds().size(); ++index) {
            // index runs over all kinds because it becomes the FactoryIndex; added counts just the
            // missing ones, which keeps section numbers and pages free of gaps. With count 6 and
            // pages 4, the first two missing kinds become P6 on page 4 and P7 on page 5.
            if (placed.count(panelKinds()[index].name)) continue;
            const std::string section = "P" + std::to_string(count + added);
            ini.setValue(section, "FactoryIndex", std::to_string(index));
            ini.setValue(section, "FactoryName", panelKinds()[index].name);
            ini.setValue(section, "Page", std::to_string(pages + added));
            ini.setValue(section, "ViewPortSX", "0");
            ini.setValue(section, "ViewPortSY", "0");
            ini.setValue(section, "ViewPortTX", "1");
            ini.setValue(section, "ViewPortTY", "0.94");
            ++added;
        }
        ini.setValue("", "PanelCount", std::to_string(count + added));
        app->context->screenManager->loadConfiguration(ini, nullptr, false);
    }
    // What the last of a few frames of the current page drew.
    std::vector<DrawnItem> drawPage() {
        ScreenManager& screen = *app->context->screenManager;
        irr::video::IVideoDriver* driver = app->device->getVideoDriver();
        for (int frame = 0; frame < 2; ++frame) {
            app->context->sensorManager->update();
            test::renderToTarget(driver, target, GetParam().Width, GetParam().Height, irr::video::SColor(0xff000000),
                                 [&] { screen.drawPanels(); });
        }
        // Created after the two unrecorded frames, so the items come from the third frame alone.
        DrawnRecorder drawn;
        app->context->sensorManager->update();
        test::renderToTarget(driver, target, GetParam().Width, GetParam().Height, irr::video::SColor(0xff000000),
                             [&] { screen.drawPanels(); });
        return drawn.items();
    }
    void checkEveryPage(const char* data) {
        ScreenManager& screen = *app->context->screenManager;
        int texts = 0;
        // page just counts the steps. The second call starts on whatever page the first one left,
        // so the trace asks for the current page.
        for (irr::s32 page = 0; page < screen.getPageCount(); ++page) {
            SCOPED_TRACE(std::string(data) + ", page " + std::to_string(screen.getCurrentPage()));
            const std::vector<DrawnItem> items = drawPage();
            texts += test::countDrawn(items, DrawnItem::Text);
            // coverings returns text that is empty when nothing is covered, so a failure shows
            // what it found.
            EXPECT_EQ(test::coverings(items), "");
            screen.nextPage();
        }
        // A page that drew nothing would pass the check above; the total over the pages shows that
        // text was really recorded.
        EXPECT_GT(texts, 20) << data;
    }

    std::unique_ptr<test::AppFixture> app;
    irr::video::ITexture* target = nullptr;
};

TEST_P(PageCoveringTest, NoTextOrSymbolCoversAnotherOnAnyPage) {
    ASSERT_NE(target, nullptr);
    loadEveryPanel();
    ASSERT_GT(app->context->screenManager->getPageCount(), 4);
    // This pass has to come first: once the fake sensor is routed below, there is data.
    checkEveryPage("no data");

    test::FakeSensor* sensor = test::routeToFakeSensor(
        *app->context->sensorManager,
        {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Position, SensorDataType::Altitude,
         SensorDataType::GroundSpeed, SensorDataType::AirSpeed, SensorDataType::VerticalSpeed, SensorDataType::TurnRate,
         SensorDataType::Acceleration});
    ASSERT_NE(sensor, nullptr);
    // Four of the nine routed types get values here; the other five, such as Heading, keep what
    // their fake records start with.
    sensor->reportsNewData = true;
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).longitude = 8.5;
    test::recordOf<Position_Data>(*sensor, SensorDataType::Position).latitude = 47.25;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 914.4;
    test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 95.0;
    test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = -3.0;
    checkEveryPage("data");
}

INSTANTIATE_TEST_SUITE_P(PageSizes, PageCoveringTest,
                         ::testing::Values(irr::core::dimension2du(800, 480), irr::core::dimension2du(1024, 768),
                                           irr::core::dimension2du(1920, 1080)),
                         [](const ::testing::TestParamInfo<irr::core::dimension2du>& size) {
                             // googletest allows letters, digits and underscores in these names,
                             // so a size reads 800x480.
                             return std::to_string(size.param.Width) + "x" + std::to_string(size.param.Height);
                         });

}  // namespace
}  // namespace altivue
