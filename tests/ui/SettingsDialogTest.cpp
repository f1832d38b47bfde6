/*
 * Drives a settings dialog that edits one section of an IniFile through typed rows, and checks it
 * from pixel layout to the text left in the store. A test builds the dialog from SettingRow data
 * and calls loadValues, which fills the rows, opens the dialog and ties it to that store; a press
 * of Ok or Cancel then closes it, and the IniFile is compared. Several tests hand GUI events
 * straight to onEvent, one plays a scheduled script through runSettingsDialog, and the last runs
 * that loop in an OpenGL window and samples the screenshot. The fixture tests share a playback app
 * and a chart of four elements, and a colour taken in the picker reaches the store through Ok.
 */
#include "ui/SettingsDialog.h"

#include "app/ScreenManager.h"
#include "core/IniFile.h"
#include "tests/support/DrawingSupport.h"
#include "tests/support/PlaybackApp.h"
#include "tests/support/UiTestSupport.h"
#include "tests/ui/TestChart.h"
#include "ui/ColorPickerDialog.h"
#include "ui/EventReceiver.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace altivue {
namespace {

using test::PlaybackApp;
using namespace irr;
using irr::gui::IGUIElement;

// One row of every kind, over section P3.
std::vector<SettingRow> everyRow() {
    // Tests address these rows by position, for example 5 for the chart element and 7 for the
    // first colour, so an inserted row shifts their indexes. The third value is the default,
    // except that the choice row carries its item list there. Colour defaults run red, green,
    // blue, alpha: "0,0,128,64" comes back as fill.B = 128 and fill.A = 64.
    return {
        {"count", "Count: ", "5", kIntegerRow},
        {"scale", "Scale: ", "1.0", kDecimalRow},
        {"name", "Name: ", "", kTextRow},
        {"show", "Show", "0", kCheckBoxRow},
        {"note", "Version ", "2.4", kInfoRow},
        {"target", "Target: ", "", kChartElementRow},
        {"unit", "Unit: ", "km/h;kts;mph", kChoiceRow},
        {"line", "Line colour", "0,0,128", kColorRGBRow},
        {"fill", "Fill colour", "0,0,128,64", kColorRGBARow},
    };
}

// The gaps matter as much as the values: line has no alpha and fill is absent, so defaults must
// supply them, while note holds a text that differs from the row's default.
const char* const kStoredSection =
    "[P3]\n"
    "count = 12\n"
    "line.B = 30\n"
    "line.G = 20\n"
    "line.R = 10\n"
    "name = Alpha\n"
    "note = old\n"
    "scale = 1.5\n"
    "show = 2\n"
    "target = 70\n"
    "unit = kts\n";

// A dialog is a local of its test, so it is destroyed before the app and the context it was given.
struct DialogFixture : ::testing::Test {
    DialogFixture() {
        chart = new test::TestChart();
        // The numbers are longitude, then latitude, and the dialog shows them rounded with
        // latitude first: 9.5 and 47.7 read "48 N  10 E". The indexes are added out of order and
        // one is negative, so a sorted result list cannot come from insertion order and a negative
        // index has to count as a real element.
        chart->add(70, "EDNY", "Airport", 9.5, 47.7);
        chart->add(300, "EDDM", "Airport", 11.8, 48.4);
        chart->add(200, "EDDF", "Airport", 8.6, 50.0);
        chart->add(-4, "EDGE", "Mark", -73.4, -33.6);
        // The screen manager's smart pointer takes over the chart here; the fixture keeps a plain
        // pointer to look at the recorded searches and must not delete it.
        app.context->screenManager->chart.reset(chart);
    }

    IGUIElement* primary(SettingsDialog& dialog, int row) { return dialog.getPrimaryElement(row); }
    std::wstring textOf(IGUIElement* element) { return element->getText(); }
    // The event goes directly into the dialog, without the device or a running loop, so its effect
    // can be checked on the next line.
    void click(SettingsDialog& dialog, IGUIElement* element) {
        dialog.onEvent(test::guiEvent(element, gui::EGET_BUTTON_CLICKED));
    }
    // Setting the text from code does not raise a change event in Irrlicht, so the event is sent
    // by hand. The text has to be in place first, because the dialog reads the box while handling
    // the event.
    void edit(SettingsDialog& dialog, IGUIElement* box, const wchar_t* text) {
        box->setText(text);
        dialog.onEvent(test::guiEvent(box, gui::EGET_EDITBOX_CHANGED));
    }

    PlaybackApp app;
    test::TestChart* chart;  // owned by the screen manager
};

TEST_F(DialogFixture, LaysOutButtonsListAndRowsOnTheScreen) {
    SettingsDialog dialog(app.context.get(), "P3", everyRow(), "Forwarding.hti");
    EXPECT_FALSE(dialog.isOpen());
    IniFile ini;
    // Construction creates the elements but leaves the dialog closed; loading values is what opens
    // it, even from an empty store.
    dialog.loadValues(ini);
    ASSERT_TRUE(dialog.isOpen());
    // 800 x 600: the buttons from int(600 - 10 - 37.5) to 590, at sevenths of the width.
    EXPECT_EQ(dialog.getCancelButton()->getAbsolutePosition(), core::recti(114, 552, 228, 590));
    EXPECT_EQ(dialog.getHelpButton()->getAbsolutePosition(), core::recti(342, 552, 457, 590));
    EXPECT_EQ(dialog.getOkButton()->getAbsolutePosition(), core::recti(571, 552, 685, 590));
    EXPECT_EQ(dialog.getListArea()->getAbsolutePosition(), core::recti(10, 10, 790, 542));
    // The back action is routed to Cancel while the dialog is open, so leaving that way discards
    // the edits.
    EXPECT_EQ(app.context->eventReceiver->getBackTarget(), dialog.getCancelButton());

    // Row i begins at int(5 (i + 1) + 37.5 i) and is 37.5 pixels high.
    const s32 tops[] = {5, 47, 90, 132, 175, 217, 260, 302, 345};
    for (int row = 0; row < dialog.getRowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(dialog.getPrimaryElement(row)->getRelativePosition().UpperLeftCorner.Y, tops[row]);
        // Both edges are cut to whole pixels: row 1 starts at int(47.5) = 47 and ends at int(47 +
        // 37.5) = 84, which gives 37. As the tops are whole numbers, the height comes to 37 for
        // each row.
        EXPECT_EQ(dialog.getPrimaryElement(row)->getRelativePosition().getHeight(),
                  static_cast<s32>(tops[row] + 37.5) - tops[row]);
    }
    // The edit boxes carry the edit kind the input system reads: -1 integer, -2 decimal, -3 text, -6 search.
    EXPECT_EQ(dialog.getPrimaryElement(0)->getID(), -1);
    EXPECT_EQ(dialog.getPrimaryElement(1)->getID(), -2);
    EXPECT_EQ(dialog.getPrimaryElement(2)->getID(), -3);
    EXPECT_EQ(dialog.getSecondaryElement(5)->getID(), -6);
    // A chart element row is made of three elements: the primary one is the label with the
    // position, the secondary one the search box, the tertiary one the list of matches.
    EXPECT_EQ(dialog.getTertiaryElement(5)->getType(), gui::EGUIET_COMBO_BOX);
    EXPECT_EQ(static_cast<ComboBox*>(dialog.getPrimaryElement(6))->getItemHeight(), 37);
    // Nine rows need 9 x (5 + 37.5) = 382.5 pixels, less than the list's 532, so there is nothing
    // to scroll.
    EXPECT_EQ(dialog.getScrollRange(), 0);
    EXPECT_FALSE(dialog.getScrollBar()->isEnabled());

    // An empty help name leaves the Help button out, so callers have to expect a null pointer from
    // its getter.
    SettingsDialog noHelp(app.context.get(), "", {}, "");
    EXPECT_EQ(noHelp.getHelpButton(), nullptr);
}

TEST_F(DialogFixture, ChoicesAreCutAtEverySemicolon) {
    // The number of items is the number of semicolons plus one. A trailing semicolon therefore
    // adds an empty item, and an empty string still gives one empty item rather than none.
    const struct {
        const char* choices;
        std::vector<std::wstring> items;
    } cases[] = {
        {"a;b;c", {L"a", L"b", L"c"}},
        {"a;;b", {L"a", L"", L"b"}},
        {"a;", {L"a", L""}},
        {"", {L""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choices);
        SettingsDialog dialog(app.context.get(), "S", {{"k", "K", c.choices, kChoiceRow}}, "");
        IniFile ini;
        dialog.loadValues(ini);
        auto* box = static_cast<gui::IGUIComboBox*>(dialog.getPrimaryElement(0));
        // This must stop the test on a mismatch, since the loop below uses the box's count to
        // index the expected items.
        ASSERT_EQ(box->getItemCount(), c.items.size());
        for (u32 i = 0; i < box->getItemCount(); ++i) EXPECT_EQ(std::wstring(box->getItem(i)), c.items[i]);
    }
}

// The user changes every row with taps and keys; Ok writes each row back as its kind says, Cancel writes
// nothing at all (not even the colour taken from the picker).
TEST_F(DialogFixture, EveryRowKindReadsAndWritesItsKeyThroughTheLoop) {
    // The same script runs twice and differs in its last click, so any difference in the store
    // comes from Ok or Cancel. Each pass parses a fresh store.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "Ok" : "Cancel");
        IniFile ini;
        ini.parseText(kStoredSection);
        const std::string before = ini.toString();
        SettingsDialog dialog(app.context.get(), "P3", everyRow(), "Forwarding.hti");
        dialog.loadValues(ini);
        // Filled from the section: the stored check value 2 ticks the box, the stored element shows itself.
        EXPECT_EQ(textOf(primary(dialog, 0)), L"12");
        EXPECT_TRUE(static_cast<gui::IGUICheckBox*>(primary(dialog, 3))->isChecked());
        EXPECT_EQ(textOf(primary(dialog, 5)), L"Target: 48 N  10 E");
        EXPECT_EQ(static_cast<gui::IGUIComboBox*>(primary(dialog, 6))->getSelected(), 1);

        ColorPickerDialog& picker = dialog.getColorPicker();
        // Targets are lambdas, so the lookup waits until the script calls them. They capture by
        // reference, which means dialog, picker and ok have to outlive the loop. Typing into a
        // number box replaces its content, 12 becoming 2000, whereas the text row is extended from
        // Alpha to AlphaBeta.
        app.scheduleTyping([&] { return primary(dialog, 0); }, L"2000");
        app.scheduleTyping([&] { return primary(dialog, 1); }, L"2.25");
        app.scheduleTyping([&] { return primary(dialog, 2); }, L"Beta");
        app.scheduleClick([&] { return primary(dialog, 3); });
        app.scheduleTyping([&] { return dialog.getSecondaryElement(5); }, L"ed");
        // The matches in index order: EDGE (-4), EDNY (70), EDDF (200), EDDM (300).
        app.scheduleChoice([&] { return dialog.getTertiaryElement(5); }, 3);
        // The index counts from 0 in "km/h;kts;mph", so 2 moves the choice from the stored kts to
        // mph.
        app.scheduleChoice([&] { return primary(dialog, 6); }, 2);
        // Opens the picker on the line colour, so the next two steps act on the picker and its Ok
        // must come before the dialog's own button is clicked. Green goes from 20 to 200 while red
        // and blue keep their stored 10 and 30.
        app.scheduleClick([&] { return primary(dialog, 7); });
        app.scheduleTyping([&] { return picker.getEditBox(ColorPickerDialog::kGreen); }, L"200");
        app.scheduleClick([&] { return picker.getOkButton(); });
        app.scheduleClick([&] { return ok ? dialog.getOkButton() : dialog.getCancelButton(); });

        EXPECT_EQ(runSettingsDialog(app.context.get(), dialog, SettingsLoopStyle()), ok);
        EXPECT_FALSE(dialog.isOpen());
        // A dialog that closed too early could still return the expected result, so the script is
        // also required to have been played to its end.
        EXPECT_EQ(app.device->pendingSteps(), 0u) << "the dialog closed before the script ended";
        EXPECT_EQ(chart->searches.back(), "ED");
        if (!ok) {
            EXPECT_EQ(ini.toString(), before);
            continue;
        }
        // Keys come out in alphabetical order, not row order. The untouched fill row writes all
        // its defaults, the info row replaces "old" by its own text, and the click clears the
        // ticked box to 0. line.A = 255 appears because the colour went through the picker; an RGB
        // row left alone writes no alpha.
        EXPECT_EQ(ini.toString(),
                  "[P3]\n"
                  "count = 2000\n"
                  "fill.A = 64\n"
                  "fill.B = 128\n"
                  "fill.G = 0\n"
                  "fill.R = 0\n"
                  "line.A = 255\n"
                  "line.B = 30\n"
                  "line.G = 200\n"
                  "line.R = 10\n"
                  "name = AlphaBeta\n"
                  "note = 2.4\n"
                  "scale = 2.25\n"
                  "show = 0\n"
                  "target = 300\n"
                  "unit = mph\n\n");
        // Clears the record of the Ok pass, so the Cancel pass cannot satisfy its search check
        // with an old entry.
        chart->searches.clear();
    }
}

// Ok without any change: what each row writes back from what the section held.
TEST_F(DialogFixture, OkWithoutChangesWritesWhatTheSectionHeld) {
    // A default steps in when a key is missing, not when its value is odd: the check box with
    // default 1 and stored "x" reads as 0. Choice and chart element rows differ from the numbers
    // in that a missing key stays missing, and a stored value they cannot show is kept unchanged.
    // A short colour default fills from red on, so "9" gives R = 9 and 0 for the rest.
    const struct {
        const char* name;
        SettingRow row;
        const char* section;  // the section's lines before
        const char* after;    // and after Ok
    } cases[] = {
        {"missing integer takes the default", {"n", "N", "5", kIntegerRow}, "", "n = 5\n"},
        {"check value 2 is written as 1", {"c", "C", "0", kCheckBoxRow}, "c = 2\n", "c = 1\n"},
        {"check value x is written as 0", {"c", "C", "1", kCheckBoxRow}, "c = x\n", "c = 0\n"},
        {"info writes its default", {"i", "Info", "2.4", kInfoRow}, "i = old\n", "i = 2.4\n"},
        {"choice keeps a stored value that is no item", {"u", "U", "a;b", kChoiceRow}, "u = c\n", "u = c\n"},
        {"choice without value writes nothing", {"u", "U", "a;b", kChoiceRow}, "", ""},
        {"choice writes its matching item", {"u", "U", "a;b", kChoiceRow}, "u = b\n", "u = b\n"},
        {"chart element keeps the stored element", {"e", "E", "", kChartElementRow}, "e = 70\n", "e = 70\n"},
        {"chart element keeps an element not in the chart", {"e", "E", "", kChartElementRow}, "e = 99\n", "e = 99\n"},
        {"chart element without value writes nothing", {"e", "E", "", kChartElementRow}, "", ""},
        {"RGB writes missing components, no alpha",
         {"c", "C", "0,0,128", kColorRGBRow},
         "c.G = 7\n",
         "c.B = 128\nc.G = 7\nc.R = 0\n"},
        {"RGBA writes a missing alpha; short default reads 0",
         {"c", "C", "9", kColorRGBARow},
         "",
         "c.A = 0\nc.B = 0\nc.G = 0\nc.R = 9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini;
        ini.parseText((std::string("[S]\n") + c.section).c_str());
        // A second section shows that Ok leaves everything outside the dialog's own section as it
        // was.
        ini.setValue("other", "kept", "1");
        SettingsDialog dialog(app.context.get(), "S", {c.row}, "");
        // The store passed here is also the one Ok writes to, so it has to be alive when the
        // button is pressed.
        dialog.loadValues(ini);
        click(dialog, dialog.getOkButton());
        EXPECT_TRUE(dialog.wasOkPressed());
        EXPECT_FALSE(dialog.isOpen());
        // Each section in the store's text ends with a blank line. If [S] had no keys and the row
        // writes none, not even its header appears in the text.
        const std::string section =
            *c.after ? std::string("[S]\n") + c.after + "\n" : std::string(*c.section ? "[S]\n\n" : "");
        EXPECT_EQ(ini.toString(), section + "[other]\nkept = 1\n\n");
    }

    // A dialog without rows still opens, has a disabled scroll bar and accepts Ok, and it leaves
    // an empty store empty.
    SettingsDialog empty(app.context.get(), "S", {}, "");
    IniFile ini;
    empty.loadValues(ini);
    EXPECT_FALSE(empty.getScrollBar()->isEnabled());
    click(empty, empty.getOkButton());
    EXPECT_TRUE(empty.wasOkPressed());
    EXPECT_EQ(ini.toString(), "");
}

TEST_F(DialogFixture, NumbersAreCheckedWhileTyping) {
    // Two checks act at different times. While typing, text that could still grow into a number is
    // let through, such as "-" or ".", but "12a" falls back to "12" and "1e" to "1", as exponents
    // are not accepted. On Ok the number must be complete: "-" typed over an empty value stays
    // visible, yet the stored value remains empty. Text rows are not filtered.
    const struct {
        SettingsRowType type;
        const wchar_t* from;
        const wchar_t* to;
        const wchar_t* shown;
        const char* stored;  // after Ok: a half-typed number is not taken, the store keeps what it held
    } cases[] = {
        {kIntegerRow, L"12", L"12a", L"12", "12"}, {kIntegerRow, L"", L"-", L"-", ""},
        {kIntegerRow, L"-", L"-.", L"-", "-"},     {kDecimalRow, L"1.2", L"1.2.", L"1.2", "1.2"},
        {kDecimalRow, L"", L"-", L"-", ""},        {kDecimalRow, L"", L".", L".", ""},
        {kDecimalRow, L"1", L"1e", L"1", "1"},     {kTextRow, L"ab", L"ab.-x", L"ab.-x", "ab.-x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << toNarrow(c.to));
        IniFile ini;
        ini.setValue("S", "v", toNarrow(c.from));
        SettingsDialog dialog(app.context.get(), "S", {{"v", "V", "", c.type}}, "");
        dialog.loadValues(ini);
        edit(dialog, dialog.getPrimaryElement(0), c.to);
        EXPECT_EQ(textOf(dialog.getPrimaryElement(0)), c.shown);
        click(dialog, dialog.getOkButton());
        EXPECT_EQ(ini.getValue("S", "v"), c.stored);
    }
}

TEST_F(DialogFixture, SearchListsEachExistingMatchOnceInIndexOrder) {
    // This entry matches the search text but has no element behind it, so it must not take a line:
    // the list below holds four items, not five.
    chart->addStaleIndex(150, "EDXX");
    // With metric units set, the item texts end in "m".
    app.context->screenManager->metricUnits = true;
    IniFile ini;
    SettingsDialog dialog(app.context.get(), "S", {{"e", "Target: ", "", kChartElementRow}}, "");
    dialog.loadValues(ini);
    IGUIElement* search = dialog.getSecondaryElement(0);
    auto* matches = static_cast<gui::IGUIComboBox*>(dialog.getTertiaryElement(0));

    edit(dialog, search, L"ed");
    // The chart is asked in capitals although the user typed small letters, and for at most 10
    // results.
    EXPECT_EQ(chart->searches.back(), "ED");
    EXPECT_EQ(chart->limits.back(), 10);
    ASSERT_EQ(matches->getItemCount(), 4u);
    EXPECT_EQ(std::wstring(matches->getItem(0)), L"EDGE (Mark) m");
    EXPECT_EQ(std::wstring(matches->getItem(1)), L"EDNY (Airport) m");
    EXPECT_EQ(std::wstring(matches->getItem(2)), L"EDDF (Airport) m");
    EXPECT_EQ(std::wstring(matches->getItem(3)), L"EDDM (Airport) m");
    // The first match is chosen as soon as the list fills, without a click, and the label follows
    // at once. Here that choice is -4, so a negative index must not be taken for "nothing chosen".
    EXPECT_EQ(matches->getSelected(), 0);
    EXPECT_EQ(dialog.getChosenElement(0), -4);
    EXPECT_EQ(textOf(dialog.getPrimaryElement(0)), L"Target: 34 S  73 W");

    // The line chosen is the element of that line.
    for (const auto& [line, index, label] :
         {std::tuple{3, 300, L"Target: 48 N  12 E"}, std::tuple{2, 200, L"Target: 50 N  9 E"}}) {
        matches->setSelected(line);
        dialog.onEvent(test::guiEvent(matches, gui::EGET_COMBO_BOX_CHANGED));
        EXPECT_EQ(dialog.getChosenElement(0), index);
        EXPECT_EQ(textOf(dialog.getPrimaryElement(0)), label);
    }

    // Nothing found: the list empties, choice and label stay.
    edit(dialog, search, L"zz");
    EXPECT_EQ(matches->getItemCount(), 0u);
    EXPECT_EQ(dialog.getChosenElement(0), 200);
    EXPECT_EQ(textOf(dialog.getPrimaryElement(0)), L"Target: 50 N  9 E");
    click(dialog, dialog.getOkButton());
    EXPECT_EQ(ini.getValue("S", "e"), "200");
}

// Ok takes a number row only when it holds a complete number: an empty or half-typed box keeps the dialog open
// and the store as it was, with a message naming the row.
TEST_F(DialogFixture, OkTakesNoEmptyOrHalfTypedNumber) {
    // The message is the caption of the failing row followed by the reason, and an empty box gets
    // a different reason from a half-typed one. A number ending in its point counts as complete,
    // so "-2." is accepted and stored exactly as typed.
    const struct {
        const wchar_t* count;
        const wchar_t* ratio;
        const wchar_t* message;  // nullptr: Ok takes the values
    } cases[] = {
        {L"", L"1.5", L"Count: Please enter a value."},
        {L"-", L"1.5", L"Count: Please complete the number."},
        {L"7", L".", L"Ratio: Please complete the number."},
        {L"7", L"-2.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toNarrow(c.count) + " / " + toNarrow(c.ratio));
        IniFile ini;
        ini.parseText("[S]\nn = 5\nd = 1.0\n");
        SettingsDialog dialog(app.context.get(), "S",
                              {{"n", "Count: ", "5", kIntegerRow}, {"d", "Ratio: ", "1.0", kDecimalRow}}, "");
        dialog.loadValues(ini);
        edit(dialog, dialog.getPrimaryElement(0), c.count);
        edit(dialog, dialog.getPrimaryElement(1), c.ratio);
        click(dialog, dialog.getOkButton());
        EXPECT_EQ(dialog.isOpen(), c.message != nullptr);
        if (c.message) {
            IGUIElement* shown = test::findByText(app.gui()->getRootGUIElement(), c.message);
            ASSERT_NE(shown, nullptr);
            // The message box is the text's ancestor right under the root.
            IGUIElement* root = app.gui()->getRootGUIElement();
            while (shown->getParent() != root) shown = shown->getParent();
            // The GUI environment is shared by all cases and outlives this dialog, so the message
            // box is removed here; otherwise it would still be on screen in the next case.
            shown->remove();
            // In the third case the count of 7 is valid and only the ratio fails, yet n keeps 5.
            // The number rows must therefore all pass before any of them is written.
            EXPECT_EQ(ini.getValue("S", "n"), "5");
        } else {
            EXPECT_EQ(ini.getValue("S", "n"), "7");
            EXPECT_EQ(ini.getValue("S", "d"), "-2.");
        }
    }
}

TEST_F(DialogFixture, ColourPickerOpensWithTheStoredColourAndHoldsTheDialogWhileOpen) {
    const struct {
        SettingsRowType type;
        const char* defaults;
        const char* section;
        // The colour as alpha, red, green, blue bytes. An RGB row shows alpha ff even when c.A = 3
        // is stored. A component keeps its low byte: blue 300 is 0x12c and shows as 2c, without
        // spilling into green. Components missing from both store and default are 0, so "1,2"
        // gives 00010200.
        u32 shown;
        bool alphaRow;
    } cases[] = {
        {kColorRGBRow, "0,0,128", "", 0xff000080, false},
        {kColorRGBRow, "0,0,128", "c.R = 255\nc.A = 3\n", 0xffff0080, false},
        {kColorRGBARow, "1,2,3,4", "c.B = 300\n", 0x0401022c, true},
        {kColorRGBARow, "1,2", "", 0x00010200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaults);
        IniFile ini;
        ini.parseText((std::string("[S]\n") + c.section).c_str());
        const std::string before = ini.toString();
        SettingsDialog dialog(app.context.get(), "S",
                              {{"n", "N: ", "5", kIntegerRow}, {"c", "Colour", c.defaults, c.type}}, "");
        dialog.loadValues(ini);
        ColorPickerDialog& picker = dialog.getColorPicker();
        click(dialog, dialog.getPrimaryElement(1));
        ASSERT_TRUE(picker.isOpen());
        EXPECT_EQ(picker.getColor(), c.shown);
        EXPECT_EQ(picker.getEditBox(ColorPickerDialog::kAlpha)->isVisible(), c.alphaRow);
        // Opening the picker disables the dialog's rows and moves the back action to the picker's
        // Cancel. Closing it has to undo both, or the dialog would stay locked or the back action
        // would point at a closed picker.
        EXPECT_FALSE(dialog.getPrimaryElement(0)->isEnabled());
        EXPECT_EQ(app.context->eventReceiver->getBackTarget(), picker.getCancelButton());

        // While the picker is open the dialog's own buttons do nothing.
        click(dialog, dialog.getOkButton());
        EXPECT_TRUE(dialog.isOpen());
        // The picker has no event path of its own here: its button events enter through the
        // dialog, which passes them on.
        click(dialog, picker.getCancelButton());
        EXPECT_FALSE(picker.isOpen());
        EXPECT_TRUE(dialog.getPrimaryElement(0)->isEnabled());
        EXPECT_EQ(app.context->eventReceiver->getBackTarget(), dialog.getCancelButton());
        EXPECT_EQ(ini.toString(), before) << "the picker writes nothing itself";
    }
}

TEST_F(DialogFixture, DraggingTheListScrollsTheRows) {
    std::vector<SettingRow> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back({"k" + std::to_string(i), "Key " + std::to_string(i) + ": ", "", kTextRow});
    IniFile ini;
    SettingsDialog dialog(app.context.get(), "S", rows, "");
    dialog.loadValues(ini);
    // 20 rows of 37.5 pixels and 5 between them in a list 532 pixels high.
    ASSERT_EQ(dialog.getScrollRange(), 318);
    EXPECT_TRUE(dialog.getScrollBar()->isEnabled());
    // 20 x (5 + 37.5) = 850 pixels of rows, less the 532 that are visible, leaves 318.
    EXPECT_EQ(dialog.getScrollBar()->getMax(), 318);
    IGUIElement* box = dialog.getPrimaryElement(1);
    app.gui()->setFocus(box);

    EventReceiver& events = *app.context->eventReceiver;
    // Plays a press, a move and a release at x = 300, inside the list. No loop is running, so
    // events that collected in the receiver are then handed to the dialog until the queue is
    // empty. Dragging up, to a smaller y, scrolls forward.
    const auto drag = [&](s32 fromY, s32 toY) {
        dialog.onEvent(test::mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 300, fromY));
        dialog.onEvent(test::mouseEvent(EMIE_MOUSE_MOVED, 300, toY));
        dialog.onEvent(test::mouseEvent(EMIE_LMOUSE_LEFT_UP, 300, toY));
        while (events.hasEvents()) dialog.onEvent(events.popEvent());
    };
    // Less than a sixteenth of the screen: the edit box keeps the focus.
    drag(300, 280);
    EXPECT_EQ(dialog.getScrollBar()->getPos(), 20);
    // All elements of a row move together, so the label and the edit box have to show the same
    // offset.
    EXPECT_EQ(dialog.getPrimaryElement(1)->getRelativePosition().UpperLeftCorner.Y, 47 - 20);
    EXPECT_EQ(dialog.getSecondaryElement(1)->getRelativePosition().UpperLeftCorner.Y, 47 - 20);
    EXPECT_EQ(app.gui()->getFocus(), box);
    // A longer drag takes the focus and stops at the end of the list.
    drag(500, 20);
    // The drag of 480 pixels starts from position 20 and would reach 500, so the position is
    // capped at 318.
    EXPECT_EQ(dialog.getScrollBar()->getPos(), 318);
    // The last row starts at int(100 + 712.5) = 812 in the unscrolled list and at 494 after
    // scrolling. With its 37 pixels it ends at 531, just inside the 532 visible ones.
    EXPECT_EQ(dialog.getPrimaryElement(19)->getRelativePosition().UpperLeftCorner.Y,
              static_cast<s32>(5 * 20 + 600 * 19 * 0.0625) - 318);
    EXPECT_EQ(app.gui()->getFocus(), dialog.getWindow());
    // Presses outside the list (the scroll bar's strip) start no drag.
    drag(280, 300);
    EXPECT_EQ(dialog.getScrollBar()->getPos(), 318 - 20);
    // x = 780 is within the list's rectangle, which ends at 790, but over the scroll bar. A drag
    // of 100 pixels from 298 would have moved the position to the limit of 318, so an unchanged
    // 298 shows that none began.
    dialog.onEvent(test::mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 780, 300));
    dialog.onEvent(test::mouseEvent(EMIE_MOUSE_MOVED, 780, 200));
    EXPECT_EQ(dialog.getScrollBar()->getPos(), 318 - 20);
}

TEST(SettingsDialogDrawing, ScreenshotShowsTheDialogWithThePicker) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::keepGlDriverLoaded();
    // The process id keeps test processes running at the same time from overwriting each other's
    // screenshot.
    const std::string path = "/tmp/altivue-settings-" + std::to_string(getpid()) + ".png";
    PlaybackApp app(video::EDT_OPENGL, 800, 600, path);
    if (!app.device) GTEST_SKIP() << "no OpenGL window";
    // The script clicks neither Ok nor Cancel, so this frame limit is what ends the loop, and the
    // run then returns false with the picker still open.
    app.device->limitFrames(8);
    IniFile ini;
    ini.parseText("[S]\nc.R = 255\nc.G = 0\nc.B = 0\n");
    SettingsDialog dialog(app.context.get(), "S",
                          {{"n", "Number: ", "5", kIntegerRow}, {"c", "Colour", "0,0,0", kColorRGBRow}},
                          "Forwarding.hti");
    dialog.loadValues(ini);
    app.device->then([&] { app.click(dialog.getPrimaryElement(1)); });
    EXPECT_FALSE(runSettingsDialog(app.context.get(), dialog, SettingsLoopStyle()));
    ASSERT_TRUE(app.report.screenshotWritten);

    // The image belongs to the caller and is released with drop below; loading it requires that
    // the screenshot has been written, which the check above ensures.
    video::IImage* image = app.device->getVideoDriver()->createImageFromFile(path.c_str());
    ASSERT_NE(image, nullptr);
    const auto at = [image](const core::recti& area) {
        return image->getPixel(area.getCenter().X, area.getCenter().Y);
    };
    // Most of a button is its style's colour (its caption and frame take the rest).
    const auto share = [image](const core::recti& area, const std::function<bool(video::SColor)>& test) {
        int hits = 0;
        for (s32 y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y)
            for (s32 x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x)
                hits += test(image->getPixel(x, y)) ? 1 : 0;
        // The cast comes before the division because both counts are integers, and a share below 1
        // would otherwise be cut to 0.
        return static_cast<double>(hits) / area.getArea();
    };
    EXPECT_GT(share(dialog.getCancelButton()->getAbsolutePosition(),
                    [](video::SColor c) { return c.getRed() > 200 && c.getGreen() < 120 && c.getBlue() < 120; }),
              0.5);
    EXPECT_GT(share(dialog.getOkButton()->getAbsolutePosition(),
                    [](video::SColor c) { return c.getGreen() > 130 && c.getRed() < 150 && c.getBlue() < 100; }),
              0.5);
    // The picker's preview shows the stored red, opaque.
    ASSERT_TRUE(dialog.getColorPicker().isOpen());
    // The row's default is black, so a red preview shows that the picker took its colour from the
    // store.
    const video::SColor preview = at(dialog.getColorPicker().getPreviewRect());
    EXPECT_TRUE(test::near(preview, video::SColor(255, 255, 0, 0), 8)) << std::hex << preview.color;
    // The list's background where no row lies is the editable colour.
    const video::SColor editable = app.gui()->getSkin()->getColor(gui::EGDC_EDITABLE);
    // The two rows end near y = 94 and the list reaches down to 542, so this point lies on the
    // bare background.
    EXPECT_TRUE(test::near(image->getPixel(400, 500), editable, 8)) << std::hex << image->getPixel(400, 500).color;
    image->drop();
    std::remove(path.c_str());
}

}  // namespace
}  // namespace altivue
