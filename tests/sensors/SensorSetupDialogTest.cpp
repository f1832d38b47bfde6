/*
 * Plays scripted clicks through the sensor setup dialog and checks three results: what the
 * elements show, what is written to data/config.ini, and what becomes of the running sensors. A
 * test writes a configuration, queues its script steps and then starts the dialog, which blocks in
 * its own frame loop while the steps run there. Elements can therefore be read during the run just
 * from within a step, and the file is checked once the dialog has returned. A partial source with
 * a scripted settings answer stands beside the registered ones, and a last test draws both modes
 * with OpenGL and counts pixels.
 */
#include "sensors/SensorSetupDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSensors.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "sensors/SensorManager.h"
#include "tests/support/GlDriverSupport.h"
#include "tests/support/ScriptedDevice.h"
#include "ui/CHyperTextElement.h"
#include "ui/CMBox.h"
#include "ui/ComboBox.h"
#include "ui/EventReceiver.h"
#include "ui/IPanel.h"
#include "ui/IPanelFactory.h"
#include "ui/Skin.h"

namespace altivue {
namespace {

using irr::core::recti;
using testing_files::readFile;
using testing_files::writeFile;
using Dialog = SensorSetupDialog;

constexpr irr::u32 kWidth = 800;
constexpr irr::u32 kHeight = 600;
constexpr irr::s32 kRowHeight = 37;  // int(600 / 16)
// Every script here ends its dialog within a few dozen frames; the limit only ends a stalled one.
constexpr std::int64_t kFrameLimit = 300;

// Factory index of the test's own source after the four that start-up registers.
constexpr int kFusion = 0;
constexpr int kUdp = 2;
// Holds because SetUp() adds the partial source right after registerFactories(); a further source
// registered at start-up would shift it, which the assertion there catches.
constexpr int kPartial = 4;
const char* const kUdpName = "UDP (forwarded data)";

// A sensor that writes its setup calls into a log shared with its factory.
class SetupLoggingSensor : public test::FakeSensor {
public:
    // The serial tells apart the sensors of one factory, so the log shows whether a setup call
    // reached an old sensor or one built later.
    SetupLoggingSensor(SensorManager& manager, const std::vector<std::int32_t>& types, int serial,
                       std::vector<std::string>& log)
        : FakeSensor(manager, "Partial", types), serial_(serial), log_(log) {}
    void beginSetup() override { log_.push_back("begin " + std::to_string(serial_)); }
    void endSetup() override { log_.push_back("end " + std::to_string(serial_)); }

private:
    int serial_;
    // Refers to the factory's log, so the factory must outlive its sensors; the entries stay
    // readable after a sensor is deleted.
    std::vector<std::string>& log_;
};

// A source serving Position and Altitude only, whose settings dialog answers as the test says and notes the
// section it was given.
class PartialFactory : public ISensorFactory {
public:
    explicit PartialFactory(SensorManager& manager) : manager_(manager) {}
    void loadSettings(IniFile&, const std::string&) override {}
    // The section is noted before the answer is looked at, so cancelled dialogs appear in the list
    // as well. Just an accepted one writes to the configuration.
    bool settingsDialog(IniFile& ini, const std::string& section) override {
        edited.push_back(section);
        if (accept) ini.setValue(section, "Setting", "set");
        return accept;
    }
    // Serials start at 1, as the counter is raised before it is passed on.
    ISensor* createSensor() override { return new SetupLoggingSensor(manager_, types_, ++created, log); }
    std::string getName() const override { return "Partial"; }
    std::vector<std::int32_t> getTypes() const override { return types_; }
    // Repeats the contents of types_, 4 being Position and 5 Altitude; the two must be changed
    // together.
    bool supportsType(std::int32_t type) const override { return type == 4 || type == 5; }

    bool accept = true;
    std::vector<std::string> edited;
    int created = 0;
    std::vector<std::string> log;

private:
    SensorManager& manager_;
    const std::vector<std::int32_t> types_ = {4, 5};
};

// Panels that do nothing; their factory counts them, so a test sees the display being built.
class QuietPanel : public IPanel {
public:
    void onPageChanged() override {}
    void render(irr::core::recti&) override {}
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "Quiet"; }
};

// Registered last by the test that uses it, which then finds its index from the number of panel
// factories.
class QuietPanelFactory : public IPanelFactory {
public:
    void load(IniFile&, const std::string&) override {}
    bool configure(IniFile&, const std::string&) override { return false; }
    IPanel* createPanel() override {
        ++made;
        auto* panel = new QuietPanel;
        // The panel is given its factory here, since the QuietPanel constructor does not take one.
        panel->factory = this;
        return panel;
    }
    std::string getName() override { return "Quiet"; }
    void drawPreview(const irr::core::recti&) override {}

    int made = 0;
};

// "D0 = ..." to "D17 = ..." from one value per type.
std::string routing(const std::vector<int>& indices) {
    // {0, 2} becomes "D0 = 0" and "D1 = 2", a line each. The result must stand before the first
    // section header, or the keys would belong to that section.
    std::string text;
    for (std::size_t t = 0; t < indices.size(); ++t)
        text += "D" + std::to_string(t) + " = " + std::to_string(indices[t]) + "\n";
    return text;
}

// The extra lines follow straight after the name, so they fall into the same section; they must
// end with a line break if another section comes next.
std::string sensorSection(int index, int factory, const std::string& name, const std::string& more = "") {
    return "[S" + std::to_string(index) + "]\nFactoryIndex = " + std::to_string(factory) + "\nFactoryName = " + name +
           "\n" + more;
}

// Whatever is not a list box is cast to a combo box without a check, so pass one of these two
// kinds.
std::vector<std::wstring> listItems(irr::gui::IGUIElement* element) {
    std::vector<std::wstring> items;
    if (element->getType() == irr::gui::EGUIET_LIST_BOX) {
        auto* list = static_cast<irr::gui::IGUIListBox*>(element);
        for (irr::u32 i = 0; i < list->getItemCount(); ++i) items.emplace_back(list->getListItem(i));
    } else {
        auto* combo = static_cast<irr::gui::IGUIComboBox*>(element);
        for (irr::u32 i = 0; i < combo->getItemCount(); ++i) items.emplace_back(combo->getItem(i));
    }
    return items;
}

// isVisible() tells an element's own flag, which stays true inside a hidden parent. The walk up to
// the root finds out whether the element can really be seen.
bool isShown(const irr::gui::IGUIElement* element) {
    for (; element; element = element->getParent())
        if (!element->isVisible()) return false;
    return true;
}

// The message box on screen, null when none is.
CMBox* findMessageBox(irr::gui::IGUIElement* root) {
    // Looks at the direct children of the root, and a hidden box does not count.
    for (irr::gui::IGUIElement* child : root->getChildren())
        if (auto* box = dynamic_cast<CMBox*>(child); box && box->isVisible()) return box;
    return nullptr;
}

// A shown button captioned Ok outside `except`: the Ok of a dialog opened from the setup.
irr::gui::IGUIElement* findOtherOk(irr::gui::IGUIElement* element, const irr::gui::IGUIElement* except) {
    // Searches depth first and turns back at the excluded window and at hidden elements, so the Ok
    // of the setup itself, or one inside a hidden dialog, is not found.
    if (element == except || !element->isVisible()) return nullptr;
    if (element->getType() == irr::gui::EGUIET_BUTTON && element->getText()) {
        const std::wstring text = element->getText();
        if (text == L"Ok" || text == L"OK") return element;
    }
    for (irr::gui::IGUIElement* child : element->getChildren())
        if (irr::gui::IGUIElement* found = findOtherOk(child, except)) return found;
    return nullptr;
}

// Fixture for the scripted runs on the null driver. The helpers that click queue a step and return
// at once; nothing happens until runDialog() starts the frame loop. Values collected by a step
// must therefore be stored in locals that live until that call returns.
class SensorSetupTest : public ::testing::Test {
protected:
    // The order is fixed by the factory indices: the start-up sources take 0 to 3, and the partial
    // one must come next to be kPartial. The assertions stop a test before it follows a null
    // device or dialog.
    void SetUp() override {
        ASSERT_NE(app.script, nullptr);
        registerFactories(*app.context);
        partial = new PartialFactory(sensors());
        sensors().addSensorFactory(partial);
        ASSERT_EQ(sensors().getSensorFactory(kPartial), partial);
        ASSERT_NE(sensors().getSetupDialog(), nullptr);
    }

    SensorManager& sensors() { return *app.context->sensorManager; }
    Dialog& dialog() { return *sensors().getSetupDialog(); }
    irr::gui::IGUIElement* element(Dialog::Element which) { return dialog().getElement(which); }
    std::string configPath() const { return app.context->getFullPath("data/config.ini"); }
    void writeConfig(const std::string& text) { writeFile(configPath(), text); }
    // Reads the file from disk at each call, so it shows what was really stored and not what the
    // dialog holds in memory.
    IniFile savedConfig() const { return IniFile(configPath()); }
    // The running sensors, built from the file as start-up builds them.
    void loadSensors() {
        IniFile ini(configPath());
        sensors().loadConfiguration(ini);
    }

    // Script steps.
    void click(Dialog::Element which) {
        // The element is looked up when the step runs, not when it is queued.
        app.script->then([this, which] { app.script->click(element(which)); });
    }
    void clickRow(Dialog::Element list, int row) {
        app.script->then([this, list, row] { app.script->clickRow(element(list), row, kRowHeight); });
    }
    // Opens the routing choice and clicks one entry of its drop-down list.
    void choose(int entry) {
        app.script->then([this, entry] {
            // Both clicks belong to one step: the first opens the list, the second picks a row
            // from it. If no list opened, the second is left out and the selection stays as it
            // was.
            auto* combo = static_cast<ComboBox*>(element(Dialog::kRoutingChoice));
            app.script->click(combo);
            if (combo->getListBox()) app.script->clickRow(combo->getListBox(), entry, kRowHeight);
        });
    }
    // Answers Ok to the settings dialog that a source opened, when it runs a dialog of its own, and waits
    // until the setup shows again.
    void answerSettingsDialog() {
        // The step is repeated until it returns true. A source that asks nothing leaves the setup
        // visible and passes at once; otherwise the step keeps looking for the Ok button, which
        // may take some frames to appear.
        app.script->step([this] {
            if (dialog().getWindow()->isVisible()) return true;  // the source asked nothing, or is done
            irr::gui::IGUIElement* root = app.script->getGUIEnvironment()->getRootGUIElement();
            irr::gui::IGUIElement* ok = findOtherOk(root, dialog().getWindow());
            if (ok) app.script->click(ok);
            return ok != nullptr;
        });
        app.script->step([this] { return dialog().getWindow()->isVisible(); });
    }
    void closeMessageBox() {
        // Does nothing when no box is shown, so a refusal that failed to appear does not stop the
        // script here; the recorded flags reveal it.
        app.script->then([this] {
            if (CMBox* box = findMessageBox(app.script->getGUIEnvironment()->getRootGUIElement()))
                app.script->click(box->getFirstButton());
        });
    }

    // Returns the dialog's own answer, true after a successful save. The three checks catch runs
    // that would prove little: a dialog that closed with steps still waiting, one ended by the
    // frame limit, and a window left visible.
    bool runDialog() {
        const bool result = sensors().runSetupDialog();
        EXPECT_TRUE(app.script->isScriptDone()) << "the dialog ended before its script";
        EXPECT_TRUE(app.script->run()) << "the frame limit ended the dialog";
        EXPECT_FALSE(dialog().getWindow()->isVisible());
        return result;
    }

    test::ScriptedApp app{irr::video::EDT_NULL, kWidth, kHeight, kFrameLimit};
    PartialFactory* partial = nullptr;  // owned by the sensor manager
};

// Types on the null sensor are ignored and the others must agree: 0, 3, 0, 3 gives 3, whereas 1
// and 2 together give 0. The answer 0 stands both for no sensor at all and for no common one, and
// types without a D line count as being on the null sensor.
TEST(SensorSetupCommonSensor, IsTheOneIndexSharedByEveryTypeNotOnTheNullSensor) {
    const struct {
        const char* config;
        int expected;
    } cases[] = {
        {"", 0},
        {"D0 = 0\nD5 = 0\n", 0},
        {"D0 = 1\nD1 = 1\nD17 = 1\n", 1},
        {"D0 = 0\nD3 = 3\nD9 = 0\nD17 = 3\n", 3},
        {"D0 = 1\nD1 = 2\n", 0},
        {"D0 = 2\nD16 = 0\nD17 = 1\n", 0},
        {"D17 = 2\n", 2},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.parseText(c.config);
        EXPECT_EQ(SensorManager::getCommonSensorIndex(ini), c.expected) << c.config;
    }
}

// The add and use buttons share one rectangle; they can, since the simple mode shows just the
// second and the advanced mode just the first.
TEST_F(SensorSetupTest, ElementsLieWhereTheLayoutPutsThem) {
    // 800 x 600: H / 16 = 37.5, so int(H - 5 - H/16) is 557 where integer division would give 558.
    const struct {
        Dialog::Element element;
        recti rect;
    } cases[] = {
        {Dialog::kSourceHeading, {5, 10, 238, 47}},       {Dialog::kSourceList, {5, 52, 238, 392}},
        {Dialog::kAddButton, {5, 397, 238, 435}},         {Dialog::kUseButton, {5, 397, 238, 435}},
        {Dialog::kSensorList, {243, 52, 478, 392}},       {Dialog::kEditButton, {243, 440, 478, 477}},
        {Dialog::kDefaultsButton, {243, 482, 478, 520}},  {Dialog::kTypeList, {563, 52, 795, 430}},
        {Dialog::kRoutingHeading, {563, 435, 795, 472}},  {Dialog::kRoutingChoice, {563, 472, 795, 510}},
        {Dialog::kCancelButton, {114, 557, 228, 595}},    {Dialog::kHelpButton, {342, 557, 457, 595}},
        {Dialog::kOkButton, {571, 557, 685, 595}},        {Dialog::kSimpleText, {555, 10, 795, 85}},
        {Dialog::kSimpleEditButton, {555, 90, 795, 127}}, {Dialog::kAdvancedButton, {555, 132, 795, 170}},
    };
    for (const auto& c : cases) EXPECT_EQ(element(c.element)->getRelativePosition(), c.rect) << c.element;
    EXPECT_EQ(dialog().getWindow()->getRelativePosition(), recti(0, 0, 799, 599));
    EXPECT_FALSE(dialog().getWindow()->isVisible());

    const Skin& skin = *app.context->skin;
    // An element's ID carries the index of its skin style, and -1 means no style of its own, as
    // for the help button.
    EXPECT_EQ(element(Dialog::kCancelButton)->getID(), skin.getStyleIndex("redNormal"));
    EXPECT_EQ(element(Dialog::kOkButton)->getID(), skin.getStyleIndex("greenNormal"));
    // Had the skin not known the green style, the comparison above could have passed with -1 on
    // both sides.
    EXPECT_NE(skin.getStyleIndex("greenNormal"), -1);
    EXPECT_EQ(element(Dialog::kHelpButton)->getID(), -1);
    EXPECT_EQ(static_cast<ComboBox*>(element(Dialog::kRoutingChoice))->getRowHeight(), kRowHeight);
}

// The text names a source if one sensor serves every type not left to the null sensor and its
// factory exists. Types 3 and 17 alone on sensor 1 are enough. Factory index 9 does not exist, so
// the stored name "Gone" is not shown, and D5 = 2 among ones leaves no common sensor. The edit
// button follows the same rule.
TEST_F(SensorSetupTest, OpensInTheSimpleModeNamingTheSourceThatServesEverything) {
    const std::string udp = sensorSection(1, kUdp, kUdpName);
    std::vector<int> allOne(18, 1);
    std::vector<int> someOne(18, 0);
    someOne[3] = someOne[17] = 1;
    std::vector<int> mixed(18, 1);
    mixed[5] = 2;
    const struct {
        std::string config;
        std::wstring text;
        bool editShown;
    } cases[] = {
        {"SensorCount = 2\n" + routing(std::vector<int>(18, 0)) + udp,
         L"actual sensor data source:\nsee advanced Setup", false},
        {"SensorCount = 2\n" + routing(someOne) + udp, L"actual sensor data source:\nUDP (forwarded data)", true},
        {"SensorCount = 2\n" + routing(allOne) + sensorSection(1, 9, "Gone"),
         L"actual sensor data source:\nsee advanced Setup", false},
        {"SensorCount = 3\n" + routing(mixed) + udp + sensorSection(2, kPartial, "Partial"),
         L"actual sensor data source:\nsee advanced Setup", false},
    };
    for (const auto& c : cases) {
        writeConfig(c.config);
        std::wstring text;
        bool editShown = false;
        bool simpleShown = false;
        bool advancedHidden = false;
        // One frame passes first, so the dialog has run once with the new file before its elements
        // are read.
        app.script->wait(1);
        app.script->then([&] {
            text = element(Dialog::kSimpleText)->getText();
            editShown = isShown(element(Dialog::kSimpleEditButton));
            simpleShown = isShown(element(Dialog::kUseButton)) && isShown(element(Dialog::kAdvancedButton));
            advancedHidden = !element(Dialog::kSensorList)->isVisible() && !element(Dialog::kAddButton)->isVisible() &&
                             !element(Dialog::kRoutingChoice)->isVisible();
        });
        click(Dialog::kCancelButton);
        // The locals captured by the steps are filled during this call and hold nothing useful
        // before it. Cancel ends the run, so the answer is false.
        EXPECT_FALSE(runDialog());
        EXPECT_EQ(text, c.text) << c.config;
        EXPECT_EQ(editShown, c.editShown) << c.config;
        EXPECT_TRUE(simpleShown);
        EXPECT_TRUE(advancedHidden);
    }

    // The lists of the last run: every source, and the eighteen data types in type order.
    const std::vector<std::wstring> sources = {L"Official SensorFusion", L"LogFile", L"UDP (forwarded data)",
                                               L"FlightGear Flight Simulator", L"Partial"};
    EXPECT_EQ(listItems(element(Dialog::kSourceList)), sources);
    const std::vector<std::wstring> types = listItems(element(Dialog::kTypeList));
    // Stops the test here if the count is wrong, as the fixed indices below would otherwise read
    // past the end.
    ASSERT_EQ(types.size(), 18u);
    EXPECT_EQ(types[0], L"GPS");
    EXPECT_EQ(types[4], L"Position");
    EXPECT_EQ(types[17], L"Glideslope");
    const std::vector<std::wstring> configured = {L"NullSensor", L"UDP (forwarded data)", L"Partial"};
    EXPECT_EQ(listItems(element(Dialog::kSensorList)), configured);
    EXPECT_EQ(listItems(element(Dialog::kRoutingChoice)), configured);
}

// Elements expected on screen are checked with isShown(), which includes their parents; for the
// hidden ones it is enough that their own flag is off.
TEST_F(SensorSetupTest, AdvancedSetupShowsTheSensorsAndTheRouting) {
    writeConfig("SensorCount = 2\n" + routing(std::vector<int>(18, 1)) + sensorSection(1, kPartial, "Partial"));
    std::vector<bool> advancedShown;
    bool simpleHidden = false;
    app.script->wait(1);
    click(Dialog::kAdvancedButton);
    app.script->then([&] {
        for (Dialog::Element e :
             {Dialog::kAddButton, Dialog::kSensorHeading, Dialog::kSensorList, Dialog::kRemoveButton,
              Dialog::kEditButton, Dialog::kDefaultsButton, Dialog::kTypeHeading, Dialog::kTypeList,
              Dialog::kRoutingHeading, Dialog::kRoutingChoice})
            advancedShown.push_back(isShown(element(e)));
        simpleHidden = !element(Dialog::kUseButton)->isVisible() && !element(Dialog::kSimpleText)->isVisible() &&
                       !element(Dialog::kSimpleEditButton)->isVisible() &&
                       !element(Dialog::kAdvancedButton)->isVisible();
    });
    click(Dialog::kCancelButton);
    EXPECT_FALSE(runDialog());
    EXPECT_EQ(advancedShown, std::vector<bool>(10, true));
    EXPECT_TRUE(simpleHidden);
    // The mode outlasts the closing of the dialog and can still be asked for afterwards.
    EXPECT_FALSE(dialog().isSimpleMode());
}

// Starts from three sensors with mixed routing, so that leftovers would show: after the change one
// sensor remains in S1, S2 and S3 are gone, and all eighteen types point to 1.
TEST_F(SensorSetupTest, UseReplacesEverySensorWithTheChosenSource) {
    std::vector<int> d(18, 0);
    d[0] = 1;
    d[4] = 2;
    d[5] = 3;
    writeConfig("SensorCount = 4\n" + routing(d) + sensorSection(1, kFusion, "Official SensorFusion") +
                sensorSection(2, kPartial, "Partial") + sensorSection(3, kPartial, "Partial"));
    loadSensors();

    std::vector<std::wstring> entries;
    std::wstring text;
    app.script->wait(1);
    clickRow(Dialog::kSourceList, kUdp);
    click(Dialog::kUseButton);
    // The UDP source opens a settings window of its own and the setup hides meanwhile; without
    // this answer the click on Ok would find no visible setup.
    answerSettingsDialog();
    app.script->then([&] {
        entries = listItems(element(Dialog::kSensorList));
        text = element(Dialog::kSimpleText)->getText();
    });
    click(Dialog::kOkButton);
    EXPECT_TRUE(runDialog());

    EXPECT_EQ(entries, (std::vector<std::wstring>{L"NullSensor", L"UDP (forwarded data)"}));
    EXPECT_EQ(text, L"actual sensor data source:\nUDP (forwarded data)");
    IniFile saved = savedConfig();
    EXPECT_EQ(saved.getValue("", "SensorCount"), "2");
    EXPECT_EQ(saved.getValue("S1", "FactoryIndex"), "2");
    EXPECT_EQ(saved.getValue("S1", "FactoryName"), kUdpName);
    EXPECT_EQ(saved.getValue("S1", "bindPort"), "1991") << "the UDP settings belong to the new S1";
    // S0 and S4 are tested as well: the null sensor has no section, and a new sensor numbered
    // after the old ones would have been S4.
    for (const char* gone : {"S0", "S2", "S3", "S4"}) EXPECT_FALSE(saved.hasSection(gone)) << gone;
    for (int t = 0; t < 18; ++t) EXPECT_EQ(saved.getValue("", "D" + std::to_string(t)), "1") << t;

    // The sensors were built anew from the file: the UDP sensor serves every type.
    ASSERT_EQ(sensors().getSensorCount(), 2);
    for (int t = 0; t < 18; ++t) EXPECT_EQ(sensors().getSensor(t), sensors().getSensorAt(1)) << t;
    // Both old sensors were told that the setup began but not that it ended, because they were
    // replaced before that point. On Cancel the same sensors would get both calls.
    EXPECT_EQ(partial->log, (std::vector<std::string>{"begin 1", "begin 2"}));
}

// Sensor 2 is removed. Its own type, D0, falls to the null sensor; D1 and D4 follow their sensor
// from 3 to 2; D5 = 1 lies before the gap and stays. The Mark lines show that whole sections move,
// not just their names.
TEST_F(SensorSetupTest, RemovingASensorFromTheMiddleRenumbersTheOnesAfterIt) {
    std::vector<int> d(18, 0);
    d[0] = 2;
    d[1] = 3;
    d[4] = 3;
    d[5] = 1;
    writeConfig("SensorCount = 4\n" + routing(d) + sensorSection(1, kPartial, "Partial", "Mark = one\n") +
                sensorSection(2, kPartial, "Partial", "Mark = two\n") +
                sensorSection(3, kFusion, "Official SensorFusion", "Mark = three\n"));
    loadSensors();

    std::vector<std::wstring> entries;
    std::vector<std::wstring> choices;
    irr::s32 positionRouting = -1;
    app.script->wait(1);
    click(Dialog::kAdvancedButton);
    // Row 0 is the null sensor, so row 2 is the sensor of section S2.
    clickRow(Dialog::kSensorList, 2);
    click(Dialog::kRemoveButton);
    clickRow(Dialog::kTypeList, 4);
    app.script->then([&] {
        entries = listItems(element(Dialog::kSensorList));
        choices = listItems(element(Dialog::kRoutingChoice));
        // Type 4 was selected in the step before, so the choice shows the place of Position's
        // sensor in the shortened list.
        positionRouting = static_cast<ComboBox*>(element(Dialog::kRoutingChoice))->getSelected();
    });
    click(Dialog::kOkButton);
    EXPECT_TRUE(runDialog());

    const std::vector<std::wstring> remaining = {L"NullSensor", L"Partial", L"Official SensorFusion"};
    EXPECT_EQ(entries, remaining);
    EXPECT_EQ(choices, remaining);
    EXPECT_EQ(positionRouting, 2) << "Position followed its sensor from 3 to 2";

    IniFile saved = savedConfig();
    EXPECT_EQ(saved.getValue("", "SensorCount"), "3");
    EXPECT_EQ(saved.getValue("S1", "Mark"), "one");
    EXPECT_EQ(saved.getValue("S2", "Mark"), "three");
    EXPECT_EQ(saved.getValue("S2", "FactoryIndex"), "0");
    EXPECT_FALSE(saved.hasSection("S3"));
    const struct {
        int type;
        const char* value;
    } routes[] = {{0, "0"}, {1, "2"}, {4, "2"}, {5, "1"}, {9, "0"}};
    for (const auto& r : routes) EXPECT_EQ(saved.getValue("", "D" + std::to_string(r.type)), r.value) << r.type;

    ASSERT_EQ(sensors().getSensorCount(), 3);
    EXPECT_EQ(sensors().getSensorAt(2)->getName(), "Official SensorFusion");
    EXPECT_EQ(sensors().getSensor(5), sensors().getSensorAt(1));
}

// A refused choice must jump back to the null sensor and leave the routing alone, while an
// accepted one stays and is saved.
TEST_F(SensorSetupTest, ASensorIsRefusedForATypeItCannotServe) {
    writeConfig("SensorCount = 3\n" + routing(std::vector<int>(18, 0)) +
                sensorSection(1, kFusion, "Official SensorFusion") + sensorSection(2, kPartial, "Partial"));

    // What the routing choice shows, and whether the refusal box is up, after each choice.
    std::vector<irr::s32> shown;
    std::vector<bool> refused;
    // Queues a reading at this point of the script, so the calls to look() must stand between the
    // choices they are to observe.
    auto look = [&] {
        app.script->then([&] {
            shown.push_back(static_cast<ComboBox*>(element(Dialog::kRoutingChoice))->getSelected());
            CMBox* box = findMessageBox(app.script->getGUIEnvironment()->getRootGUIElement());
            refused.push_back(box && box->getTextElement()->getText() ==
                                         std::wstring(L"Data Type not supported by selected sensor."));
        });
    };
    app.script->wait(1);
    click(Dialog::kAdvancedButton);
    clickRow(Dialog::kTypeList, 9);  // AirSpeed
    choose(1);                       // the fusion sensor does not serve air speed
    look();
    closeMessageBox();
    clickRow(Dialog::kTypeList, 4);  // Position
    choose(2);                       // Partial serves Position
    look();
    clickRow(Dialog::kTypeList, 0);  // GPS
    choose(2);                       // but not GPS
    look();
    closeMessageBox();
    // The same refused entry is chosen once more: it has to be refused again, which shows that the
    // first refusal really put the selection back.
    choose(2);
    look();
    closeMessageBox();
    choose(0);  // the null sensor is always accepted
    look();
    click(Dialog::kOkButton);
    EXPECT_TRUE(runDialog());

    // Five looks in order: air speed refused, Position accepted with 2, GPS refused twice, and the
    // null sensor accepted.
    EXPECT_EQ(shown, (std::vector<irr::s32>{0, 2, 0, 0, 0}));
    EXPECT_EQ(refused, (std::vector<bool>{true, false, true, true, false}));
    IniFile saved = savedConfig();
    EXPECT_EQ(saved.getValue("", "D4"), "2");
    EXPECT_EQ(saved.getValue("", "D0"), "0");
}

// The button changes just the types that the selected sensor supports. The presses build on each
// other: all types go to 0, then all to 2 with UDP, then Position and Altitude to 1 with Partial,
// which leaves the other sixteen at 2.
TEST_F(SensorSetupTest, SetAllPossibleDefaultsRoutesWhatTheSelectedSensorCanServe) {
    std::vector<int> d(18, 0);
    d[9] = 1;
    writeConfig("SensorCount = 3\n" + routing(d) + sensorSection(1, kPartial, "Partial") +
                sensorSection(2, kUdp, kUdpName));

    std::vector<irr::s32> positionShown;
    auto look = [&] {
        app.script->then(
            [&] { positionShown.push_back(static_cast<ComboBox*>(element(Dialog::kRoutingChoice))->getSelected()); });
    };
    app.script->wait(1);
    click(Dialog::kAdvancedButton);
    clickRow(Dialog::kTypeList, 4);
    click(Dialog::kDefaultsButton);  // nothing selected: everything to the null sensor
    look();
    clickRow(Dialog::kSensorList, 2);  // UDP serves every type
    click(Dialog::kDefaultsButton);
    look();
    clickRow(Dialog::kSensorList, 1);  // Partial takes Position and Altitude, the rest stays
    click(Dialog::kDefaultsButton);
    look();
    click(Dialog::kOkButton);
    EXPECT_TRUE(runDialog());

    EXPECT_EQ(positionShown, (std::vector<irr::s32>{0, 2, 1}));
    IniFile saved = savedConfig();
    for (int t = 0; t < 18; ++t)
        EXPECT_EQ(saved.getValue("", "D" + std::to_string(t)), t == 4 || t == 5 ? "1" : "2") << t;
}

// A cancelled add uses up no number: S2 is offered, refused, and offered again. The four settings
// dialogs are the simple edit on S1, the two adds on S2 and the advanced edit on S1; editing the
// null sensor opens none.
TEST_F(SensorSetupTest, AddAndEditRunTheSettingsOfTheirSensorsSection) {
    writeConfig("SensorCount = 2\n" + routing(std::vector<int>(18, 1)) + sensorSection(1, kPartial, "Partial"));

    std::vector<std::size_t> entryCounts;
    auto look = [&] {
        app.script->then([&] {
            entryCounts.push_back(static_cast<irr::gui::IGUIListBox*>(element(Dialog::kSensorList))->getItemCount());
        });
    };
    app.script->wait(1);
    click(Dialog::kSimpleEditButton);  // the common sensor, S1
    click(Dialog::kAdvancedButton);
    clickRow(Dialog::kSourceList, kPartial);
    // The answer is switched inside a step, because it has to change between two clicks; set here
    // directly, it would apply to the whole script.
    app.script->then([&] { partial->accept = false; });
    click(Dialog::kAddButton);  // cancelled: no entry
    look();
    app.script->then([&] { partial->accept = true; });
    click(Dialog::kAddButton);
    look();
    clickRow(Dialog::kSensorList, 1);
    click(Dialog::kEditButton);
    clickRow(Dialog::kSensorList, 0);
    click(Dialog::kEditButton);  // the null sensor has no settings
    click(Dialog::kOkButton);
    EXPECT_TRUE(runDialog());

    EXPECT_EQ(partial->edited, (std::vector<std::string>{"S1", "S2", "S2", "S1"}));
    EXPECT_EQ(entryCounts, (std::vector<std::size_t>{2, 3}));
    IniFile saved = savedConfig();
    EXPECT_EQ(saved.getValue("", "SensorCount"), "3");
    EXPECT_EQ(saved.getValue("S2", "FactoryName"), "Partial");
    EXPECT_EQ(saved.getValue("S2", "FactoryIndex"), "4");
    EXPECT_EQ(saved.getValue("S2", "Setting"), "set");
}

// The script touches the sensors, the routing and the sources before it cancels, so any change
// written early would be caught. The comment line in the file helps: storing would drop it, so
// even a save with equal values would alter the text.
TEST_F(SensorSetupTest, CancelLeavesTheFileAndTheRunningSensorsAlone) {
    std::vector<int> d(18, 2);
    d[4] = 1;
    writeConfig("# a comment the store would drop\nSensorCount = 3\n" + routing(d) +
                sensorSection(1, kPartial, "Partial") + sensorSection(2, kPartial, "Partial"));
    loadSensors();
    const std::string before = readFile(configPath());
    // The addresses are kept to show that the same objects are still running, not equal ones built
    // anew.
    ISensor* first = sensors().getSensorAt(1);
    ISensor* second = sensors().getSensorAt(2);
    // The back key belonged to a dialog behind this one and does again afterwards.
    irr::gui::IGUIElement* behind = app.script->getGUIEnvironment()->addButton(recti(0, 0, 10, 10));
    app.context->eventReceiver->setBackTarget(behind);

    app.script->wait(1);
    click(Dialog::kAdvancedButton);
    clickRow(Dialog::kSourceList, kPartial);
    click(Dialog::kAddButton);
    clickRow(Dialog::kSensorList, 1);
    click(Dialog::kRemoveButton);
    clickRow(Dialog::kTypeList, 4);
    choose(0);
    clickRow(Dialog::kSourceList, kUdp);
    click(Dialog::kDefaultsButton);
    app.script->then([&] { app.script->pressKey(irr::KEY_ESCAPE); });  // the back key clicks Cancel
    EXPECT_FALSE(runDialog());

    EXPECT_EQ(readFile(configPath()), before);
    ASSERT_EQ(sensors().getSensorCount(), 3);
    EXPECT_EQ(sensors().getSensorAt(1), first);
    EXPECT_EQ(sensors().getSensorAt(2), second);
    EXPECT_EQ(sensors().getSensor(4), first);
    // The sensors survive, so both are told that the setup has ended, in the order of the list.
    EXPECT_EQ(partial->log, (std::vector<std::string>{"begin 1", "begin 2", "end 1", "end 2"}));
    EXPECT_EQ(app.context->eventReceiver->getBackTarget(), behind);
}

TEST_F(SensorSetupTest, OkSavesResetsThePanelsSensorKeysAndRebuildsTheDisplay) {
    auto* quiet = new QuietPanelFactory;
    ScreenManager& screen = *app.context->screenManager;
    screen.registerPanelFactory(quiet);
    // The factory was registered last, so its index is the count less one.
    const std::string index = std::to_string(screen.getPanelFactoryCount() - 1);
    // P0 says it has two sensors but carries three keys. Sensor0 and Sensor1 are set back to -1;
    // Sensor2 lies beyond the count and must keep its 7.
    const std::string panels = "[P0]\nFactoryIndex = " + index +
                               "\nPage = 0\nViewPortTX = 1\nViewPortTY = 1\n"
                               "SensorCount = 2\nSensor0 = 1\nSensor1 = 3\nSensor2 = 7\n"
                               "[P1]\nFactoryIndex = " +
                               index +
                               "\nPage = 1\nViewPortTX = 1\nViewPortTY = 1\n"
                               "SensorCount = 1\nSensor0 = 2\n";
    writeConfig("PanelCount = 2\nSensorCount = 2\n" + routing(std::vector<int>(18, 1)) + panels +
                sensorSection(1, kPartial, "Partial"));
    loadSensors();
    // No panel may exist yet, or the count after the run could not tell whether the dialog itself
    // had built the display.
    ASSERT_EQ(screen.getPanelCount(), 0);

    // Elements made after the dialog's (the menu's, the panels' controls) must not cover it.
    app.script->getGUIEnvironment()->addButton(recti(0, 0, kWidth, kHeight), nullptr, -1, L"later");
    app.script->wait(1);
    click(Dialog::kOkButton);  // nothing changed, yet the panels go back to the default sensors
    // The capture starts after the steps are queued and covers just the run, so the text looked
    // for below comes from there.
    testing::internal::CaptureStdout();
    const bool result = runDialog();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result);
    EXPECT_NE(printed.find("Info: All panels have been set to the default sensors.\n"), std::string::npos);

    IniFile saved = savedConfig();
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } keys[] = {{"P0", "Sensor0", "-1"},         {"P0", "Sensor1", "-1"},  {"P0", "Sensor2", "7"},
                {"P1", "Sensor0", "-1"},         {"", "SensorCount", "2"}, {"", "D3", "1"},
                {"S1", "FactoryName", "Partial"}};
    for (const auto& k : keys) EXPECT_EQ(saved.getValue(k.section, k.key), k.value) << k.section << " " << k.key;

    // The sensors were built anew from the saved file and left the setup; the display follows at the main
    // loop's next safe point, outside the handler that opened the dialog.
    EXPECT_EQ(partial->created, 2);
    ASSERT_EQ(sensors().getSensorCount(), 2);
    EXPECT_EQ(partial->log, (std::vector<std::string>{"begin 1", "end 2"}));
    EXPECT_EQ(screen.getPanelCount(), 0);
    // Stands in for the main loop. Until this call the panels are merely requested, which is why
    // none existed a line earlier.
    EXPECT_TRUE(screen.rebuildIfRequested());
    EXPECT_EQ(quiet->made, 2);
    EXPECT_EQ(screen.getPanelCount(), 2);
}

TEST_F(SensorSetupTest, ASaveThatFailsIsReportedAndLeavesTheFileWhole) {
    writeConfig("SensorCount = 2\n" + routing(std::vector<int>(18, 0)) + sensorSection(1, kPartial, "Partial"));
    const std::string before = readFile(configPath());
    app.script->wait(1);
    click(Dialog::kAdvancedButton);
    // Routing Position and Altitude to Partial gives the save something to change, so an unchanged
    // file afterwards proves that the failed write did not touch it.
    clickRow(Dialog::kSensorList, 1);
    click(Dialog::kDefaultsButton);
    click(Dialog::kOkButton);
    const ISensor* routedBefore = sensors().getSensor(4);
    {
        // The configuration is far longer than 16 bytes, so the write cannot finish. The block
        // ends the limit before the file is read back.
        testing_files::FileSizeLimit diskFull(16);
        EXPECT_FALSE(runDialog());
    }
    EXPECT_EQ(readFile(configPath()), before);
    bool reported = false;
    for (const auto& entry : app.context->screenManager->getMessages())
        reported |= entry.second.text == "Error: the sensor setup could not be saved." && entry.second.level == 3;
    EXPECT_TRUE(reported);
    // Sensors and panels both stay with the configuration in the file: nothing is rebuilt.
    EXPECT_EQ(sensors().getSensor(4), routedBefore);
    EXPECT_EQ(sensors().getSensor(4), sensors().getSensorAt(0));
    // A save that fails must not ask for new panels, as they would be built from a configuration
    // that has not changed.
    EXPECT_FALSE(app.context->screenManager->isRebuildRequested());
}

// Help covers the setup without ending it. Escape goes to the help first; one frame later the
// setup is back and Escape belongs to its Cancel button again.
TEST_F(SensorSetupTest, HelpShowsTheSetupPageAndReturnsToTheDialog) {
    writeConfig("SensorCount = 1\n");
    ScreenManager& screen = *app.context->screenManager;
    std::string page;
    bool helpShown = false;
    bool dialogHidden = false;
    bool dialogBack = false;
    app.script->wait(1);
    click(Dialog::kHelpButton);
    app.script->then([&] {
        page = screen.getHelpView()->getDocument().getCurrentPage();
        helpShown = screen.isHelpWindowVisible();
        dialogHidden = !dialog().getWindow()->isVisible();
        app.script->pressKey(irr::KEY_ESCAPE);  // the back key closes the help first
    });
    // Closing takes effect in the frames after the key press, so the next step would look too
    // early without this wait.
    app.script->wait(1);
    app.script->then([&] {
        dialogBack = dialog().getWindow()->isVisible() && !screen.isHelpWindowVisible() &&
                     app.context->eventReceiver->getBackTarget() == element(Dialog::kCancelButton);
    });
    click(Dialog::kCancelButton);
    EXPECT_FALSE(runDialog());
    EXPECT_EQ(page, Dialog::kHelpPage);
    EXPECT_TRUE(helpShown);
    EXPECT_TRUE(dialogHidden);
    EXPECT_TRUE(dialogBack);
}

// No steps are queued, so nothing clicks and the frame limit alone ends the run. runDialog()
// cannot be used here, since it treats reaching that limit as a failure.
TEST_F(SensorSetupTest, StoppingTheDeviceEndsTheDialogWithoutSaving) {
    writeConfig("SensorCount = 1\n");
    const std::string before = readFile(configPath());
    app.script->limitFrames(3);
    EXPECT_FALSE(sensors().runSetupDialog());
    EXPECT_FALSE(dialog().getWindow()->isVisible());
    EXPECT_EQ(readFile(configPath()), before);
}

// The dialog as it shows on the screen, in both modes: screenshots of its own frames, read back.
TEST(SensorSetupDrawing, BothModesShowTheirOwnElements) {
    test::keepGlDriverLoaded();
    // Without a window manager the window never reports itself active; the program would wait.
    struct AlwaysActive {
        // Set and reset by the object's lifetime, so the flag is put back on the early exits too,
        // through the skip or a failed assertion.
        AlwaysActive() { setAlwaysActive(true); }
        ~AlwaysActive() { setAlwaysActive(false); }
    } alwaysActive;
    test::ScriptedApp app(irr::video::EDT_OPENGL, kWidth, kHeight, kFrameLimit);
    if (!app.script) GTEST_SKIP() << "no OpenGL device (no display): drawing not checked";
    registerFactories(*app.context);
    writeFile(app.context->getFullPath("data/config.ini"),
              "SensorCount = 2\n" + routing(std::vector<int>(18, 1)) + sensorSection(1, kUdp, kUdpName));
    SensorSetupDialog& dialog = *app.context->sensorManager->getSetupDialog();
    irr::video::IVideoDriver* driver = app.script->getVideoDriver();
    // A screenshot of what the GUI shows, drawn into a render target of the screen's size and read back:
    // windows of other tests on the shared display cannot cover it, as they can cover the window itself.
    irr::video::ITexture* target = driver->addRenderTargetTexture(irr::core::dimension2du(kWidth, kHeight),
                                                                  "setup-shot", irr::video::ECF_A8R8G8B8);
    ASSERT_NE(target, nullptr);
    // Draws the GUI once more in a scene of its own, onto a target cleared to plain grey, then
    // switches back to the screen before the scene ends. The image returned is a copy in memory
    // that the caller must drop.
    auto screenshot = [&] {
        driver->beginScene(false, false);
        driver->setRenderTarget(target, true, true, irr::video::SColor(0xff808080));
        app.script->getGUIEnvironment()->drawAll();
        driver->setRenderTarget(nullptr, false, false);
        driver->endScene();
        return driver->createImage(target, irr::core::position2di(0, 0), target->getSize());
    };
    irr::video::IImage* simple = nullptr;
    irr::video::IImage* advanced = nullptr;
    app.script->wait(1);
    app.script->then([&] { simple = screenshot(); });
    app.script->then([&] { app.script->click(dialog.getElement(Dialog::kAdvancedButton)); });
    // Lets the dialog run a frame in the advanced mode before it is captured.
    app.script->wait(1);
    app.script->then([&] { advanced = screenshot(); });
    app.script->then([&] { app.script->click(dialog.getElement(Dialog::kCancelButton)); });
    EXPECT_FALSE(app.context->sensorManager->runSetupDialog());
    // The images hold their own pixels, so the target can go before they are examined.
    driver->removeTexture(target);
    ASSERT_NE(simple, nullptr);
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(simple->getDimension(), irr::core::dimension2du(kWidth, kHeight));

    // How many pixels of an area differ from the colour at its first pixel.
    auto varied = [](irr::video::IImage* image, const recti& area) {
        // Zero means a plain area. If the first pixel happens to lie on a letter, the background
        // is what gets counted, so the result is a sign of drawing and not a measure of it.
        const irr::video::SColor first = image->getPixel(area.UpperLeftCorner.X, area.UpperLeftCorner.Y);
        int count = 0;
        for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y)
            for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x)
                if (image->getPixel(x, y) != first) ++count;
        return count;
    };
    auto inside = [](irr::gui::IGUIElement* e) {
        // Steps 4 pixels in from each side to keep the border out of the count. Ok, placed at 571,
        // 557 to 685, 595, becomes 575, 561 to 681, 591.
        recti r = e->getAbsolutePosition();
        return recti(r.UpperLeftCorner.X + 4, r.UpperLeftCorner.Y + 4, r.LowerRightCorner.X - 4,
                     r.LowerRightCorner.Y - 4);
    };
    const recti ok = inside(dialog.getElement(Dialog::kOkButton));
    const recti sensorList = inside(dialog.getElement(Dialog::kSensorList));
    const recti simpleText = dialog.getElement(Dialog::kSimpleText)->getAbsolutePosition();

    // The simple mode leaves the middle column empty and names its source on the right.
    EXPECT_EQ(varied(simple, sensorList), 0);
    EXPECT_GT(varied(simple, simpleText), 50) << "the source's name is written there";
    // The advanced mode fills the middle column with the sensor list and its "NullSensor" row.
    EXPECT_GT(varied(advanced, sensorList), 50);
    EXPECT_NE(simple->getPixel(sensorList.getCenter().X, sensorList.getCenter().Y),
              advanced->getPixel(sensorList.getCenter().X, sensorList.getCenter().Y));
    // Ok is drawn in both, green with its caption, and Cancel red.
    auto count = [](irr::video::IImage* image, const recti& area, bool (*test)(irr::video::SColor)) {
        // The test gives true or false, which adds 1 or 0. It is passed as a plain function
        // pointer, so the lambdas used for it must not capture anything.
        int n = 0;
        for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y)
            for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x) n += test(image->getPixel(x, y));
        return n;
    };
    auto green = [](irr::video::SColor c) {
        // The channel must lead both others by more than 40, so greys do not count. The 40 is
        // added on one side because subtracting from unsigned values could wrap around below zero.
        return c.getGreen() > c.getRed() + 40u && c.getGreen() > c.getBlue() + 40u;
    };
    auto red = [](irr::video::SColor c) { return c.getRed() > c.getGreen() + 40u && c.getRed() > c.getBlue() + 40u; };
    const recti cancel = inside(dialog.getElement(Dialog::kCancelButton));
    for (irr::video::IImage* image : {simple, advanced}) {
        EXPECT_GT(varied(image, ok), 20);
        // Ok measures 106 by 30 inside its border, 3180 pixels, so more than 1590 must be green;
        // the caption may take up the rest.
        EXPECT_GT(count(image, ok, green), ok.getArea() / 2);
        EXPECT_GT(count(image, cancel, red), cancel.getArea() / 2);
    }
    // createImage() hands over a reference that belongs to the caller, so each image is dropped
    // once after its last use.
    simple->drop();
    advanced->drop();
}

}  // namespace
}  // namespace altivue
