/*
 * Exercises the application's start-up and main loop functions against a fixture with a device and
 * a context. Registration is checked by comparing what the managers hold, slot by slot, with
 * expected names or kind tables. For the main loop, a test panel made by its own factory counts
 * its renders and can set the quit flag, so renders can be set against device frames. The
 * remaining tests cover the loading bar, memory warnings, the frame rate text, the user agreement
 * and the start notices.
 */
#include "tests/support/AppTestSupport.h"

#include "app/Application.h"
#include "app/ScreenManager.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "instruments/PanelKinds.h"
#include "procedures/IProcedureFactory.h"
#include "procedures/ProcedureKinds.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"
#include "ui/EventReceiver.h"
#include "ui/IPanel.h"
#include "ui/IPanelFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace altivue {
namespace {

using testing_files::readFile;
using testing_files::writeFile;

TEST(Application, RegistersEveryFactoryFamilyInItsFixedOrder) {
    test::AppFixture app;
    registerFactories(*app.context);

    SensorManager& sensors = *app.context->sensorManager;
    const std::vector<std::string> sensorNames = {"Official SensorFusion", "LogFile", "UDP (forwarded data)",
                                                  "FlightGear Flight Simulator"};
    ASSERT_EQ(sensors.getSensorFactoryCount(), 4);
    // The position matters as well as the name: the default configuration stores a factory index
    // next to the name, such as index 0 for Official SensorFusion.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sensors.getSensorFactory(i)->getName(), sensorNames[static_cast<std::size_t>(i)]);

    // Registered in type order: each slot holds the factory of its own type (names checked in tests/sensors).
    for (int type = 0; type < 18; ++type) {
        ISensorDataFactory* factory = sensors.getSensorDataFactory(type);
        ASSERT_NE(factory, nullptr) << type;
        std::unique_ptr<ISensorDataFactory> own(createSensorDataFactory(type));
        EXPECT_EQ(factory->getName(), own->getName());
        ISensorData* record = sensors.createSensorData(type);
        EXPECT_EQ(record->getType(), type);
        delete record;
    }

    ASSERT_EQ(sensors.getForwarderFactoryCount(), 2);
    EXPECT_EQ(sensors.getForwarderFactory(0)->getName(), "LogFile");
    EXPECT_EQ(sensors.getForwarderFactory(1)->getName(), "UDP");

    // The panel factories' order is checked where they are made (tests/instruments/FactoriesTest.cpp).
    ASSERT_EQ(app.context->screenManager->getPanelFactoryCount(), static_cast<int>(panelKinds().size()));

    ProcedureManager& procedures = *app.context->procedureManager;
    // Asserted before the loop, whose bound comes from the manager; a longer list there would
    // index past the end of procedureKinds().
    ASSERT_EQ(procedures.getFactoryCount(), static_cast<int>(procedureKinds().size()));
    for (int i = 0; i < procedures.getFactoryCount(); ++i)
        EXPECT_EQ(procedures.getFactory(i)->getName(), procedureKinds()[static_cast<std::size_t>(i)].name) << i;
}

// Takes the place of the loading bar and only counts, which gives the number of steps to replay on
// the real one.
struct CountingProgress : IProgressCallback {
    void step() override { ++steps; }
    int steps = 0;
};

TEST(Application, ConfigurationReadingFillsTheLoadingBarToTheEnd) {
    test::AppFixture app;
    // Has to come before the reading, because the configuration refers to panels and sensors by
    // factory index.
    registerFactories(*app.context);
    CountingProgress counter;
    const std::unique_ptr<IniFile> configuration = loadConfiguration(*app.context, &counter);
    // One step follows the context's construction; the reading makes the other ten.
    EXPECT_EQ(counter.steps, 10);
    EXPECT_EQ(configuration->getValue("", "PanelCount"), "57");

    const std::string log = readFile(app.folders.logs() + "log.txt");
    const std::size_t backgrounds = log.find("loadBackgrounds\n");
    const std::size_t vendor = log.find("secureVendorPointer\n");
    const std::size_t terrain = log.find("new TerrainManager\n");
    EXPECT_NE(backgrounds, std::string::npos);
    EXPECT_LT(backgrounds, vendor);
    EXPECT_LT(vendor, terrain);

    // The bar starts one twelfth full. The step after the context's construction and the ten
    // counted above add eleven twelfths, which makes 1.
    LoadingProgressCallback loading(app.device, nullptr);
    EXPECT_FLOAT_EQ(loading.getProgress(), 1.0f / 12.0f);
    for (int i = 0; i < 1 + counter.steps; ++i) loading.step();
    EXPECT_NEAR(loading.getProgress(), 1.0f, 1e-6f);
}

// A panel that counts its frames and sets the quit flag in the frame given.
class QuittingPanel : public IPanel {
public:
    // The quit frame counts from 1. With -1 the panel leaves the flag alone, because the counter
    // starts at 0 and grows with each render, so it never equals that value.
    QuittingPanel(AppContext* context, int quitFrame) : context_(context), quitFrame_(quitFrame) {}
    void onPageChanged() override {}
    void render(irr::core::recti&) override {
        if (++renders == quitFrame_) context_->setQuitFlag(true);
    }
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "Quitting"; }
    // Static because the screen manager gets the panel from the factory and the test never holds
    // it. The value outlives a test, so loadOnePanel sets it back to 0.
    static inline int renders = 0;

private:
    AppContext* context_;
    int quitFrame_;
};

class QuittingPanelFactory : public IPanelFactory {
public:
    QuittingPanelFactory(AppContext* context, int quitFrame) : context_(context), quitFrame_(quitFrame) {}
    void load(IniFile&, const std::string&) override {}
    bool configure(IniFile&, const std::string&) override { return false; }
    IPanel* createPanel() override {
        auto* panel = new QuittingPanel(context_, quitFrame_);
        panel->factory = this;
        return panel;
    }
    std::string getName() override { return "Quitting"; }
    void drawPreview(const irr::core::recti&) override {}

private:
    AppContext* context_;
    int quitFrame_;
};

// These tests do not call registerFactories, so the one factory registered here has index 0, the
// one that the ini text names. The counter is reset last, so that a render during loading would
// not count.
void loadOnePanel(test::AppFixture& app, int quitFrame) {
    app.context->screenManager->registerPanelFactory(new QuittingPanelFactory(app.context.get(), quitFrame));
    IniFile ini;
    ini.parseText("PanelCount = 1\n[P0]\nFactoryIndex = 0\nPage = 0\nViewPortTX = 1\nViewPortTY = 1\n");
    app.context->screenManager->loadConfiguration(ini, nullptr, true);
    QuittingPanel::renders = 0;
}

TEST(Application, MainLoopEndsWhenTheDeviceStops) {
    test::AppFixture app;
    loadOnePanel(app, -1);
    // With a quit frame of -1 the device's limit is what ends the loop; five frames must give five
    // renders, one for each pass.
    app.device->limitFrames(5);
    const std::int64_t before = app.device->getFrameCount();
    runMainLoop(*app.context);
    EXPECT_EQ(QuittingPanel::renders, 5);
    EXPECT_EQ(app.device->getFrameCount() - before, 5);
}

TEST(Application, MainLoopFinishesThePassInWhichTheQuitFlagIsSet) {
    test::AppFixture app;
    loadOnePanel(app, 3);
    const std::int64_t before = app.device->getFrameCount();
    runMainLoop(*app.context);
    // The third render sets the flag, but the pass still goes on to its device frame: three
    // renders and three frames, not two.
    EXPECT_EQ(QuittingPanel::renders, 3);
    EXPECT_EQ(app.device->getFrameCount() - before, 3);
    // The device still runs, so it was the flag that ended the loop.
    EXPECT_TRUE(app.device->run());
}

TEST(Application, MainLoopDoesNothingOnceTheQuitFlagIsSet) {
    test::AppFixture app;
    loadOnePanel(app, -1);
    // Set before the first pass, so the loop has to look at the flag before it renders; a check at
    // the end of a pass would give one render and one frame.
    app.context->setQuitFlag(true);
    const std::int64_t before = app.device->getFrameCount();
    runMainLoop(*app.context);
    EXPECT_EQ(QuittingPanel::renders, 0);
    EXPECT_EQ(app.device->getFrameCount(), before);
}

TEST(Application, MemoryWarningFreesOnlyAboveFortyFivePercent) {
    test::AppFixture app;
    // The edge belongs to the side that frees nothing: 0.45 gives false and 0.4501 gives true.
    const struct {
        float used;
        bool freed;
    } cases[] = {{0.1f, false}, {0.45f, false}, {0.4501f, true}, {1.0f, true}};
    for (const auto& c : cases) EXPECT_EQ(handleMemoryWarning(app.context.get(), c.used), c.freed) << c.used;
    EXPECT_FALSE(handleMemoryWarning(nullptr, 1.0f));
}

TEST(Application, FrameRateTextStartsAtMinusOne) {
    EXPECT_EQ(makeFrameRateText(-1), L"-1 FPS");
    EXPECT_EQ(makeFrameRateText(27), L"27 FPS");
}

TEST(Application, AgreementReturnsTrueOnAgreeAndFalseWhenTheDeviceStops) {
    test::AppFixture app;
    ScreenManager& screen = *app.context->screenManager;
    irr::gui::IGUIElement* agree = test::findByText(app.device->getGUIEnvironment()->getRootGUIElement(), L"Agree");
    ASSERT_NE(agree, nullptr);

    irr::SEvent click{};
    click.EventType = irr::EET_GUI_EVENT;
    click.GUIEvent.Caller = agree;
    click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
    // runEulaDialog does not return until it has an answer, so the click has to be queued before
    // the call.
    app.context->eventReceiver->OnEvent(click);
    EXPECT_TRUE(screen.runEulaDialog());
    EXPECT_FALSE(agree->getParent()->isVisible());

    // No click is waiting now, so the dialog runs until the limit of four frames stops the device,
    // which counts as a refusal. The window has to be hidden after either answer.
    app.device->limitFrames(4);
    EXPECT_FALSE(screen.runEulaDialog());
    EXPECT_FALSE(agree->getParent()->isVisible());
}

// A refused full screen and a logs folder that cannot hold its log are named in one message that is still
// on screen long after the start (the user agreement and the first-start windows take their time).
TEST(Application, StartNoticesNameTheProblemsAndStayUntilTapped) {
    ManualClock clock(1000);
    ScopedManualClock manual(clock);
    test::AppFixture app;
    ScreenManager& screen = *app.context->screenManager;
    const std::string fullScreen = "Full screen is not available on this display.";
    EXPECT_TRUE(collectStartNotices(*app.context, "").empty());
    EXPECT_EQ(collectStartNotices(*app.context, fullScreen), std::vector<std::string>{fullScreen});

    // A logs folder whose parent is a plain file can be neither made nor written.
    testing_files::TempFolder root;
    writeFile(root.path() + "/plain", "");
    const std::string logs = root.path() + "/plain/Logs/";
    // Replaces the fixture's logger with one that could not open its log, which is how the context
    // comes to have a second problem to report.
    app.context->logger = std::make_unique<Logger>(logs);
    ASSERT_FALSE(app.context->logger->opened());
    const std::vector<std::string> notices = collectStartNotices(*app.context, fullScreen);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], fullScreen);
    EXPECT_NE(notices[1].find("The logs folder " + logs + " cannot be used"), std::string::npos) << notices[1];

    showStartNotices(screen, {});
    EXPECT_TRUE(screen.getMessages().empty());
    showStartNotices(screen, notices);
    // Moves the clock on by 600000 ms, so a message that times out within ten minutes would be
    // gone when the box is checked.
    clock.advance(10 * 60 * 1000);
    screen.drawOverlay();
    ASSERT_TRUE(screen.isMessageBoxShown());
    EXPECT_EQ(screen.getMessageBoxText(), toWide(notices[0] + "\n" + notices[1]));
}

}  // namespace
}  // namespace altivue
