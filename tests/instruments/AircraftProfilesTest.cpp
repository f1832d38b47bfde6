// The aircraft profiles: data/aircrafts.ini read and written, the manager's list and current index, and the
// aircraft dialog driven from a scripted device on the null driver.

#include "InstrumentTestSupport.h"

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "instruments/AircraftManager.h"
#include "tests/support/ScriptedDevice.h"
#include "ui/CMBox.h"
#include "ui/EventReceiver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace altivue {
namespace {

// The file text written here from the format's description, not by the code under test.
const char* const kThreeProfiles =
    "aircraftCount = 3\n"
    "currentAircraft = 1\n"
    "\n"
    "[A0]\nName = Alpha\nVso = 40\nVs = 45\nVfe = 80\nVno = 110\nVne = 150\nVsse = -1\nVbe = 50\nVbg = 55\n"
    "inverseGlideRatio = 9.35\nListCount = 2\nL0.Name = Before start\nL0 = Brakes|Fuel|Master on\n"
    "L1.Name = Empty\nL1 = \n"
    "\n"
    "[A1]\nName = Bravo\nVso = 51\nVs = 52\nVfe = 53\nVno = 54\nVne = 255\nVsse = 56\nVbe = 57\nVbg = 58\n"
    "inverseGlideRatio = 40\nListCount = 1\nL0.Name = Trailing\nL0 = one|two|\n"
    "\n"
    "[A2]\nName = Charlie\nVso = 61\nVs = 62\nVfe = 63\nVno = 64\nVne = 65\nVsse = 66\nVbe = 67\nVbg = 68\n"
    "inverseGlideRatio = -1\nListCount = 0\n";

// Binary mode turns off newline translation, so offsets into the returned text match the bytes on
// disk. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the caller goes on. An existing file is replaced, and a failed write is not reported.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A value with n bars gives n + 1 items: "a|b|" has two bars and so three items, the last of them
// empty. By the same rule the empty value is one empty item, not an empty list.
TEST(ChecklistItems, SplitAtEveryBar) {
    const struct {
        const char* value;
        std::vector<std::string> items;
    } cases[] = {
        {"", {""}}, {"a|b", {"a", "b"}}, {"a|", {"a", ""}}, {"a|b|", {"a", "b", ""}}, {"|", {"", ""}}, {"one", {"one"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitChecklistItems(c.value), c.items) << c.value;
}

// The two constructors fall back differently. A fresh profile carries usable speeds with -1 for
// Vsse, Vbe and Vbg, while a profile read from a section gets 0 for each number checked here, not
// the fresh value.
TEST(AircraftDataTest, NewProfileDefaultsAndMissingNumbersReadAsZero) {
    const AircraftData fresh;
    EXPECT_EQ(fresh.name, "new aircraft");
    EXPECT_EQ(
        std::vector<int>({fresh.Vso, fresh.Vs, fresh.Vfe, fresh.Vno, fresh.Vne, fresh.Vsse, fresh.Vbe, fresh.Vbg}),
        std::vector<int>({55, 58, 105, 145, 200, -1, -1, -1}));
    EXPECT_EQ(fresh.inverseGlideRatio, -1.0);

    IniFile ini;
    // Vso is present but is no number, while Vne, inverseGlideRatio and ListCount are missing
    // altogether. Both cases must end in 0, and with no ListCount the profile has no checklists.
    ini.parseText("[A0]\nName = Half\nVso = x\n");
    const AircraftData half(ini, "A0");
    EXPECT_EQ(half.name, "Half");
    EXPECT_EQ(half.Vso, 0);
    EXPECT_EQ(half.Vne, 0);
    EXPECT_EQ(half.inverseGlideRatio, 0.0);
    EXPECT_EQ(half.getChecklistCount(), 0);
}

TEST(AircraftDataTest, ChecklistsAddAndRemove) {
    AircraftData profile;
    // The return value is the index of the new checklist, so the two calls give 0 and then 1.
    EXPECT_EQ(profile.addChecklist(), 0);
    EXPECT_EQ(profile.addChecklist(), 1);
    profile.getChecklist(1)->name = "second";
    // Index 5 is out of range and must change nothing. Removing index 0 then moves "second" from 1
    // down to 0, so indexes taken before a removal no longer fit.
    profile.removeChecklist(5);
    profile.removeChecklist(0);
    ASSERT_EQ(profile.getChecklistCount(), 1);
    EXPECT_EQ(profile.getChecklist(0)->name, "second");
    EXPECT_EQ(profile.getChecklist(1), nullptr);
    EXPECT_EQ(profile.getChecklist(-1), nullptr);
}

// Each test gets its own program context and works on the profile file in that context's data
// folder. Managers made with open() are extra ones beside the context's own aircraftManager, so
// their events have to be handed to them, which runEvents does.
class Profiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so the tests can use the
        // context without checking it again.
        ASSERT_NE(app.context, nullptr);
        path = app.context->getFullPath("data/aircrafts.ini");
    }
    // The file has to be written first, because the manager has its profiles as soon as it is
    // constructed. The test owns the result and, holding it in a local variable, destroys it
    // before the fixture's app goes away.
    std::unique_ptr<AircraftManager> open(const std::string& text) {
        writeFile(path, text);
        return std::make_unique<AircraftManager>(app.context.get());
    }

    test::ScriptedApp app{irr::video::EDT_NULL, 800, 600, 2000};
    std::string path;
};

TEST(AircraftDataTest, ImpossibleSpeedsAreNamed) {
    struct Case {
        int Vso, Vs, Vfe, Vno, Vne, Vsse;
        const wchar_t* expected;  // a part of the message; null: accepted
    };
    // The first row holds the defaults of a new profile, and each refused row changes just one
    // value of it, so the message can only come from that value. In the sixth row, for example,
    // Vno is 250 against a Vne of 200, which breaks the order.
    const Case cases[] = {
        {55, 58, 105, 145, 200, -1, nullptr},
        {40, 45, 80, 110, 150, 90, nullptr},
        {55, 58, 105, 145, 100000, -1, L"Vne must lie between 1 and 500"},
        {0, 58, 105, 145, 200, -1, L"Vso must lie between"},
        {55, 58, 105, 145, 200, -7, L"Vsse must lie between 1 and 500 kt (or -1)"},
        {55, 58, 105, 250, 200, -1, L"Vso <= Vs < Vno < Vne"},
        {60, 58, 105, 145, 200, -1, L"Vso <= Vs < Vno < Vne"},
        {55, 58, 220, 145, 200, -1, L"Vfe must lie above Vso"},
    };
    for (const Case& c : cases) {
        // Vbe and Vbg are not set from the table and keep their default of -1, so the accepted
        // rows also show that -1 passes for these two.
        AircraftData profile;
        profile.Vso = c.Vso;
        profile.Vs = c.Vs;
        profile.Vfe = c.Vfe;
        profile.Vno = c.Vno;
        profile.Vne = c.Vne;
        profile.Vsse = c.Vsse;
        // An empty message means that the speeds are accepted. For a refusal only a part of the
        // text is searched for, so the wording around it may change without breaking the test.
        const std::wstring message = profile.checkSpeeds();
        if (!c.expected)
            EXPECT_EQ(message, L"") << c.Vne;
        else
            EXPECT_NE(message.find(c.expected), std::wstring::npos) << c.Vne << " " << c.Vso;
    }
}

// This test takes the context's own manager and does not call open(), since that would overwrite
// the file of the first start. The expected values differ from those of a new AircraftData: Vso is
// 45 here and 55 there.
TEST_F(Profiles, FirstStartFileHoldsTheDefaultProfile) {
    AircraftManager& manager = *app.context->aircraftManager;
    ASSERT_EQ(manager.getCount(), 1);
    EXPECT_EQ(manager.getCurrentIndex(), 0);
    const AircraftData* profile = manager.getAircraft(0);
    EXPECT_EQ(profile->name, "Default");
    EXPECT_EQ(profile->Vso, 45);
    EXPECT_EQ(profile->Vno, 120);
    EXPECT_EQ(profile->Vbg, 60);
    EXPECT_EQ(profile->inverseGlideRatio, 9.35);
}

TEST_F(Profiles, ReadAndWrittenBackSorted) {
    auto manager = open(kThreeProfiles);
    ASSERT_EQ(manager->getCount(), 3);
    EXPECT_EQ(manager->getCurrentIndex(), 1);
    const AircraftData& alpha = *manager->getAircraft(0);
    ASSERT_EQ(alpha.getChecklistCount(), 2);
    // The three shapes of a list are covered: two bars give three items, the empty L1 gives one
    // empty item, and the bar at the end of "one|two|" gives an empty third item. Dropping empty
    // items on reading would lose data on the next save.
    EXPECT_EQ(alpha.checklists[0].items, std::vector<std::string>({"Brakes", "Fuel", "Master on"}));
    EXPECT_EQ(alpha.checklists[1].items, std::vector<std::string>({""}));
    EXPECT_EQ(manager->getAircraft(1)->checklists[0].items, std::vector<std::string>({"one", "two", ""}));
    EXPECT_EQ(manager->getAircraft(1)->Vne, 255);
    EXPECT_EQ(manager->getComboBox()->getItemCount(), 3u);

    // Saving without a change must give back the same content. Both sides are compared as parsed
    // files, so this check does not depend on the text's layout, which the check after it covers.
    manager->save();
    IniFile expected;
    expected.parseText(kThreeProfiles);
    IniFile written(path);
    EXPECT_EQ(written, expected);
    // Sorted sections and keys, a blank line after each section.
    EXPECT_EQ(readFile(path).substr(0, 44), "aircraftCount = 3\ncurrentAircraft = 1\n\n[A0]\n");
}

TEST_F(Profiles, RemovedProfilesLeaveTheFile) {
    auto manager = open(kThreeProfiles);
    // The removed profile is handed to the caller, who owns it from then on. An index outside the
    // list, such as 7, gives null and removes nothing.
    std::unique_ptr<AircraftData> removed = manager->removeAircraft(0);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->name, "Alpha");
    EXPECT_EQ(manager->removeAircraft(7), nullptr);
    manager->save();
    IniFile written(path);
    EXPECT_EQ(written.getValue("", "aircraftCount"), "2");
    // Sections are numbered by position in the list, so Bravo moves from A1 to A0 and Charlie from
    // A2 to A1. The old A2 has to vanish from the file, or a stale copy of Charlie would stay
    // behind.
    EXPECT_EQ(written.getValue("A0", "Name"), "Bravo");
    EXPECT_FALSE(written.hasSection("A2"));
}

// A stored index beyond the list is neither clamped nor repaired: with one profile, 4 stays 4 and
// is written back as 4. Code that asks for the current profile must therefore be ready for null.
TEST_F(Profiles, CurrentIndexIsKeptAsStored) {
    auto manager = open("aircraftCount = 1\ncurrentAircraft = 4\n[A0]\nName = Only\n");
    EXPECT_EQ(manager->getCurrentIndex(), 4);
    EXPECT_EQ(manager->getAircraft(4), nullptr);
    // Setting the selection in code sends no change event, so the current index stays 4. As index
    // 4 has no entry in the box, show() must leave the selection at 0.
    manager->getComboBox()->setSelected(0);
    manager->show();
    EXPECT_EQ(manager->getComboBox()->getSelected(), 0);
    manager->save();
    EXPECT_EQ(IniFile(path).getValue("", "currentAircraft"), "4");

    // An empty file is not treated like a first start: the list stays empty and no default profile
    // is added.
    auto empty = open("");
    EXPECT_EQ(empty->getCount(), 0);
    EXPECT_EQ(empty->getAircraft(0), nullptr);
}

// Runs the main loop's event handling until the script is done: every queued event to the screen manager
// and then to the manager (and to seen, when given), the GUI drawn.
void runEvents(test::ScriptedApp& app, AircraftManager& manager,
               const std::function<void(const irr::SEvent&)>& seen = nullptr) {
    AppContext& context = *app.context;
    // The loop also ends when the device stops running, so a script that gets stuck does not have
    // to hold it for ever.
    while (!app.script->isScriptDone() && app.script->run()) {
        // The queue is emptied before drawing, so what is drawn already reflects the input of this
        // pass. Events are popped one by one, and those added during handling are still taken in
        // the same pass.
        while (context.eventReceiver->hasEvents()) {
            const irr::SEvent event = context.eventReceiver->popEvent();
            context.screenManager->handleEvent(event);
            manager.onEvent(event);
            // The observer is called last and for each event, whatever the two handlers returned,
            // so it can count clicks without influencing them.
            if (seen) seen(event);
        }
        context.device->getVideoDriver()->beginScene(true, true, 0xff000000);
        context.device->getGUIEnvironment()->drawAll();
        context.device->getVideoDriver()->endScene();
    }
}

// The first button of the shown message box with that caption.
irr::gui::IGUIElement* messageButton(AppContext& context, const wchar_t* caption) {
    return test::findByText(context.device->getGUIEnvironment()->getRootGUIElement(), caption, true);
}

TEST_F(Profiles, DeletingTheLastProfileIsRefused) {
    auto manager = open("aircraftCount = 1\ncurrentAircraft = 0\n[A0]\nName = Only\n");
    manager->show();
    test::ScriptedDevice& script = *app.script;
    // The steps are only queued here and run inside runEvents. They capture local variables by
    // reference, which works because runEvents is called before the test body ends.
    script.then([&] { script.click(manager->getButton(L"Delete")); });
    script.wait(2);
    script.then([&] {
        EXPECT_NE(messageButton(*app.context, L"Error: You can not delete the last available aircraft."), nullptr);
    });
    runEvents(app, *manager);
    EXPECT_EQ(manager->getCount(), 1);
}

TEST_F(Profiles, WhileOpenTheDialogTakesEveryTapAroundIt) {
    auto manager = open(kThreeProfiles);
    irr::gui::IGUIEnvironment* gui = app.context->device->getGUIEnvironment();
    // Below the dialog, where the menu's page buttons lie.
    irr::gui::IGUIButton* beneath = gui->addButton(irr::core::recti(0, 550, 100, 599), nullptr, -1, L"beneath");
    int clicks = 0;
    manager->show();
    test::ScriptedDevice& script = *app.script;
    // The first tap hits the button while the dialog is open and must not become a click. The same
    // tap after Cancel must count as one, which proves that the button can be reached and that the
    // earlier 0 was the dialog's doing.
    script.then([&] { script.click(beneath); });
    script.wait(1);
    script.then([&] {
        EXPECT_EQ(clicks, 0);
        EXPECT_TRUE(manager->isVisible());
        script.click(manager->getButton(L"Cancel"));
    });
    script.wait(1);
    script.then([&] {
        EXPECT_FALSE(manager->isVisible());
        script.click(beneath);
    });
    script.wait(1);
    script.then([&] { EXPECT_EQ(clicks, 1); });
    // Clicks are counted from the events and only when the caller is this button, so the click on
    // Cancel does not disturb the number.
    runEvents(app, *manager, [&](const irr::SEvent& event) {
        if (event.EventType == irr::EET_GUI_EVENT && event.GUIEvent.EventType == irr::gui::EGET_BUTTON_CLICKED &&
            event.GUIEvent.Caller == beneath)
            ++clicks;
    });
}

TEST_F(Profiles, EditAfterDeleteShowsTheChosenProfilesOwnValues) {
    auto manager = open(kThreeProfiles);
    manager->show();
    // The file makes Bravo, index 1, the current profile. Choosing 0 in the box shows that Delete
    // acts on the box's selection: Alpha goes, and Bravo moves to index 0.
    manager->getComboBox()->setSelected(0);
    test::ScriptedDevice& script = *app.script;
    irr::gui::IGUIElement* root = app.context->device->getGUIEnvironment()->getRootGUIElement();
    script.then([&] { script.click(manager->getButton(L"Delete")); });
    script.wait(2);
    script.then([&] { script.click(messageButton(*app.context, L"Yes")); });
    script.wait(2);
    script.then([&] {
        EXPECT_EQ(manager->getCount(), 2);
        EXPECT_EQ(manager->getCurrentIndex(), 0);
        EXPECT_EQ(manager->getAircraft(0)->name, "Bravo");
        script.click(manager->getButton(L"Edit"));
    });
    script.wait(3);
    script.then([&] {
        // The form over section A0 shows Bravo's values, not those the store kept for Alpha.
        EXPECT_NE(test::findByText(root, L"Bravo", true), nullptr);
        // 255 is Bravo's Vne and 150 is Alpha's, and neither number occurs in another profile of
        // the file, so finding one and missing the other tells whose values the form shows.
        EXPECT_NE(test::findByText(root, L"255", true), nullptr);
        EXPECT_EQ(test::findByText(root, L"Alpha", true), nullptr);
        EXPECT_EQ(test::findByText(root, L"150", true), nullptr);
        // The speed fields name the unit their values are in.
        EXPECT_NE(test::findByText(root, L"Vne (never exceed speed; red line) [kt]:", true), nullptr);
        // The dialog beneath has a Cancel as well. The form was added later, so the last one shown
        // is the form's.
        script.click(test::lastShown(root, L"Cancel"));
    });
    script.wait(3);
    script.then([&] { script.click(manager->getButton(L"Cancel")); });
    script.wait(2);
    runEvents(app, *manager);
    // Cancel reverted to the file.
    EXPECT_EQ(manager->getCount(), 3);
    EXPECT_EQ(manager->getCurrentIndex(), 1);
    EXPECT_FALSE(manager->isVisible());
}

TEST_F(Profiles, NewProfileShowsTheDefaultsAndOkSavesAndRebuilds) {
    auto manager = open(kThreeProfiles);
    manager->show();
    test::ScriptedDevice& script = *app.script;
    irr::gui::IGUIElement* root = app.context->device->getGUIEnvironment()->getRootGUIElement();
    script.then([&] { script.click(manager->getButton(L"New")); });
    script.wait(3);
    script.then([&] {
        EXPECT_NE(test::findByText(root, L"new aircraft", true), nullptr);
        // 145 is the default Vno of a new profile and occurs in none of the three stored ones, so
        // it can only come from the defaults.
        EXPECT_NE(test::findByText(root, L"145", true), nullptr);
        script.click(test::lastShown(root, L"Ok"));
    });
    script.wait(3);
    script.then([&] {
        // The form's Ok appends the profile and makes it the current one. The dialog's own Ok,
        // clicked next, then closes the dialog and requests the rebuild of the screen.
        EXPECT_EQ(manager->getCount(), 4);
        EXPECT_EQ(manager->getCurrentIndex(), 3);
        script.click(manager->getButton(L"Ok"));
    });
    script.wait(2);
    runEvents(app, *manager);
    EXPECT_FALSE(manager->isVisible());
    EXPECT_TRUE(app.context->screenManager->isRebuildRequested());
    IniFile written(path);
    EXPECT_EQ(written.getValue("", "aircraftCount"), "4");
    EXPECT_EQ(written.getValue("", "currentAircraft"), "3");
    EXPECT_EQ(written.getValue("A3", "Name"), "new aircraft");
    EXPECT_EQ(written.getValue("A3", "Vno"), "145");
    EXPECT_EQ(written.getValue("A3", "ListCount"), "0");
}

TEST_F(Profiles, FormRefusesAnImpossibleNeverExceedSpeed) {
    auto manager = open(kThreeProfiles);
    manager->show();
    test::ScriptedDevice& script = *app.script;
    irr::gui::IGUIElement* root = app.context->device->getGUIEnvironment()->getRootGUIElement();
    script.then([&] { script.click(manager->getButton(L"New")); });
    script.wait(3);
    script.then([&] {
        // The default Vne box: a slip of the hand types 100000.
        irr::gui::IGUIElement* vne = test::findByText(root, L"200", true);
        // A failed ASSERT inside a step leaves only that step's lambda. The remaining steps still
        // run, so the later ones look up their buttons again before clicking.
        ASSERT_NE(vne, nullptr);
        vne->setText(L"100000");
        script.click(test::lastShown(root, L"Ok"));
    });
    script.wait(3);
    script.then([&] {
        EXPECT_NE(messageButton(*app.context, L"Error: Vne must lie between 1 and 500 kt."), nullptr);
        // The form stays open with what was typed; nothing was added.
        EXPECT_NE(test::findByText(root, L"100000", true), nullptr);
        EXPECT_EQ(manager->getCount(), 3);
        // The box's own Ok, the last one shown.
        if (irr::gui::IGUIElement* ok = test::lastShown(root, L"Ok")) script.click(ok);
    });
    script.wait(3);
    script.then([&] {
        // With the message box gone, the last Cancel shown is that of the form, which the refusal
        // left open. The dialog's own Cancel follows in the next step.
        if (irr::gui::IGUIElement* cancel = test::lastShown(root, L"Cancel")) script.click(cancel);
    });
    script.wait(3);
    script.then([&] { script.click(manager->getButton(L"Cancel")); });
    script.wait(2);
    runEvents(app, *manager);
    EXPECT_EQ(manager->getCount(), 3);
    // A missing section or key reads as an empty string, so this shows that no fourth profile
    // reached the file.
    EXPECT_EQ(IniFile(path).getValue("A3", "Vne"), "");
}

}  // namespace
}  // namespace altivue
