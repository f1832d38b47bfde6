/*
 * Loads ScreenManager from INI text and checks the panels it builds, the settings it reads, and
 * how it switches pages, draws, passes on events and keeps timed messages. RecordingFactory makes
 * RecordingPanel objects that write the calls they get into one shared journal, so a test can
 * compare both which panels were called and in what order. ScreenFixture registers the factories
 * first, because the sections of the configuration refer to them by index. The journal outlives a
 * single test, so it is cleared when a fixture is built and again after each load through it.
 */
#include "AppTestSupport.h"

#include "core/Clock.h"
#include "core/IPanel.h"
#include "core/IPanelFactory.h"
#include "core/IniFile.h"
#include "core/ScreenManager.h"
#include "instruments/InstrumentFactories.h"
#include "instruments/Menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace altivue {
namespace {

// Records what happens to the panels of a test, in order.
std::vector<std::string> journal;

// Stands in for a real panel: a call appends "name:call" to the journal, which makes the order
// across several panels visible in one list.
class RecordingPanel : public IPanel {
public:
    RecordingPanel(std::string name, bool consumes) : name_(std::move(name)), consumes_(consumes) {}
    void onPageChanged() override { journal.push_back(name_ + ":page"); }
    void render(irr::core::recti&) override { journal.push_back(name_ + ":render"); }
    bool onEvent(const irr::SEvent&) override
    {
        journal.push_back(name_ + ":event");
        // False stops the dispatch, true lets the event go on to the next panel, hence the
        // negation.
        return !consumes_;
    }
    std::string getName() override { return name_; }
    void applyPreset(int preset) override { journal.push_back(name_ + ":preset" + std::to_string(preset)); }
    void hideControls() override { journal.push_back(name_ + ":hide"); }

private:
    std::string name_;
    bool consumes_;
};

// Makes panels named by the section's key "Name"; "Consumes" = 1 makes a panel that consumes events.
class RecordingFactory : public IPanelFactory {
public:
    // The values stay in the factory until the next load, so createPanel makes a panel from the
    // section loaded last. Load and create have to alternate, section by section.
    void load(IniFile& ini, const std::string& section) override
    {
        name_ = ini.getValue(section, "Name");
        // Only the exact text "1" makes a consuming panel.
        consumes_ = ini.getValue(section, "Consumes") == "1";
    }
    bool configure(IniFile&, const std::string&) override { return false; }
    IPanel* createPanel() override
    {
        auto* panel = new RecordingPanel(name_, consumes_);
        panel->factory = this;
        return panel;
    }
    std::string getName() override { return "Recording"; }
    void drawPreview(const irr::core::recti&) override {}

private:
    std::string name_;
    bool consumes_ = false;
};

// A screen 1023 x 767 with the recording factory at index 0 and a named-only factory at index 1.
struct ScreenFixture {
    ScreenFixture() : app(1023, 767), screen(*app.context->screenManager)
    {
        screen.registerPanelFactory(new RecordingFactory());
        screen.registerPanelFactory(new AltimeterFactory(app.context.get()));
        // The journal is a global shared by the tests, so entries of an earlier one have to go.
        journal.clear();
    }
    // Clears the journal after loading, so that a test sees only what its own calls cause. A test
    // that wants to see the calls made during loading must call loadConfiguration itself.
    void load(const std::string& text)
    {
        IniFile ini;
        ini.parseText(text.c_str());
        screen.loadConfiguration(ini, nullptr, false);
        journal.clear();
    }
    // Must stay declared before screen: members are initialised in the order of declaration, and
    // screen refers to an object reached through app.
    test::AppFixture app;
    ScreenManager& screen;
};

// Five sections that give three panels: P1 names an index at which nothing is registered and P2
// uses the factory that makes no panel. That leaves a and c on page 0 and b on page 2.
const char* const kThreePages =
    "PanelCount = 5\n"
    "[P0]\nFactoryIndex = 0\nName = a\nPage = 0\nViewPortSX = 0.5\nViewPortSY = 0.5\nViewPortTX = 1\nViewPortTY = 1\n"
    "[P1]\nFactoryIndex = 7\nName = unknown factory\nPage = 1\n"
    "[P2]\nFactoryIndex = 1\nPage = 1\n"
    "[P3]\nFactoryIndex = 0\nName = b\nPage = 2\nViewPortSX = 0\nViewPortSY = 0.25\nViewPortTX = 0.333\nViewPortTY = x\n"
    "[P4]\nFactoryIndex = 0\nName = c\nPage = 0\nConsumes = 1\n";

TEST(ScreenManager, BuildsPanelsWithPagesAndViewportsAndSkipsWhatNoFactoryMakes)
{
    ScreenFixture f;
    f.load(kThreePages);
    ASSERT_EQ(f.screen.getPanelCount(), 3);
    EXPECT_EQ(f.screen.getPanel(0)->getName(), "a");
    EXPECT_EQ(f.screen.getPanel(1)->getName(), "b");
    EXPECT_EQ(f.screen.getPanel(2)->getName(), "c");
    // Fractions of the screen size are cut, not rounded: 0.5 * 1023 = 511.5 gives 511 and 0.5 *
    // 767 = 383.5 gives 383.
    EXPECT_EQ(f.screen.getPanelViewport(0), irr::core::recti(511, 383, 1023, 767));
    // 0.25 * 767 = 191.75 gives 191 and 0.333 * 1023 = 340.66 gives 340. The unreadable "x" counts
    // as 0, and the rectangle keeps its bottom above its top.
    EXPECT_EQ(f.screen.getPanelViewport(1), irr::core::recti(0, 191, 340, 0));
    EXPECT_EQ(f.screen.getPanelPage(1), 2);
    // Page 1 counts although no panel ended up on it, since b sits on page 2.
    EXPECT_EQ(f.screen.getPageCount(), 3);
    EXPECT_EQ(f.screen.getCurrentPage(), 0u);
    ASSERT_NE(f.screen.getMenu(), nullptr);
    EXPECT_NE(f.screen.chart, nullptr);
    EXPECT_NE(f.screen.getTerrainManager(), nullptr);
    EXPECT_NE(f.screen.getDetailsPanel(), nullptr);
}

TEST(ScreenManager, EmptyConfigurationGivesOnePageAndNoPanels)
{
    ScreenFixture f;
    f.load("");
    EXPECT_EQ(f.screen.getPanelCount(), 0);
    EXPECT_EQ(f.screen.getPageCount(), 1);
    EXPECT_FALSE(f.screen.metricUnits);
    EXPECT_EQ(f.screen.getAirspaceBlacklistCount(), 0);
    EXPECT_EQ(f.screen.getTerrainDetailLevel(), 0);
    EXPECT_FALSE(f.screen.getDrawFPS());
    EXPECT_TRUE(f.screen.getMenu()->isPresetChoicePending());
}

// The texts are compared exactly: a trailing blank after km/h turns metric units off, and "medium"
// in small letters gives level 0. In the blacklist an empty entry between commas is kept, while
// one after the last comma is not, so "AMA," has one entry.
TEST(ScreenManager, ReadsTheGeneralSettings)
{
    const struct {
        const char* text;
        bool metric;
        int detail;
        bool fps;
        std::vector<std::string> blacklist;
    } cases[] = {
        {"units = m|km|km/h\nterrainDetailLevel = MEDIUM\ndrawFPS = 1\nblacklist = A, B,,C\n", true, 1, true,
         {"A", "B", "", "C"}},
        {"units = m|km|km/h \nterrainDetailLevel = medium\ndrawFPS = 0\nblacklist = AMA,\n", false, 0, false, {"AMA"}},
        {"units = ft|nm|knots\nterrainDetailLevel = HIGH\ndrawFPS = x\nblacklist = \n", false, 2, false, {}},
    };
    for (const auto& c : cases) {
        ScreenFixture f;
        f.load(c.text);
        EXPECT_EQ(f.screen.metricUnits, c.metric) << c.text;
        EXPECT_EQ(f.screen.getTerrainDetailLevel(), c.detail) << c.text;
        EXPECT_EQ(f.screen.getDrawFPS(), c.fps) << c.text;
        ASSERT_EQ(f.screen.getAirspaceBlacklistCount(), static_cast<int>(c.blacklist.size())) << c.text;
        for (std::size_t i = 0; i < c.blacklist.size(); ++i)
            EXPECT_EQ(f.screen.getAirspaceBlacklistEntry(static_cast<int>(i)), c.blacklist[i]);
    }
}

// Presets 0 and 2 are applied during loading, to b as well although its page is not the current
// one. With 5, -1 or an empty value no panel is called and the menu keeps the choice pending.
TEST(ScreenManager, RemembersPresetIsAppliedToEveryPanelOtherwiseTheChoiceIsOffered)
{
    const struct {
        const char* value;
        bool applied;
    } cases[] = {{"2", true}, {"0", true}, {"5", false}, {"-1", false}, {"", false}};
    for (const auto& c : cases) {
        ScreenFixture f;
        IniFile ini;
        ini.parseText(kThreePages);
        ini.setValue("", "optimized", c.value);
        journal.clear();
        // Called directly, because the fixture's load would clear the journal and with it the
        // preset calls checked here.
        f.screen.loadConfiguration(ini, nullptr, false);
        const std::string preset = std::string(":preset") + c.value;
        const std::vector<std::string> expected =
            c.applied ? std::vector<std::string>{"a" + preset, "b" + preset, "c" + preset} : std::vector<std::string>{};
        EXPECT_EQ(journal, expected) << c.value;
        EXPECT_EQ(f.screen.getMenu()->isPresetChoicePending(), !c.applied) << c.value;
    }
}

// With three pages, going back from 0 gives 2 and going forward from 2 gives 0. A switch is told
// to all three panels, also to those that are not on the new page.
TEST(ScreenManager, PagesWrapAroundAndTellEveryPanel)
{
    ScreenFixture f;
    f.load(kThreePages);
    f.screen.previousPage();
    EXPECT_EQ(f.screen.getCurrentPage(), 2u);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:page", "b:page", "c:page"}));
    f.screen.nextPage();
    EXPECT_EQ(f.screen.getCurrentPage(), 0u);
    f.screen.nextPage();
    f.screen.nextPage();
    EXPECT_EQ(f.screen.getCurrentPage(), 2u);
}

// Page 0 holds a and c. Drawing goes in the order of creation, so later panels lie on top, and
// events take the opposite way.
TEST(ScreenManager, DrawsAndDispatchesOnlyTheCurrentPage)
{
    ScreenFixture f;
    f.load(kThreePages);
    f.screen.drawPanels();
    EXPECT_EQ(journal, (std::vector<std::string>{"a:render", "c:render"}));

    // Later panels see events first; a consuming panel stops the dispatch.
    journal.clear();
    irr::SEvent key{};
    key.EventType = irr::EET_KEY_INPUT_EVENT;
    f.screen.handleEvent(key);
    // The event reaches c first, which consumes it, so a gets nothing.
    EXPECT_EQ(journal, (std::vector<std::string>{"c:event"}));

    // Unlike drawing and events, hiding also reaches b on page 2. The journal was not cleared in
    // between, so c:event still leads the list.
    f.screen.hidePanelControls();
    EXPECT_EQ(journal, (std::vector<std::string>{"c:event", "a:hide", "b:hide", "c:hide"}));
}

TEST(ScreenManager, MouseEventsOverAGuiElementDoNotReachThePanels)
{
    ScreenFixture f;
    f.load("PanelCount = 1\n[P0]\nFactoryIndex = 0\nName = a\nPage = 0\n");
    f.app.device->getGUIEnvironment()->addButton(irr::core::recti(10, 10, 50, 50), nullptr, -1, L"x");
    irr::SEvent mouse{};
    mouse.EventType = irr::EET_MOUSE_INPUT_EVENT;
    mouse.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    // The button's right edge at 50 still belongs to it, so this press stays with the GUI; one
    // pixel further right it goes to the panel.
    mouse.MouseInput.X = 50;
    mouse.MouseInput.Y = 30;
    f.screen.handleEvent(mouse);
    EXPECT_TRUE(journal.empty());
    mouse.MouseInput.X = 51;
    f.screen.handleEvent(mouse);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:event"}));
}

// A message is identified by the address of its poster. The two integers serve only as distinct
// addresses and their values play no part.
TEST(ScreenManager, TimedMessagesAreKeptByTheirPoster)
{
    ManualClock clock(1000);
    // Set up before the app is built and, as locals are destroyed in reverse order, removed only
    // after it.
    ScopedManualClock manual(clock);
    test::AppFixture app;
    ScreenManager& screen = *app.context->screenManager;
    int power = 0;
    int battery = 0;
    screen.setMessage(&power, "External power lost.", 3, -1);
    clock.advance(250);
    screen.setMessage(&battery, "Low Battery: 15%", 2, 5000);
    ASSERT_EQ(screen.getMessages().size(), 2u);
    EXPECT_EQ(screen.getMessage(&power)->start, 1000u);

    clock.advance(100);
    // A second message from the same poster replaces the first in text, level and duration, and
    // its start is taken anew: 1000 + 250 + 100 = 1350. The number of messages stays at two.
    screen.setMessage(&power, "again", 1, 200);
    const TimedMessage* message = screen.getMessage(&power);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "again");
    EXPECT_EQ(message->level, 1);
    EXPECT_EQ(message->duration, 200);
    EXPECT_EQ(message->start, 1350u);
    EXPECT_EQ(screen.getMessages().size(), 2u);

    screen.clearMessage(&power);
    // Nothing was posted under this address, so the call must leave the other messages alone.
    screen.clearMessage(&clock);
    EXPECT_EQ(screen.getMessage(&power), nullptr);
    EXPECT_NE(screen.getMessage(&battery), nullptr);
}

}  // namespace
}  // namespace altivue
