// The screen manager's pages, panels, broadcasts, configuration, presets, rebuilds and services, on the null
// driver.

#include "tests/support/ScreenTestSupport.h"

#include "app/Application.h"
#include "app/DefaultConfig.h"
#include "app/PanelSetup.h"
#include "core/Clock.h"
#include "instruments/Menu.h"
#include "ui/CHyperTextElement.h"
#include "ui/EventReceiver.h"
#include "ui/FontSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace altivue {
namespace {

using test::journal;
using test::recordingSection;
using test::ScreenFixture;

// Drives a screen manager through ScreenFixture: a test either loads INI text with f.load, or
// writes data/config.ini and calls requestRebuild and then rebuildIfRequested, and afterwards
// compares panels, pages and settings through the getters. The recording panels write entries such
// as "a:page" to the shared journal, which shows who was reached and in what order. The journal
// outlives single steps, so tests clear it before the step they measure; f.load leaves it empty.
// This helper supplies the key event that makes a recording panel with Rebuilds = 1 ask for a
// rebuild.
irr::SEvent keyA() {
    irr::SEvent key{};
    key.EventType = irr::EET_KEY_INPUT_EVENT;
    key.KeyInput.Key = irr::KEY_KEY_A;
    return key;
}

// Panels a and c on page 0, b on page 2; a section naming no factory and an empty one between them.
const char* const kThreePages =
    "PanelCount = 5\n"
    "[P0]\nFactoryIndex = 0\nName = a\nPage = 0\nViewPortSX = 0.5\nViewPortSY = 0.5\nViewPortTX = 1\nViewPortTY = 1\n"
    "[P1]\nFactoryIndex = 7\nName = unknown factory\nPage = 1\n"
    "[P2]\nFactoryIndex = -1\nPage = 1\n"
    "[P3]\nFactoryIndex = 0\nName = b\nPage = 2\n"
    "ViewPortSX = 0\nViewPortSY = 0.25\nViewPortTX = 0.333\nViewPortTY = x\n"
    "[P4]\nFactoryIndex = 0\nName = c\nPage = 0\nConsumes = 1\n";

// Panel indexes count the panels built, not the sections read: P3 becomes panel 1 and P4 panel 2.
// Fractions are multiplied by 1023 and 767 and cut off, so 0.5 gives 511 and 383, 0.25 gives 191
// and 0.333 gives 340, while the unreadable x counts as 0.
TEST(ScreenManager, BuildsPanelsWithPagesAndViewportsAndSkipsSectionsWithoutFactory) {
    ScreenFixture f;
    f.load(kThreePages);
    ASSERT_EQ(f.screen->getPanelCount(), 3);
    EXPECT_EQ(f.screen->getPanel(0)->getName(), "a");
    EXPECT_EQ(f.screen->getPanel(1)->getName(), "b");
    EXPECT_EQ(f.screen->getPanel(2)->getName(), "c");
    EXPECT_EQ(f.screen->getPanelViewport(0), irr::core::recti(511, 383, 1023, 767));
    EXPECT_EQ(f.screen->getPanelViewport(1), irr::core::recti(0, 191, 340, 0));
    EXPECT_EQ(f.screen->getPanelPage(1), 2);
    // Page 1 holds no panel but is a page of its own.
    EXPECT_EQ(f.screen->getPageCount(), 3);
    EXPECT_EQ(f.screen->getCurrentPage(), 0u);
    ASSERT_NE(f.screen->getMenu(), nullptr);
    EXPECT_NE(f.screen->chart, nullptr);
    EXPECT_NE(f.screen->getTerrainManager(), nullptr);
    EXPECT_NE(f.screen->getDetailsPanel(), nullptr);

    // Clearing takes the terrain manager and the menu away together with the panels, so a pointer
    // to either must not be kept across it.
    f.screen->clearPanels();
    EXPECT_EQ(f.screen->getPanelCount(), 0);
    EXPECT_EQ(f.screen->getTerrainManager(), nullptr);
    EXPECT_EQ(f.screen->getMenu(), nullptr);
}

TEST(ScreenManager, HostilePanelValuesAreClampedAndCountsHeldToTheSections) {
    ScreenFixture f;
    // The viewport string lists SX, SY, TX and TY. Its fractions are held to the range -10 to 10
    // before scaling, so 1e300 becomes 10 x 1023 = 10230 and -1e300 becomes -10 x 767 = -7670,
    // both of which fit an integer.
    f.load("PanelCount = 2147483647\n" + recordingSection(0, "huge", 2147483647, "", "1e300 -1e300 0 0.5") +
           recordingSection(2, "normal", 1, "", "0.5 0 1 1"));
    // P1 is missing and skipped; no endless loop over two thousand million sections.
    ASSERT_EQ(f.screen->getPanelCount(), 2);
    // Fractions times the largest pixel coordinates, 1023 and 767.
    EXPECT_EQ(f.screen->getPanelViewport(0), irr::core::recti(10230, -7670, 0, 383));
    // The page needs a ceiling because the page count is the highest page plus one; 2147483647 + 1
    // would overflow.
    EXPECT_EQ(f.screen->getPanelPage(0), kMaxPanelPage);
    EXPECT_EQ(f.screen->getPanelViewport(1), irr::core::recti(511, 0, 1023, 767));
    EXPECT_EQ(f.screen->getPageCount(), kMaxPanelPage + 1);
}

TEST(ScreenManager, EmptyConfigurationGivesOnePageAndNoPanels) {
    ScreenFixture f;
    // The terrain manager comes with the first configuration, even an empty one is enough for the
    // menu; before any load the getter gives null.
    EXPECT_EQ(f.screen->getTerrainManager(), nullptr);
    f.load("");
    EXPECT_EQ(f.screen->getPanelCount(), 0);
    EXPECT_EQ(f.screen->getPageCount(), 1);
    EXPECT_FALSE(f.screen->metricUnits);
    EXPECT_EQ(f.screen->getAirspaceBlacklistCount(), 0);
    EXPECT_EQ(f.screen->getTerrainDetailLevel(), 0);
    EXPECT_FALSE(f.screen->getDrawFPS());
    EXPECT_TRUE(f.screen->getMenu()->isPresetChoicePending());
}

TEST(ScreenManager, ReadsTheGeneralSettings) {
    // Units and detail level are compared exactly: the blank after km/h makes the second case
    // non-metric, and lower-case medium falls back to level 0. For drawFPS, the unreadable x
    // counts as off.
    const struct {
        const char* text;
        bool metric;
        int detail;
        bool fps;
        // Entries lose the blank after their comma. An empty entry between two commas is kept, as
        // in A, B,,C with four entries, but a comma at the end adds none, and an empty value gives
        // an empty list.
        std::vector<std::string> blacklist;
    } cases[] = {
        {"units = m|km|km/h\nterrainDetailLevel = MEDIUM\ndrawFPS = 1\nblacklist = A, B,,C\n",
         true,
         1,
         true,
         {"A", "B", "", "C"}},
        {"units = m|km|km/h \nterrainDetailLevel = medium\ndrawFPS = 0\nblacklist = AMA,\n", false, 0, false, {"AMA"}},
        {"units = ft|nm|knots\nterrainDetailLevel = HIGH\ndrawFPS = x\nblacklist = \n", false, 2, false, {}},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps settings of the previous text from leaking into the
        // next one.
        ScreenFixture f;
        f.load(c.text);
        EXPECT_EQ(f.screen->metricUnits, c.metric) << c.text;
        EXPECT_EQ(f.screen->getTerrainDetailLevel(), c.detail) << c.text;
        EXPECT_EQ(f.screen->getDrawFPS(), c.fps) << c.text;
        ASSERT_EQ(f.screen->getAirspaceBlacklistCount(), static_cast<int>(c.blacklist.size())) << c.text;
        for (std::size_t i = 0; i < c.blacklist.size(); ++i)
            EXPECT_EQ(f.screen->getAirspaceBlacklistEntry(static_cast<int>(i)), c.blacklist[i]);
    }
}

TEST(ScreenManager, FontSizeFitsTheScreenMovedByTheOffset) {
    ScreenFixture f;
    f.load("font = BPG_ArialBold\n");
    FontSet* fonts = f.screen->getFontSet(false);
    // The offsets below need room on the scale: with base above 0 there is a smaller size for the
    // offset -1 to reach.
    ASSERT_GT(fonts->getSizeCount(), 2);
    // The largest size of which eight characters fit a tenth of the width and one line a sixteenth of the height.
    const irr::s32 base = fonts->pickSize(8, 102, 47);
    ASSERT_GT(base, 0);
    // Both base and last are kept as plain numbers, since the loop loads new configurations; the
    // font set itself is asked for again after each load.
    const irr::s32 last = fonts->getSizeCount() - 1;
    // The index is base plus offset, held to 0 and last. The two extreme integers show that the
    // offset is limited before the addition, where base + 2147483647 would overflow. The lowest
    // integer is written as a subtraction because 2147483648 does not fit an int literal.
    const struct {
        int offset;
        irr::s32 index;
    } cases[] = {{0, base}, {-1, base - 1}, {-100, 0}, {100, last}, {2147483647, last}, {-2147483647 - 1, 0}};
    for (const auto& c : cases) {
        f.load("font = BPG_ArialBold\nfontOffset = " + std::to_string(c.offset) + "\n");
        EXPECT_EQ(f.screen->getFontOffset(), std::clamp(c.offset, -kMaxFontOffset, kMaxFontOffset));
        EXPECT_EQ(f.screen->getFontIndex(), c.index) << c.offset;
        EXPECT_EQ(f.screen->getFontSet(false)->getCurrentIndex(), c.index) << c.offset;
        // The help view has to hold the very font set the screen manager hands out, not one from
        // an earlier load.
        EXPECT_EQ(f.screen->getHelpView()->getTextStyle().fontSet, f.screen->getFontSet(false));
    }
}

TEST(ScreenManager, UnknownTypefaceGivesAnEmptyFontSetThatEveryViewCopesWith) {
    ScreenFixture f;
    f.load("font = NoSuchFace\n");
    // An empty set is a valid object with no sizes, so the index is -1 and getScreenFont gives
    // null; code that draws text must check for that.
    EXPECT_EQ(f.screen->getFontSet(false)->getSizeCount(), 0);
    EXPECT_EQ(f.screen->getFontIndex(), -1);
    EXPECT_EQ(getScreenFont(f.app.context.get()), nullptr);
    // The help window and the user agreement draw with the empty set, and the overlay with a message.
    f.screen->showHelpWindow();
    f.screen->setMessage(&f, "Low Battery", 2, -1);
    // The frame is opened and closed by hand because no main loop runs here. The test passes if
    // drawing gets through without a font and the message box still counts as shown.
    f.app.device->getVideoDriver()->beginScene(true, true, 0);
    f.app.device->getGUIEnvironment()->drawAll();
    f.screen->drawOverlay();
    f.app.device->getVideoDriver()->endScene();
    EXPECT_TRUE(f.screen->isMessageBoxShown());
}

TEST(ScreenManager, PagesWrapAroundAndTellEveryPanel) {
    ScreenFixture f;
    f.load(kThreePages);
    // Going back from page 0 wraps to the last page, 2. All three panels are told, in panel order,
    // including a and c, which are not on the new page.
    f.screen->previousPage();
    EXPECT_EQ(f.screen->getCurrentPage(), 2u);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:page", "b:page", "c:page"}));
    f.screen->nextPage();
    EXPECT_EQ(f.screen->getCurrentPage(), 0u);
    // Page 1 has no panels but is not skipped: two steps forward from page 0 are needed to reach
    // page 2.
    f.screen->nextPage();
    EXPECT_EQ(f.screen->getCurrentPage(), 1u);
    f.screen->nextPage();
    EXPECT_EQ(f.screen->getCurrentPage(), 2u);

    // A single page: switching stays there and still tells the panels.
    f.load("PanelCount = 1\n" + recordingSection(0, "only", 0));
    f.screen->nextPage();
    f.screen->previousPage();
    EXPECT_EQ(f.screen->getCurrentPage(), 0u);
    EXPECT_EQ(journal, (std::vector<std::string>{"only:page", "only:page"}));
}

TEST(ScreenManager, EveryBroadcastReachesEveryPanelOnEveryPage) {
    ScreenFixture f;
    f.load(kThreePages);
    ScreenManager& s = *f.screen;
    // Each row pairs a call with the word the recording panel writes for it. The current page is 0
    // throughout, so the entry of b, on page 2, proves that a broadcast does not stop at the
    // visible page.
    const struct {
        std::function<void()> broadcast;
        std::string what;
    } cases[] = {
        {[&s] { s.notifyChartElementsChanged(); }, "elements"},
        {[&s] { s.notifyProcedureChanged(); }, "procedure"},
        {[&s] { s.hidePanelControls(); }, "hide"},
        {[&s] { s.notifyTerrainMeshReleased(); }, "meshReleased"},
        {[&s] { s.notifyTerrainMeshReady(); }, "meshReady"},
        {[&s] { s.notifyProcedurePathReleased(); }, "pathReleased"},
        {[&s] { s.notifyProcedurePathReady(); }, "pathReady"},
        {[&s] { s.applyPreset(3); }, "preset3"},
    };
    for (const auto& c : cases) {
        // Without clearing, the entries of the previous row would still be there and the exact
        // comparison would fail.
        journal.clear();
        c.broadcast();
        EXPECT_EQ(journal, (std::vector<std::string>{"a:" + c.what, "b:" + c.what, "c:" + c.what}));
    }
}

TEST(ScreenManager, DrawsOnlyTheCurrentPageAndNothingWhileTheHelpCoversIt) {
    ScreenFixture f;
    f.load(kThreePages);
    f.screen->drawPanels();
    EXPECT_EQ(journal, (std::vector<std::string>{"a:render", "c:render"}));
    journal.clear();
    f.screen->previousPage();
    // The page switch itself wrote three page entries, which have to go before the drawing is
    // measured.
    journal.clear();
    f.screen->drawPanels();
    EXPECT_EQ(journal, (std::vector<std::string>{"b:render"}));

    journal.clear();
    // Page 2 with panel b is still current here, so the empty journal comes from the help window
    // and not from an empty page.
    f.screen->showHelpWindow();
    f.screen->drawPanels();
    EXPECT_TRUE(journal.empty());
}

TEST(ScreenManager, SavedPresetIsAppliedAtTheNextBuildAndFiveForgetsIt) {
    ScreenFixture f;
    const std::string path = f.app.context->getFullPath("data/config.ini");
    testing_files::writeFile(path, "PanelCount = 2\n" + recordingSection(0, "a", 0) + recordingSection(1, "b", 1));
    // Presets 0 to 4 are stored under the key optimized, outside the sections. The 5 comes last on
    // purpose: it has to remove the 4 saved just before, after which the rebuild applies nothing
    // and the menu offers the choice again.
    for (int preset = 0; preset <= 5; ++preset) {
        f.screen->savePreset(preset);
        IniFile saved(path);
        EXPECT_EQ(saved.getValue("", "optimized"), preset < 5 ? std::to_string(preset) : "");
        // Saving a preset must leave the rest of the configuration file as it was.
        EXPECT_EQ(saved.getValue("", "PanelCount"), "2");
        journal.clear();
        f.screen->requestRebuild();
        // The rebuild reads config.ini again, so this covers the way from savePreset through the
        // file to the panels, for example "a:preset4" and "b:preset4".
        ASSERT_TRUE(f.screen->rebuildIfRequested());
        const std::string what = ":preset" + std::to_string(preset);
        const std::vector<std::string> applied =
            preset < 5 ? std::vector<std::string>{"a" + what, "b" + what} : std::vector<std::string>{};
        EXPECT_EQ(journal, applied) << preset;
        EXPECT_EQ(f.screen->getMenu()->isPresetChoicePending(), preset == 5);
    }
}

TEST(ScreenManager, ARebuildKeepsThePageAndThePresetChosenInThisRun) {
    ScreenFixture f;
    const std::string path = f.app.context->getFullPath("data/config.ini");
    const std::string threePages =
        "PanelCount = 3\n" + recordingSection(0, "a", 0) + recordingSection(1, "b", 1) + recordingSection(2, "c", 2);
    testing_files::writeFile(path, threePages);
    f.screen->requestRebuild();
    ASSERT_TRUE(f.screen->rebuildIfRequested());
    // This pointer serves only up to the next rebuild; the loop below asks for the menu again.
    Menu* menu = f.screen->getMenu();
    ASSERT_TRUE(menu->isPresetChoicePending());
    // Chosen without "Remember decision", as the question comes at a first start.
    irr::SEvent click{};
    click.EventType = irr::EET_GUI_EVENT;
    click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
    click.GUIEvent.Caller = menu->getPresetButton(2);
    menu->onEvent(click);
    ASSERT_FALSE(menu->isPresetChoicePending());
    // Nothing has reached the file, so a preset applied by the rebuilds below can only come from
    // what the running program remembers.
    EXPECT_EQ(IniFile(path).getValue("", "optimized"), "");
    f.screen->nextPage();
    f.screen->nextPage();

    // The page survives a rebuild as long as it exists: with three pages the screen stays on page
    // 2, while the one-page configuration sends it back to page 0.
    const struct {
        std::string config;
        irr::u32 page;
    } cases[] = {{threePages, 2}, {"PanelCount = 1\n" + recordingSection(0, "a", 0), 0}};
    for (const auto& c : cases) {
        testing_files::writeFile(path, c.config);
        journal.clear();
        f.screen->requestRebuild();
        ASSERT_TRUE(f.screen->rebuildIfRequested());
        EXPECT_EQ(f.screen->getCurrentPage(), c.page);
        EXPECT_FALSE(f.screen->getMenu()->isPresetChoicePending()) << "asked again";
        // The entry is searched for instead of comparing the whole journal, so other entries
        // written during the rebuild do not matter.
        EXPECT_NE(std::find(journal.begin(), journal.end(), "a:preset2"), journal.end()) << "not applied again";
    }
}

// The wheel scrolls the hypertext view under the pointer, as over the help window, though it has no focus.
TEST(ScreenManager, WheelScrollsTheHyperTextUnderThePointer) {
    ScreenFixture f;
    f.load("");
    std::string markup = "\\T\"";
    // Two hundred lines are far more than a view 300 pixels high can show, so there is something
    // to scroll.
    for (int i = 0; i < 200; ++i) markup += "line " + std::to_string(i) + "\n";
    markup += "\"\\n";
    auto* view =
        new CHyperTextElement(f.app.device, irr::core::recti(100, 100, 500, 400), markup.data(),
                              static_cast<irr::s32>(markup.size()), 100, 0, std::nullopt, nullptr, nullptr, -1);
    // This gives up the reference from new. The view is still used below, so it relies on the GUI
    // tree to hold it.
    view->drop();
    view->setFontSet(f.screen->getFontSet(false));
    f.app.device->getGUIEnvironment()->drawAll();
    irr::SEvent wheel{};
    wheel.EventType = irr::EET_MOUSE_INPUT_EVENT;
    wheel.MouseInput.Event = irr::EMIE_MOUSE_WHEEL;
    // A negative wheel value turns towards the user, which moves the text forward and raises the
    // scroll position.
    wheel.MouseInput.Wheel = -1.0f;
    // X = 600 lies right of the view, which ends at 500, while Y = 200 is within its height; the
    // second event changes X alone.
    wheel.MouseInput.X = 600;
    wheel.MouseInput.Y = 200;
    f.screen->handleEvent(wheel);
    EXPECT_EQ(view->getDocument().getScrollPosition(), 0.0f) << "beside the view";
    wheel.MouseInput.X = 300;
    f.screen->handleEvent(wheel);
    EXPECT_GT(view->getDocument().getScrollPosition(), 0.0f);
}

TEST(ScreenManager, OnlyAValidRememberedPresetIsApplied) {
    const struct {
        const char* value;
        bool applied;
    } cases[] = {{"2", true}, {"0", true}, {"4", true}, {"5", false}, {"-1", false}, {"", false}};
    for (const auto& c : cases) {
        ScreenFixture f;
        IniFile ini;
        ini.parseText(kThreePages);
        // The key has to stand outside the sections. Added to the end of the text it would belong
        // to [P4] and not be found.
        ini.setValue("", "optimized", c.value);
        // The journal is cleared before the load, because loading is what applies the preset.
        // Valid values run from 0 to 4; otherwise the choice stays open.
        journal.clear();
        f.screen->loadConfiguration(ini, nullptr, false);
        const std::string preset = std::string(":preset") + c.value;
        const std::vector<std::string> expected =
            c.applied ? std::vector<std::string>{"a" + preset, "b" + preset, "c" + preset} : std::vector<std::string>{};
        EXPECT_EQ(journal, expected) << c.value;
        EXPECT_EQ(f.screen->getMenu()->isPresetChoicePending(), !c.applied) << c.value;
    }
}

TEST(ScreenManager, RebuildAskedForByAPanelHappensAfterItsHandlerReturns) {
    ScreenFixture f;
    testing_files::writeFile(f.app.context->getFullPath("data/config.ini"),
                             "PanelCount = 1\n" + recordingSection(0, "rebuilt", 0));
    // The loaded text and the file name their panel differently, so "old" or "rebuilt" tells which
    // configuration is in force.
    const std::string rebuilding = "PanelCount = 1\n" + recordingSection(0, "old", 0, "Rebuilds = 1\n");

    // Directly: the request waits for the safe point.
    f.load(rebuilding);
    f.screen->handleEvent(keyA());
    // The request is only noted while the handler runs. Rebuilding at once would destroy the panel
    // whose handler is still on the call stack.
    EXPECT_TRUE(f.screen->isRebuildRequested());
    ASSERT_EQ(f.screen->getPanelCount(), 1);
    EXPECT_EQ(f.screen->getPanel(0)->getName(), "old");
    EXPECT_TRUE(f.screen->rebuildIfRequested());
    ASSERT_EQ(f.screen->getPanelCount(), 1);
    EXPECT_EQ(f.screen->getPanel(0)->getName(), "rebuilt");
    // The first call used up the request, so a second one does nothing and says so.
    EXPECT_FALSE(f.screen->rebuildIfRequested());

    // In the main loop: the event queued, one frame run.
    f.load(rebuilding);
    f.app.context->eventReceiver->OnEvent(keyA());
    // The limit ends the main loop after one frame, which must be enough to deliver the event and
    // carry out the rebuild.
    f.app.device->limitFrames(1);
    runMainLoop(*f.app.context);
    EXPECT_EQ(journal.front(), "old:event");
    EXPECT_FALSE(f.screen->isRebuildRequested());
    ASSERT_EQ(f.screen->getPanelCount(), 1);
    EXPECT_EQ(f.screen->getPanel(0)->getName(), "rebuilt");
}

TEST(ScreenManager, PagePreviewScalesThePanelsOfTheNeighbouringPages) {
    ScreenFixture f;
    f.load("PanelCount = 4\n" + recordingSection(0, "p0", 0) + recordingSection(1, "p1", 1, "", "0.5 0 1 1") +
           recordingSection(2, "p2", 2) + recordingSection(3, "p3", 3, "", "0 0.5 0.25 1"));
    // From page 0, +1 shows page 1 and -1 wraps to page 3. Coordinates are scaled and cut off: 511
    // x 200 / 1023 = 99.9 gives 100 + 99 = 199, and 383 x 100 / 767 = 49.9 gives 200 + 49 = 249.
    const irr::core::recti r(100, 200, 300, 300);
    f.screen->drawPagePreview(r, 1);
    f.screen->drawPagePreview(r, -1);
    // Viewports (511, 0, 1023, 767) and (0, 383, 255, 767) on 1023 x 767, scaled into 200 x 100.
    EXPECT_EQ(f.factory->previews, (std::vector<irr::core::recti>{{199, 200, 300, 300}, {100, 249, 149, 300}}));

    // A page without panels draws nothing.
    f.factory->previews.clear();
    f.load("PanelCount = 1\n" + recordingSection(0, "p1", 1));
    f.screen->drawPagePreview(r, 2);  // wraps to page 0, which is empty
    EXPECT_TRUE(f.factory->previews.empty());
    // With two pages, one step back from page 0 must land on page 1. The plain C++ remainder of -1
    // by 2 is -1, so the wrap has to deal with negative steps.
    f.screen->drawPagePreview(r, -1);
    EXPECT_EQ(f.factory->previews.size(), 1u);
}

TEST(ScreenManager, NullDriverGivesNoRenderTargetAndThePoolStoresNone) {
    ScreenFixture f;
    int map = 0;
    // A failed creation must not leave an entry in the pool, or the count would rise with a null
    // target in it. Releasing null is accepted as well.
    EXPECT_EQ(f.screen->acquireRenderTarget(&map, 0, 256), nullptr);
    EXPECT_EQ(f.screen->acquireRenderTarget(&f, 1, 256), nullptr);
    EXPECT_EQ(f.screen->getRenderTargetCount(), 0);
    f.screen->releaseRenderTarget(nullptr, &map, 0);
    EXPECT_EQ(f.screen->getRenderTargetCount(), 0);
}

TEST(ScreenManager, StaticMeshIsLoadedOnceWithStaticMapping) {
    ScreenFixture f;
    const std::string path = f.app.folders.root.path() + "/triangle.obj";
    testing_files::writeFile(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    irr::scene::IMesh* mesh = f.screen->loadStaticMesh(path);
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->getMeshBufferCount(), 0u);
    // The static hint lets the driver keep vertices and indices in hardware buffers that are not
    // expected to change.
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        EXPECT_EQ(mesh->getMeshBuffer(i)->getHardwareMappingHint_Vertex(), irr::scene::EHM_STATIC);
        EXPECT_EQ(mesh->getMeshBuffer(i)->getHardwareMappingHint_Index(), irr::scene::EHM_STATIC);
    }
    // The same path gives the same mesh object, so a caller must not alter it for its own use. A
    // missing file gives null.
    EXPECT_EQ(f.screen->loadStaticMesh(path), mesh);
    EXPECT_EQ(f.screen->loadStaticMesh(path + ".missing.obj"), nullptr);
}

TEST(ScreenManager, MemoryWarningTakesTheHelpBackToItsIndex) {
    ScreenFixture f;
    // No configuration has been loaded at this point: the help view exists independently of the
    // panels.
    f.screen->getHelpView()->loadFile("PanelSetup.hti");
    f.screen->onMemoryWarning();
    EXPECT_EQ(f.screen->getHelpView()->getDocument().getCurrentPage(), "index.hti");
}

TEST(ScreenManager, FirstStartConfigurationBuildsThePanelsAndPagesItDescribes) {
    test::AppFixture app(1024, 768);
    // Factories have to be registered before the configuration is loaded, since a section without
    // a known factory yields no panel.
    registerFactories(*app.context);
    ScreenManager& screen = *app.context->screenManager;
    // The file is already there once the application fixture stands. It is loaded from disk, while
    // the expected values come from the built-in text, so writing and reading are both checked.
    IniFile written(app.context->getFullPath("data/config.ini"));
    ASSERT_EQ(written.getValue("", "PanelCount"), "57");
    screen.loadConfiguration(written, nullptr, true);

    IniFile described;
    described.parseText(kDefaultConfigIni);
    ASSERT_EQ(screen.getPanelCount(), 57);
    for (int i = 0; i < 57; ++i) {
        const std::string section = "P" + std::to_string(i);
        // The expected pixel is the fraction times the full screen size, cut off: 0.5 of 1024 is
        // 512. A missing or unreadable key makes stod throw, which fails the test.
        const auto at = [&](const char* key, double size) {
            return static_cast<irr::s32>(std::stod(described.getValue(section, key)) * size);
        };
        // Panels name themselves ("Attitude Indicator"); their factory carries the FactoryName.
        ASSERT_NE(screen.getPanel(i)->factory, nullptr) << section;
        EXPECT_EQ(screen.getPanel(i)->factory->getName(), described.getValue(section, "FactoryName")) << section;
        EXPECT_EQ(screen.getPanelPage(i), std::stoi(described.getValue(section, "Page"))) << section;
        EXPECT_EQ(screen.getPanelViewport(i), irr::core::recti(at("ViewPortSX", 1024), at("ViewPortSY", 768),
                                                               at("ViewPortTX", 1024), at("ViewPortTY", 768)))
            << section;
    }
    // Seven pages mean that the highest page number in use is 6.
    EXPECT_EQ(screen.getPageCount(), 7);
    std::vector<std::string> firstPage;
    for (int i = 0; i < screen.getPanelCount(); ++i)
        if (screen.getPanelPage(i) == 0) firstPage.push_back(screen.getPanel(i)->getName());
    EXPECT_EQ(firstPage, (std::vector<std::string>{"3D-Map", "WarningLamp", "BatteryPanel", "2D-Map"}));
    // No preset is remembered at the first start: the choice is offered.
    EXPECT_TRUE(screen.getMenu()->isPresetChoicePending());
}

}  // namespace
}  // namespace altivue
