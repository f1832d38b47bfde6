// The details panel on the null driver: what it shows for the destination or a chosen element, its frequency
// list, its chooser and its modal role.

#include "InstrumentTestSupport.h"
#include "PanelTestChart.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "charts/AirportElement.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/DetailsPanel.h"
#include "instruments/InstrumentFactory.h"
#include "instruments/Menu.h"
#include "procedures/ProcedureManager.h"
#include "tests/support/ScriptedDevice.h"
#include "ui/CHyperTextElement.h"
#include "ui/CMBox.h"

#include <gtest/gtest.h>

namespace altivue {
namespace {

// Sets only the type and the caller, which is enough for button, checkbox, edit box and message
// box events alike. All other fields are zero.
irr::SEvent guiEvent(irr::gui::EGUI_EVENT_TYPE type, irr::gui::IGUIElement* caller) {
    irr::SEvent event{};
    event.EventType = irr::EET_GUI_EVENT;
    event.GUIEvent.EventType = type;
    event.GUIEvent.Caller = caller;
    return event;
}

irr::SEvent detailsClick(irr::gui::IGUIElement* caller) {
    return guiEvent(irr::gui::EGET_BUTTON_CLICKED, caller);
}

// The chart holds one element of each kind needed: an airport at index 5, a VOR at 9 and a
// waypoint at 11. The tests refer to them by these indexes, and the pointers kept here are for
// comparison and are not deleted by the fixture.
class Details : public ::testing::Test {
protected:
    void SetUp() override {
        chart = new test::ElementChart;
        // The screen manager owns the chart from here on. The raw pointer stays valid as long as
        // this chart is not replaced.
        app.context->screenManager->chart.reset(chart);
        airport = new AirportElement;
        airport->ident = "EDFM";
        airport->name = "MANNHEIM";
        airport->elevation = 308;
        addToFrequencyGroups(airport->frequencies, "TWR", {118, 100});
        addToFrequencyGroups(airport->frequencies, "TWR", {118, 5});
        // A frequency of {0, 0} stands for a group without a number: the list shows the bare
        // heading INFO for it.
        addToFrequencyGroups(airport->frequencies, "INFO", {0, 0});
        chart->put(5, airport);
        vor = new VORElement;
        vor->ident = "KRH";
        vor->name = "KARLSRUHE";
        vor->mhz = 115;
        vor->khz = 95;
        chart->put(9, vor);
        waypoint = new WaypointElement;
        waypoint->ident = "TANGO";
        chart->put(11, waypoint);
        // There is one recorder for each element type, so the number of icons in each tells which
        // kind of element was drawn and how often.
        icons = test::recordRenderer(*app.context, AIRPORT);
        vorIcons = test::recordRenderer(*app.context, VOR);
        waypointIcons = test::recordRenderer(*app.context, WAYPOINT);
    }
    // The procedure is filled before it is inserted. The returned pointer lets a test change the
    // destination in place later, after which it calls onProcedureChanged to tell the panel.
    test::SetProcedure* flyTo(std::int32_t index) {
        auto* procedure = new test::SetProcedure;
        procedure->destinationType = kChartElement;
        procedure->destinationIndex = index;
        app.context->procedureManager->insertProcedure(procedure);
        return procedure;
    }
    void render(DetailsPanel& panel) {
        irr::core::recti viewport(0, 0, 400, 600);
        panel.render(viewport);
    }
    std::wstring caption(DetailsPanel& panel) { return panel.getNameButton()->getText(); }

    test::AppFixture app{800, 600};
    test::ElementChart* chart = nullptr;
    AirportElement* airport = nullptr;
    VORElement* vor = nullptr;
    WaypointElement* waypoint = nullptr;
    test::RecordingRenderer* icons = nullptr;
    test::RecordingRenderer* vorIcons = nullptr;
    test::RecordingRenderer* waypointIcons = nullptr;
};

// Groups come out sorted by name, so INFO stands before TWR although it was added last, while the
// frequencies in a group keep the order of adding. The second number is padded to three digits:
// {118, 5} becomes 118.005 and {109, 50} becomes 109.050.
TEST(FrequencyLines, GroupsUnderTheirHeadings) {
    FrequencyGroups com, nav;
    addToFrequencyGroups(com, "TWR", {118, 100});
    addToFrequencyGroups(com, "TWR", {118, 5});
    addToFrequencyGroups(com, "INFO", {0, 0});
    addToFrequencyGroups(nav, "ILS", {109, 50});
    const std::vector<std::wstring> expected = {L"---------Com Frequencies---------", L"INFO", L"TWR: 118.100, 118.005",
                                                L"---------Nav Frequencies---------", L"ILS: 109.050"};
    EXPECT_EQ(frequencyLines(com, nav), expected);
    // A heading appears only when there is a group below it, so no groups at all give no lines.
    EXPECT_TRUE(frequencyLines({}, {}).empty());
}

TEST_F(Details, WithoutProcedureShowsNoDestination) {
    DetailsPanel panel(app.context.get(), false);
    render(panel);
    EXPECT_EQ(caption(panel), L"Select ChartElement");
    EXPECT_FALSE(panel.getFrequencyList()->isVisible());
    EXPECT_FALSE(panel.getMapsButton()->isVisible());
    EXPECT_TRUE(panel.getHelpButton()->isVisible());
    EXPECT_EQ(panel.getOkButton(), nullptr) << "the page panel has no Ok";
    EXPECT_NE(panel.getMarkup().find("No destination selected."), std::string::npos);
    // An empty rectangle stands for "no symbol", and the recorder confirms that nothing was drawn.
    EXPECT_TRUE(panel.getSymbolRect().getArea() == 0);
    EXPECT_TRUE(icons->icons.empty());
}

TEST_F(Details, FollowsTheDestination) {
    DetailsPanel panel(app.context.get(), false);
    render(panel);
    test::SetProcedure* procedure = flyTo(5);
    // The panel was rendered without a destination before, so it has to be told of the new
    // procedure before the next render shows the airport.
    panel.onProcedureChanged();
    render(panel);
    EXPECT_EQ(caption(panel), toWide(airport->getDisplayName(true, false)));
    ASSERT_TRUE(panel.getFrequencyList()->isVisible());
    ASSERT_EQ(panel.getFrequencyList()->getItemCount(), 3u);
    EXPECT_EQ(std::wstring(panel.getFrequencyList()->getListItem(0)), L"---------Com Frequencies---------");
    EXPECT_EQ(std::wstring(panel.getFrequencyList()->getListItem(1)), L"INFO");
    EXPECT_EQ(std::wstring(panel.getFrequencyList()->getListItem(2)), L"TWR: 118.100, 118.005");
    EXPECT_TRUE(panel.getMapsButton()->isVisible());
    EXPECT_EQ(panel.getMarkup(), airport->getDetailsText(false));
    // The symbol in the right half of the upper block: (u, H/16 + 10) to (a, v + H/16 + 5).
    ASSERT_EQ(icons->icons.size(), 1u);
    EXPECT_EQ(icons->icons[0].element, airport);
    // For a panel of 400 x 600, H/16 is 37 in whole numbers, so the top is 37 + 10 = 47 and the
    // bottom 300 + 37 + 5 = 342. The left edge 200 is half the width, as the frequency list takes
    // the other half.
    EXPECT_EQ(icons->icons[0].rect, irr::core::recti(200, 47, 400, 342));

    // A VOR lists its own frequency under the NAV heading; its symbol shares the block with the list.
    procedure->destinationIndex = 9;
    // The destination was changed inside the existing procedure, without inserting a new one, so
    // this call is what makes the panel take up the new index.
    panel.onProcedureChanged();
    render(panel);
    EXPECT_EQ(caption(panel), toWide(vor->getDisplayName(true, false)));
    ASSERT_TRUE(panel.getFrequencyList()->isVisible());
    ASSERT_EQ(panel.getFrequencyList()->getItemCount(), 2u);
    EXPECT_EQ(std::wstring(panel.getFrequencyList()->getListItem(0)), L"---------Nav Frequencies---------");
    EXPECT_EQ(std::wstring(panel.getFrequencyList()->getListItem(1)), L"VOR: 115.095");
    ASSERT_EQ(vorIcons->icons.size(), 1u);
    EXPECT_EQ(vorIcons->icons[0].element, vor);
    EXPECT_EQ(vorIcons->icons[0].rect, irr::core::recti(200, 47, 400, 342));

    // A waypoint has no frequencies: the list is hidden and the symbol takes the full width.
    procedure->destinationIndex = 11;
    panel.onProcedureChanged();
    render(panel);
    EXPECT_EQ(caption(panel), toWide(waypoint->getDisplayName(true, false)));
    EXPECT_EQ(panel.getFrequencyList()->getItemCount(), 0u);
    EXPECT_FALSE(panel.getFrequencyList()->isVisible());
    EXPECT_TRUE(panel.getMapsButton()->isVisible());
    ASSERT_EQ(waypointIcons->icons.size(), 1u);
    // Only the left edge differs from the other two elements: 0 in place of 200, because the
    // hidden list leaves its half to the symbol.
    EXPECT_EQ(waypointIcons->icons[0].rect, irr::core::recti(0, 47, 400, 342));

    // A user position as destination empties the view again.
    procedure->destinationType = kUserPosition;
    panel.onProcedureChanged();
    // The index in the procedure is still 11, but the type is no longer a chart element, so the
    // index must be ignored.
    render(panel);
    EXPECT_EQ(caption(panel), L"Select ChartElement");
    EXPECT_EQ(panel.getFrequencyList()->getItemCount(), 0u);
    EXPECT_FALSE(panel.getFrequencyList()->isVisible());
    EXPECT_FALSE(panel.getMapsButton()->isVisible());
    EXPECT_NE(panel.getMarkup().find("No destination selected."), std::string::npos);
    EXPECT_EQ(waypointIcons->icons.size(), 1u) << "no symbol without an element";
}

TEST_F(Details, ChosenElementStaysUntilChartElementsChange) {
    DetailsPanel panel(app.context.get(), false);
    render(panel);
    test::SetProcedure* procedure = flyTo(5);
    // The panel's onEvent returns false for an event it has used up, so a false here is the
    // success case.
    EXPECT_FALSE(panel.onEvent(detailsClick(panel.getNameButton()))) << "the name button's click is consumed";
    EXPECT_TRUE(panel.getChooser()->isVisible());
    EXPECT_FALSE(panel.getSearchBox()->isVisible()) << "following the destination";
    // Changing the box in code sends no event, so the checkbox event is handed over by hand. Only
    // with the box unchecked does the chooser offer the search box and the list.
    panel.getDestinationCheckBox()->setChecked(false);
    panel.onEvent(guiEvent(irr::gui::EGET_CHECKBOX_CHANGED, panel.getDestinationCheckBox()));
    EXPECT_TRUE(panel.getSearchBox()->isVisible());
    EXPECT_TRUE(panel.getChooserList()->isVisible());

    // Ok without a selection: an error, and the chooser stays.
    panel.onEvent(detailsClick(panel.getChooserOk()));
    EXPECT_TRUE(panel.getChooser()->isVisible());
    irr::gui::IGUIElement* root = app.device->getGUIEnvironment()->getRootGUIElement();
    EXPECT_NE(test::findByText(root, L"Error: No ChartElement selected."), nullptr);

    panel.getSearchBox()->setText(L"kr");
    // The search ignores case: "kr" finds KRH, the ident of the VOR, and matches neither the
    // airport nor the waypoint, so the list has a single entry, which the test then selects.
    panel.onEvent(guiEvent(irr::gui::EGET_EDITBOX_CHANGED, panel.getSearchBox()));
    ASSERT_EQ(panel.getChooserList()->getItemCount(), 1u);
    panel.getChooserList()->setSelected(0);
    panel.onEvent(detailsClick(panel.getChooserOk()));
    EXPECT_FALSE(panel.getChooser()->isVisible());
    render(panel);
    EXPECT_EQ(caption(panel), toWide(vor->getDisplayName(true, false)));
    // The procedure changes; the chosen VOR stays.
    procedure->destinationIndex = 5;
    panel.onProcedureChanged();
    // The shown index stays at 9, the chosen VOR, although the procedure names the airport at 5. A
    // choice is stronger than the destination until the chart elements change.
    EXPECT_EQ(panel.getShownIndex(), 9);
    // A change of the chart elements returns to the destination.
    panel.onChartElementsChanged();
    EXPECT_TRUE(panel.isFollowingDestination());
    EXPECT_EQ(panel.getShownIndex(), 5);
    // The caption is right without another render, so the change notification itself refreshes the
    // panel.
    EXPECT_EQ(caption(panel), toWide(airport->getDisplayName(true, false)));
}

TEST_F(Details, ModalViewOfAMissingElementShowsNoDestination) {
    DetailsPanel view(app.context.get(), true);
    // A modal view starts closed. setElement opens it, even when there is no element to show, and
    // its Ok closes it again.
    EXPECT_TRUE(view.isClosed());
    render(view);
    const std::string logPath = app.folders.logs() + "log.txt";
    // Starting the app may already have written to the log, so the text before and after the call
    // is compared and the log is not expected to be empty.
    const std::string logBefore = testing_files::readFile(logPath);
    ::testing::internal::CaptureStdout();
    view.setElement(false, airport, 5);
    // Showing an element is no message: neither the console nor the log carries it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing_files::readFile(logPath), logBefore);
    EXPECT_EQ(caption(view), toWide(airport->getDisplayName(true, false)));
    // An index the database does not hold: no crash, the no-destination page.
    view.setElement(false, nullptr, 12345);
    EXPECT_FALSE(view.isClosed());
    render(view);
    EXPECT_EQ(caption(view), L"Select ChartElement");
    EXPECT_NE(view.getMarkup().find("No destination selected."), std::string::npos);
    EXPECT_FALSE(view.getMapsButton()->isVisible());
    // Only the modal view has an Ok button. For the page panel getOkButton() gives null, so code
    // that handles both must check it.
    ASSERT_NE(view.getOkButton(), nullptr);
    EXPECT_TRUE(view.getOkButton()->isVisible());
    view.onEvent(detailsClick(view.getOkButton()));
    EXPECT_TRUE(view.isClosed());
    // Closing and hiding are separate calls: the click on Ok marks the view as closed, and
    // hideControls takes its controls off the screen.
    view.hideControls();
    EXPECT_FALSE(view.getOkButton()->isVisible());
    EXPECT_FALSE(view.getNameButton()->isVisible());
}

TEST_F(Details, MapsQuestionShowsThePosition) {
    DetailsPanel panel(app.context.get(), false);
    flyTo(5);
    render(panel);
    panel.onEvent(detailsClick(panel.getMapsButton()));
    irr::gui::IGUIElement* root = app.device->getGUIEnvironment()->getRootGUIElement();
    irr::gui::IGUIElement* question = nullptr;
    // The question box is a child of the GUI's root and not of the panel, so it is searched for
    // there. It then serves as the caller of the Yes event.
    for (irr::gui::IGUIElement* child : root->getChildren())
        if (dynamic_cast<CMBox*>(child)) question = child;
    ASSERT_NE(question, nullptr);
    panel.onEvent(guiEvent(irr::gui::EGET_MESSAGEBOX_YES, question));
    // Messages are stored under the object that posted them, so the panel's address is the key to
    // find this one.
    const TimedMessage* message = app.context->screenManager->getMessage(&panel);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text, "Going to maps...");
}

// The modal details view of the screen, as the program opens it: at a first start the fusion sensor's first
// update asks for the attitude source before the view's own loop goes on.
TEST(DetailsView, ScreenShowsAMissingElementUntilOk) {
    test::ScriptedApp app{irr::video::EDT_NULL, 800, 600, 2000};
    registerFactories(*app.context);
    loadConfiguration(*app.context, nullptr);
    ScreenManager& screen = *app.context->screenManager;
    DetailsPanel* view = screen.getDetailsPanel();
    ASSERT_NE(view, nullptr);
    irr::gui::IGUIElement* root = app.device->getGUIEnvironment()->getRootGUIElement();
    const wchar_t* const gpsOnly = L"Use GPS/GNSS only (no Attitude)";
    // These flags are filled in by the steps while the view's loop is running. When
    // showElementDetails returns, the view is closed and its controls are hidden, so its open
    // state could no longer be checked.
    bool asked = false;
    std::string markup;
    bool okShown = false;
    bool questionGone = false;
    // A step that returns false is tried again, so this one waits until the question about the
    // attitude source appears, answers it once and then lets the script go on.
    app.script->step([&] {
        irr::gui::IGUIElement* answer = test::findByText(root, gpsOnly, true);
        if (!answer) return false;
        asked = true;
        app.script->click(answer);
        return true;
    });
    // Goes on only when the view's Ok is visible and the question has gone, so the later steps do
    // not meet a half-finished change between the two.
    app.script->step([&] { return view->getOkButton()->isVisible() && !test::findByText(root, gpsOnly, true); });
    app.script->wait(2);
    bool pageClearOfOverlays = false;
    app.script->then([&] {
        markup = view->getMarkup();
        okShown = view->getOkButton()->isVisible();
        // The page's text lies beside the attitude indicator and compass drawn over the view, not under them.
        const DetailsOverlays overlays = detailsOverlayRects(800, 600);
        const irr::core::recti page = view->getHyperText()->getAbsolutePosition();
        // The minimum width is needed because a text area collapsed to nothing would overlap
        // neither overlay and pass the other two checks.
        pageClearOfOverlays =
            page.getWidth() > 200 && !page.isRectCollided(overlays.compass) && !page.isRectCollided(overlays.attitude);
        questionGone = test::findByText(root, gpsOnly, true) == nullptr;
        EXPECT_FALSE(view->isClosed());
        // This click has to be the last step, because it ends the loop inside showElementDetails
        // that keeps the script going.
        app.script->click(view->getOkButton());
    });
    // No element has this index: the view opens on the no-destination page and closes with its Ok.
    screen.showElementDetails(123456);
    // Getting here shows that the view's loop has ended. The finished script shows that it ended
    // after the click on Ok and not earlier, and the number of steps left helps to find the one
    // that got stuck.
    EXPECT_TRUE(app.script->isScriptDone()) << app.script->pendingSteps() << " steps left";
    EXPECT_TRUE(asked);
    EXPECT_TRUE(questionGone);
    EXPECT_TRUE(okShown);
    EXPECT_TRUE(pageClearOfOverlays);
    EXPECT_NE(markup.find("No destination selected."), std::string::npos);
    EXPECT_EQ(std::wstring(view->getNameButton()->getText()), L"Select ChartElement");
    EXPECT_TRUE(view->isClosed());
    // The test never calls hideControls itself, so the screen has to hide the view's controls when
    // the view closes.
    EXPECT_FALSE(view->getOkButton()->isVisible());
    EXPECT_FALSE(view->getNameButton()->isVisible());
}

// Escape in the details view (the map's Info) goes back to the page like its Ok, never to the exit question.
TEST(DetailsView, EscapeClosesTheViewAndAsksNothing) {
    test::ScriptedApp app{irr::video::EDT_NULL, 800, 600, 400};
    ScreenManager& screen = *app.context->screenManager;
    IniFile config;
    config.setValue("", "optimized", "0");
    screen.loadConfiguration(config, nullptr, false);
    // The key is pressed only after a wait, so that the view's own loop is already running when
    // Escape arrives. The steps are queued first because showElementDetails blocks until the view
    // is closed.
    app.script->wait(3);
    app.script->then([&] { app.script->pressKey(irr::KEY_ESCAPE); });
    screen.showElementDetails(123456);
    EXPECT_TRUE(app.script->isScriptDone());
    EXPECT_TRUE(screen.getDetailsPanel()->isClosed());
    // The menu must not have opened its exit question, so the Escape that closed the view was not
    // handled a second time there.
    EXPECT_EQ(screen.getMenu()->getExitQuestion(), nullptr);
}

TEST_F(Details, FactoryMakesPagePanels) {
    DetailsPanelFactory factory(app.context.get());
    IniFile ini;
    EXPECT_TRUE(factory.configure(ini, "P0"));
    EXPECT_TRUE(ini.getSections().empty()) << "nothing written";
    // The factory gives out a raw pointer that the caller owns. The factory is declared before the
    // panel and so outlives it, which keeps the panel's pointer back to its factory valid.
    std::unique_ptr<IPanel> panel(factory.createPanel());
    EXPECT_EQ(panel->factory, &factory);
    // The missing Ok button shows that the factory makes the page form of the panel and not the
    // modal view.
    EXPECT_EQ(static_cast<DetailsPanel*>(panel.get())->getOkButton(), nullptr);
}

}  // namespace
}  // namespace altivue
