/*
 * Checks how an AppContext builds, exposes and tears down its members, and how its path, waiting
 * and fatal-error calls behave. The order test installs an observer that appends snapshots to a
 * file-level list while a fixture is made and destroyed, then compares the recorded names with
 * expected lists. Several other tests read or limit the device's frame count, which shows whether
 * a call waited on the device. One test needs a real window, and one runs in a child process
 * because the tested call ends the program.
 */
#include "tests/support/AppTestSupport.h"
#include "tests/support/GlDriverSupport.h"

#include "app/DataLocation.h"
#include "app/ScreenManager.h"
#include "charts/ChartElementKinds.h"
#include "charts/IChartElementFactory.h"
#include "core/Clock.h"
#include "core/Logger.h"
#include "maps/ChartElementRendererKinds.h"
#include "maps/IChartElementRenderer.h"
#include "sensors/SensorManager.h"
#include "ui/EventReceiver.h"
#include "ui/InputSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace altivue {
namespace {

using testing_files::readFile;

// One report from the context. The flags are copied at the moment of the report, because the
// context goes on changing and is gone by the time the test looks at them.
struct MemberStep {
    std::string member;
    bool created;
    bool eventReceiverExists;
    bool sensorManagerExists;
    bool procedureManagerExists;
    bool renderersExist;
};

std::vector<MemberStep> steps;

// A plain function has no place for its results but the shared list. Type 0 is the first renderer
// expected to go, so a filled slot 0 means that the renderer table is still whole.
void recordStep(const AppContext& context, const char* member, bool created) {
    steps.push_back({member, created, context.eventReceiver != nullptr, context.sensorManager != nullptr,
                     context.procedureManager != nullptr, context.chartElementRenderers[0] != nullptr});
}

std::vector<std::string> namesOf(bool created) {
    std::vector<std::string> names;
    for (const MemberStep& step : steps)
        if (step.created == created) names.push_back(step.member);
    return names;
}

// Gives the first matching report, or null when there is none. The pointer leads into steps, so it
// holds only until the list next changes; the test calls this after the observer is removed.
const MemberStep* find(const std::string& member, bool created) {
    for (const MemberStep& step : steps)
        if (step.member == member && step.created == created) return &step;
    return nullptr;
}

TEST(AppContext, MakesAndDeletesItsMembersInTheirFixedOrder) {
    steps.clear();
    AppContext::setMemberObserver(recordStep);
    {
        // The inner scope makes the fixture's end part of the recording: the observer is set
        // before the context is made and taken away only after its members are deleted.
        test::AppFixture app;
        EXPECT_EQ(app.device->getEventReceiver(), app.context->eventReceiver.get());
    }
    AppContext::setMemberObserver(nullptr);

    // The kinds' factories and renderers follow the managers, each in the order of its table, and go by type id.
    std::vector<std::string> made = {"PointerHolder", "Renderer2D",      "DataLocation",     "Logger",
                                     "ScreenManager", "SensorManager",   "ProcedureManager", "EventReceiver",
                                     "InputSystem",   "AircraftManager", "MaterialManager",  "UpdateManager",
                                     "WifiHotspot"};
    for (const ChartElementKind& kind : chartElementKinds()) made.push_back(kind.factoryName);
    for (const ChartElementRendererKind& kind : chartElementRendererKinds()) made.push_back(kind.name);
    EXPECT_EQ(namesOf(true), made);

    // Deletion is not creation reversed. ScreenManager is the fifth made and goes first, while
    // DataLocation is the third made and goes last, after the factories and renderers.
    std::vector<std::string> deleted = {"ScreenManager",   "SensorManager",   "Renderer2D",    "ProcedureManager",
                                        "InputSystem",     "AircraftManager", "EventReceiver", "WifiHotspot",
                                        "MaterialManager", "UpdateManager",   "Logger",        "PointerHolder"};
    // Deletion takes the factory and the renderer of a type together (factory 0, renderer 0,
    // factory 1 and so on), whereas creation runs through one whole table and then the other.
    for (int type = 0; type < kChartElementTypeCount; ++type) {
        deleted.push_back(findChartElementKind(type)->factoryName);
        deleted.push_back(findChartElementRendererKind(type)->name);
    }
    deleted.push_back("DataLocation");
    EXPECT_EQ(namesOf(false), deleted);

    // The managers made before the event receiver see none; the screen manager (and its panels) goes while
    // everything that panels use is still there.
    for (const char* early : {"ScreenManager", "SensorManager", "ProcedureManager"})
        EXPECT_FALSE(find(early, true)->eventReceiverExists) << early;
    const MemberStep* screenGone = find("ScreenManager", false);
    EXPECT_TRUE(screenGone->sensorManagerExists);
    EXPECT_TRUE(screenGone->procedureManagerExists);
    EXPECT_TRUE(screenGone->renderersExist);
}

TEST(AppContext, HoldsEveryMemberAndFillsTheTablesByElementType) {
    test::AppFixture app;
    AppContext& context = *app.context;
    EXPECT_NE(context.skin, nullptr);
    EXPECT_NE(context.screenManager, nullptr);
    EXPECT_NE(context.sensorManager, nullptr);
    EXPECT_NE(context.renderer2D, nullptr);
    EXPECT_NE(context.eventReceiver, nullptr);
    EXPECT_NE(context.procedureManager, nullptr);
    EXPECT_NE(context.inputSystem, nullptr);
    EXPECT_NE(context.logger, nullptr);
    EXPECT_NE(context.aircraftManager, nullptr);
    EXPECT_NE(context.wifiHotspot, nullptr);
    EXPECT_NE(context.materialManager, nullptr);
    EXPECT_NE(context.updateManager, nullptr);
    EXPECT_NE(context.pointerHolder, nullptr);
    EXPECT_EQ(context.pointerHolder->pointer, nullptr);
    EXPECT_NE(context.dataLocation, nullptr);
    EXPECT_FALSE(context.getQuitFlag());

    for (const ChartElementKind& kind : chartElementKinds())
        EXPECT_EQ(context.getChartElementFactories()[kind.type]->getTypeName(), kind.typeName) << kind.type;
    for (const ChartElementRendererKind& kind : chartElementRendererKinds()) {
        IChartElementRenderer* renderer = context.getChartElementRenderers()[kind.type];
        ASSERT_NE(renderer, nullptr) << kind.name;
        // Makes a second renderer of the kind just to compare classes: typeid on a polymorphic
        // object gives the class it was created as, so a match means that the slot holds this
        // kind's renderer.
        const std::unique_ptr<IChartElementRenderer> fresh = kind.make(&context);
        const IChartElementRenderer& made = *fresh;
        EXPECT_EQ(typeid(*renderer), typeid(made)) << kind.name;
    }
}

TEST(AppContext, ResolvesPathsThroughTheDataLocationAndLogsIntoTheLogsFolder) {
    test::AppFixture app;
    EXPECT_EQ(app.context->getFullPath("media/loading.png"), "media/loading.png");
    EXPECT_EQ(app.context->getFullPath("data/config.ini"), app.folders.home() + "data/config.ini");
    EXPECT_EQ(app.context->getFullPath("Logs/a.DAT"), app.folders.logs() + "a.DAT");
    logMessage("hello log\n", 3, 0);
    // The log's first line is the logs folder's own path, so the expected text is that line
    // followed by the message, which brings its own line break.
    EXPECT_EQ(readFile(app.folders.logs() + "log.txt"), app.folders.logs() + "\nhello log\n");
}

TEST(AppContext, WaitWhileActiveLeavesTheQueueAlone) {
    test::AppFixture app;
    irr::SEvent event{};
    event.EventType = irr::EET_USER_EVENT;
    // The queued event is the probe: an inactive wait discards events, so one that is still there,
    // with the frame count unchanged, shows that the call returned without waiting.
    app.context->eventReceiver->OnEvent(event);
    const std::int64_t framesBefore = app.device->getFrameCount();
    app.context->waitWhileInactive();
    EXPECT_TRUE(app.context->eventReceiver->hasEvents());
    EXPECT_EQ(app.device->getFrameCount(), framesBefore);
}

TEST(AppContext, WhileInactiveItDiscardsEventsUntilTheDeviceStops) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::ScopedDataFolders folders;
    test::keepGlDriverLoaded();
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_OPENGL;
    parameters.WindowSize = irr::core::dimension2du(320, 240);
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* engine = irr::createDeviceEx(parameters);
    if (!engine) GTEST_SKIP() << "no OpenGL window";
    auto* device = new PlatformDevice(engine, -1, "", nullptr);
    engine->drop();
    {
        AppContext context(device);
        // A window without the focus (no window manager gives it one here) is inactive.
        if (isApplicationActive(device)) {
            device->drop();
            GTEST_SKIP() << "the window has the focus";
        }
        irr::SEvent event{};
        event.EventType = irr::EET_USER_EVENT;
        context.eventReceiver->OnEvent(event);
        // Gives the wait its end: the window stays inactive here, so the device's stop after four
        // frames is what lets waitWhileInactive return.
        device->limitFrames(4);
        // Each look at the window waits a frame's time instead of spinning.
        ManualClock clock{1000};
        {
            // Time passes on the manual clock in this scope, so the waits can be added up: from
            // 1000, four frames must bring it to at least 1000 plus four times kMinFrameMs.
            ScopedManualClock useClock{clock};
            context.waitWhileInactive();
        }
        EXPECT_GE(clock.now() - 1000, 4 * InputSystem::kMinFrameMs);
        EXPECT_FALSE(context.eventReceiver->hasEvents());
        EXPECT_FALSE(device->run());
    }
    device->drop();
}

TEST(AppContext, FatalFileMissingReturnsAtOnceForAnExistingFile) {
    test::AppFixture app;
    const std::int64_t framesBefore = app.device->getFrameCount();
    app.context->fatalFileMissing(app.folders.home() + "data/config.ini");
    EXPECT_EQ(app.device->getFrameCount(), framesBefore);
}

TEST(AppContextDeathTest, FatalFileMissingStopsTheProgramButStillRunsTheDevice) {
    // The default death test style forks: the child sees these folders; no thread runs before the fork.
    test::ScopedDataFolders folders;
    const std::string missing = folders.root.path() + "/ChartData/missing.dat";
    // The statement runs in a child process, so the exit ends only the child. The frame limit ends
    // the loop in which the call waits, and the exit code tells the two ways out apart: 1 from the
    // call, 0 from the line after it.
    EXPECT_EXIT(
        {
            ManualClock clock;
            ScopedManualClock manual(clock);
            PlatformDevice* device = test::createNullDevice();
            AppContext context(device);
            device->limitFrames(3);
            context.fatalFileMissing(missing);
            std::_Exit(0);  // not reached: the call ends the program when the device stops
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(readFile(folders.logs() + "log.txt"), folders.logs() + "\nFile does not exist: " + missing + "\n");
}

}  // namespace
}  // namespace altivue
