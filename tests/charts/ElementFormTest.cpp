// The edit forms of the airspace, airway, obstruction, NDB, VOR and airport, answered with posted input on
// the null driver, and the custom element files they leave.

#include "app/ScreenManager.h"
#include "charts/AirportElement.h"
#include "charts/AirwayElement.h"
#include "charts/ChartElementFactories.h"
#include "charts/ExtendedChart.h"
#include "charts/ObstructionElement.h"
#include "core/IniFile.h"
#include "tests/charts/ChartTestContext.h"
#include "tests/support/PlaybackApp.h"
#include "tests/support/TestFiles.h"
#include "tests/ui/TestChart.h"
#include "ui/SettingsDialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace altivue;
using altivue::testing_files::readFile;
using altivue::testing_files::TempFolder;
using altivue::testing_files::writeFile;

namespace {

// Drives the edit forms without a user. editElement returns only when its forms are closed, so a
// test first queues clicks and typing, then calls editElement, and afterwards compares the saved
// file and the chart's element. The steps run in the order queued, so input for a form has to be
// queued before the answer that closes it. Each test gets a temporary folder of its own, and
// sections collects which part of the element each answered form was editing.
struct FormFixture : ::testing::Test {
    FormFixture() {
        for (const char* sub : {"ChartData", "customElements", "data"}) ::mkdir(folder.file(sub).c_str(), 0770);
        writeFile(folder.file("data/data.ini"), "Vendor = Acme\n");
    }

    ChartElementFactory* factory(ChartElementType type) {
        return static_cast<ChartElementFactory*>(app.context->getChartElementFactories()[type]);
    }
    std::unique_ptr<ExtendedChart> openChart() {
        return std::make_unique<ExtendedChart>(&chartContext, true, nullptr, 1000, 8);
    }
    // Custom elements have negative indices, so the first one lives in e-1.ini and the next in
    // e-2.ini.
    std::string customFile(int index) {
        return readFile(folder.file("customElements/e" + std::to_string(index) + ".ini"));
    }

    // What a user does on the form that is open at that moment: the section it edits is recorded, then its
    // Ok or Cancel is tapped.
    void answer(ChartElementType type, bool ok) {
        app.device->wait(2);
        // The section is read when this step runs, not when it is queued, because the form does
        // not exist yet at that time. It has to come before the click, which closes the form.
        app.device->then([this, type] { sections.push_back(factory(type)->getForm()->getSection()); });
        // The button is passed as a lookup for the same reason: it is resolved at click time, on
        // whichever form of the chain is open then.
        app.scheduleClick([this, type, ok]() -> irr::gui::IGUIElement* {
            SettingsDialog* form = factory(type)->getForm();
            return ok ? form->getOkButton() : form->getCancelButton();
        });
    }
    // Must be queued before the answer of the form it belongs to; queued later, the text would go
    // to the next form of the chain.
    void typeInto(ChartElementType type, int row, const std::wstring& text) {
        app.scheduleTyping([this, type, row] { return factory(type)->getForm()->getPrimaryElement(row); }, text);
    }
    // A click toggles, so the result depends on what the form showed: a box that was already
    // ticked becomes unticked.
    void tick(ChartElementType type, int row) {
        app.scheduleClick([this, type, row] { return factory(type)->getForm()->getPrimaryElement(row); });
    }
    // Steps left over mean that fewer forms opened than the test answered.
    void expectScriptDone() { EXPECT_EQ(app.device->pendingSteps(), 0u) << "a form closed before the script ended"; }

    test::PlaybackApp app;
    TempFolder folder;
    // Built from the folder's path, so folder has to stay declared before it: members are
    // constructed in the order of their declaration.
    test::ChartTestContext chartContext{folder.path()};
    std::vector<std::string> sections;
};

}  // namespace

TEST_F(FormFixture, NewObstructionAtAMapPosition) {
    auto chart = openChart();
    const Vector2d position(8.25, 49.75);
    answer(OBSTRUCTION, true);
    // The arguments are the chart, whether the element is new, its index and an optional map
    // position. For a new element the index passed is 0, yet the result is stored as -1.
    factory(OBSTRUCTION)->editElement(chart.get(), true, 0, &position);
    expectScriptDone();
    // X of the position ends up in Long and Y in Lat. Keys are sorted by character code, so those
    // starting with a capital come before accuratePosition and knownLighting.
    EXPECT_EQ(customFile(-1),
              "AGL = 0\nGroup = 0\nLat = 49.75\nLong = 8.25\nMSL = 0\nRem = -\nType = OBSTRUCTION\n"
              "accuratePosition = 0\nknownLighting = 0\n\n");
    // The open chart must know the new element at once, without being opened again.
    IChartElement* element = chart->getElement(-1);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getDetailsText(false).rfind(R"(\R\T"No lights available, position may be inaccurate"\n)", 0),
              0u);
}

TEST_F(FormFixture, NewNDBKeepsNoVariationAndNewVORStartsAsVORTAC) {
    auto chart = openChart();
    answer(NDB, true);
    factory(NDB)->editElement(chart.get(), true, 0, nullptr);
    // No position was passed, and the file gets Lat 49 and Long 8. The variation stays at -2000,
    // the value of a beacon that has none, while the VOR form below writes 0.
    EXPECT_EQ(customFile(-1),
              "Freq = 0\nIdent = XXX\nLat = 49\nLong = 8\nName = NDB\nRem = -\nType = NDB\nhighAltUsage = 0\n"
              "lowAltUsage = 0\nmagneticVariation = -2000\nusedByAirways = 0\n\n");

    // Rows 3 and 4 take the MHz and kHz parts, which are stored as two whole numbers: 114 and 850
    // stand for 114.850.
    typeInto(VOR, 3, L"114");
    typeInto(VOR, 4, L"850");
    answer(VOR, true);
    factory(VOR)->editElement(chart.get(), true, 0, nullptr);
    expectScriptDone();
    // The second new element of the same chart gets index -2. The kind was not touched in the
    // form, so VORTAC is its starting choice.
    EXPECT_EQ(
        customFile(-2),
        "FSS = -\nIdent = XXX\nKHZ = 850\nLat = 49\nLong = 8\nMHZ = 114\nName = VOR\nRem = -\nTacan = \nType = VOR\n"
        "VORType = VORTAC\nhighAltUsage = 0\nlowAltUsage = 0\nmagneticVariation = 0\nusedByAirways = 0\n\n");
    EXPECT_EQ(chart->getElement(-2)->getDisplayName(true, false), "XXX - VOR - VORTAC");
    EXPECT_EQ(chart->getElement(-2)->getNavFrequencies().at("VOR"), (std::vector<FrequencyPair>{{114, 850}}));
}

TEST_F(FormFixture, NewAirspaceAsksForEachVertex) {
    auto chart = openChart();
    // Row 5 holds the number of vertices and so decides how many forms follow: 2 gives the main
    // form and two vertex forms, hence three answers.
    typeInto(AIRSPACE, 5, L"2");
    answer(AIRSPACE, true);
    answer(AIRSPACE, true);
    answer(AIRSPACE, true);
    // The map position has no effect on an airspace: both vertices are saved at 49.5 and 8.5, not
    // at 2 and 1.
    const Vector2d ignored(1, 2);
    factory(AIRSPACE)->editElement(chart.get(), true, 0, &ignored);
    expectScriptDone();
    // The empty section is the main form; the vertex forms edit the sections named by their index.
    EXPECT_EQ(sections, (std::vector<std::string>{"", "0", "1"}));
    EXPECT_EQ(customFile(-1),
              "Bot = 0\nClass = D\nRem = -\nTop = 0\nType = AIRSPACE\nVCount = 2\n\n[0]\nArc = 0\nLat = 49.5\n"
              "Long = 8.5\n\n[1]\nArc = 0\nLat = 49.5\nLong = 8.5\n\n");
    EXPECT_EQ(chart->getElement(-1)->getPointCount(), 2);

    // Cancel at a vertex stores nothing, not even the vertices confirmed before it.
    const std::string before = customFile(-1);
    // Three vertices would need four forms. The cancel falls on the form of vertex 1, so the one
    // for vertex 2 never opens and three answers are enough.
    typeInto(AIRSPACE, 5, L"3");
    answer(AIRSPACE, true);
    answer(AIRSPACE, true);
    answer(AIRSPACE, false);
    factory(AIRSPACE)->editElement(chart.get(), false, -1, nullptr);
    expectScriptDone();
    EXPECT_EQ(customFile(-1), before);
}

TEST_F(FormFixture, NewAirportRunsTheFormChain) {
    auto chart = openChart();
    answer(AIRPORT, true);
    answer(AIRPORT, true);
    // Two answers are queued ahead, for the main form and the runway, so this typing reaches the
    // frequency form: name, MHz and kHz.
    typeInto(AIRPORT, 0, L"TWR");
    typeInto(AIRPORT, 1, L"118");
    typeInto(AIRPORT, 2, L"500");
    answer(AIRPORT, true);
    factory(AIRPORT)->editElement(chart.get(), true, 0, nullptr);
    expectScriptDone();
    EXPECT_EQ(sections, (std::vector<std::string>{"", "Run0", "Freq0"}));
    // One runway and one frequency group come from the form's own starting counts, as nothing was
    // typed there. Thresholds, elevations and slopes left blank are written as empty values, which
    // read back as absent.
    EXPECT_EQ(customFile(-1),
              "Clsd = 0\nEle = 0\nFreqCnt = 1\nFuel = 100LL, JETA1\nGldr = 0\nHeli = 0\nIdent = XXXX\nLat = 49\n"
              "Long = 8\nMilitary = 0\nName = Airport\nPrv = 0\nRem = -\nRunCnt = 1\nTPAlt = 1000\nTowered = 0\n"
              "Type = AIRPORT\n\n[Freq0]\nCount = 1\nKHZ0 = 500\nMHZ0 = 118\nName = TWR\n\n[Run0]\nDir = 180\n"
              "Ele0 = \nEle1 = \nLat0 = \nLat1 = \nLen = 0\nLight = 0\nLong0 = \nLong1 = \nName0 = \nName1 = \n"
              "Slope0 = \nSlope1 = \nTP0 = 1\nTP1 = 1\nType = SOLID\nWidth = 0\n\n");
    auto* airport = static_cast<AirportElement*>(chart->getElement(-1));
    ASSERT_EQ(airport->runways.size(), 1u);
    EXPECT_EQ(airport->runways[0].trafficPattern0, 1);
    EXPECT_EQ(airport->frequencies, (FrequencyGroups{{"TWR", {{118, 500}}}}));
}

TEST_F(FormFixture, EditingAnAirportKeepsWhatTheUserDidNotChange) {
    AirportElement stored;
    stored.ident = "XXYZ";
    RunwayRecord unknown;  // surface and traffic-pattern sides unknown
    unknown.direction = 90;
    unknown.length = 2000;
    // The approach has to survive the edit although the forms do not ask for it.
    unknown.approach0.push_back({"ILS", 110, 300});
    RunwayRecord grass;
    grass.surface = kSurfaceGrass;
    grass.trafficPattern1 = 0;
    stored.runways = {unknown, grass};
    addToFrequencyGroups(stored.frequencies, "TWR", {118, 100});
    addToFrequencyGroups(stored.frequencies, "TWR", {118, 200});
    IniFile form;
    stored.writeIni(form);
    // Written before the chart is opened, so that element -1 is there to be edited.
    writeFile(folder.file("customElements/e-1.ini"), form.toString());
    auto chart = openChart();

    // Cancel in the second runway form stores nothing, though the first forms were confirmed.
    answer(AIRPORT, true);
    // Row 4 of a runway form is the pattern side of end 0. Changing it before the cancel shows
    // that a confirmed form with a real change is dropped too.
    tick(AIRPORT, 4);
    answer(AIRPORT, true);
    answer(AIRPORT, false);
    factory(AIRPORT)->editElement(chart.get(), false, -1, nullptr);
    expectScriptDone();
    EXPECT_EQ(customFile(-1), form.toString());

    // Every form confirmed unchanged: the unknown surface and sides stay, the approaches stay, and the
    // group keeps its first frequency only.
    sections.clear();
    // Four answers for four forms: main, Run0, Run1 and the single frequency group.
    for (int i = 0; i < 4; ++i) answer(AIRPORT, true);
    factory(AIRPORT)->editElement(chart.get(), false, -1, nullptr);
    expectScriptDone();
    EXPECT_EQ(sections, (std::vector<std::string>{"", "Run0", "Run1", "Freq0"}));
    IniFile saved;
    saved.parseText(customFile(-1).c_str());
    // An unknown side is the value 2 and must not turn into 0 or 1 just because its box was shown;
    // the 0 stored for the second runway is kept as well.
    EXPECT_EQ(saved.getValue("Run0", "Type"), "UNKNOWN");
    EXPECT_EQ(saved.getValue("Run0", "TP0"), "2");
    EXPECT_EQ(saved.getValue("Run0", "TP1"), "2");
    EXPECT_EQ(saved.getValue("Run1", "TP1"), "0");
    EXPECT_EQ(saved.getValue("Run0", "App0[0].MHZ"), "110");
    EXPECT_EQ(saved.getValue("Freq0", "Count"), "1");
    auto* airport = static_cast<AirportElement*>(chart->getElement(-1));
    ASSERT_EQ(airport->runways.size(), 2u);
    // The element in the open chart has to agree with the saved file, not only the file itself.
    EXPECT_EQ(airport->runways[0].surface, kSurfaceUnknown);
    EXPECT_EQ(airport->runways[0].trafficPattern0, 2);
    EXPECT_EQ(airport->runways[0].approach0.size(), 1u);
    EXPECT_EQ(airport->frequencies, (FrequencyGroups{{"TWR", {{118, 100}}}}));

    // A side the user ticks counts: the unknown side of end 0 becomes right-hand (unticked).
    for (int i = 0; i < 2; ++i) answer(AIRPORT, true);
    // Main form and Run0 are answered by now, so the click lands on Run1. An unknown side is shown
    // ticked, which is why one click writes 0.
    tick(AIRPORT, 4);
    for (int i = 0; i < 2; ++i) answer(AIRPORT, true);
    factory(AIRPORT)->editElement(chart.get(), false, -1, nullptr);
    expectScriptDone();
    // Starting from an empty IniFile keeps values of the earlier parse from satisfying the checks.
    saved = IniFile();
    saved.parseText(customFile(-1).c_str());
    EXPECT_EQ(saved.getValue("Run1", "TP0"), "0");
    EXPECT_EQ(saved.getValue("Run0", "TP0"), "2");
}

namespace {

// A chart holding one airway as custom element -1 beside the searchable elements of the test chart.
class AirwayChart : public test::TestChart {
public:
    // Index -1 is served from the member, so a test can set the airway's fields directly; other
    // indices go to the test chart.
    IChartElement* getElement(std::int32_t index) override {
        return index == -1 ? &airway : test::TestChart::getElement(index);
    }
    // Keeps the text of each save in memory instead of writing a file, so that the first and the
    // second edit can be compared separately.
    void saveCustomElement(IniFile& ini, std::int32_t index) override {
        saved.push_back(ini.toString());
        savedIndices.push_back(index);
    }
    AirwayElement airway;
    std::vector<std::string> saved;
    std::vector<std::int32_t> savedIndices;
};

}  // namespace

TEST_F(FormFixture, EditingAnAirwayMovesOnlyTheEndsTheUserChose) {
    auto* chart = new AirwayChart();
    chart->add(300, "EDDM", "Airport", 11.8, 48.4);
    // An element with index 0 at 5, 5: if an end left alone fell back to index 0, its coordinates
    // would move there and the checks for 1, 2, 3 and 4 would fail.
    chart->add(0, "ZERO", "Mark", 5, 5);
    chart->airway.start = Vector2d(1, 2);
    chart->airway.end = Vector2d(3, 4);
    chart->airway.name = "A1";
    // The screen manager takes ownership here, so the raw pointer stays usable afterwards and must
    // not be deleted by the test.
    app.context->screenManager->chart.reset(chart);

    answer(AIRWAY_SEGMENT, true);
    factory(AIRWAY_SEGMENT)->editElement(chart, false, -1, nullptr);
    ASSERT_EQ(chart->saved.size(), 1u);
    EXPECT_EQ(chart->savedIndices, std::vector<std::int32_t>{-1});
    IniFile kept;
    kept.parseText(chart->saved[0].c_str());
    EXPECT_EQ(kept.getValue("", "startLong"), "1");
    EXPECT_EQ(kept.getValue("", "startLat"), "2");
    EXPECT_EQ(kept.getValue("", "endLong"), "3");
    EXPECT_EQ(kept.getValue("", "endLat"), "4");
    // No element was chosen for the start, so no reference may be written; the coordinates alone
    // describe the end.
    EXPECT_FALSE(kept.hasKey("", "Start"));

    // The secondary control of row 2 is where the far end is searched by name. It is typed before
    // the answer, so the form is still open.
    app.scheduleTyping([this] { return factory(AIRWAY_SEGMENT)->getForm()->getSecondaryElement(2); }, L"EDDM");
    answer(AIRWAY_SEGMENT, true);
    factory(AIRWAY_SEGMENT)->editElement(chart, false, -1, nullptr);
    expectScriptDone();
    ASSERT_EQ(chart->saved.size(), 2u);
    IniFile moved;
    moved.parseText(chart->saved[1].c_str());
    // The chosen element is stored by its index 300 and its position is copied into endLong and
    // endLat. The start, which was not searched, keeps its 1.
    EXPECT_EQ(moved.getValue("", "End"), "300");
    EXPECT_EQ(moved.getValue("", "endLong"), "11.8");
    EXPECT_EQ(moved.getValue("", "endLat"), "48.4");
    EXPECT_EQ(moved.getValue("", "startLong"), "1");
    EXPECT_EQ(moved.getValue("", "SD"), "0");  // the stored direction flag, not the form's default
    EXPECT_EQ(moved.getValue("", "Name"), "A1");
}
