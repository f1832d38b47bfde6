// The procedures dialog, the element chooser and the factory pages on the null driver, driven by posted input.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

#include "app/ScreenManager.h"
#include "core/ByteStream.h"
#include "core/Geo.h"
#include "core/GeoSphere.h"
#include "procedures/ApproachProcedureFactory.h"
#include "procedures/ApproachProcedures.h"
#include "procedures/DirectProcedureFactory.h"
#include "procedures/HoldingProcedure.h"
#include "procedures/HoldingProcedureFactory.h"
#include "procedures/InterceptProcedure.h"
#include "procedures/InterceptProcedureFactory.h"
#include "procedures/NearestList.h"
#include "procedures/ProcedureKinds.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorData.h"
#include "tests/instruments/InstrumentTestSupport.h"
#include "tests/procedures/FakeChart.h"
#include "tests/support/PlaybackApp.h"
#include "ui/InputSystem.h"

namespace altivue {
namespace {

using irr::gui::IGUIElement;
using test::FakeChart;

// Where the aircraft stands at the start. Elements are placed relative to this point, so the
// expected distances and bearings can be worked out by hand.
constexpr double kDialogLon = 8.0, kDialogLat = 49.0;

// A playback application with a fake chart, a fake sensor and the real procedure factories. A test
// first queues its user actions with step() and then opens the dialog; that call returns only when
// the queued input has closed the dialog, so the checks after it see the finished result.
// Everything the queued lambdas capture by reference has to live until then.
struct DialogApp : test::PlaybackApp {
    DialogApp() {
        // The screen manager owns the chart from the reset on; the member is only a plain pointer
        // for adding elements.
        chart = new FakeChart();
        context->screenManager->chart.reset(chart);
        // One fake sensor serves these four types, and at() writes straight into its records.
        sensor = test::routeToFakeSensor(
            *context->sensorManager,
            {SensorDataType::Position, SensorDataType::Altitude, SensorDataType::GroundSpeed, SensorDataType::Heading});
        at(kDialogLon, kDialogLat, 1000.0);
        ProcedureContext* c = context.get();
        // The order of registration fixes the indices used with factory(): 1 is the holding, 2 the
        // approach, 3 the intercept.
        addProcedureFactories(manager(), c);
        // The chooser's file goes into this folder, and opening a file for writing does not create
        // missing folders.
        std::filesystem::create_directories(std::filesystem::path(context->getFullPath("data/recent")).parent_path());
    }
    ProcedureManager& manager() { return *context->procedureManager; }
    // The cast is unchecked: the index has to belong to a factory of type T.
    template <class T>
    T* factory(int index) {
        return static_cast<T*>(manager().getFactory(index));
    }
    // A call without a heading sets the heading back to 0. The ground speed is left as it is.
    void at(double longitude, double latitude, double altitude, double heading = 0.0) {
        auto& p = test::recordOf<Position_Data>(*sensor, SensorDataType::Position);
        p.longitude = longitude;
        p.latitude = latitude;
        test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = altitude;
        test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = heading;
    }
    // Posts what a changed edit box reports after the user typed the text.
    void edit(irr::gui::IGUIEditBox* box, const wchar_t* text) {
        // Setting the text from code sends no event, so the change is posted by hand. Tests that
        // call setText directly rely on the page reading the box later, when Next is clicked.
        box->setText(text);
        device->postEventFromUser(test::guiEvent(box, irr::gui::EGET_EDITBOX_CHANGED));
    }
    // The whole row text has to match. A missing row is reported as a failure, but the remaining
    // steps still run, so the dialog can be closed.
    void select(irr::gui::IGUIListBox* list, const wchar_t* row) {
        for (irr::u32 i = 0; i < list->getItemCount(); ++i)
            if (std::wstring(list->getListItem(i)) == row) {
                list->setSelected(static_cast<irr::s32>(i));
                device->postEventFromUser(test::guiEvent(list, irr::gui::EGET_LISTBOX_CHANGED));
                return;
            }
        ADD_FAILURE() << "no row " << toNarrow(row);
    }
    // Steps run in the order they were queued, while the dialog is open.
    void step(std::function<void()> action) { device->then(std::move(action)); }
    std::vector<std::wstring> rows(irr::gui::IGUIListBox* list) {
        std::vector<std::wstring> texts;
        for (irr::u32 i = 0; i < list->getItemCount(); ++i) texts.emplace_back(list->getListItem(i));
        return texts;
    }
    // Opens the procedures dialog for the element and selects the offer.
    void chooseOffer(std::int32_t element, const wchar_t* offer) {
        // Enter takes the on-screen input of the focused search box away, as a user would.
        step([this, offer] {
            // The offers belong to the element that runDialog() passes to the dialog, so the list
            // is filled by the time this step runs.
            select(manager().getOffersList(), offer);
            pressEnter();
        });
        step([this] { click(manager().getNextButton()); });
        // Set at once and not in a step, because runDialog() reads it before any step has run.
        pending = element;
    }
    void runDialog() { manager().showProcedureDialog(chart->getElement(pending), pending, true); }
    IProcedure* current() { return manager().getCurrentProcedure(); }

    FakeChart* chart = nullptr;
    test::FakeSensor* sensor = nullptr;
    std::int32_t pending = 0;
};

// Returns the ids in file order. A missing file gives an empty list, and a rest of fewer than four
// bytes is ignored.
std::vector<std::int32_t> readRecentFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ByteReader reader(bytes.data(), bytes.size());
    std::vector<std::int32_t> ids;
    while (reader.remaining() >= 4) ids.push_back(reader.s32());
    return ids;
}

// Typing a name fragment and pressing Direct is the shortest way through the dialog: no offer is
// chosen and no factory page opens.
TEST(ProcedureDialog, NameSearchAndDirectButtonInsertADirectToAndRememberTheElement) {
    DialogApp app;
    // DIXIE comes first by index and by name but is four times as far away, so only sorting by
    // distance puts DIXON on top.
    app.chart->addWaypoint(3, "DIXIE", test::eastOf(kDialogLon, kDialogLat, 20000), kDialogLat);
    app.chart->addWaypoint(4, "DIXON", test::eastOf(kDialogLon, kDialogLat, 5000), kDialogLat);
    app.chart->addWaypoint(5, "OTHER", kDialogLon, kDialogLat);
    ProcedureManager& m = app.manager();
    app.step([&] { app.edit(m.getSearchBox(), L"dix"); });
    app.step([&] {
        // Sorted by distance from the aircraft; the nearest is selected with its distance and bearing.
        ASSERT_EQ(app.rows(m.getElementList()).size(), 2u);
        EXPECT_EQ(m.getElementList()->getSelected(), 0);
        // 5000 m / 1852 = 2.70 NM, due east.
        EXPECT_EQ(std::wstring(m.getInfoText()->getText()), L"Distance [NM]: 2.7\nBearing [°]: 90");
        app.click(m.getDirectButton());
    });
    // Runs the steps queued above and returns after the click on Direct has closed the dialog.
    m.showProcedureDialog(nullptr, 0, false);
    ASSERT_EQ(m.getProcedureList().size(), 1u);
    EXPECT_EQ(app.current()->getKind(), kDirectProcedure);
    EXPECT_EQ(app.current()->destinationIndex, 4);
    EXPECT_FALSE(app.current()->route.empty());  // recalculated
    EXPECT_FALSE(m.getDialogWindow()->isVisible());
    // The chosen element moves to the front of the recent list.
    EXPECT_EQ(readRecentFile(app.context->getFullPath("data/recent")).front(), 4);
    // The file has a fixed size of 15 entries, however few elements have been used.
    EXPECT_EQ(readRecentFile(app.context->getFullPath("data/recent")).size(), 15u);
}

// The chooser's line tells of the element selected now: an airport without elevation shows its own distance
// and bearing beside the refusal, not the previous element's; in metric mode in kilometres.
TEST(ProcedureDialog, InfoLineFollowsTheSelectionAndTheUnits) {
    DialogApp app;
    app.chart->addAirport(7, "EDFA", test::eastOf(kDialogLon, kDialogLat, 5000), kDialogLat, 300);
    // An elevation of -6000 stands for an unknown one; procedures to such an airport are refused.
    app.chart->addAirport(8, "EDFB", test::eastOf(kDialogLon, kDialogLat, -10000), kDialogLat, -6000);
    ProcedureManager& m = app.manager();
    const auto info = [&] { return std::wstring(m.getInfoText()->getText()); };
    app.step([&] { app.edit(m.getSearchBox(), L"edf"); });
    app.step([&] {
        ASSERT_EQ(app.rows(m.getElementList()).size(), 2u);
        EXPECT_EQ(info(), L"Distance [NM]: 2.7\nBearing [\xb0]: 90");
        // Row 1 is EDFB, the farther of the two.
        app.select(m.getElementList(), app.rows(m.getElementList())[1].c_str());
    });
    app.step([&] {
        EXPECT_EQ(app.rows(m.getOffersList()), (std::vector<std::wstring>{L"Error: No elevation available."}));
        // 10000 m / 1852 = 5.40 NM to the west. The refusal stands in the offers list while the
        // info line still follows the selection.
        EXPECT_EQ(info(), L"Distance [NM]: 5.4\nBearing [\xb0]: 270");
        // Switched while the dialog is open: the next selection already shows 5000 m as 5.0 km.
        app.context->screenManager->metricUnits = true;
        app.select(m.getElementList(), app.rows(m.getElementList())[0].c_str());
    });
    app.step([&] {
        EXPECT_EQ(info(), L"Distance [km]: 5.0\nBearing [\xb0]: 90");
        app.edit(m.getSearchBox(), L"zzz");  // matches nothing
    });
    app.step([&] {
        EXPECT_TRUE(app.rows(m.getElementList()).empty());
        // With no element the values turn to n/A but the unit stays metric.
        EXPECT_EQ(info(), L"Distance [km]: n/A\nBearing [\xb0]: n/A");
        EXPECT_TRUE(app.rows(m.getOffersList()).empty());
        app.click(m.getCancelButton());
    });
    m.showProcedureDialog(nullptr, 0, false);
    EXPECT_TRUE(m.getProcedureList().empty());
}

// Works on the screen manager's chooser directly, without opening the dialog. The expected rows
// are put together from a table of offers per kind, so the order of the rows is checked apart from
// the order in which the kinds are registered.
TEST(ProcedureDialog, OffersOfAllFactoriesSortedWithDirectLast) {
    DialogApp app;
    app.chart->addVor(6, "FFM", kDialogLon, kDialogLat);
    AirportElement& airport = app.chart->addAirport(7, "EDFM", kDialogLon, kDialogLat, 300);
    RunwayRecord runway;
    // Direction 93 gives the runway names by tens of degrees: 09, and 27 for the opposite 273.
    runway.direction = 93;
    airport.runways = {runway};
    AirportElement& unknown = app.chart->addAirport(8, "EDXX", kDialogLon, kDialogLat, -6000);
    unknown.runways = {runway};
    ProcedureManager& m = app.manager();
    NearestList& chooser = *app.context->screenManager->getNearestList();
    // Binds the dialog's widgets again for another element, which refills the offers list.
    auto attach = [&](std::int32_t id) {
        chooser.attach(app.chart->getElement(id), id, m.getSearchBox(), m.getElementList(), m.getInfoText(),
                       m.getCurrentPositionBox(), m.getRecentButton(), m.getNearestButton(), m.getDirectButton(),
                       m.getOffersList(), false);
    };
    // What each kind offers for the VOR and for the airport; every kind of the table is listed here.
    const std::map<std::string, std::pair<std::vector<std::wstring>, std::vector<std::wstring>>> offers = {
        {"Direct", {{L"Direct"}, {L"Direct"}}},
        {"Holding", {{L"Holding"}, {}}},
        {"Approach", {{}, {L"RWY 09 Approach", L"RWY 27 Approach"}}},
        {"Intercept Airway/Radial", {{L"Intercept Airway/Radial"}, {}}},
    };
    // A kind added to the table without an entry here fails at this point instead of being
    // skipped.
    ASSERT_EQ(offers.size(), procedureKinds().size());
    // The others' offers sorted by name, then the direct's.
    const auto expected = [&](bool forAirport) {
        // Direct is collected apart so that sorting cannot move it: it follows the sorted rows.
        // For the VOR this gives Holding, Intercept Airway/Radial, Direct.
        std::vector<std::wstring> rows, direct;
        for (const ProcedureKindRow& kind : procedureKinds()) {
            const auto it = offers.find(kind.name);
            if (it == offers.end()) {
                // Reports the kind by name and goes on, so that one run shows all kinds without an
                // entry.
                ADD_FAILURE() << "no offers given for " << kind.name;
                continue;
            }
            const std::vector<std::wstring>& own = forAirport ? it->second.second : it->second.first;
            std::vector<std::wstring>& into = kind.kind == kDirectProcedure ? direct : rows;
            into.insert(into.end(), own.begin(), own.end());
        }
        std::sort(rows.begin(), rows.end());
        rows.insert(rows.end(), direct.begin(), direct.end());
        return rows;
    };
    attach(6);
    EXPECT_EQ(app.rows(m.getOffersList()), expected(false));
    // On the first visit the last row, Direct, is selected: row 2 of 3 for the VOR.
    EXPECT_EQ(m.getOffersList()->getSelected(), static_cast<irr::s32>(expected(false).size()) - 1);  // the last row
    // Row 0 differs from the default, so the next attach shows whether the choice is remembered.
    m.getOffersList()->setSelected(0);
    attach(6);  // the same element again: the offer chosen last time
    EXPECT_EQ(m.getOffersList()->getSelected(), 0);
    attach(7);
    EXPECT_EQ(app.rows(m.getOffersList()), expected(true));
    EXPECT_EQ(chooser.getOffers()[1].settings.at("otherSide"), "1");
    attach(8);
    EXPECT_EQ(app.rows(m.getOffersList()), (std::vector<std::wstring>{L"Error: No elevation available."}));
    // The error text fills a row but has no offer behind it, so callers have to expect null here.
    EXPECT_EQ(chooser.getSelectedEntry(), nullptr);
    // The current position: only the holding.
    m.getCurrentPositionBox()->setChecked(true);
    // setChecked sends no event, so the chooser is told of the change by hand.
    chooser.onEvent(test::guiEvent(m.getCurrentPositionBox(), irr::gui::EGET_CHECKBOX_CHANGED));
    EXPECT_EQ(app.rows(m.getOffersList()), (std::vector<std::wstring>{L"Holding"}));
    EXPECT_EQ(chooser.getSelectedEntry()->settings.at("cpos"), "1");
    // A direct to the position the aircraft is already at makes no sense, so its button is off.
    EXPECT_FALSE(m.getDirectButton()->isEnabled());
}

// The numbers of queries fit a search that starts at 1 NM and widens by 1 NM each time, stopping
// at three airports or at 50 NM.
TEST(ProcedureDialog, NearestAirportsWidenTheRadiusUntilThreeAreFound) {
    struct Case {
        std::vector<double> distancesNm;
        int queries;
    };
    // With the third airport at 2.5 NM the radius of 3 is the first to hold all three, which makes
    // 3 queries. With it at 13 NM there are 13. With it at 60 NM the search gives up after 50.
    for (const Case& c : {Case{{0.6, 1.8, 2.5}, 3}, Case{{0.6, 12, 13}, 13}, Case{{0.6, 12, 60}, 50}}) {
        DialogApp app;
        std::int32_t id = 20;
        // Indices run from 20 in order of distance, so the expected list is simply ascending.
        for (double d : c.distancesNm) {
            app.chart->addAirport(id, "A" + std::to_string(id), test::eastOf(kDialogLon, kDialogLat, d * 1852.0),
                                  kDialogLat, 100);
            ++id;
        }
        ProcedureManager& m = app.manager();
        NearestList& chooser = *app.context->screenManager->getNearestList();
        chooser.attach(nullptr, 0, m.getSearchBox(), m.getElementList(), m.getInfoText(), nullptr, m.getRecentButton(),
                       m.getNearestButton(), nullptr, m.getOffersList(), false);
        chooser.onEvent(test::guiEvent(m.getNearestButton(), irr::gui::EGET_BUTTON_CLICKED));
        EXPECT_EQ(app.chart->radiusQueries, c.queries);
        // An airport beyond 50 NM is never found; the two nearer ones are listed all the same.
        const std::vector<std::int32_t> expected =
            c.distancesNm.back() > 50 ? std::vector<std::int32_t>{20, 21} : std::vector<std::int32_t>{20, 21, 22};
        EXPECT_EQ(chooser.getElementIds(), expected);
    }
}

// Covers the life of the recent file: reading an existing one, moving a repeated element to the
// front, adding a new one, and reading it again after the chart has changed.
TEST(ProcedureDialog, RecentElementsMostRecentFirstAndStaleIndicesLeftOut) {
    DialogApp app;
    for (std::int32_t id : {1, 2, 3, 4}) app.chart->addWaypoint(id, "W" + std::to_string(id), kDialogLon, kDialogLat);
    const std::string path = app.context->getFullPath("data/recent");
    {
        // Written as an earlier version did: A, B, C most recent first, no type file.
        ByteWriter out;
        for (std::int32_t id : {1, 2, 3}) out.s32(id);
        // Free places are filled with kNoElement, so that the file always has its 15 entries.
        for (int i = 3; i < 15; ++i) out.s32(NearestList::kNoElement);
        // 15 entries of 4 bytes each make the 60 bytes written.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data().data()), 60);
    }
    NearestList chooser(app.context.get());
    ProcedureManager& m = app.manager();
    // Only the search box and the list are bound; the chooser has to cope with null for the other
    // widgets.
    auto attach = [&](std::int32_t id) {
        chooser.attach(app.chart->getElement(id), id, m.getSearchBox(), m.getElementList(), nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, false);
    };
    attach(2);
    chooser.addRecentAndSave();  // B again: B, A, C
    // B moved to the front and was not added a second time, so 12 of the 15 places are still free,
    // each holding -9999999.
    EXPECT_EQ(readRecentFile(path),
              (std::vector<std::int32_t>{2, 1, 3, -9999999, -9999999, -9999999, -9999999, -9999999, -9999999, -9999999,
                                         -9999999, -9999999, -9999999, -9999999, -9999999}));
    attach(4);
    chooser.addRecentAndSave();  // D, B, A, C
    EXPECT_EQ(chooser.getRecent(0), 4);
    // C has moved from place 2 to place 3, since D was put in front of the others.
    EXPECT_EQ(chooser.getRecent(3), 3);

    // After a data update index 1 names an airport, index 3 nothing: neither is offered as recent.
    app.chart->addAirport(1, "EDDF", kDialogLon, kDialogLat, 300);
    app.chart->elements.erase(3);
    // A new chooser takes the list from the file, not from what the first one holds in memory.
    NearestList reloaded(app.context.get());
    reloaded.attach(nullptr, 0, m.getSearchBox(), m.getElementList(), nullptr, nullptr, m.getRecentButton(), nullptr,
                    nullptr, nullptr, false);
    reloaded.onEvent(test::guiEvent(m.getRecentButton(), irr::gui::EGET_BUTTON_CLICKED));
    // The file holds 4, 2, 1, 3. Index 1 has changed its kind and index 3 is gone, so 4 and 2
    // remain in their order.
    EXPECT_EQ(reloaded.getElementIds(), (std::vector<std::int32_t>{4, 2}));
}

// Goes through both pages of a holding, back once and on again, and then checks that the inserted
// procedure carries the typed values and the defaults of the fields left alone.
TEST(ProcedureDialog, HoldingThroughItsPageAndTheGeneralSettingsWithBack) {
    DialogApp app;
    app.chart->addWaypoint(3, "HOLDY", test::eastOf(kDialogLon, kDialogLat, 3000), kDialogLat);
    auto* holding = app.factory<HoldingProcedureFactory>(1);
    // The same object through its base class, which owns the general page shared by the factories.
    auto* general = static_cast<GeneralProcedureFactory*>(holding);
    app.chooseOffer(3, L"Holding");
    app.step([&] {
        ASSERT_TRUE(holding->getPage()->isVisible());
        // 3 km away is beyond the 2358 m turn diameter: the bearing to the fix.
        EXPECT_EQ(std::wstring(holding->getCourseBox()->getText()), L"89");  // 89.99 truncated
        // No change event is posted here; the text is taken over when Next is clicked.
        holding->getCourseBox()->setText(L"270");
        app.click(holding->getLeftTurnsBox());
    });
    app.step([&] {
        // Checked one step later, because the click has to be handled before the other box
        // changes.
        EXPECT_FALSE(holding->getRightTurnsBox()->isChecked());
        app.click(holding->getLeftTurnsBox());  // tapping the checked box keeps exactly one checked
    });
    app.step([&] {
        EXPECT_TRUE(holding->getLeftTurnsBox()->isChecked());
        // The two boxes act as one choice: a second tap must not leave the holding without a turn
        // side.
        EXPECT_FALSE(holding->getRightTurnsBox()->isChecked());
        app.click(holding->getNextButton());
    });
    app.step([&] { app.click(general->getGeneralBackButton()); });  // back to the holding page
    app.step([&] {
        EXPECT_TRUE(holding->getPage()->isVisible());
        // Next has to work a second time after Back, with the entries of the first visit kept.
        app.click(holding->getNextButton());
    });
    app.step([&] {
        ASSERT_TRUE(general->getGeneralPage()->isVisible());
        app.edit(general->getTurnRateBox(), L"2.5.");  // not a number: the last valid value comes back
    });
    app.step([&] {
        EXPECT_EQ(std::wstring(general->getTurnRateBox()->getText()), L"2.5");
        app.edit(general->getGroundSpeedBox(), L"95");
    });
    app.step([&] { app.click(general->getGeneralFinishButton()); });
    app.runDialog();
    auto* procedure = dynamic_cast<HoldingProcedure*>(app.current());
    ASSERT_NE(procedure, nullptr);
    EXPECT_DOUBLE_EQ(procedure->getInboundCourse(), 270.0);
    EXPECT_EQ(procedure->getTurnSide(), HoldingProcedure::kLeftTurns);
    EXPECT_EQ(procedure->destinationIndex, 3);
    EXPECT_DOUBLE_EQ(procedure->turnRate, 2.5);
    EXPECT_DOUBLE_EQ(procedure->speed, 95.0);
    // The untouched default of 50 ft, stored in metres: 50 * 0.3048 = 15.24.
    EXPECT_NEAR(procedure->lateralTolerance, 15.24, 1e-9);
    EXPECT_EQ(procedure->lateralAlarmEnabled, 1);
    EXPECT_EQ(procedure->speedAlarmEnabled, 0);
    // Finishing on the general page must not leave the holding page open behind it.
    EXPECT_FALSE(holding->getPage()->isVisible());
}

// Global element index 0 is an element like any other: a holding at it is a holding at the element, and an
// approach to an airport at index 0 opens its pages. (Index 0 used to count as no element: "Holding at: User
// Position", and an approach that did nothing.)
TEST(ProcedureDialog, ElementIndexZeroIsAnElement) {
    DialogApp app;
    app.chart->addWaypoint(0, "ZERO", test::eastOf(kDialogLon, kDialogLat, 3000), kDialogLat);
    auto* holding = app.factory<HoldingProcedureFactory>(1);
    auto* general = static_cast<GeneralProcedureFactory*>(holding);
    app.chooseOffer(0, L"Holding");
    app.step([&] {
        ASSERT_TRUE(holding->getPage()->isVisible());
        app.click(holding->getNextButton());
    });
    app.step([&] { app.click(general->getGeneralFinishButton()); });
    app.runDialog();
    IProcedure* procedure = app.current();
    ASSERT_EQ(procedure->getKind(), kHoldingProcedure);
    EXPECT_EQ(procedure->getName(), "Holding: ZERO");
    EXPECT_EQ(procedure->getDestinationType(), kChartElement);
    EXPECT_EQ(procedure->getDestinationIndex(), 0);
    // The position comes from the element, 3 km east, and not from the aircraft, which stands at
    // the start point.
    EXPECT_NEAR(procedure->getDestination().X, test::eastOf(kDialogLon, kDialogLat, 3000), 1e-12);

    // A separate application, so that the holding inserted above cannot affect the approach.
    DialogApp second;
    AirportElement& airport = second.chart->addAirport(0, "EDZR", kDialogLon, kDialogLat, 300);
    RunwayRecord runway;
    runway.direction = 93;
    airport.runways = {runway};
    auto* approach = second.factory<ApproachProcedureFactory>(2);
    bool shown = false;
    second.chooseOffer(0, L"RWY 27 Approach");
    second.step([&] {
        // Kept in a variable because the page is closed again before the dialog returns. It starts
        // as false, so a step that never ran fails the test too.
        shown = approach->getEntryPage().buttons.back->isVisible();
        second.click(approach->getEntryPage().buttons.back);
    });
    // Back has returned to the chooser, where Cancel ends the dialog.
    second.step([&] { second.click(second.manager().getCancelButton()); });
    second.runDialog();
    EXPECT_TRUE(shown);
}

// The holding course box shows whole degrees; left as shown, the course itself is kept (a direct to the fix
// arrives on it, and the holding then starts without a turn at the fix). A leg length of 0 or less is refused.
TEST(ProcedureDialog, HoldingKeepsTheExactCourseAndRefusesALegOfNoLength) {
    DialogApp app;
    const double fixLon = test::eastOf(kDialogLon, kDialogLat, 3000);
    app.chart->addWaypoint(3, "HOLDY", fixLon, kDialogLat);
    auto* holding = app.factory<HoldingProcedureFactory>(1);
    auto* general = static_cast<GeneralProcedureFactory*>(holding);
    const wchar_t* refusal = L"Please enter a leg length greater than 0.";
    app.chooseOffer(3, L"Holding");
    // Negative, zero, overflowing and not a number. The last two matter because a plain "less than
    // or equal to 0" test would let them pass.
    for (const wchar_t* leg : {L"-2", L"0", L"1e999", L"nan"}) {
        // leg is captured by value: the step runs after the loop is over, when the loop variable
        // no longer exists.
        app.step([&, leg] {
            holding->getLegBox()->setText(leg);
            app.click(holding->getNextButton());
        });
        app.step([&] {
            IGUIElement* box = test::findByText(app.gui()->getRootGUIElement(), refusal, true);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(holding->getPage()->isVisible());
            // The text is a child of the message window, so the parent has to go. If it stayed,
            // the next round would find this message and pass without a new one.
            box->getParent()->remove();
        });
    }
    app.step([&] {
        // The course is only looked at, not typed, so the exact bearing has to survive the
        // refusals as well.
        EXPECT_EQ(std::wstring(holding->getCourseBox()->getText()), L"89");
        holding->getLegBox()->setText(L"1.5");
        app.click(holding->getNextButton());
    });
    app.step([&] { app.click(general->getGeneralFinishButton()); });
    app.runDialog();
    auto* procedure = dynamic_cast<HoldingProcedure*>(app.current());
    ASSERT_NE(procedure, nullptr);
    // The full bearing of about 89.99 is expected, not the 89 shown in the box.
    EXPECT_DOUBLE_EQ(procedure->getInboundCourse(), getCourse(kDialogLon, kDialogLat, fixLon, kDialogLat));
    EXPECT_DOUBLE_EQ(procedure->getLegLength(), 1.5);
}

// A value changed after Back on the general page is the one used, also when it is the page's default again
// (a leg of 25 NM corrected to the default 2 after Back used to stay 25).
TEST(ProcedureDialog, HoldingTakesTheValuesChangedAfterBack) {
    // Each case types one pair of values, goes on to the general page, comes back and types
    // another pair. Only the second pair may reach the procedure.
    struct Case {
        const wchar_t* firstLeg;
        const wchar_t* secondLeg;
        double leg;
        const wchar_t* firstCourse;
        const wchar_t* secondCourse;  // nullptr: the default again
        double course;                // negative: the exact bearing to the fix
    };
    // The first case returns the leg to its default, the second the course. The third goes the
    // other way with the leg, from 3 to 25, and types the default course as text.
    const Case cases[] = {
        {L"25", L"2", 2.0, L"270", L"180", 180.0},
        {L"25", L"5", 5.0, L"270", nullptr, -1.0},
        {L"3", L"25", 25.0, L"90", L"89", -1.0},  // "89" is the default text: the exact bearing
    };
    for (const Case& c : cases) {
        // A new application per case, so that no factory remembers entries of the case before.
        DialogApp app;
        const double fixLon = test::eastOf(kDialogLon, kDialogLat, 3000);
        app.chart->addWaypoint(3, "HOLDY", fixLon, kDialogLat);
        auto* holding = app.factory<HoldingProcedureFactory>(1);
        auto* general = static_cast<GeneralProcedureFactory*>(holding);
        const std::wstring defaultCourse = L"89";
        app.chooseOffer(3, L"Holding");
        app.scheduleTyping([&] { return holding->getLegBox(); }, c.firstLeg);
        app.scheduleTyping([&] { return holding->getCourseBox(); }, c.firstCourse);
        app.step([&] { app.click(holding->getNextButton()); });
        // The first values have been accepted by Next at this point; Back opens the holding page
        // again with them.
        app.step([&] { app.click(general->getGeneralBackButton()); });
        app.scheduleTyping([&] { return holding->getLegBox(); }, c.secondLeg);
        app.scheduleTyping([&] { return holding->getCourseBox(); }, c.secondCourse ? c.secondCourse : defaultCourse);
        app.step([&] {
            // Confirms that the box holds the new text before Next takes it, so a failure below
            // points to the procedure's value and not to the typing.
            EXPECT_EQ(std::wstring(holding->getLegBox()->getText()), c.secondLeg);
            app.click(holding->getNextButton());
        });
        app.step([&] { app.click(general->getGeneralFinishButton()); });
        app.runDialog();
        auto* procedure = dynamic_cast<HoldingProcedure*>(app.current());
        ASSERT_NE(procedure, nullptr);
        EXPECT_DOUBLE_EQ(procedure->getLegLength(), c.leg) << toNarrow(c.secondLeg);
        // A negative course in the table stands for the exact bearing, which is computed here
        // because it depends on the position of the fix.
        const double course = c.course >= 0.0 ? c.course : getCourse(kDialogLon, kDialogLat, fixLon, kDialogLat);
        EXPECT_DOUBLE_EQ(procedure->getInboundCourse(), course) << toNarrow(c.firstCourse);
    }
}

// Next takes only a course the box can hold: an empty box or "-" is no course (it used to read as 000 and draw
// the racetrack north-south), nor is what only begins with a number.
TEST(ProcedureDialog, HoldingNextRefusesACourseItCannotTake) {
    DialogApp app;
    app.chart->addWaypoint(3, "HOLDY", test::eastOf(kDialogLon, kDialogLat, 3000), kDialogLat);
    auto* holding = app.factory<HoldingProcedureFactory>(1);
    auto* general = static_cast<GeneralProcedureFactory*>(holding);
    const wchar_t* refusal = L"Please enter the inbound course in degrees (0 to 360).";
    // Digits only, yet far above 360 and longer than any course.
    const std::wstring fortyDigits(40, L'1');
    app.chooseOffer(3, L"Holding");
    // Beside the empty box and the bare sign there are a number with a tail, one that overflows,
    // one just above 360 and one with a comma as decimal sign.
    for (const std::wstring& course :
         {std::wstring(L""), std::wstring(L"-"), std::wstring(L"12abc"), std::wstring(L"1e999"), std::wstring(L"361"),
          std::wstring(L"2,5"), fortyDigits}) {
        // The step outlives the loop's temporary list, so the text is copied into it.
        app.step([&, course] {
            app.edit(holding->getCourseBox(), course.c_str());
            app.click(holding->getNextButton());
        });
        app.step([&, course] {
            IGUIElement* box = test::findByText(app.gui()->getRootGUIElement(), refusal, true);
            ASSERT_NE(box, nullptr) << toNarrow(course);
            // A refusal keeps the page open, so the next text can be typed without starting over.
            EXPECT_TRUE(holding->getPage()->isVisible());
            box->getParent()->remove();
        });
    }
    app.step([&] {
        // 0 is the lower end of the range and also what a failed conversion often yields, so it
        // has to be told apart from the texts refused above.
        app.edit(holding->getCourseBox(), L"0");
        app.click(holding->getNextButton());
    });
    app.step([&] { app.click(general->getGeneralFinishButton()); });
    app.runDialog();
    auto* procedure = dynamic_cast<HoldingProcedure*>(app.current());
    ASSERT_NE(procedure, nullptr);
    EXPECT_DOUBLE_EQ(procedure->getInboundCourse(), 0.0);  // a typed 0 is a course
}

// The counterpart to a fix 3 km away: 1500 m lies within the turn diameter of 2358 m, so the
// bearing to the fix gives way to the aircraft's heading.
TEST(ProcedureDialog, HoldingNearTheFixDefaultsToTheHeading) {
    DialogApp app;
    app.chart->addWaypoint(3, "NEAR", test::eastOf(kDialogLon, kDialogLat, 1500), kDialogLat);
    // The bearing to the fix is about 90, so 123 in the box can only come from the heading.
    app.at(kDialogLon, kDialogLat, 1000.0, 123.0);
    auto* holding = app.factory<HoldingProcedureFactory>(1);
    app.chooseOffer(3, L"Holding");
    app.step([&] {
        EXPECT_EQ(std::wstring(holding->getCourseBox()->getText()), L"123");
        app.click(holding->getBackButton());
    });
    app.step([&] { app.click(app.manager().getCancelButton()); });
    app.runDialog();
    // Leaving by Back and Cancel inserts nothing, although the holding page has been open.
    EXPECT_TRUE(app.manager().getProcedureList().empty());
}

// Airways count as connected when one of their ends lies close to the fix. Choosing a radial
// instead swaps the airway list for the radial's own box.
TEST(ProcedureDialog, InterceptListsConnectedAirwaysAndTakesARadial) {
    DialogApp app;
    const Vector2d fix(kDialogLon, kDialogLat);
    app.chart->addVor(6, "FFM", kDialogLon, kDialogLat);
    // Starts 50 m from the VOR and is still taken as connected; it leads north, hence course 360.
    app.chart->addAirway(30, "UL607", Vector2d(test::eastOf(kDialogLon, kDialogLat, 50), kDialogLat),
                         Vector2d(kDialogLon, kDialogLat + 0.5));
    // Ends at the VOR and comes from the south. The list shows the course leading away from the
    // fix, 180, whichever end is stored first.
    app.chart->addAirway(31, "A1", Vector2d(kDialogLon, kDialogLat - 0.5), fix);
    // 120 m from the VOR is too far, so B2 is missing from the list.
    app.chart->addAirway(32, "B2", Vector2d(test::eastOf(kDialogLon, kDialogLat, 120), kDialogLat),
                         Vector2d(kDialogLon + 1, kDialogLat));
    auto* intercept = app.factory<InterceptProcedureFactory>(3);
    app.chooseOffer(6, L"Intercept Airway/Radial");
    app.step([&] {
        EXPECT_EQ(app.rows(intercept->getAirwayList()),
                  (std::vector<std::wstring>{L"A1 (Course 180)", L"UL607 (Course 360)"}));
        EXPECT_EQ(intercept->getAirwayList()->getSelected(), 0);
        app.click(intercept->getRadialBox());
    });
    app.step([&] {
        EXPECT_FALSE(intercept->getAirwayBox()->isChecked());
        EXPECT_TRUE(intercept->getRadialEditBox()->isVisible());
        // Airway list and radial box are alternatives; only the one in use is shown.
        EXPECT_FALSE(intercept->getAirwayList()->isVisible());
        intercept->getRadialEditBox()->setText(L"270");
        // 25 is the smallest offset accepted; 24.9 is refused.
        intercept->getRadialOffsetBox()->setText(L"25");
        app.click(intercept->getNextButton());
    });
    app.step([&] { app.click(intercept->getGeneralFinishButton()); });
    app.runDialog();
    auto* procedure = dynamic_cast<InterceptProcedure*>(app.current());
    ASSERT_NE(procedure, nullptr);
    EXPECT_DOUBLE_EQ(procedure->getRadial(), 90.0);  // 270 + 180 wrapped once
    EXPECT_DOUBLE_EQ(procedure->getOffsetAngle(), 25.0);
    // The direction was never touched: "to the fix" is the default.
    EXPECT_TRUE(procedure->isToFix());
}

// "Radial 150, To" entered as a pilot does, then flown by its guidance through the manager from 7 NM out on the
// radial: the course is 330 and the distance shown shrinks all the way in.
TEST(ProcedureDialog, RadialToFlownInboundBringsTheFixCloser) {
    DialogApp app;
    app.chart->addVor(6, "SFO", kDialogLon, kDialogLat);
    // 120 kt * 0.514444 m/s * 2 s = 123.5 m flown per step.
    const double knots = 120.0, step = 2.0, metresPerStep = knots * 0.514444444 * step;
    // 7 NM out in direction 150 from the fix. Flying inbound there means the opposite course, 150
    // + 180 = 330.
    SpherePoint p = sphereDestination(kDialogLon, kDialogLat, 150.0, 7.0 * 1852.0);
    p.course = 330.0;
    app.at(p.longitude, p.latitude, 900.0, p.course);
    auto* intercept = app.factory<InterceptProcedureFactory>(3);
    app.chooseOffer(6, L"Intercept Airway/Radial");
    app.step([&] { app.click(intercept->getRadialBox()); });
    app.step([&] {
        intercept->getRadialEditBox()->setText(L"150");
        app.click(intercept->getNextButton());
    });
    app.step([&] { app.click(intercept->getGeneralFinishButton()); });
    app.runDialog();
    ASSERT_NE(dynamic_cast<InterceptProcedure*>(app.current()), nullptr);
    // Set once for the whole flight, since at() does not write the ground speed.
    test::recordOf<GroundSpeed_Data>(*app.sensor, SensorDataType::GroundSpeed).groundSpeed = knots;
    // -1 means no distance has been read yet.
    double first = -1.0, last = -1.0;
    int shrinking = 0, steps = 0;
    // Until the procedure is over (5 NM after joining the line) or a mile before the fix.
    while (sphereDistance(p.longitude, p.latitude, kDialogLon, kDialogLat) > 1852.0 && steps < 600) {
        app.manager().update(false);
        IProcedure* guiding = app.manager().getGuidingProcedure();
        // No guiding procedure any more means that it has ended by itself, which is a regular way
        // out of the loop.
        if (!guiding) break;
        const double d = guiding->getRemainingDistance();
        ASSERT_GT(d, 0.0) << steps;
        // The difference is wrapped to -180..180 before it is compared, so that courses on either
        // side of north would not look far apart.
        EXPECT_NEAR(wrap180(guiding->getCourse() - 330.0), 0.0, 15.0) << steps;
        // The first step has no earlier distance to compare with and is not counted.
        if (last >= 0.0 && d < last) ++shrinking;
        if (first < 0.0) first = d;
        last = d;
        // The aircraft turns towards the guided course by at most 3 degrees per second, 6 per
        // step, as a real one would instead of jumping onto it.
        const double turn = std::clamp(wrap180(guiding->getCourse() - p.course), -3.0 * step, 3.0 * step);
        p = sphereDestination(p.longitude, p.latitude, wrap360(p.course + turn), metresPerStep);
        app.at(p.longitude, p.latitude, 900.0, p.course);
        // The clock moves by the same 2 seconds as the aircraft, so anything that depends on time
        // fits the distance flown.
        app.clock.advance(static_cast<std::int64_t>(step * 1000.0));
        ++steps;
    }
    EXPECT_LT(steps, 600) << "neither the end nor the fix was reached";
    // More than 4 NM, about 60 steps, so that an early end of the guidance cannot pass as success.
    EXPECT_GT(steps * metresPerStep, 4.0 * 1852.0) << "guided for " << steps << " steps only";
    // 5 of the 7 NM flown leave about 2; 3.5 leaves room for the joining phase but not for a
    // flight outbound.
    EXPECT_LT(sphereDistance(p.longitude, p.latitude, kDialogLon, kDialogLat), 3.5 * 1852.0)
        << "flown away from the fix";
    // Every step after the first has to bring the distance down, without a single exception.
    EXPECT_EQ(shrinking, steps - 1);
    EXPECT_LT(last, first - 3.0) << first << " NM at the start, " << last << " NM at the end";
}

// Three refusals in a row in one dialog: no airway to choose, too small an offset, an unusable
// radial. Each one leaves the page open.
TEST(ProcedureDialog, InterceptRefusesASmallOffsetAndAMissingAirway) {
    DialogApp app;
    // No airway is added to the chart, so the list stays empty while airway mode is the default.
    app.chart->addVor(6, "FFM", kDialogLon, kDialogLat);
    auto* intercept = app.factory<InterceptProcedureFactory>(3);
    irr::gui::IGUIElement* box = nullptr;
    app.chooseOffer(6, L"Intercept Airway/Radial");
    app.step([&] { app.click(intercept->getNextButton()); });  // airway mode without any airway
    app.step([&] {
        box = test::findByText(app.gui()->getRootGUIElement(), L"You need to specify an airway.", true);
        ASSERT_NE(box, nullptr);
        // The message is closed before the click on the radial box, so that nothing lies over the
        // page.
        box->getParent()->remove();
        app.click(intercept->getRadialBox());
    });
    app.step([&] {
        // Just below the limit of 25, so rounding to whole degrees would wrongly let it pass.
        intercept->getRadialOffsetBox()->setText(L"24.9");
        app.click(intercept->getNextButton());
    });
    app.step([&] {
        EXPECT_NE(test::findByText(app.gui()->getRootGUIElement(),
                                   L"The interception course offset must be from 25° to 90°.", true),
                  nullptr);
        EXPECT_TRUE(intercept->getPage()->isVisible());
        test::findByText(app.gui()->getRootGUIElement(), L"The interception course offset must be from 25° to 90°.",
                         true)
            ->getParent()
            ->remove();
        // A radial that overflows is no radial.
        intercept->getRadialOffsetBox()->setText(L"30");
        // The offset is valid again, so the refusal can only be about the radial.
        intercept->getRadialEditBox()->setText(L"1e999");
        app.click(intercept->getNextButton());
    });
    app.step([&] {
        IGUIElement* refusal =
            test::findByText(app.gui()->getRootGUIElement(), L"Please enter the radial in degrees (0 to 360).", true);
        ASSERT_NE(refusal, nullptr);
        EXPECT_TRUE(intercept->getPage()->isVisible());
        refusal->getParent()->remove();
        app.click(intercept->getBackButton());
    });
    app.step([&] { app.click(app.manager().getCancelButton()); });
    app.runDialog();
    EXPECT_TRUE(app.manager().getProcedureList().empty());
}

// EDFM 20 km east, elevation 1200 ft, with runway 09/27.
AirportElement& addEdfm(DialogApp& app) {
    // The chart owns the element; the reference lets a test change the runway before the dialog
    // opens.
    AirportElement& airport =
        app.chart->addAirport(7, "EDFM", test::eastOf(kDialogLon, kDialogLat, 20000), kDialogLat, 1200);
    RunwayRecord runway;
    runway.direction = 90;
    runway.name0 = "09";
    runway.name1 = "27";
    runway.length = 3000;
    airport.runways = {runway};
    return airport;
}

// Visits the final approach fix page twice: first for a long final, where the altitude follows
// from length and gradient and a course too far off the runway is refused, then for a traffic
// pattern, whose defaults must replace those of the first visit.
TEST(ProcedureDialog, TrafficPatternApproachAndTheFinalCourseCheck) {
    DialogApp app;
    addEdfm(app).runways[0].trafficPattern0 = 1;
    auto* approach = app.factory<ApproachProcedureFactory>(2);
    const auto& entry = approach->getEntryPage();
    const auto& faf = approach->getFafPage();
    app.chooseOffer(7, L"RWY 09 Approach");
    app.step([&] {
        EXPECT_EQ(std::wstring(entry.patternAltitude->getText()), L"2200");  // no TPAlt: 1000 ft above
        // Comes from the runway record, whose trafficPattern0 was set to 1 above.
        EXPECT_TRUE(entry.leftTraffic->isChecked());
        app.click(entry.buttons.next);  // long final
    });
    app.step([&] {
        ASSERT_TRUE(faf.window->isVisible());
        EXPECT_EQ(std::wstring(faf.length->getText()), L"10");
        // Airport elevation plus length times gradient: 1200 + 10 * 500 = 6200 ft.
        EXPECT_EQ(std::wstring(faf.altitude->getText()), L"6200");
        EXPECT_EQ(std::wstring(faf.feetPerNm->getText()), L"500");
        app.edit(faf.feetPerNm, L"300");
    });
    app.step([&] {
        // The altitude is worked out again as soon as the gradient changes: 1200 + 10 * 300 = 4200
        // ft.
        EXPECT_EQ(std::wstring(faf.altitude->getText()), L"4200");
        app.edit(faf.course, L"160");  // 70 degrees off the runway
    });
    // Next is the moment of the check; typing 160 alone brings no message.
    app.step([&] { app.click(faf.buttons.next); });
    app.step([&] {
        IGUIElement* message = test::findByText(app.gui()->getRootGUIElement(),
                                                L"Final course and runway direction differ more than 65°:\nRunway "
                                                L"direction: 90°\nSelected final course: 160°",
                                                true);
        ASSERT_NE(message, nullptr);
        message->getParent()->remove();
        app.click(faf.buttons.back);  // to the entry page
    });
    app.step([&] { app.click(entry.trafficPattern); });
    app.step([&] {
        EXPECT_TRUE(entry.patternAltitude->isVisible());
        app.click(entry.buttons.next);
    });
    app.step([&] {
        // A traffic pattern has a final of 1 NM, so neither the 10 nor the refused course of the
        // long final may remain.
        EXPECT_EQ(std::wstring(faf.length->getText()), L"1");
        EXPECT_FALSE(faf.chartElement->isVisible());
        app.click(faf.buttons.next);
    });
    app.step([&] { app.click(approach->getGeneralFinishButton()); });
    app.runDialog();
    auto* procedure = dynamic_cast<TrafficPatternApproach*>(app.current());
    ASSERT_NE(procedure, nullptr);
    EXPECT_EQ(procedure->getPatternSide(), TrafficPatternApproach::kLeftHand);
    // The page takes feet, the procedure keeps metres.
    EXPECT_NEAR(procedure->getPatternAltitude(), 2200 * 0.3048, 1e-9);
    EXPECT_DOUBLE_EQ(procedure->getSelection().runwayCourse, 90.0);
    EXPECT_EQ(procedure->getSelection().otherSide, 1);
    EXPECT_EQ(procedure->destinationIndex, 7);
    EXPECT_FALSE(procedure->route.empty());
}

// The final approach fix page and the general page: Next and Finish take no empty or half-typed box; the value
// typed in the end is the one used.
TEST(ProcedureDialog, ApproachAndGeneralPagesTakeNoEmptyBox) {
    DialogApp app;
    AirportElement& airport = addEdfm(app);
    auto* approach = app.factory<ApproachProcedureFactory>(2);
    const auto& entry = approach->getEntryPage();
    const auto& faf = approach->getFafPage();
    app.chooseOffer(7, L"RWY 09 Approach");
    app.step([&] { app.click(entry.buttons.next); });
    // Holds the address of each page member; the box itself is looked up only when the step runs.
    const struct {
        irr::gui::IGUIEditBox* const* box;
        const wchar_t* text;
        const wchar_t* message;
    } fafCases[] = {
        {&faf.course, L"", L"Please enter a value."},
        {&faf.course, L".", L"Please complete the number."},
        {&faf.length, L".", L"Please complete the number."},
    };
    for (const auto& c : fafCases) {
        // Capturing by reference is enough here, because the table lives until the dialog has
        // closed.
        app.step([&] {
            app.edit(*c.box, c.text);
            app.click(faf.buttons.next);
        });
        app.step([&] {
            IGUIElement* message = test::findByText(app.gui()->getRootGUIElement(), c.message, true);
            ASSERT_NE(message, nullptr) << toNarrow(c.message);
            EXPECT_TRUE(faf.window->isVisible());
            message->getParent()->remove();
            // Both boxes get valid values again, so the next case has just one bad box and its
            // message is clear.
            app.edit(faf.length, L"10");
            app.edit(faf.course, L"90");
        });
    }
    // Text that typing could not have left (no sign in this box) puts the last value back at once.
    app.step([&] { app.edit(faf.course, L"-"); });
    app.step([&] {
        EXPECT_EQ(std::wstring(faf.course->getText()), L"90");
        // Differs from the default 90, so the fix computed below shows that the typed course was
        // used.
        app.edit(faf.course, L"95");
        app.click(faf.buttons.next);
    });
    app.step([&] {
        ASSERT_TRUE(approach->getGeneralPage()->isVisible());
        // The general page follows the same rule as the fix page: an empty box keeps it open.
        app.edit(approach->getGroundSpeedBox(), L"");
        app.click(approach->getGeneralFinishButton());
    });
    app.step([&] {
        IGUIElement* message = test::findByText(app.gui()->getRootGUIElement(), L"Please enter a value.", true);
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(approach->getGeneralPage()->isVisible());
        message->getParent()->remove();
        app.edit(approach->getGroundSpeedBox(), L"90");
        app.click(approach->getGeneralFinishButton());
    });
    app.runDialog();
    auto* procedure = dynamic_cast<IApproach*>(app.current());
    // The base class is enough: the kind of approach does not matter here.
    ASSERT_NE(procedure, nullptr);
    EXPECT_DOUBLE_EQ(procedure->speed, 90.0);
    // The fix lies 10 NM out against the final course of 95, not north or south of the field.
    const Vector2d fix = procedure->getFaf();
    // Seen from the airport the fix lies opposite to the final course: 95 + 180 = 275. The 3
    // degrees allow for the runway not starting at the airport's position.
    EXPECT_NEAR(getCourse(airport.getPosition().X, airport.getPosition().Y, fix.X, fix.Y), 275.0, 3.0);
}

// In metric mode the pages show and take metres, kilometres, km/h and metres per kilometre; the procedure gets
// the values in its own units.
TEST(ProcedureDialog, MetricModeEntriesAreConvertedToTheStoredUnits) {
    DialogApp app;
    // Set before the dialog opens, so labels and default values are metric from the start.
    app.context->screenManager->metricUnits = true;
    addEdfm(app);
    auto* approach = app.factory<ApproachProcedureFactory>(2);
    const auto& entry = approach->getEntryPage();
    const auto& faf = approach->getFafPage();
    const auto text = [](const IGUIElement* e) { return std::wstring(e->getText()); };
    app.chooseOffer(7, L"RWY 09 Approach");
    app.step([&] {
        // 2200 * 0.3048 = 670.6, shown rounded to whole metres.
        EXPECT_EQ(text(entry.patternAltitude), L"671");  // 2200 ft
        EXPECT_EQ(text(entry.patternLabel), L"Traffic Pattern Altitude [m]:");
        app.click(entry.buttons.next);  // long final
    });
    app.step([&] {
        ASSERT_TRUE(faf.window->isVisible());
        EXPECT_EQ(text(faf.groups[0][0]), L"Final Length [km]: ");
        EXPECT_EQ(text(faf.groups[0][1]), L"Alt. (MSL) [m]:");
        EXPECT_EQ(text(faf.groups[0][3]), L"m per km:");
        EXPECT_EQ(text(faf.length), L"18.5");    // 10 NM
        EXPECT_EQ(text(faf.altitude), L"1890");  // 6200 ft
        // 500 ft are 152.4 m and 1 NM is 1.852 km, which gives 82.3.
        EXPECT_EQ(text(faf.feetPerNm), L"82");   // 500 ft per NM
        app.edit(faf.length, L"9.26");           // 5 NM
    });
    app.step([&] {
        // The rounded 82 on the page is used for the sum, not the original 500 ft per NM: 1200 + 5
        // * 498 = 3690 ft, or 1125 m.
        EXPECT_EQ(text(faf.altitude), L"1125");  // 1200 ft + 5 NM at 82 m per km (498 ft per NM)
        app.edit(faf.feetPerNm, L"50");
    });
    app.step([&] {
        EXPECT_EQ(text(faf.altitude), L"829");  // 1200 ft + 5 NM at 304 ft per NM
        app.click(faf.buttons.next);
    });
    app.step([&] {
        ASSERT_TRUE(approach->getGeneralPage()->isVisible());
        IGUIElement* root = app.gui()->getRootGUIElement();
        EXPECT_NE(test::findByText(root, L"approx. GS [km/h]:", true), nullptr);
        EXPECT_NE(test::findByText(root, L"Pos. [m]:", true), nullptr);
        app.edit(approach->getGroundSpeedBox(), L"185");  // 99.9 kt
    });
    app.step([&] { app.click(approach->getGeneralFinishButton()); });
    app.runDialog();
    auto* procedure = dynamic_cast<FinalApproach*>(app.current());
    ASSERT_NE(procedure, nullptr);
    // 185 / 1.852 = 99.89, which the procedure holds as whole knots.
    EXPECT_DOUBLE_EQ(procedure->speed, 100.0);
    EXPECT_NEAR(procedure->lateralTolerance, 50 * 0.3048, 1e-9);  // the default, untouched
    // The final length is kept in metres; 9.26 km are 5 NM.
    EXPECT_NEAR(procedure->getFinalLength(), 5 * 1852.0, 30.0);

    // The holding's leg: shown as 3.7 km, taken as entered.
    app.chart->addWaypoint(3, "HOLDY", test::eastOf(kDialogLon, kDialogLat, 3000), kDialogLat);
    auto* holding = app.factory<HoldingProcedureFactory>(1);
    // A second dialog in the same application; chooseOffer() replaces the pending airport with the
    // waypoint.
    app.chooseOffer(3, L"Holding");
    app.step([&] {
        // The default leg of 2 NM: 2 * 1.852 = 3.704.
        EXPECT_EQ(text(holding->getLegBox()), L"3.7");
        EXPECT_NE(test::findByText(app.gui()->getRootGUIElement(), L"Leg Length [km]: ", true), nullptr);
        app.edit(holding->getLegBox(), L"5.556");  // 3 NM
    });
    app.step([&] { app.click(holding->getNextButton()); });
    app.step([&] { app.click(holding->getGeneralFinishButton()); });
    app.runDialog();
    HoldingProcedure* hold = nullptr;
    // The list already contains the approach, so the holding is searched for by type and not by
    // its place.
    for (const auto& p : app.manager().getProcedureList())
        if (auto* h = dynamic_cast<HoldingProcedure*>(p.get())) hold = h;
    ASSERT_NE(hold, nullptr);
    // 5.556 / 1.852 = 3. The leg length is kept in nautical miles, unlike the final length above.
    EXPECT_NEAR(hold->getLegLength(), 3.0, 1e-9);
}

// The record's pattern altitude is a height above the airport and is added to the elevation: 1200
// + 800 = 2000 ft.
TEST(ProcedureDialog, AirportPatternAltitudeFromItsRecord) {
    DialogApp app;
    AirportElement& airport = app.chart->addAirport(7, "EDFM", kDialogLon, kDialogLat, 1200);
    airport.patternAltitude = 800;
    RunwayRecord runway;
    runway.direction = 93;
    airport.runways = {runway};
    auto* approach = app.factory<ApproachProcedureFactory>(2);
    app.chooseOffer(7, L"RWY 27 Approach");
    app.step([&] {
        EXPECT_EQ(std::wstring(approach->getEntryPage().patternAltitude->getText()), L"2000");
        // RWY 27 is the runway's opposite direction: 93 + 180 = 273.
        EXPECT_DOUBLE_EQ(approach->getSelection().runwayCourse, 273.0);
        app.click(approach->getEntryPage().buttons.back);
    });
    app.step([&] { app.click(app.manager().getCancelButton()); });
    app.runDialog();
}

// A stored pattern height of -1 means none: 1000 ft above the airport, silently. Any other height of 0 or less is
// no circuit height: the same 1000 ft is proposed, and a message says the stored one was unusable.
TEST(ProcedureDialog, PatternHeightOfZeroOrLessIsFlagged) {
    struct Case {
        std::int32_t stored;
        const wchar_t* shown;
        bool flagged;
    };
    // At an elevation of 1200 ft the proposed 1000 ft give 2200; a usable 600 gives 1800. -1 and 0
    // show the same altitude and differ only in the message.
    for (const Case& c :
         {Case{-1, L"2200", false}, Case{0, L"2200", true}, Case{-300, L"2200", true}, Case{600, L"1800", false}}) {
        // Names the stored height in the output of any failure within this round.
        SCOPED_TRACE(c.stored);
        DialogApp app;
        AirportElement& airport = app.chart->addAirport(7, "EDFM", kDialogLon, kDialogLat, 1200);
        airport.patternAltitude = c.stored;
        RunwayRecord runway;
        runway.direction = 93;
        airport.runways = {runway};
        auto* approach = app.factory<ApproachProcedureFactory>(2);
        bool flagged = false;
        app.chooseOffer(7, L"RWY 27 Approach");
        app.step([&] {
            EXPECT_EQ(std::wstring(approach->getEntryPage().patternAltitude->getText()), c.shown);
            // The messages are kept by key, so all of them are searched for the text.
            for (const auto& entry : app.context->screenManager->getMessages())
                flagged = flagged || entry.second.text.find("Pattern height of EDFM unusable") != std::string::npos;
            app.click(approach->getEntryPage().buttons.back);
        });
        app.step([&] { app.click(app.manager().getCancelButton()); });
        app.runDialog();
        // Compared after the dialog, outside the step: a step that never ran leaves false and
        // fails the two flagged cases.
        EXPECT_EQ(flagged, c.flagged);
    }
}

// The dialog opens with its search box focused and its buttons in sight: the on-screen keyboard comes only with a
// tap on the box, and a click on Cancel reaches the dialog at once.
TEST(ProcedureDialog, OpensWithoutTheKeyboardOverItsButtons) {
    DialogApp app;
    ProcedureManager& m = app.manager();
    InputSystem& input = *app.context->inputSystem;
    // The start values are the opposite of what is expected, so the test fails if the steps do not
    // run.
    bool shownAtOpening = true;
    bool focused = false;
    bool shownAfterTap = false;
    // Gives the dialog time to open fully before the first look, since a keyboard appearing late
    // would otherwise go unnoticed.
    app.device->wait(3);
    app.step([&] {
        shownAtOpening = input.isShown();
        focused = app.gui()->getFocus() == m.getSearchBox();
        // The box has the focus already; it is the tap that asks for the keyboard.
        app.click(m.getSearchBox());
    });
    app.device->wait(2);
    app.step([&] {
        shownAfterTap = input.isShown();
        // Enter puts the keyboard away again so that it does not lie over Cancel.
        app.pressEnter();
    });
    app.step([&] { app.click(m.getCancelButton()); });
    m.showProcedureDialog(nullptr, 0, false);
    EXPECT_TRUE(focused) << "typing goes to the search box";
    EXPECT_FALSE(shownAtOpening);
    EXPECT_TRUE(shownAfterTap);
    EXPECT_FALSE(m.getDialogWindow()->isVisible());
}

// The help window opens on top while the dialog is still running; closing it must hand the input
// back, so that Cancel still ends the dialog.
TEST(ProcedureDialog, HelpOpensOverTheDialogAndTheDialogGoesOn) {
    DialogApp app;
    ScreenManager& screen = *app.context->screenManager;
    // Takes the on-screen input of the search box away first, so the click reaches the Help
    // button.
    app.step([&] { app.pressEnter(); });
    app.step([&] { app.click(app.manager().getHelpButton()); });
    app.step([&] {
        EXPECT_TRUE(screen.isHelpWindowVisible());
        app.click(screen.getHelpOkButton());
    });
    app.step([&] {
        EXPECT_FALSE(screen.isHelpWindowVisible());
        // Closing the help must not close the dialog beneath it.
        EXPECT_TRUE(app.manager().getDialogWindow()->isVisible());
        app.click(app.manager().getCancelButton());
    });
    app.manager().showProcedureDialog(nullptr, 0, false);
    EXPECT_FALSE(app.manager().getDialogWindow()->isVisible());
}

}  // namespace
}  // namespace altivue
