/*
 * Drives the on-screen menu of a whole application the way a user would and checks what it shows,
 * stores and sends. A test builds a MenuFixture, queues clicks, keys, typing and checks as steps,
 * and then runs the program's main loop, which works through the queue. Most tests have their
 * steps append short texts to a vector and compare that vector with the expected sequence once the
 * loop has ended. Helper classes supply a replay sensor, painted panels, forwarders, procedures
 * and a chart whose actions can be read back. The journal, the opened URLs and the opener switch
 * are shared by the tests of the process, so what one test leaves in them must not reach the next.
 */
#include "instruments/Menu.h"

#include "app/Application.h"
#include "app/ScreenManager.h"
#include "charts/AirportElement.h"
#include "charts/ChartElementKinds.h"
#include "charts/IChartElementFactory.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/DetailsPanel.h"
#include "maps/IChartElementRenderer.h"
#include "procedures/DirectProcedure.h"
#include "procedures/IProcedure.h"
#include "procedures/NearestList.h"
#include "procedures/ProcedureManager.h"
#include "sensors/ISensor.h"
#include "sensors/RadioClient.h"
#include "sensors/SensorData.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"
#include "tests/sensors/FakeRadioBox.h"
#include "tests/sensors/FakeSensors.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/GlDriverSupport.h"
#include "tests/support/NullRenderer.h"
#include "tests/support/PlaybackApp.h"
#include "tests/support/ScreenTestSupport.h"
#include "tests/support/TestFiles.h"
#include "tests/ui/TestChart.h"
#include "ui/CHyperTextElement.h"
#include "ui/CMBox.h"
#include "ui/EventReceiver.h"
#include "ui/Skin.h"
#include "update/UpdateManager.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altivue {
namespace {

using namespace irr;
using test::journal;
using test::PlaybackApp;
using test::recordingSection;

// A replay sensor that only keeps its position.
class FakeReplay : public ISeekableSensor {
public:
    // It offers no data type and never reports new data, so as primary sensor it can affect
    // nothing but the replay controls of the menu, which is what the replay test looks at.
    std::string getName() const override { return "replay"; }
    bool update() override { return false; }
    bool hasNewData(std::int32_t) const override { return false; }
    ISensorData* getData(std::int32_t) override { return nullptr; }
    bool supportsType(std::int32_t) const override { return false; }
    std::vector<std::int32_t> getTypes() const override { return {}; }
    SensorWarningLevel getWarningLevel(std::int32_t) const override { return GOOD; }
    // The position is a fraction of the recording, 0 for the start and 1 for the end. The test
    // writes the field directly to place the replay and reads it back to see where the menu has
    // sought to.
    float getPosition() const override { return position; }
    void setPosition(float fraction) override { position = fraction; }
    float position = 0.0f;
};

// The URLs that would have been opened.
std::vector<std::string> openedURLs;
// Whether the desktop has an opener for URLs.
bool openerPresent = true;
// Takes the place of the desktop's URL opener while a MenuFixture exists. With openerPresent false
// it reports failure and records nothing, so a failed attempt shows up in the menu's message but
// not in openedURLs.
bool recordURL(const std::string& url) {
    if (!openerPresent) return false;
    openedURLs.push_back(url);
    return true;
}

// Recording panels whose previews are filled with the panel's colour.
class PaintingFactory : public test::RecordingFactory {
public:
    // The context is kept here because drawPreview needs its video driver long after construction.
    explicit PaintingFactory(AppContext* context) : RecordingFactory(context), context_(context) {}
    // The colour is read as hexadecimal ARGB. The leading "0" is there for panels without a Color
    // key: their empty value becomes "0" and parses to 0, where std::stoul would throw on an empty
    // string. A given "ffff0000" becomes "0ffff0000", which has the same value.
    void load(IniFile& ini, const std::string& section) override {
        RecordingFactory::load(ini, section);
        colour_ = static_cast<u32>(std::stoul("0" + ini.getValue(section, "Color"), nullptr, 16));
    }
    // The base class is called first so that the call is recorded in previews, which the preview
    // test counts, even when there is nothing to paint.
    void drawPreview(const core::recti& rect) override {
        RecordingFactory::drawPreview(rect);
        if (colour_) context_->device->getVideoDriver()->draw2DRectangle(video::SColor(colour_), rect);
    }

private:
    AppContext* context_;
    // Zero means that the section named no colour, and then drawPreview paints nothing.
    u32 colour_ = 0;
};

// Two pages: a red panel on page 0, a green one on page 1. Preset remembered unless asked otherwise.
std::string config(const std::string& extra = "optimized = 0\n") {
    // The extra text stands before the sections, so its keys land among the global ones. Its
    // default sets optimized, which keeps the preset popup from opening at load; a test that wants
    // to be asked passes an empty string instead.
    return "PanelCount = 2\nfont = \nunits = ft|nm|knots\n" + extra + "\n" +
           recordingSection(0, "red", 0, "Color = ffff0000\n") + recordingSection(1, "green", 1, "Color = ff00ff00\n");
}

// One application with a loaded configuration, its real menu and a script of steps. Construction
// loads everything at once, but clicks, keys and typing are merely queued until a main loop runs.
// Locals that a queued step captures by reference must therefore outlive that loop, which holds as
// long as the test runs the loop itself before it returns.
struct MenuFixture {
    explicit MenuFixture(const std::string& text = config(), video::E_DRIVER_TYPE driver = video::EDT_NULL,
                         const std::string& screenshot = "")
        : app(driver, 800, 600, screenshot) {
        setURLOpener(&recordURL);
        // The list is a global that earlier fixtures may have filled, so it starts empty for each
        // one.
        openedURLs.clear();
        // Without a device, for instance when no OpenGL window could be opened, nothing below can
        // be built. The caller has to check app.device before using any other helper of the
        // fixture, as the screenshot tests do.
        if (!app.device) return;
        factory = new PaintingFactory(app.context.get());
        // Registration comes before loading because the panel sections name their factory by index
        // and need it to exist by then.
        screen().registerPanelFactory(factory);
        configPath = app.context->getFullPath("data/config.ini");
        // The text goes to a real file, since the menu saves to the configuration on disk and the
        // tests read that file again to see what was stored.
        testing_files::writeFile(configPath, text);
        IniFile ini(configPath);
        app.context->sensorManager->loadConfiguration(ini);
        screen().loadConfiguration(ini, nullptr, false);
        // Loading the panels writes to the journal as well. Emptying it here means that entries
        // found later come from the test's own actions.
        journal.clear();
    }
    // Uninstalls recordURL, so that the process-wide opener does not go on filling the list after
    // the fixture is gone.
    ~MenuFixture() { setURLOpener(nullptr); }

    ScreenManager& screen() { return *app.context->screenManager; }
    // The menu is looked up at each call because a rebuild, or a ChartInstaller, replaces the
    // object. A reference kept across either of them would point to a destroyed menu.
    Menu& menu() { return *screen().getMenu(); }
    gui::IGUIElement* root() { return app.gui()->getRootGUIElement(); }
    // Appends to the device's script. Steps run in the order they were queued, while the main loop
    // is turning, so a step sees the effect of the ones before it.
    void step(std::function<void()> action) { app.device->then(std::move(action)); }
    // The button is looked up inside the step, not when the click is queued: by the time the step
    // runs, a rebuild may have made a new menu with new buttons. The two click helpers below do
    // the same.
    void clickBar(Menu::BarButton id) {
        step([this, id] { app.click(menu().getBarButton(id)); });
    }
    void clickEntry(Menu::PopupButton id) {
        step([this, id] { app.click(menu().getPopupButton(id)); });
    }
    void clickText(const wchar_t* text) {
        step([this, text] { app.click(test::findVisible(root(), gui::EGUIET_BUTTON, text)); });
    }
    void wait(int frames) { app.device->wait(frames); }
    // Waits until the condition holds, then lets a few frames pass (a rebuild runs the device itself).
    void waitUntil(std::function<bool()> condition) {
        app.device->step(std::move(condition));
        wait(3);
    }
    // Waits until `count` rebuilds have been completed. (A rebuilt menu may take the old one's address, so
    // comparing menus says nothing.)
    void waitForRebuilds(irr::u32 count) {
        // The count runs on for the life of the screen, and the fixture's own loading is not part
        // of it: a test that rebuilds nothing expects 0, and the first rebuild is number 1.
        waitUntil([this, count] { return screen().getRebuildCount() >= count; });
    }
    void pressBack() {
        step([this] { app.device->pressKey(KEY_ESCAPE); });
    }
    // Runs the program's main loop until a step ends it; false when the frame limit ended it.
    bool runMainLoop() {
        // Quitting is queued as the last step, so whatever the test has queued before runs first.
        // This also means that the result says nothing about the program ending by itself; a test
        // of that calls altivue::runMainLoop directly.
        step([this] { app.context->setQuitFlag(true); });
        altivue::runMainLoop(*app.context);
        EXPECT_TRUE(app.device->isScriptDone()) << "the loop ended before the script";
        return app.context->getQuitFlag();
    }

    PlaybackApp app;
    PaintingFactory* factory = nullptr;  // owned by the screen
    std::string configPath;
};

// Gives the visible popups by name, separated by spaces, such as "main setup", or "none". The
// names follow the numbering of Menu::Popup and need an entry for each value below kPopupCount, so
// a new popup has to be added at the matching place. A popup that was not created is passed over.
std::string popupsShown(Menu& menu) {
    static const char* const names[] = {"main",  "radio",      "presets", "simulator",
                                        "setup", "forwarding", "plan",    "custom"};
    std::string text;
    for (int i = 0; i < Menu::kPopupCount; ++i) {
        gui::IGUIWindow* popup = menu.getPopup(static_cast<Menu::Popup>(i));
        if (popup && popup->isVisible()) text += std::string(text.empty() ? "" : " ") + names[i];
    }
    return text.empty() ? "none" : text;
}

// Checks place, style and caption of each bar button on an 800 by 600 screen, once with the plain
// and once with the coloured styles. The two rows of the style table are indexed by the bool of
// the loop, plain first.
TEST(MenuBar, TenButtonsAlongTheBottomWithTheirStyles) {
    for (const bool coloured : {false, true}) {
        MenuFixture f(config(coloured ? "optimized = 0\nuseColoredButtons = 1\n" : "optimized = 0\n"));
        const Skin& skin = *f.app.context->skin;
        const char* const styles[2][Menu::kBarButtonCount] = {
            {"procStdRow", "stdRow", "stdRow", "stdRow", "stdRow", "stdRow", "stdRow", "stdRow", "stdRow",
             "menuStdRow"},
            {"procRow", "blueRow", "orangeRow", "blueRow", "cyanRow", "greyRow", "yellowRow", "yellowRow", "greenRow",
             "menuRow"}};
        const wchar_t* const captions[] = {L"",      L"< Proc.",    L"Refresh",    L"Proc. >", L"FlightPlan",
                                           L"Radio", L"<         ", L"         >", L"Calib.",  L""};
        for (int i = 0; i < Menu::kBarButtonCount; ++i) {
            gui::IGUIButton* button = f.menu().getBarButton(static_cast<Menu::BarButton>(i));
            // int(600 - 600 / 16) = 562.
            EXPECT_EQ(button->getAbsolutePosition(), core::recti(i * 80, 562, i == 9 ? 800 : (i + 1) * 80, 600)) << i;
            // The button's ID carries the index of its style in the skin, so comparing IDs
            // compares styles.
            EXPECT_EQ(button->getID(), skin.getStyleIndex(styles[coloured][i])) << i << " " << coloured;
            EXPECT_STREQ(button->getText(), captions[i]);
        }
        // Guards the comparison above: if both names resolved to one index, a button with the
        // wrong style would go unnoticed.
        EXPECT_NE(skin.getStyleIndex("menuStdRow"), skin.getStyleIndex("stdRow"));
    }
}

// Calls the menu directly without running the main loop, since the preview rectangles and the
// drawing need no events.
TEST(MenuBar, PreviewsSitInThePageButtonsWithTheScreensAspect) {
    MenuFixture f;
    // Next page: x 560 to 620 shrunk to 565 to 615, y 562 to 600 to 565 to 597, then 4:3 inside.
    const core::recti next = f.menu().getNextPagePreviewRect();
    const core::recti previous = f.menu().getPreviousPagePreviewRect();
    for (const auto& [rect, left, right] : {std::make_tuple(next, 565, 615), std::make_tuple(previous, 505, 555)}) {
        EXPECT_GE(rect.UpperLeftCorner.X, left);
        EXPECT_LE(rect.LowerRightCorner.X, right);
        EXPECT_GE(rect.UpperLeftCorner.Y, 565);
        EXPECT_LE(rect.LowerRightCorner.Y, 597);
        // The height is the limit here: a preview 32 high needs a width of 42.7, and 50 are
        // available. Whole pixels cannot meet 4:3 exactly, 42 by 32 being 1.3125, hence the
        // tolerance; the height check below allows for one lost pixel.
        EXPECT_NEAR(static_cast<double>(rect.getWidth()) / rect.getHeight(), 4.0 / 3.0, 0.05);
        EXPECT_GE(rect.getHeight(), 31);
    }
    // Drawn unless a visible window overlaps them: page 1 in the next one, page 1 (wrapped) in the other.
    f.menu().drawPagePreviews();
    EXPECT_EQ(f.factory->previews.size(), 2u);
    gui::IGUIWindow* cover = f.app.gui()->addWindow(core::recti(0, 500, 562, 590));
    f.factory->previews.clear();
    f.menu().drawPagePreviews();
    // The window ends at x 562: it overlaps the previous-page preview only.
    ASSERT_EQ(f.factory->previews.size(), 1u);
    cover->setVisible(false);
    f.factory->previews.clear();
    f.menu().drawPagePreviews();
    EXPECT_EQ(f.factory->previews.size(), 2u);
    cover->remove();
}

TEST(MenuEvents, PopupsOpenCloseAndKeepTouchesFromThePanels) {
    MenuFixture f;
    std::vector<std::string> seen;
    // Queues a look at the popups instead of taking it now. Called between two clicks, it records
    // the state after the first and before the second.
    const auto note = [&] { f.step([&] { seen.push_back(popupsShown(f.menu())); }); };
    f.clickBar(Menu::kMainButton);
    note();
    // The opened popup takes the keyboard focus, not one of the buttons in it.
    f.step([&] { EXPECT_EQ(f.app.gui()->getFocus(), f.menu().getPopup(Menu::kMainPopup)); });
    f.clickEntry(Menu::kSetupEntry);
    note();
    // The second click on the same entry closes the setup popup again while the main popup stays
    // open, which gives the third text, "main".
    f.clickEntry(Menu::kSetupEntry);
    note();
    // A tap outside the popup, above the bar, closes it and does not reach the panel below.
    f.step([&] {
        // Emptied inside the step, so that an entry found on the next lines can only come from
        // this touch.
        journal.clear();
        f.screen().handleEvent(test::mouseEvent(EMIE_LMOUSE_LEFT_UP, 100, 100));
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "red:event"), 0);
    });
    note();
    // With no popup the panel gets the touch.
    f.step([&] {
        // The same touch at the same place as before. That it now arrives shows that the open
        // popup held the first one back, and not that the panel ignores such events.
        f.screen().handleEvent(test::mouseEvent(EMIE_LMOUSE_LEFT_UP, 100, 100));
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "red:event"), 1);
    });
    // The main button toggles its popup.
    f.clickBar(Menu::kMainButton);
    f.clickBar(Menu::kMainButton);
    note();
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, std::vector<std::string>({"main", "main setup", "main", "none", "none"}));
}

// Runs once for each answer. The first back key closes the main popup and asks nothing; the
// second, with no popup left, brings up the question.
TEST(MenuEvents, BackKeyClosesPopupsFirstThenAsksBeforeExit) {
    for (const bool yes : {false, true}) {
        MenuFixture f;
        std::vector<std::string> seen;
        f.clickBar(Menu::kMainButton);
        f.pressBack();
        f.step([&] { seen.push_back(popupsShown(f.menu()) + (f.menu().getExitQuestion() ? " asked" : "")); });
        f.pressBack();
        f.step([&] {
            CMBox* box = f.menu().getExitQuestion();
            ASSERT_NE(box, nullptr);
            seen.push_back(toNarrow(box->getTextElement()->getText()));
            // The first button is Yes, the second No.
            f.app.click(yes ? box->getFirstButton() : box->getSecondButton());
        });
        f.step([&] { seen.push_back(f.menu().getExitQuestion() ? "open" : "answered"); });
        if (yes) {
            // For Yes the plain loop is run, without the fixture's queued quit step. The quit flag
            // can then only have been set by the answer, which is what the test has to show.
            altivue::runMainLoop(*f.app.context);
            EXPECT_TRUE(f.app.context->getQuitFlag()) << "Yes ends the program";
            EXPECT_TRUE(f.app.device->isScriptDone());
        } else {
            EXPECT_TRUE(f.runMainLoop());
        }
        EXPECT_EQ(seen, std::vector<std::string>({"none", "Do you wish to exit Altivue?", "answered"})) << yes;
    }
}

// On the details page, reached from page 2 backwards, the back key returns to page 2 (the page before it, not
// the previous number); on page 2 it asks before exit.
TEST(MenuEvents, BackKeyOnTheDetailsPageReturnsToThePageBeforeIt) {
    // The details section is written by hand because it needs FactoryIndex 1, the factory
    // registered after the fixture's own. Page 0 is red, page 1 the details page and page 2 green.
    MenuFixture f("PanelCount = 3\noptimized = 0\n\n" + recordingSection(0, "red", 0) +
                  "[P1]\nFactoryIndex = 1\nPage = 1\nViewPortSX = 0\nViewPortSY = 0\nViewPortTX = 1\n"
                  "ViewPortTY = 1\n" +
                  recordingSection(2, "green", 2));
    // The fixture has already loaded this configuration while the details factory was not yet
    // registered. The factory is added, the panels are dropped and the file is loaded a second
    // time; the page count below confirms that the three panels are there.
    f.screen().registerPanelFactory(new DetailsPanelFactory(f.app.context.get()));
    f.screen().clearPanels();
    IniFile ini(f.configPath);
    f.screen().loadConfiguration(ini, nullptr, false);
    ASSERT_EQ(f.screen().getPageCount(), 3);
    std::vector<std::string> seen;
    const auto note = [&] {
        seen.push_back(std::to_string(f.screen().getCurrentPage()) + (f.menu().getExitQuestion() ? " asked" : ""));
    };
    // From page 0 the first click wraps to page 2 and the second goes on to page 1. The back key
    // must then lead to 2; a rule of simply taking the previous number would give 0.
    for (int i = 0; i < 2; ++i) {
        f.clickBar(Menu::kPreviousPageButton);
        f.wait(1);
    }
    f.step(note);
    f.pressBack();
    f.wait(1);
    f.step(note);
    f.pressBack();
    f.wait(1);
    f.step([&] {
        note();
        // Answers No, since Yes would end the program before the script is through.
        if (CMBox* box = f.menu().getExitQuestion()) f.app.click(box->getSecondButton());
    });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, std::vector<std::string>({"1", "2", "2 asked"}));
}

// With two pages, next and next go 0, 1, 0, and previous wraps from 0 to 1. These are the first
// three expected values.
TEST(MenuEvents, PageButtonsTurnThePages) {
    MenuFixture f;
    std::vector<u32> pages;
    // Turning a page draws a frame of its own: one frame more before looking.
    for (const Menu::BarButton button : {Menu::kNextPageButton, Menu::kNextPageButton, Menu::kPreviousPageButton}) {
        f.clickBar(button);
        f.wait(1);
        f.step([&] { pages.push_back(f.screen().getCurrentPage()); });
    }
    // The procedure buttons leave no focus behind.
    f.clickBar(Menu::kRefreshButton);
    f.wait(1);
    // Pushed into the same list as the pages: 0 stands for no focused element, 99 for one that is
    // left, a number no page here can have.
    f.step([&] { pages.push_back(f.app.gui()->getFocus() ? 99 : 0); });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(pages, std::vector<u32>({1, 0, 1, 0}));
}

// Operates the replay controls by click, typing and scroll bar and checks the sensor manager's
// play state and the replay's position after each.
TEST(MenuReplay, ControlsShowOnlyWithAReplaySensorAndDriveIt) {
    MenuFixture f;
    SensorManager& sensors = *f.app.context->sensorManager;
    core::recti screen(0, 0, 800, 600);
    // Drawing the menu is what updates which controls are visible, so it comes before the two
    // checks.
    f.menu().render(screen);
    EXPECT_FALSE(f.menu().getPopupButton(Menu::kStopReplay)->isVisible());
    EXPECT_FALSE(f.menu().getPositionBar()->isVisible());

    FakeReplay replay;
    // The replay is a local object whose address the sensor manager now holds. It is declared
    // after the fixture and so is destroyed before it.
    sensors.updatePrimarySensor(&replay);
    // The bar and the box count from 1 to 1000, so a fraction f reads as 1 + 999 f. Here that is
    // 500.5, shown as 501.
    replay.position = 0.5f;
    std::vector<std::string> seen;
    const auto note = [&] {
        f.step([&] {
            // One text holds speed, caption of the pause button, play state and position. The
            // states seen are 0 playing, 1 paused and 2 stopped; the button reads "Pause" while
            // playing and "Play" in the other two.
            seen.push_back(toNarrow(f.menu().getSpeedText()->getText()) + " " +
                           toNarrow(f.menu().getPopupButton(Menu::kPauseReplay)->getText()) + " " +
                           std::to_string(sensors.getPlayState()) + " " +
                           toNarrow(f.menu().getPositionBox()->getText()));
        });
    };
    f.clickBar(Menu::kMainButton);
    note();
    f.clickEntry(Menu::kPauseReplay);
    note();
    // A second click resumes, so the stop that follows is tried on a playing replay and not on a
    // paused one.
    f.clickEntry(Menu::kPauseReplay);
    f.clickEntry(Menu::kStopReplay);
    note();
    for (int i = 0; i < 4; ++i) f.clickEntry(Menu::kSlowerReplay);
    note();
    // Four clicks have brought the speed from 1 down to 0.25. These twelve get no further than
    // 0.2, the slow end of the range.
    for (int i = 0; i < 12; ++i) f.clickEntry(Menu::kSlowerReplay);
    f.step([&] { EXPECT_NEAR(sensors.getPlaySpeed(), 0.2f, 0.001f); });
    // Sets the speed directly, so that the next click on faster starts from a known value.
    f.step([&] { sensors.setPlaySpeed(0.8f); });
    f.clickEntry(Menu::kFasterReplay);
    note();
    for (int i = 0; i < 20; ++i) f.clickEntry(Menu::kFasterReplay);
    note();
    // Typing a position out of range shows the nearest end and seeks there.
    f.app.scheduleTyping([&] { return f.menu().getPositionBox(); }, L"5000");
    // 5000 lies above the scale and ends at 1000, fraction 1; the 0 typed next lies below it and
    // ends at 1, fraction 0. Both the sensor and the scroll bar are read, since both have to
    // follow the box.
    f.step([&] {
        seen.push_back(std::to_string(replay.position) + " " + std::to_string(f.menu().getPositionBar()->getPos()));
    });
    f.app.scheduleTyping([&] { return f.menu().getPositionBox(); }, L"0");
    f.step([&] {
        seen.push_back(std::to_string(replay.position) + " " + std::to_string(f.menu().getPositionBar()->getPos()));
    });
    // The scroll bar seeks.
    f.step([&] {
        // In Irrlicht, setPos moves the bar without telling its parent, so the change event that a
        // drag would cause is posted by hand. Position 500 seeks to (500 - 1) / 999 = 0.499499.
        f.menu().getPositionBar()->setPos(500);
        SEvent event{};
        event.EventType = EET_GUI_EVENT;
        event.GUIEvent.Caller = f.menu().getPositionBar();
        event.GUIEvent.EventType = gui::EGET_SCROLL_BAR_CHANGED;
        f.app.device->postEventFromUser(event);
    });
    f.step([&] { seen.push_back(std::to_string(replay.position)); });
    f.step([&] { f.app.click(f.menu().getLoopBox()); });
    // One click gives "once", so looping is on to begin with and the click turned it off.
    f.step([&] { seen.push_back(sensors.getPlayLoop() ? "loop" : "once"); });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, std::vector<std::string>({
                        "1 Pause 0 501",
                        "1 Play 1 501",
                        "1 Play 2 501",
                        "0.25 Play 2 501",
                        "1 Play 2 501",
                        "64 Play 2 501",
                        "1.000000 1000",
                        "0.000000 1",
                        "0.499499",
                        "once",
                    }));
    // Lets the manager drop its sensors while the local replay still exists; the fixture's own
    // teardown comes after the replay's end.
    sensors.clearSensors();
}

// The empty extra text leaves out the optimized key, so the preset popup is open as soon as the
// configuration is loaded, with the remember box unchecked.
TEST(MenuPresets, AskedAtFirstLoadRememberedOnlyWhenChecked) {
    MenuFixture f(config(""));
    std::vector<std::string> seen;
    f.step([&] {
        seen.push_back(popupsShown(f.menu()) + (f.menu().getRememberBox()->isChecked() ? " remember" : " once"));
        journal.clear();
        f.app.click(f.menu().getPresetButton(2));
    });
    f.step([&] {
        IniFile ini(f.configPath);
        // Preset 2 reaches the panels, as the journal shows, but with the box unchecked the key
        // stays out of the file and its value reads as empty.
        seen.push_back(popupsShown(f.menu()) + " optimized=" + ini.getValue("", "optimized") + " " +
                       (std::count(journal.begin(), journal.end(), "red:preset2") ? "applied" : "not applied"));
    });
    f.clickBar(Menu::kMainButton);
    f.clickEntry(Menu::kSetupEntry);
    f.clickEntry(Menu::kPresetsEntry);
    f.step([&] {
        // Opened from the setup menu, the same popup has the box checked, so this choice is also
        // stored.
        seen.push_back(popupsShown(f.menu()) + (f.menu().getRememberBox()->isChecked() ? " remember" : " once"));
        f.app.click(f.menu().getPresetButton(3));
    });
    f.step([&] {
        seen.push_back(popupsShown(f.menu()) + " optimized=" + IniFile(f.configPath).getValue("", "optimized"));
        // Emptied before the rebuild is requested, so that a "red:preset3" found afterwards comes
        // from loading the stored preset and not from the click.
        journal.clear();
        f.screen().requestRebuild();
    });
    // The next load applies the remembered preset without asking.
    f.waitForRebuilds(1);
    f.step([&] {
        seen.push_back(popupsShown(f.menu()) + " " +
                       (std::count(journal.begin(), journal.end(), "red:preset3") ? "applied" : "not applied"));
    });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, std::vector<std::string>({"presets once", "none optimized= applied", "presets remember",
                                              "none optimized=3", "none applied"}));
}

// Changes the units in the general setup, once accepted and once cancelled. The configuration text
// is kept from before, to show that Cancel leaves the file as it was.
TEST(MenuSetup, GeneralSetupSavesAndRebuildsAfterTheHandlerReturned) {
    for (const bool accept : {false, true}) {
        MenuFixture f;
        const std::string before = testing_files::readFile(f.configPath);
        // This pointer is good for the time the dialog is open. After Ok the rebuild replaces the
        // menu, so later steps ask the fixture for the current one.
        Menu* first = &f.menu();
        f.clickBar(Menu::kMainButton);
        f.clickEntry(Menu::kSetupEntry);
        f.clickEntry(Menu::kGeneralSetupEntry);
        // Row 1 of the units list is the metric choice; accepted, it turns the stored
        // "ft|nm|knots" into "m|km|km/h".
        f.app.scheduleChoice([&] { return test::findBeside(f.root(), L"Units: ", gui::EGUIET_COMBO_BOX); }, 1);
        bool barEnabledInDialog = true;
        bool popupsCaptionSpelt = false;
        f.step([&] {
            // Read into variables that start with the opposite value and are checked after the
            // loop. Had the step not run, the expectations below would fail.
            barEnabledInDialog = first->getBarButton(Menu::kMainButton)->isEnabled();
            popupsCaptionSpelt =
                test::findByText(f.root(), L"Show Popups if the sensor data quality is getting worse", true) != nullptr;
        });
        f.clickText(accept ? L"Ok" : L"Cancel");
        // After Ok there is a rebuild to wait for. After Cancel nothing happens that could be
        // waited for, so a few frames give an unwanted rebuild the time to show up in the count.
        if (accept)
            f.waitForRebuilds(1);
        else
            f.wait(3);
        bool barEnabledAfter = false;
        f.step([&] { barEnabledAfter = f.menu().getBarButton(Menu::kMainButton)->isEnabled(); });
        EXPECT_TRUE(f.runMainLoop());
        EXPECT_FALSE(barEnabledInDialog);
        EXPECT_TRUE(barEnabledAfter);
        EXPECT_TRUE(popupsCaptionSpelt);
        EXPECT_EQ(f.screen().isMetric(), accept);
        EXPECT_EQ(f.screen().getRebuildCount(), accept ? 1u : 0u) << "one rebuild, after the handler returned";
        if (accept) {
            EXPECT_EQ(IniFile(f.configPath).getValue("", "units"), "m|km|km/h");
        } else {
            EXPECT_EQ(testing_files::readFile(f.configPath), before);
        }
    }
}

// The restored file must trigger the same question as a first start: the defaults carry no
// optimized key, so the rebuilt screen opens the preset popup with the remember box unchecked.
TEST(MenuSetup, RestoreWritesTheDefaultsAndAsksForThePreset) {
    for (const bool yes : {false, true}) {
        MenuFixture f;
        const std::string before = testing_files::readFile(f.configPath);
        f.clickBar(Menu::kMainButton);
        f.clickEntry(Menu::kSetupEntry);
        f.clickEntry(Menu::kRestoreEntry);
        f.step([&] {
            CMBox* box = f.menu().getRestoreQuestion();
            ASSERT_NE(box, nullptr);
            // The menu's popups close once the question is on the screen.
            EXPECT_EQ(popupsShown(f.menu()), "none");
            f.app.click(yes ? box->getFirstButton() : box->getSecondButton());
        });
        if (yes)
            f.waitForRebuilds(1);
        else
            f.wait(3);
        std::string shown;
        bool remember = true;
        f.step([&] {
            shown = popupsShown(f.menu());
            remember = f.menu().getRememberBox()->isChecked();
        });
        EXPECT_TRUE(f.runMainLoop());
        const std::string after = testing_files::readFile(f.configPath);
        EXPECT_EQ(f.screen().getRebuildCount(), yes ? 1u : 0u);
        if (yes) {
            EXPECT_NE(after, before);
            // The two keys tell the defaults from the old text: the fixture's configuration had
            // optimized but not useColoredButtons, and the defaults have it the other way round.
            EXPECT_FALSE(IniFile(f.configPath).hasKey("", "optimized"));
            EXPECT_TRUE(IniFile(f.configPath).hasKey("", "useColoredButtons"));
            EXPECT_EQ(shown, "presets");
            EXPECT_FALSE(remember);
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(shown, "none");
        }
    }
}

// Opens each of the two setups from the menu, cancels it with the back key and checks that the bar
// is usable again and that nothing was rebuilt.
TEST(MenuSetup, PanelAndSensorSetupOpenFromTheMenuAndComeBack) {
    for (const Menu::PopupButton entry : {Menu::kPanelSetupEntry, Menu::kSensorSetupEntry}) {
        MenuFixture f;
        Menu* first = &f.menu();
        f.clickBar(Menu::kMainButton);
        f.clickEntry(Menu::kSetupEntry);
        f.clickEntry(entry);
        std::string during;
        f.wait(2);
        f.step([&] {
            // Asks the menu remembered from the start, which stays in place during the setup
            // because no rebuild takes place.
            during = popupsShown(*first) + (first->getBarButton(Menu::kMainButton)->isVisible() ? " bar" : "") +
                     (first->getBarButton(Menu::kMainButton)->isEnabled() ? " enabled" : "");
            EXPECT_NE(test::findVisible(f.root(), gui::EGUIET_BUTTON, L"Cancel"), nullptr);
        });
        // The back key cancels the setup.
        f.pressBack();
        f.wait(2);
        bool barBack = false;
        f.step([&] {
            barBack = f.menu().getBarButton(Menu::kMainButton)->isVisible() &&
                      f.menu().getBarButton(Menu::kMainButton)->isEnabled();
        });
        EXPECT_TRUE(f.runMainLoop());
        // The two setups keep the bar from being used in different ways: the panel setup leaves it
        // visible but disabled, the sensor setup hides it and leaves it enabled. The check after
        // cancelling therefore asks for visible and enabled together.
        EXPECT_EQ(during, entry == Menu::kPanelSetupEntry ? "none bar" : "none enabled");
        EXPECT_TRUE(barBack);
        EXPECT_EQ(f.screen().getRebuildCount(), 0u) << "cancelled: nothing rebuilt";
    }
}

TEST(MenuEntries, HomepageCalibrationAndManual) {
    MenuFixture f;
    std::vector<std::string> seen;
    f.clickBar(Menu::kMainButton);
    f.clickEntry(Menu::kHomepageEntry);
    f.step([&] {
        CMBox* box = f.menu().getHomepageQuestion();
        ASSERT_NE(box, nullptr);
        f.app.click(box->getFirstButton());
    });
    f.step([&] {
        // Messages are filed under the object that issued them, so the menu's address picks out
        // its own. The recorded text ends with the message's level, 1 for the browser starting and
        // 2 for the failure.
        const TimedMessage* message = f.screen().getMessage(&f.menu());
        seen.push_back(message ? message->text + " " + std::to_string(message->level) : "no message");
        // Changed inside a step, after the first opening has been recorded, so that the second
        // attempt finds no opener. The flag is a global and is set back in a later step for the
        // tests that follow.
        openerPresent = false;
    });
    f.clickBar(Menu::kMainButton);
    f.clickEntry(Menu::kHomepageEntry);
    f.step([&] { f.app.click(f.menu().getHomepageQuestion()->getFirstButton()); });
    f.step([&] {
        const TimedMessage* message = f.screen().getMessage(&f.menu());
        seen.push_back(message ? message->text + " " + std::to_string(message->level) : "no message");
        openerPresent = true;
    });
    // The null sensor cannot calibrate.
    f.clickBar(Menu::kCalibrateButton);
    f.step([&] {
        CMBox* box = nullptr;
        // The menu is not asked for this box; it is found among the root's direct children, and
        // with several the last one counts.
        for (gui::IGUIElement* child : f.root()->getChildren())
            if (auto* found = dynamic_cast<CMBox*>(child)) box = found;
        ASSERT_NE(box, nullptr);
        seen.push_back(toNarrow(box->getTextElement()->getText()));
        f.app.click(box->getFirstButton());
    });
    f.clickBar(Menu::kMainButton);
    f.clickEntry(Menu::kManualEntry);
    f.step([&] {
        seen.push_back(f.screen().isHelpWindowVisible() ? "help" : "no help");
        seen.push_back(f.menu().isAnyPopupVisible() ? "menu open" : "menu closed");
        f.app.click(f.screen().getHelpOkButton());
    });
    f.wait(1);
    f.step([&] { seen.push_back(f.screen().isHelpWindowVisible() ? "help" : "no help"); });
    EXPECT_TRUE(f.runMainLoop());
    // One URL for two attempts: recordURL kept nothing when it reported the missing opener.
    EXPECT_EQ(openedURLs, std::vector<std::string>({Menu::kHomepage}));
    EXPECT_EQ(seen, std::vector<std::string>({"Browser starting... 1", std::string(Menu::kNoBrowserText) + " 2",
                                              "The sensor currently in use does not support calibration.", "help",
                                              "menu closed", "no help"}));
}

// ---- Radio ----

std::string commandsText(const std::vector<RadioCommand>& commands, const wchar_t* error) {
    // An error replaces the commands in the text. Otherwise each command reads as
    // (channel,mode,value), in the order in which it would be sent.
    if (error) return toNarrow(error);
    std::string text;
    for (const RadioCommand& c : commands)
        text += "(" + std::to_string(c.channel) + "," + std::to_string(c.mode) + "," + std::to_string(c.value) + ")";
    return text;
}

// Checks the pure translation from a usage, a frequency and a number of channels into commands,
// without a radio or a running loop.
TEST(MenuRadio, CommandsByUsageAndChannelCount) {
    // In the expected texts mode 1 goes with ADS-B on 1090 MHz, 2 with a localizer, 3 with a glide
    // slope and 0 with an unused channel. An ILS on 110.3 MHz takes two channels, the localizer
    // and its paired glide slope on 335.0 MHz; a third channel is sent mode 0 with the entered
    // frequency. A usage of -1, nothing selected, gives the same error as too few channels.
    const struct {
        int usage;
        std::uint64_t frequency;
        std::uint32_t channels;
        const char* expected;
    } cases[] = {
        {Menu::kRadioIls, 110300000, 2, "(0,2,110300000)(1,3,335000000)"},
        {Menu::kRadioIls, 110300000, 3, "(0,2,110300000)(1,3,335000000)(2,0,110300000)"},
        {Menu::kRadioAdsb, 109500000, 3, "(0,1,1090000000)(1,0,109500000)(2,0,109500000)"},
        {Menu::kRadioAdsbLoc, 109500000, 2, "(0,1,1090000000)(1,2,109500000)"},
        {Menu::kRadioLoc, 109500000, 1, "(0,2,109500000)"},
        {Menu::kRadioOff, 0, 2, "(0,0,0)(1,0,0)"},
        {Menu::kRadioIls, 110300000, 1, "Error: Probably not enough radios available."},
        {Menu::kRadioAdsbLoc, 110300000, 1, "Error: Probably not enough radios available."},
        {-1, 110300000, 2, "Error: Probably not enough radios available."},
        // 110.2 MHz is a VOR frequency: no glide slope belongs to it.
        {Menu::kRadioIls, 110200000, 2, "Error: Invalid localizer frequency."},
        {Menu::kRadioIls, 0, 2, "Error: Invalid localizer frequency."},
        {Menu::kRadioLoc, 109500000, 0, "Error: No radio available."},
    };
    for (const auto& c : cases) {
        // Reset for each case. It stays null when the commands are valid, and that is how
        // commandsText tells the two outcomes apart.
        const wchar_t* error = nullptr;
        const std::vector<RadioCommand> commands = Menu::makeRadioCommands(c.usage, c.frequency, c.channels, &error);
        EXPECT_EQ(commandsText(commands, error), c.expected) << c.usage << " " << c.frequency << " " << c.channels;
    }
}

// The message boxes open right now.
std::vector<std::string> messageBoxes(gui::IGUIElement* root) {
    // Looks at the root's direct children only, in their order, so a box nested in another window
    // is not listed. An empty result means that no box is open.
    std::vector<std::string> texts;
    for (gui::IGUIElement* child : root->getChildren())
        if (auto* box = dynamic_cast<CMBox*>(child)) texts.push_back(toNarrow(box->getTextElement()->getText()));
    return texts;
}

TEST(MenuRadio, WithoutARadioBoxOneErrorAndNothingElse) {
    MenuFixture f;
    std::vector<std::vector<std::string>> seen;
    f.clickBar(Menu::kRadioButton);
    f.step([&] { seen.push_back(messageBoxes(f.root())); });
    // The back key answers the box; no second error follows.
    f.pressBack();
    f.wait(1);
    f.step([&] { seen.push_back(messageBoxes(f.root())); });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"Error: No radios connected."}, {}}));
    EXPECT_EQ(popupsShown(f.menu()), "none");
}

// Connects a real RadioClient to a local TCP and UDP peer, lets the menu read two channels from
// it, changes the usage, and compares the bytes that arrive at the peer with commands framed by
// the test.
TEST(MenuRadio, ReadsTheChannelsAndSendsOnlyWhatTheUserChanged) {
    MenuFixture f;
    fakebox::TcpPeer box;
    fakebox::UdpSender udp;
    const int udpPort = fakebox::freePort(SOCK_DGRAM);
    RadioClientServices services;
    // Makes a record by way of the factory for its type. The factory lives just for this call, and
    // a type without one gives null.
    services.createSensorData = [](std::int32_t type) -> ISensorData* {
        std::unique_ptr<ISensorDataFactory> factory(createSensorDataFactory(type));
        return factory ? factory->create() : nullptr;
    };
    services.setMessage = [](const void*, const std::string&, std::int32_t, std::int32_t) {};
    RadioClient client(services, "127.0.0.1", box.port(), udpPort);
    client.update();  // opens the UDP socket
    ASSERT_TRUE(box.accept(2000));
    // What every connection begins with: keep-alive and data request.
    ASSERT_EQ(box.read(20, 1000).size(), 20u);
    // Two channels, a localizer on 110.3 MHz and its glide slope; the box frames them by hand.
    fakebox::Bytes list = {2, 2};
    // After the two leading bytes the list is stored column by column: an 8-byte value for each
    // channel, then a mode byte for each, then an 8-byte frequency for each. The modes 2 and 3 are
    // the localizer and the glide slope, as in the commands of the test above.
    fakebox::appendLe(list, 7, 8);
    fakebox::appendLe(list, 8, 8);
    list.push_back(2);
    list.push_back(3);
    fakebox::appendLe(list, 110300000, 8);
    fakebox::appendLe(list, 335000000, 8);
    ASSERT_TRUE(udp.send(udpPort, fakebox::frame(list)));
    // The datagram arrives at some later moment, so the client is polled about once a millisecond,
    // up to a thousand times, and the loop ends as soon as both channels are known.
    for (int i = 0; i < 1000 && client.getChannelCount() < 2; ++i) {
        client.update();
        usleep(1000);
    }
    ASSERT_EQ(client.getChannelCount(), 2u);
    // The manager now refers to a local object that is destroyed before the fixture. The pointer
    // is therefore set back to null right after the main loop.
    f.app.context->sensorManager->setRadioClient(&client);

    std::vector<std::string> seen;
    const auto note = [&] {
        f.step([&] {
            // Frequency in MHz, selected usage and popups. The first text shows what the menu made
            // of the two modes: usage 2, the ILS, on 110.300.
            seen.push_back(toNarrow(f.menu().getRadioFrequencyBox()->getText()) + " " +
                           std::to_string(f.menu().getRadioUsageList()->getSelected()) + " " + popupsShown(f.menu()));
        });
    };
    f.clickBar(Menu::kRadioButton);
    note();
    // Closed unchanged: nothing is sent.
    f.pressBack();
    f.clickBar(Menu::kRadioButton);
    // ADS-B chosen in the list, then closed by a tap outside.
    f.step([&] {
        gui::IGUIListBox* usage = f.menu().getRadioUsageList();
        f.app.device->clickRow(usage, Menu::kRadioAdsb, 37);
    });
    note();
    // The commands go out when the popup closes, here by a tap away from it, and not when the row
    // is chosen.
    f.step([&] { f.app.clickAt(5, 5); });
    note();
    EXPECT_TRUE(f.runMainLoop());
    f.app.context->sensorManager->setRadioClient(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>({"110.300 2 radio", "110.300 1 radio", "110.300 1 none"}));

    // The box got exactly the two commands of the change.
    fakebox::Bytes expected;
    // ADS-B needs one channel: channel 0 goes to mode 1 on 1090 MHz, and channel 1 is switched to
    // mode 0 with the frequency that is still in the box, 110.3 MHz.
    for (const auto& [channel, mode, value] :
         {std::make_tuple(0, 1, 1090000000ull), std::make_tuple(1, 0, 110300000ull)}) {
        fakebox::Bytes payload = {0, static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(mode)};
        fakebox::appendLe(payload, value, 8);
        const fakebox::Bytes framed = fakebox::frame(payload);
        expected.insert(expected.end(), framed.begin(), framed.end());
    }
    fakebox::Bytes got;
    // Keep-alives may come between the commands; only command frames (payload type 0) are kept.
    for (int i = 0; i < 20 && got.size() < expected.size(); ++i) {
        // Frames are taken in pieces of 10 bytes, the length of a keep-alive. Byte 4 is the first
        // of the payload, its type: if it is not 0, the piece is dropped as a complete frame; if
        // it is 0, this is the first half of a command, and the other 10 bytes are read next. A
        // short read means that nothing more came in time.
        const fakebox::Bytes frame = box.read(10, 500);
        if (frame.size() < 10) break;
        if (frame[4] != 0) continue;
        const fakebox::Bytes rest = box.read(10, 500);
        got.insert(got.end(), frame.begin(), frame.end());
        got.insert(got.end(), rest.begin(), rest.end());
    }
    // Had the first, unchanged closing sent anything, those commands would stand in front and the
    // comparison would fail.
    EXPECT_EQ(got, expected);
}

// ---- Forwarding ----

// A forwarder kind whose settings dialog gives the answers queued by the test.
class AnsweringForwarderFactory : public test::FakeForwarderFactory {
public:
    using FakeForwarderFactory::FakeForwarderFactory;
    // Takes the next queued answer from the front; with none queued the dialog counts as
    // cancelled. The target is numbered by openings, including cancelled ones, so the forwarder
    // list shows which opening produced an entry: a refused first and an accepted second dialog
    // give "t2".
    bool settingsDialog() override {
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        target = "t" + std::to_string(++opened);
        return answer;
    }
    std::vector<bool> answers;
    int opened = 0;
};

// Adds and removes a forwarder from the popup and compares both lists, and the configuration on
// disk, after each action.
TEST(MenuForwarding, AddedAndRemovedForwardersPersistInTheConfiguration) {
    MenuFixture f;
    SensorManager& sensors = *f.app.context->sensorManager;
    auto* udp = new AnsweringForwarderFactory("UDP", true);
    // The order of registration is the order of the rows, LogFile in row 0 and UDP in row 1; the
    // click on the kind further down relies on it. The pointer to the UDP factory is kept so that
    // its answers can be queued and its dialogs counted.
    sensors.addForwarderFactory(new AnsweringForwarderFactory("LogFile", true));
    sensors.addForwarderFactory(udp);
    udp->answers = {false, true};
    std::vector<std::string> seen;
    const auto note = [&] {
        f.step([&] {
            std::string text = popupsShown(f.menu()) + ":";
            for (gui::IGUIListBox* list : {f.menu().getForwarderKindList(), f.menu().getForwarderList()}) {
                for (u32 i = 0; i < list->getItemCount(); ++i) text += " " + toNarrow(list->getListItem(i));
                text += " |";
            }
            IniFile ini(f.configPath);
            // Read from the file each time, so the text shows what was saved and not what the
            // manager holds. Until a first forwarder is stored the key is missing and the count
            // reads as empty.
            text += " count=" + ini.getValue("", "ForwarderCount");
            seen.push_back(text);
        });
    };
    f.clickBar(Menu::kMainButton);
    f.clickEntry(Menu::kForwardingEntry);
    note();
    // Add without a kind chosen does nothing; cancelled settings add nothing; accepted ones add one.
    f.step([&] { f.app.click(f.menu().getForwarderButton(0)); });
    f.step([&] {
        gui::IGUIListBox* kinds = f.menu().getForwarderKindList();
        f.app.device->clickRow(kinds, 1, 37);
    });
    f.step([&] { f.app.click(f.menu().getForwarderButton(0)); });
    f.wait(1);
    note();
    f.step([&] { f.app.click(f.menu().getForwarderButton(0)); });
    f.wait(1);
    note();
    f.step([&] {
        EXPECT_FALSE(f.menu().getForwarderButton(1)->isVisible()) << "Remove needs a selected forwarder";
        gui::IGUIListBox* list = f.menu().getForwarderList();
        f.app.device->clickRow(list, 0, 37);
    });
    f.wait(1);
    f.step([&] { f.app.click(f.menu().getForwarderButton(1)); });
    f.step([&] {
        CMBox* box = f.menu().getForwarderQuestion();
        ASSERT_NE(box, nullptr);
        f.app.click(box->getFirstButton());
    });
    f.wait(1);
    note();
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(udp->opened, 2);
    EXPECT_EQ(seen, std::vector<std::string>({
                        "forwarding: LogFile UDP | | count=",
                        "forwarding: LogFile UDP | | count=",
                        "forwarding: LogFile UDP | UDP:t2 | count=1",
                        // The answer's tap lay outside the popup, which closed.
                        "none: LogFile UDP | | count=0",
                    }));
    // Removing a forwarder also removes its section. A count of 0 alone would leave its settings
    // behind in the file.
    EXPECT_FALSE(IniFile(f.configPath).hasSection("F0"));
}

// ---- Flight plan ----

// A procedure with a fixed remaining distance and a route of the given length along a meridian.
class FixedProcedure : public IProcedure {
public:
    // The length is in nautical miles, of which a degree of latitude has 60, so a route of 20 ends
    // a third of a degree further on.
    FixedProcedure(std::string name, double remaining, double routeLength) : name_(std::move(name)) {
        remainingDistance = remaining;
        RoutePoint end;
        end.latitude = routeLength / 60.0;
        route = {RoutePoint(), end};
    }
    // Deliberately empty: a recalculation by the manager leaves the given route and distance as
    // the constructor set them.
    void rebuildRoute(double, double, double, double) override {}
    std::string getName() const override { return name_; }
    ProcedureKind getKind() const override { return kDirectProcedure; }

private:
    std::string name_;
};

// Puts the whole popup into one line: the open popups, "disabled" when the list is, the entries,
// the selected row in brackets, and the three totals. An empty plan shows as row [-1].
std::string planShown(Menu& menu) {
    gui::IGUIListBox* list = menu.getFlightPlanList();
    std::string text = popupsShown(menu) + (list->isEnabled() ? "" : " disabled") + ":";
    for (u32 i = 0; i < list->getItemCount(); ++i) text += " " + toNarrow(list->getListItem(i));
    text += " [" + std::to_string(list->getSelected()) + "]";
    for (const auto which : {Menu::kPlanDistance, Menu::kPlanTime, Menu::kPlanFuel})
        text += " | " + toNarrow(menu.getFlightPlanText(which)->getText());
    return text;
}

// The sensors loaded again with the record factories registered, as at start-up, so that the simulator has
// its records.
void reloadWithRecords(MenuFixture& f) {
    // The factories come first and the sensors are loaded again after them, because sensors loaded
    // by the fixture without factories have no records to give.
    SensorManager& sensors = *f.app.context->sensorManager;
    test::registerRecordFactories(sensors);
    sensors.clearSensors();
    IniFile ini(f.configPath);
    sensors.loadConfiguration(ini);
}

// A direct-to a position with a name of its own, so that the list tells the procedures apart.
class NamedDirect : public DirectProcedure {
public:
    // Longitude comes first, as in the base class, so (8.0, 51.0) is 8 E, 51 N.
    NamedDirect(std::string name, double longitude, double latitude)
        : DirectProcedure(longitude, latitude), name_(std::move(name)) {}
    std::string getName() const override { return name_; }

private:
    std::string name_;
};

// The routes are built by the procedure manager from the own position, which the position simulator holds at
// (8 E, 50 N) heading north. The expected totals are worked by hand on the sphere of 6371000.785 m
// (1 degree of arc = 60.0405 NM): the current procedure's remaining distance is the great circle from the
// aircraft to the end of its leg, each procedure after it adds its leg.
//   A to (8 E, 51 N), B to (8 E, 52 N), C to (9 E, 52 N).
//   P0-B = 2 degrees = 120.0809 NM; A-B = 60.0405 NM; P0-A = 60.0405 NM;
//   B-C = 2 asin(cos 52 sin 0.5) = 0.61564 degrees = 36.9643 NM;
//   A-C = acos(sin 51 sin 52 + cos 51 cos 52 cos 1) = 1.17790 degrees = 70.7220 NM;
//   P0-C = acos(sin 50 sin 52 + cos 50 cos 52 cos 1) = 2.09659 degrees = 125.8820 NM.
TEST(MenuFlightPlan, TotalsAndChainActionsFromThePopup) {
    // Follows one plan of three legs through typing, moving, choosing, deleting and clearing, with
    // the totals read after each action.
    MenuFixture f;
    reloadWithRecords(f);
    SensorManager& sensors = *f.app.context->sensorManager;
    // The own position is fixed before the procedures are added, since their routes are calculated
    // from it.
    sensors.setSimulationData(Vector2d(8.0, 50.0), 0, 1000);
    // The speed box starts at the ground speed the instruments read.
    dynamic_cast<GroundSpeed_Data*>(
        sensors.getSensor(SensorDataType::GroundSpeed)->getData(SensorDataType::GroundSpeed))
        ->groundSpeed = 87.6;
    ProcedureManager& procedures = *f.app.context->procedureManager;
    procedures.insertProcedure(new NamedDirect("A", 8.0, 51.0));
    procedures.insertProcedure(new NamedDirect("B", 8.0, 52.0));
    procedures.insertProcedure(new NamedDirect("C", 9.0, 52.0));
    // Each insertion made the new procedure current, which leaves C. Choosing B puts A behind the
    // aircraft, so the first total has to leave A's leg out.
    procedures.selectProcedure(1);
    ASSERT_TRUE(procedures.recalculate()) << "the simulator gives position and altitude";
    std::vector<std::string> seen;
    const auto note = [&] { f.step([&] { seen.push_back(planShown(f.menu())); }); };
    f.clickBar(Menu::kFlightPlanButton);
    note();
    // The ground speed of 87.6 appears rounded, and the first time is worked from the speed shown:
    // 157.4 / 88 = 1.79 hours.
    f.step([&] { seen.push_back(toNarrow(f.menu().getSpeedBox()->getText())); });
    // The consumption is per hour and is multiplied by the time: 157.4 NM at 100 knots are 1.574
    // hours, which at 30 give 47.2. Before it is typed the box counts as 0 and the fuel reads 0.0.
    f.app.scheduleTyping([&] { return f.menu().getSpeedBox(); }, L"100");
    f.app.scheduleTyping([&] { return f.menu().getConsumptionBox(); }, L"30");
    note();
    // Down, then up twice: B goes to the end, then to the front; the routes follow the new order.
    f.step([&] { f.app.click(f.menu().getFlightPlanButton(Menu::kPlanDown)); });
    note();
    f.step([&] { f.app.click(f.menu().getFlightPlanButton(Menu::kPlanUp)); });
    f.step([&] { f.app.click(f.menu().getFlightPlanButton(Menu::kPlanUp)); });
    note();
    // Choosing C makes it current: straight from the aircraft to its end, nothing after it.
    f.step([&] { f.app.device->clickRow(f.menu().getFlightPlanList(), 2, 37); });
    note();
    f.step([&] { f.app.click(f.menu().getFlightPlanButton(Menu::kPlanDelete)); });
    f.step([&] {
        CMBox* box = f.menu().getProcedureQuestion();
        ASSERT_NE(box, nullptr);
        // Deleting asks first. C is the last of the chain, so its predecessor A becomes current
        // and the total shrinks to A's distance alone.
        seen.push_back(toNarrow(box->getTextElement()->getText()));
        f.app.click(box->getFirstButton());
    });
    f.wait(1);
    note();
    // An empty chain: the list and its buttons are disabled and the totals keep their last texts. The bar
    // button toggles the popup.
    f.step([&] { procedures.clearProcedures(); });
    // The popup is still open, so this click closes it, and the text noted next still has the old
    // entries: the list is not refilled while hidden. The following click opens it on the empty
    // chain.
    f.clickBar(Menu::kFlightPlanButton);
    note();
    f.clickBar(Menu::kFlightPlanButton);
    note();
    f.step([&] {
        seen.push_back(std::string(f.menu().getFlightPlanButton(Menu::kPlanDelete)->isEnabled() ? "on" : "off") +
                       (f.menu().getFlightPlanButton(Menu::kPlanUp)->isEnabled() ? " on" : " off"));
        sensors.stopSimulation();
    });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, std::vector<std::string>({
                        // B current: P0-B 120.0809 + B-C 36.9643 = 157.0452 NM and the turns of the Direct-Tos
                        // from the course they start on, 157.4 NM; at 88 kts 1.79 h.
                        "plan: A B C [1] | Total distance [NM]: 157.4 | kts: 1.8h | /h: 0.0",
                        "88",
                        // At 100 kts 1.57 h, at 30 per hour 47.2.
                        "plan: A B C [1] | Total distance [NM]: 157.4 | kts: 1.6h | /h: 47.2",
                        // A C B, B current and last: P0-B 120.0809 NM.
                        "plan: A C B [2] | Total distance [NM]: 120.1 | kts: 1.2h | /h: 36.0",
                        // B A C: P0-B 120.0809 + B-A 60.0405 + A-C 70.7220 = 250.8434 NM and the turns, the one
                        // back from B towards A the longest: 254.0 NM.
                        "plan: B A C [0] | Total distance [NM]: 254.0 | kts: 2.5h | /h: 76.2",
                        // C current: P0-C 125.8820 NM.
                        "plan: B A C [2] | Total distance [NM]: 125.9 | kts: 1.3h | /h: 37.8",
                        "Do you really want to remove the selected Procedure?",
                        // B A, A current and last: P0-A 60.0405 NM.
                        "plan: B A [1] | Total distance [NM]: 60.0 | kts: 0.6h | /h: 18.0",
                        "none: B A [1] | Total distance [NM]: 60.0 | kts: 0.6h | /h: 18.0",
                        "plan disabled: [-1] | Total distance: n/A | kts: n/A | /h: n/A",
                        "off off",
                    }));
}

// In metric mode the totals read in kilometres at a speed in km/h; a ground speed that the producer does not
// know (-1) reads as dashes, not as a speed.
TEST(MenuFlightPlan, MetricTotalsAndAnUnknownSpeed) {
    MenuFixture f;
    reloadWithRecords(f);
    // Set directly on the screen manager, so that the test needs no second configuration; the
    // popup reads it when it is opened.
    f.app.context->screenManager->metricUnits = true;
    SensorManager& sensors = *f.app.context->sensorManager;
    sensors.setSimulationData(Vector2d(8.0, 50.0), 0, 1000);
    auto* speed = dynamic_cast<GroundSpeed_Data*>(
        sensors.getSensor(SensorDataType::GroundSpeed)->getData(SensorDataType::GroundSpeed));
    // 87.6 knots times 1.852 are 162.2 km/h, and the speed box shows 162. A's 111.2 km then take
    // 0.69 hours.
    speed->groundSpeed = 87.6;
    ProcedureManager& procedures = *f.app.context->procedureManager;
    std::vector<std::string> seen;
    const auto note = [&] {
        f.step([&] { seen.push_back(planShown(f.menu()) + " | " + toNarrow(f.menu().getSpeedBox()->getText())); });
    };
    f.clickBar(Menu::kFlightPlanButton);  // an empty plan: its speed's unit too
    note();
    f.clickBar(Menu::kFlightPlanButton);
    // The procedure is added in a step, because the first look, queued above, has to find the plan
    // empty.
    f.step([&] {
        procedures.insertProcedure(new NamedDirect("A", 8.0, 51.0));
        ASSERT_TRUE(procedures.recalculate());
    });
    f.clickBar(Menu::kFlightPlanButton);
    note();
    f.clickBar(Menu::kFlightPlanButton);
    // The popup is closed before the change and opened after it, since the speed is taken over on
    // opening. With no speed the distance stays and the time and fuel become n/A.
    f.step([&] { speed->groundSpeed = -1; });
    f.clickBar(Menu::kFlightPlanButton);
    note();
    f.step([&] { sensors.stopSimulation(); });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, std::vector<std::string>({
                        "plan disabled: [-1] | Total distance: n/A | km/h: n/A | /h: n/A | 162",
                        // P0-A 60.0405 NM = 111.2 km; 87.6 kts = 162 km/h: 0.69 h.
                        "plan: A [0] | Total distance [km]: 111.2 | km/h: 0.7h | /h: 0.0 | 162",
                        "plan: A [0] | Total distance [km]: 111.2 | km/h: n/A | /h: n/A | ---",
                    }));
}

// The speed box takes only a speed in range: a key that makes it none is refused where it is typed, and an empty
// box gives no totals rather than a time at speed 0.
TEST(MenuFlightPlan, SpeedBoxTakesOnlyASpeed) {
    // Types into the speed box and checks both the text it keeps and the totals that follow from
    // it.
    MenuFixture f;
    reloadWithRecords(f);
    SensorManager& sensors = *f.app.context->sensorManager;
    sensors.setSimulationData(Vector2d(8.0, 50.0), 0, 1000);
    ProcedureManager& procedures = *f.app.context->procedureManager;
    procedures.insertProcedure(new NamedDirect("A", 8.0, 51.0));
    ASSERT_TRUE(procedures.recalculate());
    std::vector<std::string> seen;
    const auto note = [&] {
        f.step([&] { seen.push_back(planShown(f.menu()) + " | " + toNarrow(f.menu().getSpeedBox()->getText())); });
    };
    f.clickBar(Menu::kFlightPlanButton);
    // Key by key: 1 stays, "e" is refused, the next two 9s make 19 and 199, and the last would
    // make 1999, which is out of range. At 199 knots the 60.0 NM take 0.30 hours.
    f.app.scheduleTyping([&] { return f.menu().getSpeedBox(); }, L"1e999");  // "e" and the last 9 refused
    note();
    // The typing replaces the earlier text. The digits 12 stay and the letters are refused; 60.0
    // NM at 12 knots are 5.0 hours.
    f.app.scheduleTyping([&] { return f.menu().getSpeedBox(); }, L"12abc");
    note();
    f.step([&] {
        irr::gui::IGUIEditBox* box = f.menu().getSpeedBox();
        // Setting the text from the program sends no event in Irrlicht, so the change event that
        // clearing by hand would cause is posted as well.
        box->setText(L"");
        f.app.device->postEventFromUser(test::guiEvent(box, irr::gui::EGET_EDITBOX_CHANGED));
    });
    note();
    f.step([&] { sensors.stopSimulation(); });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, std::vector<std::string>({
                        // P0-A 60.0405 NM.
                        "plan: A [0] | Total distance [NM]: 60.0 | kts: 0.3h | /h: 0.0 | 199",
                        "plan: A [0] | Total distance [NM]: 60.0 | kts: 5.0h | /h: 0.0 | 12",
                        "plan: A [0] | Total distance [NM]: 60.0 | kts: n/A | /h: n/A | ",
                    }));
}

// Works on the procedure manager alone, with procedures that have no length, to fix the rules of
// the chain on which the popup's buttons rely. No main loop is needed.
TEST(MenuFlightPlan, ChainOperationsOfTheProcedureManager) {
    MenuFixture f;
    ProcedureManager& procedures = *f.app.context->procedureManager;
    // Writes the names in order with a star behind the current one, so "AB*C" is a chain of three
    // with B current.
    const auto chain = [&] {
        std::string text;
        for (const auto& procedure : procedures.getProcedureList()) {
            text += procedure->getName();
            if (procedure.get() == procedures.getCurrentProcedure()) text += "*";
        }
        return text;
    };
    EXPECT_EQ(procedures.getCurrentProcedure(), procedures.getNullProcedure());
    // On an empty chain moving and deleting have to do nothing at all; the null procedure is
    // current then.
    procedures.moveCurrentUp();
    procedures.deleteCurrentProcedure();
    procedures.insertProcedure(new FixedProcedure("A", 0, 0));
    procedures.insertProcedure(new FixedProcedure("C", 0, 0));
    // An insertion goes behind the current procedure and becomes current itself. With A chosen, B
    // lands between A and C.
    procedures.selectProcedure(0);
    procedures.insertProcedure(new FixedProcedure("B", 0, 0));
    EXPECT_EQ(chain(), "AB*C");
    // Three entries have the indices 0 to 2, so 3 and -1 are both outside, and the choice stays as
    // it was.
    procedures.selectProcedure(3);
    procedures.selectProcedure(-1);
    EXPECT_EQ(chain(), "AB*C");
    // The second move finds B already at the end and changes nothing. Stepping with nextProcedure
    // further down stops at the last one in the same way.
    procedures.moveCurrentDown();
    procedures.moveCurrentDown();
    EXPECT_EQ(chain(), "ACB*");
    procedures.previousProcedure();
    EXPECT_EQ(chain(), "AC*B");
    procedures.nextProcedure();
    procedures.nextProcedure();
    EXPECT_EQ(chain(), "ACB*");
    // The last one deleted: its predecessor becomes current; otherwise its successor.
    procedures.deleteCurrentProcedure();
    EXPECT_EQ(chain(), "AC*");
    procedures.selectProcedure(0);
    procedures.deleteCurrentProcedure();
    EXPECT_EQ(chain(), "C*");
    procedures.deleteCurrentProcedure();
    EXPECT_EQ(chain(), "");
    EXPECT_EQ(procedures.getCurrentProcedure(), procedures.getNullProcedure());
}

// ---- Chart data of the simulator and custom element tests ----

// An element of a chosen type.
class TypedElement : public test::TestElement {
public:
    // The type's number is also handed on as text, which the popup shows in brackets behind the
    // name, as in "C1 (4)". The longitude depends on the type too, so elements of different types
    // do not share a place.
    TypedElement(const std::string& name, ChartElementType type)
        : TestElement(name, std::to_string(type), 10.0 + type, 50.0), type_(type) {}
    ChartElementType getType() override { return type_; }

private:
    ChartElementType type_;
};

// Chart elements by index (custom ones negative) and a factory per type that notes its edit forms; a new
// element from a form is a custom element named after its type.
class MenuChart : public IChart {
public:
    class Factory : public IChartElementFactory {
    public:
        // The kind is kept by reference, so the table it comes from has to outlive the chart.
        Factory(MenuChart* chart, const ChartElementKind& kind) : chart_(chart), type_(kind.type), kind_(kind) {}
        std::unique_ptr<IChartElement> createElement(IIndexCorrectionCallback*) override { return nullptr; }
        // Writes down the request instead of opening a form: "4 edit -1" is an edit of element -1
        // of type 4. A given position or a foreign chart would add to the text, so a comparison
        // with the plain text rules both out. A new element goes to the end of the custom
        // elements, which makes it the last one shown.
        void editElement(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position) override {
            chart_->edits.push_back(std::to_string(type_) + (isNew ? " new " : " edit ") + std::to_string(index) +
                                    (position ? " at" : "") + (chart == chart_ ? "" : " other chart"));
            if (isNew) chart_->customs.emplace_back(new TypedElement("T" + std::to_string(type_), type_));
        }
        std::wstring getDisplayName() override { return kind_.displayName; }
        std::string getTypeName() override { return kind_.typeName; }

    private:
        MenuChart* chart_;
        ChartElementType type_;
        const ChartElementKind& kind_;
    };

    // One slot for each type number. A type that the table of kinds does not list would keep a
    // null factory.
    MenuChart() : factories(kChartElementTypeCount) {
        for (const ChartElementKind& kind : chartElementKinds())
            factories[static_cast<std::size_t>(kind.type)] = std::make_unique<Factory>(this, kind);
    }
    void onLowMemory() override {}
    TerrainManager* getTerrainManager() override { return nullptr; }
    // Only the element's name is turned to upper case, so the prefix has to arrive in upper case
    // already; the simulator test types "edd" and finds EDDF. The second argument is ignored.
    std::vector<std::int32_t> findByName(const std::string& prefix, std::int32_t) override {
        std::vector<std::int32_t> found;
        for (const auto& entry : elements)
            if (startsWith(toUpper(entry.second->getDisplayName(false, false)), prefix)) found.push_back(entry.first);
        return found;
    }
    IChartElement* getElement(std::int32_t index) override {
        if (index < 0) {
            // Custom element p, counted from 1, has the index -p, so -1 is customs[0]. The value
            // is widened to 64 bits before the sign changes, because the smallest 32-bit number
            // has no positive counterpart. Beyond the end the result is null.
            const std::size_t p = static_cast<std::size_t>(-static_cast<std::int64_t>(index));
            return p <= customs.size() ? customs[p - 1].get() : nullptr;
        }
        const auto found = elements.find(index);
        return found == elements.end() ? nullptr : found->second.get();
    }
    IChartElementFactory* getElementFactory(std::int32_t type) override {
        return type >= 0 && type < kChartElementTypeCount ? factories[static_cast<std::size_t>(type)].get() : nullptr;
    }
    std::uint32_t getCustomElementCount() override { return static_cast<std::uint32_t>(customs.size()); }
    void deleteCustomElement(std::int32_t index) override {
        // Noted before the range check, so a request for an element that does not exist still
        // appears in the list.
        deleted.push_back(index);
        const std::size_t p = static_cast<std::size_t>(-static_cast<std::int64_t>(index));
        if (index >= 0 || p > customs.size()) return;
        // The last element moves into the gap and takes over the index of the removed one; the
        // others keep theirs. If the last one itself is removed, the move changes nothing and
        // pop_back takes it away.
        customs[p - 1] = std::move(customs.back());
        customs.pop_back();
    }

    std::map<std::int32_t, std::unique_ptr<IChartElement>> elements;
    std::vector<std::unique_ptr<IChartElement>> customs;
    std::vector<std::unique_ptr<Factory>> factories;
    std::vector<std::string> edits;
    std::vector<std::int32_t> deleted;
};

// Notes where each icon went and paints it blue.
class IconRenderer : public test::NullRenderer {
public:
    explicit IconRenderer(video::IVideoDriver* driver) : driver_(driver) {}
    // The text holds the element's name and the four edges of the rectangle. The painting matters
    // for the screenshot test, which looks for the blue in the middle of the preview.
    void drawIcon(IChartElement* element, const core::recti& rect) override {
        drawn.push_back(element->getName(0) + " " + std::to_string(rect.UpperLeftCorner.X) + "," +
                        std::to_string(rect.UpperLeftCorner.Y) + "," + std::to_string(rect.LowerRightCorner.X) + "," +
                        std::to_string(rect.LowerRightCorner.Y));
        driver_->draw2DRectangle(video::SColor(255, 0, 0, 255), rect);
    }
    std::vector<std::string> drawn;

private:
    video::IVideoDriver* driver_;
};

// Puts the chart and one icon renderer for every type into the application and rebuilds the menu on them;
// gives the application its own renderers back at the end.
struct ChartInstaller {
    ChartInstaller(MenuFixture& f, MenuChart* chart)
        : context(*f.app.context), renderer(f.app.device->getVideoDriver()) {
        // The screen takes over the chart, so the caller must not delete it, though its raw
        // pointer stays usable while the screen keeps the chart.
        f.screen().chart.reset(chart);
        for (int type = 0; type < kChartElementTypeCount; ++type) {
            // One renderer serves every type. The former pointers are kept, since the context has
            // to have them back before this object's renderer is destroyed.
            saved[type] = context.chartElementRenderers[type];
            context.chartElementRenderers[type] = &renderer;
        }
        // The old menu goes first, so that two menus never exist side by side in the GUI; then the
        // new one is built with the chart and the renderers in place.
        f.screen().menu.reset();
        f.screen().menu = std::make_unique<Menu>(&context, false);
    }
    // Declared after the fixture, an installer is destroyed before it, while the context still
    // exists. The chart and the new menu stay with the screen.
    ~ChartInstaller() {
        for (int type = 0; type < kChartElementTypeCount; ++type) context.chartElementRenderers[type] = saved[type];
    }
    AppContext& context;
    IconRenderer renderer;
    IChartElementRenderer* saved[kChartElementTypeCount] = {};
};

// ---- Position simulator ----

TEST(MenuSimulator, AltitudeAndHeadingOfTheSimulation) {
    // One airport object serves all rows and has its elevation rewritten for each.
    AirportElement airport;
    TypedElement vor("VOR", VOR);
    // An airport of known elevation: 5000 ft above it; anything else 5000 ft, in metres.
    const struct {
        std::int32_t elevation;
        IChartElement* element;
        std::int32_t metres;
    } altitudes[] = {{1000, &airport, 1829},  {0, &airport, 1524}, {-6000, &airport, 1524},
                     {-1000, &airport, 1219}, {0, &vor, 1524},     {0, nullptr, 1524}};
    for (const auto& row : altitudes) {
        airport.elevation = row.elevation;
        EXPECT_EQ(Menu::simulationAltitude(row.element), row.metres) << row.elevation;
    }
    // Any whole number is brought into 0 to 359: -30 becomes 330, 400 becomes 40, and 360 and -360
    // both become 0.
    const std::pair<int, int> headings[] = {{-30, 330}, {400, 40}, {0, 0}, {359, 359}, {360, 0}, {-360, 0}};
    for (const auto& [entered, heading] : headings) EXPECT_EQ(Menu::simulationHeading(entered), heading) << entered;
}

TEST(MenuSimulator, StartsAtTheChosenElementAndStops) {
    // Searches for an airport, starts the simulation there, reads the position back through the
    // sensors as an instrument would, and stops it again.
    MenuFixture f;
    auto* chart = new MenuChart;
    auto* airport = new AirportElement;
    airport->ident = "EDDF";
    airport->name = "FRANKFURT";
    airport->elevation = 1000;
    airport->longitude = 8.57;
    airport->latitude = 50.03;
    chart->elements[100].reset(airport);
    chart->elements[101].reset(new TypedElement("FFM", VOR));
    ChartInstaller installer(f, chart);
    SensorManager& sensors = *f.app.context->sensorManager;
    reloadWithRecords(f);
    // Filled in by a step while the simulation runs and used after the stop merely to compare
    // addresses.
    ISensor* simulator = nullptr;
    std::vector<std::string> seen;
    const auto note = [&] {
        f.step([&] {
            // The simulator's controls are found by name; "ldest" is the list of search results.
            // The text also says whether the simulation is on.
            auto* list = static_cast<gui::IGUIListBox*>(f.menu().getSimulatorElement("ldest"));
            std::string text = popupsShown(f.menu()) + (sensors.isSimulationActive() ? " on:" : " off:");
            for (u32 i = 0; i < list->getItemCount(); ++i) text += " " + toNarrow(list->getListItem(i));
            seen.push_back(text);
        });
    };
    f.clickBar(Menu::kMainButton);
    f.clickEntry(Menu::kSimulatorEntry);
    note();
    // Nothing chosen: the message, and the popup stays.
    f.step([&] { f.app.click(f.menu().getSimulatorElement("bstart")); });
    f.step([&] {
        CMBox* box = f.menu().getInfoBox();
        ASSERT_NE(box, nullptr);
        seen.push_back(toNarrow(box->getTextElement()->getText()));
        f.app.click(box->getFirstButton());
    });
    note();
    f.app.scheduleTyping([&] { return f.menu().getSimulatorElement("edest"); }, L"edd");
    note();
    f.step([&] { f.app.device->clickRow(f.menu().getSimulatorElement("ldest"), 0, 37); });
    f.app.scheduleTyping([&] { return f.menu().getSimulatorElement("eheading"); }, L"-30");
    f.step([&] { f.app.click(f.menu().getSimulatorElement("bstart")); });
    note();
    // Every instrument now reads the simulator, at warning level 2.
    f.step([&] {
        std::string levels;
        // The sensor serving type 0 is taken for the simulator, and each type then has to be
        // served by the same one. Any other sensor puts a "-" into the text, which then no longer
        // matches the row of 2s.
        simulator = sensors.getSensor(0);
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            ISensor* sensor = sensors.getSensor(type);
            levels += sensor == simulator ? std::to_string(sensor->getWarningLevel(type)) : "-";
        }
        seen.push_back(levels);
        auto* position = dynamic_cast<Position_Data*>(
            sensors.getSensor(SensorDataType::Position)->getData(SensorDataType::Position));
        auto* heading =
            dynamic_cast<Heading_Data*>(sensors.getSensor(SensorDataType::Heading)->getData(SensorDataType::Heading));
        auto* altitude = dynamic_cast<Altitude_Data*>(
            sensors.getSensor(SensorDataType::Altitude)->getData(SensorDataType::Altitude));
        ASSERT_TRUE(position && heading && altitude);
        // Position as chosen, the entered heading of -30 read as 330, and the altitude of 1829 m
        // from the airport's 1000 ft plus 5000.
        seen.push_back(formatNumber(2, position->longitude) + " " + formatNumber(2, position->latitude) + " " +
                       formatNumber(0, heading->heading) + " " + formatNumber(0, altitude->altitude));
    });
    f.clickBar(Menu::kMainButton);
    f.clickEntry(Menu::kSimulatorEntry);
    f.step([&] { f.app.click(f.menu().getSimulatorElement("bstop")); });
    note();
    f.step([&] {
        // After the stop each type must have left the simulator; the check does not depend on
        // which sensor takes over.
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type)
            EXPECT_NE(sensors.getSensor(type), simulator) << type;
    });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, std::vector<std::string>({
                        "simulator off:",
                        "Error: No Chart Element selected.",
                        "simulator off:",
                        "simulator off: EDDF - FRANKFURT - Airport",
                        "none on: EDDF - FRANKFURT - Airport",
                        std::string(kSensorDataTypeCount, '2'),
                        "8.57 50.03 330 1829",
                        "none off: EDDF - FRANKFURT - Airport",
                    }));
}

// ---- Custom chart elements ----

std::string customShown(Menu& menu) {
    // Four signs tell whether the label, the scroll bar, Edit and Remove are visible, followed by
    // the label's text and the bar's position. Text and position are given for hidden controls
    // too, so an old value can stand behind four minus signs.
    std::string text = popupsShown(menu) + ":";
    for (gui::IGUIElement* element : {static_cast<gui::IGUIElement*>(menu.getCustomLabel()),
                                      static_cast<gui::IGUIElement*>(menu.getCustomScrollBar()),
                                      static_cast<gui::IGUIElement*>(menu.getCustomButton(Menu::kEditElement)),
                                      static_cast<gui::IGUIElement*>(menu.getCustomButton(Menu::kRemoveElement))})
        text += element->isVisible() ? " +" : " -";
    text +=
        " " + toNarrow(menu.getCustomLabel()->getText()) + " @" + std::to_string(menu.getCustomScrollBar()->getPos());
    return text;
}

// Starts with three custom elements, C1 to C3, adds one of each type, then removes the last and
// finally the only remaining one.
TEST(MenuCustomElements, CreatedEditedAndRemovedForEveryType) {
    MenuFixture f;
    auto* chart = new MenuChart;
    for (const ChartElementType type : {MARK, VOR, AIRPORT})
        chart->customs.emplace_back(new TypedElement("C" + std::to_string(chart->customs.size() + 1), type));
    ChartInstaller installer(f, chart);
    // The chain gets one procedure so that the removal of an element can be seen to clear it.
    f.app.context->procedureManager->insertProcedure(new FixedProcedure("A", 1, 1));
    std::vector<std::string> seen;
    const auto note = [&] { f.step([&] { seen.push_back(customShown(f.menu())); }); };
    const auto open = [&] {
        f.clickBar(Menu::kMainButton);
        f.clickEntry(Menu::kCustomElementsEntry);
    };
    f.step([&] {
        gui::IGUIComboBox* types = f.menu().getElementTypeBox();
        std::string text = "types:";
        // The item's data is the type number that Create uses, so name and number are recorded
        // together.
        for (u32 i = 0; i < types->getItemCount(); ++i)
            text += " " + toNarrow(types->getItem(i)) + "=" + std::to_string(types->getItemData(i));
        seen.push_back(text);
    });
    open();
    note();
    // The preview draws element -3 in the preview rectangle, moved by the popup's corner.
    f.step([&] {
        f.menu().drawChartElementPreview();
        const core::recti rect = f.menu().getCustomPreviewRect() +
                                 f.menu().getPopup(Menu::kCustomElementPopup)->getAbsolutePosition().UpperLeftCorner;
        EXPECT_EQ(rect, core::recti(550, 217, 790, 405));
        seen.push_back(installer.renderer.drawn.empty() ? "no icon" : installer.renderer.drawn.back());
    });
    f.step([&] {
        // The popup opened on the last element, position 3. Position 1 selects C1, index -1; the
        // event is posted by hand because setPos sends none.
        f.menu().getCustomScrollBar()->setPos(1);
        SEvent event{};
        event.EventType = EET_GUI_EVENT;
        event.GUIEvent.Caller = f.menu().getCustomScrollBar();
        event.GUIEvent.EventType = gui::EGET_SCROLL_BAR_CHANGED;
        f.app.device->postEventFromUser(event);
    });
    note();
    f.step([&] { f.app.click(f.menu().getCustomButton(Menu::kEditElement)); });
    // Create New with no type chosen does nothing.
    f.step([&] { f.app.click(f.menu().getCustomButton(Menu::kCreateElement)); });
    note();
    // One new element of every type through its factory's form.
    for (int type = 0; type < kChartElementTypeCount; ++type) {
        // The popup is still open for the first type, and Create closes it, so it is opened again
        // for each further one.
        if (type > 0) open();
        f.app.scheduleChoice([&] { return f.menu().getElementTypeBox(); }, type);
        f.step([&] { f.app.click(f.menu().getCustomButton(Menu::kCreateElement)); });
    }
    // The popup is closed now and shows what it had when it opened for the last type: three old
    // elements and one for each earlier type, which makes 2 + kChartElementTypeCount.
    note();
    open();
    note();
    // Removing the last element clears every procedure.
    f.step([&] { f.app.click(f.menu().getCustomButton(Menu::kRemoveElement)); });
    f.step([&] {
        CMBox* box = f.menu().getElementQuestion();
        ASSERT_NE(box, nullptr);
        seen.push_back(toNarrow(box->getTextElement()->getText()));
        f.app.click(box->getFirstButton());
    });
    f.wait(1);
    note();
    f.step([&] {
        seen.push_back(std::to_string(f.app.context->procedureManager->getProcedureList().size()) + " procedures");
        // Cuts the chart down to C1 behind the menu's back, so that the next removal leaves no
        // custom element.
        chart->customs.resize(1);
    });
    // The last one removed: reopened, the popup shows neither label, scroll bar, Edit nor Remove.
    open();
    f.step([&] { f.app.click(f.menu().getCustomButton(Menu::kRemoveElement)); });
    f.step([&] { f.app.click(f.menu().getElementQuestion()->getFirstButton()); });
    open();
    f.step([&] {
        core::recti screen(0, 0, 800, 600);
        // Drawing brings the controls up to date with the empty chart. The list of drawn icons is
        // emptied before the preview is drawn, so an icon found there would come from that call.
        f.menu().render(screen);
        installer.renderer.drawn.clear();
        f.menu().drawChartElementPreview();
        seen.push_back(customShown(f.menu()) + (installer.renderer.drawn.empty() ? " no icon" : " icon"));
    });
    EXPECT_TRUE(f.runMainLoop());
    // The kinds table names the types, in the order of their ids; a new element per type follows the three.
    std::string types = "types:";
    std::vector<std::string> edits = {"4 edit -1"};
    for (int type = 0; type < kChartElementTypeCount; ++type) {
        types += " " + toNarrow(findChartElementKind(type)->displayName) + "=" + std::to_string(type);
        // A form for a new element is opened with index 0, since the element has no index yet.
        edits.push_back(std::to_string(type) + " new 0");
    }
    const int last = kChartElementTypeCount - 1;
    const std::string lastMade =
        "T" + std::to_string(last) + " (" + std::to_string(last) + ") @" + std::to_string(3 + kChartElementTypeCount);
    EXPECT_EQ(chart->edits, edits);
    // The first removal hits the last of 3 + kChartElementTypeCount elements, the second the one
    // that was left.
    EXPECT_EQ(chart->deleted, std::vector<std::int32_t>({-(3 + kChartElementTypeCount), -1}));
    EXPECT_EQ(seen, std::vector<std::string>({
                        types,
                        "custom: + + + + C3 (7) @3",
                        "C3 550,217,790,405",
                        "custom: + + + + C1 (4) @1",
                        "custom: + + + + C1 (4) @1",
                        // Last shown when the popup opened for the last type.
                        "none: + + + + T" + std::to_string(last - 1) + " (" + std::to_string(last - 1) + ") @" +
                            std::to_string(2 + kChartElementTypeCount),
                        "custom: + + + + " + lastMade,
                        "Do you really want to remove the selected ChartElement?",
                        "none: + + + + " + lastMade,
                        "0 procedures",
                        "custom: - - - - C1 (4) @1 no icon",
                    }));
}

// Draws with the real OpenGL driver and looks at single pixels of a screenshot. Without a display
// or a window it is skipped, not failed.
TEST(MenuDrawing, ScreenshotShowsTheBarThePreviewAndThePopup) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::keepGlDriverLoaded();
    // The process number in the name keeps runs at the same time from writing to one file.
    const std::string path = "/tmp/altivue-menu-" + std::to_string(getpid()) + ".png";
    MenuFixture f(config(), video::EDT_OPENGL, path);
    if (!f.app.device) GTEST_SKIP() << "no OpenGL window";
    f.clickBar(Menu::kMainButton);
    // Here the frame limit ends the loop, not a quit step, so the popup is still open in the last
    // frames. The plain loop is called because the fixture's version would queue a quit and expect
    // the script to be finished.
    f.app.device->limitFrames(8);
    altivue::runMainLoop(*f.app.context);
    ASSERT_TRUE(f.app.report.screenshotWritten);

    video::IImage* image = f.app.device->getVideoDriver()->createImageFromFile(path.c_str());
    ASSERT_NE(image, nullptr);
    // Page 0's red panel fills the screen left of the popup; the popup covers it on the right.
    EXPECT_TRUE(test::near(image->getPixel(200, 200), video::SColor(255, 255, 0, 0), 4))
        << std::hex << image->getPixel(200, 200).color;
    EXPECT_FALSE(test::near(image->getPixel(700, 300), video::SColor(255, 255, 0, 0), 60))
        << std::hex << image->getPixel(700, 300).color;
    // The next-page preview shows page 1's green panel.
    const core::position2di centre = f.menu().getNextPagePreviewRect().getCenter();
    EXPECT_TRUE(test::near(image->getPixel(centre.X, centre.Y), video::SColor(255, 0, 255, 0), 4))
        << std::hex << image->getPixel(centre.X, centre.Y).color;
    // The bar is drawn over the panel along the bottom edge.
    EXPECT_FALSE(test::near(image->getPixel(250, 590), video::SColor(255, 255, 0, 0), 60))
        << std::hex << image->getPixel(250, 590).color;
    // The image was created for the caller, who has to give up the reference.
    image->drop();
    std::remove(path.c_str());
}

TEST(MenuDrawing, ScreenshotsOfTheFlightPlanSimulatorAndCustomElementPopups) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::keepGlDriverLoaded();
    // Each popup gets an application of its own; the file name is the same each time, because the
    // file is renamed or removed before the next round.
    for (const Menu::Popup popup : {Menu::kFlightPlanPopup, Menu::kSimulatorPopup, Menu::kCustomElementPopup}) {
        const std::string path = "/tmp/altivue-popup-" + std::to_string(getpid()) + ".png";
        MenuFixture f(config(), video::EDT_OPENGL, path);
        if (!f.app.device) GTEST_SKIP() << "no OpenGL window";
        auto* chart = new MenuChart;
        chart->customs.emplace_back(new TypedElement("C1", MARK));
        ChartInstaller installer(f, chart);
        if (popup == Menu::kFlightPlanPopup) {
            f.app.context->procedureManager->insertProcedure(new FixedProcedure("A", 12.3, 20.0));
            f.clickBar(Menu::kFlightPlanButton);
        } else {
            f.clickBar(Menu::kMainButton);
            f.clickEntry(popup == Menu::kSimulatorPopup ? Menu::kSimulatorEntry : Menu::kCustomElementsEntry);
        }
        f.app.device->limitFrames(10);
        altivue::runMainLoop(*f.app.context);
        ASSERT_TRUE(f.app.report.screenshotWritten) << popup;
        ASSERT_TRUE(f.menu().getPopup(popup)->isVisible()) << popup;

        video::IImage* image = f.app.device->getVideoDriver()->createImageFromFile(path.c_str());
        ASSERT_NE(image, nullptr);
        const core::recti area = f.menu().getPopup(popup)->getAbsolutePosition();
        // The popup covers page 0's red panel; left of it (or above the centred ones' edge) the panel shows.
        const core::position2di inside(area.UpperLeftCorner.X + 5, area.getCenter().Y);
        // The two comparisons use different tolerances: a pixel that has to be red may differ by
        // 4, while one that must not be red has to be further away than 60, so that a slightly
        // tinted panel does not count as the popup.
        EXPECT_FALSE(test::near(image->getPixel(inside.X, inside.Y), video::SColor(255, 255, 0, 0), 60))
            << popup << " " << std::hex << image->getPixel(inside.X, inside.Y).color;
        EXPECT_TRUE(test::near(image->getPixel(area.UpperLeftCorner.X - 5, 300), video::SColor(255, 255, 0, 0), 4))
            << popup << " " << std::hex << image->getPixel(area.UpperLeftCorner.X - 5, 300).color;
        if (popup == Menu::kCustomElementPopup) {
            // The element's icon, painted blue by its renderer, in the preview rectangle.
            const core::position2di centre = (f.menu().getCustomPreviewRect() + area.UpperLeftCorner).getCenter();
            EXPECT_TRUE(test::near(image->getPixel(centre.X, centre.Y), video::SColor(255, 0, 0, 255), 4))
                << std::hex << image->getPixel(centre.X, centre.Y).color;
        }
        // The total itself follows the manager's recalculation from the own position.
        if (popup == Menu::kFlightPlanPopup)
            EXPECT_EQ(
                toNarrow(f.menu().getFlightPlanText(Menu::kPlanDistance)->getText()).rfind("Total distance [NM]: ", 0),
                0u);
        image->drop();
        // With this variable set the picture is kept under the popup's number, so that the three
        // can be looked at afterwards.
        if (std::getenv("ALTIVUE_KEEP_SCREENSHOTS"))
            std::rename(path.c_str(), ("/tmp/altivue-popup-" + std::to_string(popup) + ".png").c_str());
        else
            std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace altivue

namespace altivue {
namespace {

// Closing the chart data window without installing or removing data keeps the procedure chain; data that changed
// (the display is then rebuilt) clears it, since the element indices may now name other elements.
TEST(MenuDownload, ClosingTheWindowKeepsTheProcedureChainUnlessTheDataChanged) {
    // Runs once with the window simply closed and once with a rebuild requested while it is open.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "data changed" : "window closed");
        MenuFixture f;
        ProcedureManager& procedures = *f.app.context->procedureManager;
        procedures.insertProcedure(new DirectProcedure(8.0, 49.0));
        f.clickBar(Menu::kMainButton);
        f.clickEntry(Menu::kDownloadEntry);
        // The chart data window opens; the user closes it. Data installed there asks for a rebuild of the display,
        // which runs after the menu's handler.
        f.step([&] {
            // Requesting the rebuild has the same effect on the menu as installed data would,
            // without a download.
            if (changed) f.screen().requestRebuild();
            irr::gui::IGUIElement* close = f.app.context->updateManager->getElement("Close");
            ASSERT_NE(close, nullptr);
            f.app.click(close);
        });
        // Starts at a number that neither case expects, so a step that never ran makes the
        // comparison fail.
        std::size_t chain = 99;
        f.step([&] { chain = procedures.getProcedureList().size(); });
        EXPECT_TRUE(f.runMainLoop());
        EXPECT_EQ(chain, changed ? 0u : 1u);
    }
}

}  // namespace
}  // namespace altivue
