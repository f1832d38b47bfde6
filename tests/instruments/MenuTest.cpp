#include "instruments/Menu.h"

#include "app/Application.h"
#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "sensors/ISensor.h"
#include "sensors/RadioClient.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"
#include "tests/sensors/FakeRadioBox.h"
#include "tests/sensors/FakeSensors.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/GlDriverSupport.h"
#include "tests/support/PlaybackApp.h"
#include "tests/support/ScreenTestSupport.h"
#include "tests/support/TestFiles.h"
#include "ui/CHyperTextElement.h"
#include "ui/CMBox.h"
#include "ui/EventReceiver.h"
#include "ui/Skin.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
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
    std::string getName() const override { return "replay"; }
    bool update() override { return false; }
    bool hasNewData(std::int32_t) const override { return false; }
    ISensorData* getData(std::int32_t) override { return nullptr; }
    bool supportsType(std::int32_t) const override { return false; }
    std::vector<std::int32_t> getTypes() const override { return {}; }
    SensorWarningLevel getWarningLevel(std::int32_t) const override { return GOOD; }
    float getPosition() const override { return position; }
    void setPosition(float fraction) override { position = fraction; }
    float position = 0.0f;
};

// The URLs that would have been opened.
std::vector<std::string> openedURLs;
bool recordURL(const std::string& url) {
    openedURLs.push_back(url);
    return true;
}

// Recording panels whose previews are filled with the panel's colour.
class PaintingFactory : public test::RecordingFactory {
public:
    explicit PaintingFactory(AppContext* context) : RecordingFactory(context), context_(context) {}
    void load(IniFile& ini, const std::string& section) override {
        RecordingFactory::load(ini, section);
        colour_ = static_cast<u32>(std::stoul("0" + ini.getValue(section, "Color"), nullptr, 16));
    }
    void drawPreview(const core::recti& rect) override {
        RecordingFactory::drawPreview(rect);
        if (colour_) context_->device->getVideoDriver()->draw2DRectangle(video::SColor(colour_), rect);
    }

private:
    AppContext* context_;
    u32 colour_ = 0;
};

// Two pages: a red panel on page 0, a green one on page 1. Preset remembered unless asked otherwise.
std::string config(const std::string& extra = "optimized = 0\n") {
    return "PanelCount = 2\nfont = \nunits = ft|nm|knots\n" + extra + "\n" +
           recordingSection(0, "red", 0, "Color = ffff0000\n") + recordingSection(1, "green", 1, "Color = ff00ff00\n");
}

struct MenuFixture {
    explicit MenuFixture(const std::string& text = config(), video::E_DRIVER_TYPE driver = video::EDT_NULL,
                         const std::string& screenshot = "")
        : app(driver, 800, 600, screenshot) {
        setURLOpener(&recordURL);
        openedURLs.clear();
        if (!app.device) return;
        factory = new PaintingFactory(app.context.get());
        screen().registerPanelFactory(factory);
        configPath = app.context->getFullPath("data/config.ini");
        testing_files::writeFile(configPath, text);
        IniFile ini(configPath);
        app.context->sensorManager->loadConfiguration(ini);
        screen().loadConfiguration(ini, nullptr, false);
        journal.clear();
    }
    ~MenuFixture() { setURLOpener(nullptr); }

    ScreenManager& screen() { return *app.context->screenManager; }
    Menu& menu() { return *screen().getMenu(); }
    gui::IGUIElement* root() { return app.gui()->getRootGUIElement(); }
    void step(std::function<void()> action) { app.device->then(std::move(action)); }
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
    // Waits until a rebuild has made a menu other than `old`.
    void waitForNewMenu(const Menu* old) {
        waitUntil(
            [this, old] { return screen().getMenu() && screen().getMenu() != old && !screen().isRebuildRequested(); });
    }
    void pressBack() {
        step([this] { app.device->pressKey(KEY_ESCAPE); });
    }
    // Runs the program's main loop until a step ends it; false when the frame limit ended it.
    bool runMainLoop() {
        step([this] { app.context->setQuitFlag(true); });
        altivue::runMainLoop(*app.context);
        EXPECT_TRUE(app.device->isScriptDone()) << "the loop ended before the script";
        return app.context->getQuitFlag();
    }

    PlaybackApp app;
    PaintingFactory* factory = nullptr;  // owned by the screen
    std::string configPath;
};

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
            EXPECT_EQ(button->getID(), skin.getStyleIndex(styles[coloured][i])) << i << " " << coloured;
            EXPECT_STREQ(button->getText(), captions[i]);
        }
        EXPECT_NE(skin.getStyleIndex("menuStdRow"), skin.getStyleIndex("stdRow"));
    }
}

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
    const auto note = [&] { f.step([&] { seen.push_back(popupsShown(f.menu())); }); };
    f.clickBar(Menu::kMainButton);
    note();
    f.step([&] { EXPECT_EQ(f.app.gui()->getFocus(), f.menu().getPopup(Menu::kMainPopup)); });
    f.clickEntry(Menu::kSetupEntry);
    note();
    f.clickEntry(Menu::kSetupEntry);
    note();
    // A tap outside the popup, above the bar, closes it and does not reach the panel below.
    f.step([&] {
        journal.clear();
        f.screen().handleEvent(test::mouseEvent(EMIE_LMOUSE_LEFT_UP, 100, 100));
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "red:event"), 0);
    });
    note();
    // With no popup the panel gets the touch.
    f.step([&] {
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
            f.app.click(yes ? box->getFirstButton() : box->getSecondButton());
        });
        f.step([&] { seen.push_back(f.menu().getExitQuestion() ? "open" : "answered"); });
        if (yes) {
            altivue::runMainLoop(*f.app.context);
            EXPECT_TRUE(f.app.context->getQuitFlag()) << "Yes ends the program";
            EXPECT_TRUE(f.app.device->isScriptDone());
        } else {
            EXPECT_TRUE(f.runMainLoop());
        }
        EXPECT_EQ(seen, std::vector<std::string>({"none", "Do you whish to exit Altivue?", "answered"})) << yes;
    }
}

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
    f.step([&] { pages.push_back(f.app.gui()->getFocus() ? 99 : 0); });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(pages, std::vector<u32>({1, 0, 1, 0}));
}

TEST(MenuReplay, ControlsShowOnlyWithAReplaySensorAndDriveIt) {
    MenuFixture f;
    SensorManager& sensors = *f.app.context->sensorManager;
    core::recti screen(0, 0, 800, 600);
    f.menu().render(screen);
    EXPECT_FALSE(f.menu().getPopupButton(Menu::kStopReplay)->isVisible());
    EXPECT_FALSE(f.menu().getPositionBar()->isVisible());

    FakeReplay replay;
    sensors.updatePrimarySensor(&replay);
    replay.position = 0.5f;
    std::vector<std::string> seen;
    const auto note = [&] {
        f.step([&] {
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
    f.clickEntry(Menu::kPauseReplay);
    f.clickEntry(Menu::kStopReplay);
    note();
    for (int i = 0; i < 4; ++i) f.clickEntry(Menu::kSlowerReplay);
    note();
    for (int i = 0; i < 12; ++i) f.clickEntry(Menu::kSlowerReplay);
    f.step([&] { EXPECT_NEAR(sensors.getPlaySpeed(), 0.2f, 0.001f); });
    f.step([&] { sensors.setPlaySpeed(0.8f); });
    f.clickEntry(Menu::kFasterReplay);
    note();
    for (int i = 0; i < 20; ++i) f.clickEntry(Menu::kFasterReplay);
    note();
    // Typing a position out of range shows the nearest end and seeks there.
    f.app.scheduleTyping([&] { return f.menu().getPositionBox(); }, L"5000");
    f.step([&] {
        seen.push_back(std::to_string(replay.position) + " " + std::to_string(f.menu().getPositionBar()->getPos()));
    });
    f.app.scheduleTyping([&] { return f.menu().getPositionBox(); }, L"0");
    f.step([&] {
        seen.push_back(std::to_string(replay.position) + " " + std::to_string(f.menu().getPositionBar()->getPos()));
    });
    // The scroll bar seeks.
    f.step([&] {
        f.menu().getPositionBar()->setPos(500);
        SEvent event{};
        event.EventType = EET_GUI_EVENT;
        event.GUIEvent.Caller = f.menu().getPositionBar();
        event.GUIEvent.EventType = gui::EGET_SCROLL_BAR_CHANGED;
        f.app.device->postEventFromUser(event);
    });
    f.step([&] { seen.push_back(std::to_string(replay.position)); });
    f.step([&] { f.app.click(f.menu().getLoopBox()); });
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
    sensors.clearSensors();
}

TEST(MenuPresets, AskedAtFirstLoadRememberedOnlyWhenChecked) {
    MenuFixture f(config(""));
    std::vector<std::string> seen;
    const Menu* first = nullptr;
    f.step([&] {
        seen.push_back(popupsShown(f.menu()) + (f.menu().getRememberBox()->isChecked() ? " remember" : " once"));
        journal.clear();
        f.app.click(f.menu().getPresetButton(2));
    });
    f.step([&] {
        IniFile ini(f.configPath);
        seen.push_back(popupsShown(f.menu()) + " optimized=" + ini.getValue("", "optimized") + " " +
                       (std::count(journal.begin(), journal.end(), "red:preset2") ? "applied" : "not applied"));
    });
    f.clickBar(Menu::kMainButton);
    f.clickEntry(Menu::kSetupEntry);
    f.clickEntry(Menu::kPresetsEntry);
    f.step([&] {
        seen.push_back(popupsShown(f.menu()) + (f.menu().getRememberBox()->isChecked() ? " remember" : " once"));
        f.app.click(f.menu().getPresetButton(3));
    });
    f.step([&] {
        seen.push_back(popupsShown(f.menu()) + " optimized=" + IniFile(f.configPath).getValue("", "optimized"));
        journal.clear();
        first = &f.menu();
        f.screen().requestRebuild();
    });
    // The next load applies the remembered preset without asking.
    f.waitUntil(
        [&] { return f.screen().getMenu() && f.screen().getMenu() != first && !f.screen().isRebuildRequested(); });
    f.step([&] {
        seen.push_back(popupsShown(f.menu()) + " " +
                       (std::count(journal.begin(), journal.end(), "red:preset3") ? "applied" : "not applied"));
    });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(seen, std::vector<std::string>({"presets once", "none optimized= applied", "presets remember",
                                              "none optimized=3", "none applied"}));
}

TEST(MenuSetup, GeneralSetupSavesAndRebuildsAfterTheHandlerReturned) {
    for (const bool accept : {false, true}) {
        MenuFixture f;
        const std::string before = testing_files::readFile(f.configPath);
        Menu* first = &f.menu();
        f.clickBar(Menu::kMainButton);
        f.clickEntry(Menu::kSetupEntry);
        f.clickEntry(Menu::kGeneralSetupEntry);
        f.app.scheduleChoice([&] { return test::findBeside(f.root(), L"Units: ", gui::EGUIET_COMBO_BOX); }, 1);
        bool barEnabledInDialog = true;
        f.step([&] { barEnabledInDialog = first->getBarButton(Menu::kMainButton)->isEnabled(); });
        f.clickText(accept ? L"Ok" : L"Cancel");
        if (accept)
            f.waitForNewMenu(first);
        else
            f.wait(3);
        bool barEnabledAfter = false;
        f.step([&] { barEnabledAfter = f.menu().getBarButton(Menu::kMainButton)->isEnabled(); });
        EXPECT_TRUE(f.runMainLoop());
        EXPECT_FALSE(barEnabledInDialog);
        EXPECT_TRUE(barEnabledAfter);
        EXPECT_EQ(f.screen().isMetric(), accept);
        if (accept) {
            EXPECT_EQ(IniFile(f.configPath).getValue("", "units"), "m|km|km/h");
            EXPECT_NE(&f.menu(), first) << "the menu was rebuilt";
        } else {
            EXPECT_EQ(testing_files::readFile(f.configPath), before);
            EXPECT_EQ(&f.menu(), first);
        }
    }
}

TEST(MenuSetup, RestoreWritesTheDefaultsAndAsksForThePreset) {
    for (const bool yes : {false, true}) {
        MenuFixture f;
        const std::string before = testing_files::readFile(f.configPath);
        const Menu* first = &f.menu();
        f.clickBar(Menu::kMainButton);
        f.clickEntry(Menu::kSetupEntry);
        f.clickEntry(Menu::kRestoreEntry);
        f.step([&] {
            CMBox* box = f.menu().getRestoreQuestion();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(popupsShown(f.menu()), "none");
            f.app.click(yes ? box->getFirstButton() : box->getSecondButton());
        });
        if (yes)
            f.waitForNewMenu(first);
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
        if (yes) {
            EXPECT_NE(after, before);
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
        EXPECT_EQ(during, entry == Menu::kPanelSetupEntry ? "none bar" : "none enabled");
        EXPECT_TRUE(barBack);
        EXPECT_EQ(&f.menu(), first);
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
        const TimedMessage* message = f.screen().getMessage(&f.menu());
        seen.push_back(message ? message->text + " " + std::to_string(message->level) : "no message");
    });
    // The null sensor cannot calibrate.
    f.clickBar(Menu::kCalibrateButton);
    f.step([&] {
        CMBox* box = nullptr;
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
        f.app.click(f.screen().getHelpOkButton());
    });
    f.wait(1);
    f.step([&] { seen.push_back(f.screen().isHelpWindowVisible() ? "help" : "no help"); });
    EXPECT_TRUE(f.runMainLoop());
    EXPECT_EQ(openedURLs, std::vector<std::string>({Menu::kHomepage}));
    EXPECT_EQ(seen, std::vector<std::string>({"Browser starting... 1",
                                              "The sensor currently in use does not support calibration.", "help",
                                              "no help"}));
}

// ---- Radio ----

std::string commandsText(const std::vector<RadioCommand>& commands, const wchar_t* error) {
    if (error) return toNarrow(error);
    std::string text;
    for (const RadioCommand& c : commands)
        text += "(" + std::to_string(c.channel) + "," + std::to_string(c.mode) + "," + std::to_string(c.value) + ")";
    return text;
}

TEST(MenuRadio, CommandsByUsageAndChannelCount) {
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
        const wchar_t* error = nullptr;
        const std::vector<RadioCommand> commands = Menu::makeRadioCommands(c.usage, c.frequency, c.channels, &error);
        EXPECT_EQ(commandsText(commands, error), c.expected) << c.usage << " " << c.frequency << " " << c.channels;
    }
}

// The message boxes open right now.
std::vector<std::string> messageBoxes(gui::IGUIElement* root) {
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

TEST(MenuRadio, ReadsTheChannelsAndSendsOnlyWhatTheUserChanged) {
    MenuFixture f;
    fakebox::TcpPeer box;
    fakebox::UdpSender udp;
    const int udpPort = fakebox::freePort(SOCK_DGRAM);
    RadioClientServices services;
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
    fakebox::appendLe(list, 7, 8);
    fakebox::appendLe(list, 8, 8);
    list.push_back(2);
    list.push_back(3);
    fakebox::appendLe(list, 110300000, 8);
    fakebox::appendLe(list, 335000000, 8);
    ASSERT_TRUE(udp.send(udpPort, fakebox::frame(list)));
    for (int i = 0; i < 1000 && client.getChannelCount() < 2; ++i) {
        client.update();
        usleep(1000);
    }
    ASSERT_EQ(client.getChannelCount(), 2u);
    f.app.context->sensorManager->setRadioClient(&client);

    std::vector<std::string> seen;
    const auto note = [&] {
        f.step([&] {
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
    f.step([&] { f.app.clickAt(5, 5); });
    note();
    EXPECT_TRUE(f.runMainLoop());
    f.app.context->sensorManager->setRadioClient(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>({"110.300 2 radio", "110.300 1 radio", "110.300 1 none"}));

    // The box got exactly the two commands of the change.
    fakebox::Bytes expected;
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
        const fakebox::Bytes frame = box.read(10, 500);
        if (frame.size() < 10) break;
        if (frame[4] != 0) continue;
        const fakebox::Bytes rest = box.read(10, 500);
        got.insert(got.end(), frame.begin(), frame.end());
        got.insert(got.end(), rest.begin(), rest.end());
    }
    EXPECT_EQ(got, expected);
}

// ---- Forwarding ----

// A forwarder kind whose settings dialog gives the answers queued by the test.
class AnsweringForwarderFactory : public test::FakeForwarderFactory {
public:
    using FakeForwarderFactory::FakeForwarderFactory;
    bool settingsDialog() override {
        const bool answer = !answers.empty() && answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        target = "t" + std::to_string(++opened);
        return answer;
    }
    std::vector<bool> answers;
    int opened = 0;
};

TEST(MenuForwarding, AddedAndRemovedForwardersPersistInTheConfiguration) {
    MenuFixture f;
    SensorManager& sensors = *f.app.context->sensorManager;
    auto* udp = new AnsweringForwarderFactory("UDP", true);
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
    EXPECT_FALSE(IniFile(f.configPath).hasSection("F0"));
}

TEST(MenuDrawing, ScreenshotShowsTheBarThePreviewAndThePopup) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::keepGlDriverLoaded();
    const std::string path = "/tmp/altivue-menu-" + std::to_string(getpid()) + ".png";
    MenuFixture f(config(), video::EDT_OPENGL, path);
    if (!f.app.device) GTEST_SKIP() << "no OpenGL window";
    f.clickBar(Menu::kMainButton);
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
    image->drop();
    std::remove(path.c_str());
}

}  // namespace
}  // namespace altivue
