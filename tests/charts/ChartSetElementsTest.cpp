// Every element type written by the set writer (which knows the record layouts from their description only)
// and read through the chart database: fields, runway layout and searchable names.

#include "charts/AirportElement.h"
#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "charts/ExtendedChart.h"
#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/RunwayLayout.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"
#include "tests/charts/ChartTestContext.h"
#include "tests/support/TestFiles.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>

using namespace altivue;
using altivue::testing_files::TempFolder;
using altivue::testing_files::writeFile;

namespace {

// Sends one text description through the set writer and back out of the chart database. SetUp()
// turns the list into files in ChartData and then opens an ExtendedChart over the same data home.
// The tests fetch elements by index, which follows the order of the lines after the set line, from
// 0 for the airport to 7 for the mark, so inserting or moving a line shifts the expected indices.
// element() checks the type before casting, and found() asks the name search.
const char* const kList =
    "set|file=S.sci|Vendor=Acme|AreaName=A|Expires=-|Location=Acme_A\n"
    "airport|lat=47.5|lon=8.5|ident=LSXX|name=Lake Side-North|rem=PPR|ele=1400|fuel=AVGAS|towered=1|tpalt=1000"
    "|accuracy=2|freq=TWR:118.275,ATIS:127.5"
    "|rwy=09L/27R:3281:150:surface=2:tp0=1:tp1=0:light=1:ele0=1390:slope0=3.5:app0=ILS/110/300+LOC/109/900"
    ",/:0:0:dir=355:thr0=8.51/47.49:thr1=8.51/47.5:accuracy=1\n"
    "airspace|class=CTR|name=Zurich CTR|rem=r|top=4500|bot=-999999|excludes=1|mslTop=1|mslBot=0"
    "|vertices=8:47;9:47;9:48\n"
    "airway|startLon=8|startLat=47|endLon=9|endLat=48|sd=1|name=UN850|rem=w|mea=5000|high=1\n"
    "vor|lat=47.3|lon=8.3|mhz=114|khz=850|ident=KLO|name=Kloten|fss=Zurich|rem=v|kind=1|tacan=95X|high=1"
    "|airways=1|magvar=2.5\n"
    "ndb|lat=47.1|lon=8.1|freq=367|ident=ZH|name=Zurich East|low=1|magvar=-2000\n"
    "obstruction|lat=47.2|lon=8.2|group=1|agl=300|msl=1500|lit=1|accurate=1|rem=mast\n"
    "waypoint|lat=47.4|lon=8.4|ident=ABCDE|pub=0|rp=1\n"
    "mark|lat=46|lon=7|name=Alpha|rem=m\n";

class ChartSetElementsTest : public ::testing::Test {
protected:
    // Done here and not in a constructor because a fatal assertion needs a function that returns
    // void. If writing fails, the chart stays null and the test body is not run.
    void SetUp() override {
        for (const char* sub : {"ChartData", "customElements", "data"}) ::mkdir(folder.file(sub).c_str(), 0770);
        writeFile(folder.file("data/data.ini"), "Vendor = Acme\n");
        std::string error;
        ASSERT_TRUE(chartgen::writeChartSets(kList, folder.file("ChartData"), error)) << error;
        // Comes last, since the constructor needs the finished chart files and data.ini.
        chart = std::make_unique<ExtendedChart>(&context, true, nullptr, 1000, 8);
    }
    template <typename Element>
    Element* element(std::int32_t index, ChartElementType type) {
        IChartElement* e = chart->getElement(index);
        // Not fatal, because ASSERT macros cannot be used in a function that returns a value.
        // Callers check the returned pointer themselves.
        EXPECT_NE(e, nullptr);
        EXPECT_EQ(e ? e->getType() : -1, type);
        // A wrong type gives null and not a bad cast, so the caller's ASSERT_NE stops the test.
        // The element stays with the chart and is not deleted here.
        return e && e->getType() == type ? static_cast<Element*>(e) : nullptr;
    }
    bool found(const std::string& name, std::int32_t index) {
        // Other elements may match the same name, so the index just has to be among the results.
        const std::vector<std::int32_t> ids = chart->findByName(name, 100);
        return std::find(ids.begin(), ids.end(), index) != ids.end();
    }

    TempFolder folder;
    test::ChartTestContext context{folder.path()};
    // Declared last so that it is destroyed first, while context and folder still exist.
    std::unique_ptr<ExtendedChart> chart;
};

}  // namespace

TEST_F(ChartSetElementsTest, AirportWithRunwaysAndFrequencies) {
    auto* a = element<AirportElement>(0, AIRPORT);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ident, "LSXX");
    EXPECT_EQ(a->elevation, 1400);
    EXPECT_TRUE(a->towered);
    EXPECT_EQ(a->patternAltitude, 1000);
    EXPECT_EQ(a->accuracy, 2);
    // 118.275 splits into 118 and 275, and 127.5 into 127 and 500, not 5. ATIS comes first
    // although the list names TWR before it.
    EXPECT_EQ(a->frequencies, (FrequencyGroups{{"ATIS", {{127, 500}}}, {"TWR", {{118, 275}}}}));
    ASSERT_EQ(a->runways.size(), 2u);
    const RunwayRecord& r = a->runways[0];
    EXPECT_EQ(r.surface, kSurfaceGrass);
    // The text gives no direction for this runway; 90 follows from the name 09L as 9 * 10. The
    // second runway has no names and states dir=355 instead.
    EXPECT_EQ(r.direction, 90);
    EXPECT_EQ(r.length, 3281);
    EXPECT_EQ(r.width, 150);
    EXPECT_EQ(r.trafficPattern0, 1);
    EXPECT_TRUE(r.light);
    EXPECT_TRUE(r.elevation0Present);
    EXPECT_EQ(r.elevation0, 1390);
    // ele1 is absent from the text, and the flag tells that apart from an elevation of 0.
    EXPECT_FALSE(r.elevation1Present);
    EXPECT_TRUE(r.slope0Present);
    EXPECT_EQ(r.slope0, 3.5f);
    EXPECT_EQ(r.name1, "27R");
    // A plus sign joins the two approaches in the text, and their order is kept.
    ASSERT_EQ(r.approach0.size(), 2u);
    EXPECT_EQ(r.approach0[1].name, "LOC");
    // The key is put together from the runway end and the name of its approach.
    EXPECT_EQ(a->getNavFrequencies().count("RWY 09L ILS"), 1u);
    const RunwayRecord& s = a->runways[1];
    EXPECT_EQ(s.direction, 355);
    EXPECT_TRUE(s.threshold0Present && s.threshold1Present);
    EXPECT_EQ(s.threshold0, Vector2d(8.51, 47.49));
    EXPECT_EQ(s.accuracy, 1);

    // Both runways are drawn: the first moved 300 feet to the left of heading 090 (north), the second at its
    // thresholds, its end 0 1111.95 m south of its end 1 (0.01 degrees of latitude).
    const RunwayLayout* layout = a->getRunwayLayout();
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->getRunwayCount(), 2);
    // Z points north in metres: 300 * 0.3048 = 91.44.
    EXPECT_NEAR(layout->getRunway(0).end0.Z, 91.44, 1e-6);
    // Y keeps the number 1390 from ele0 as it is, although the horizontal values are converted to
    // metres.
    EXPECT_EQ(layout->getRunway(0).end0.Y, 1390.0);
    EXPECT_NEAR(layout->getRunway(1).end1.Z - layout->getRunway(1).end0.Z, 0.01 * 111194.940345393, 1e-3);

    // The name is searchable whole and by its words, which are split at the space and at the
    // hyphen, all in upper case.
    for (const char* name : {"LSXX", "LAKE SIDE-NORTH", "LAKE", "SIDE", "NORTH"}) EXPECT_TRUE(found(name, 0)) << name;
}

TEST_F(ChartSetElementsTest, AirspaceAndAirway) {
    auto* s = element<AirspaceElement>(1, AIRSPACE);
    ASSERT_NE(s, nullptr);
    // excludes=1 adds the first words, the bottom of -999999 is shown as SFC, and mslTop=1 puts
    // MSL behind 4500.
    EXPECT_EQ(s->getDisplayName(true, false), "EXCLUDED from Class: CTR\n[SFC - 4500 MSL]\nZurich CTR");
    EXPECT_EQ(s->remark, "r");
    EXPECT_EQ(s->getPointCount(), 3);
    // The bounds are derived from the three vertices, whose longitudes run from 8 to 9 and
    // latitudes from 47 to 48.
    EXPECT_EQ(s->bounds.east, 9.0);
    EXPECT_EQ(s->bounds.north, 48.0);
    EXPECT_TRUE(s->isPolygon);

    auto* w = element<AirwayElement>(2, AIRWAY_SEGMENT);
    ASSERT_NE(w, nullptr);
    // An airway's position is the middle of its ends: (8 + 9) / 2 and (47 + 48) / 2.
    EXPECT_EQ(w->getPosition(), Vector2d(8.5, 47.5));
    EXPECT_EQ(w->oneDirection, 1);
    EXPECT_TRUE(w->meaAvail);
    // The text has mea but no moca, so one flag is set and the other is not.
    EXPECT_FALSE(w->mocaAvail);
    // rfind() with position 0 can match at the start and nowhere else, which makes this a check of
    // the prefix.
    EXPECT_EQ(w->getDetailsText(false).rfind(R"(\R\T"MEA (min. enroute altitude): 5000 msl"\n)", 0), 0u);
    // Neither airspaces nor airways are found by name.
    EXPECT_FALSE(found("ZURICH CTR", 1));
    EXPECT_FALSE(found("UN850", 2));
}

TEST_F(ChartSetElementsTest, NavaidsObstructionWaypointAndMark) {
    auto* v = element<VORElement>(3, VOR);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getDisplayName(true, false), "KLO - Kloten - VORTAC");
    // The TACAN channel sits in the group's name with a frequency of zero, while the VOR group
    // holds 114 and 850 as numbers.
    EXPECT_EQ(v->getNavFrequencies(), (FrequencyGroups{{"TACAN: 95X", {{0, 0}}}, {"VOR", {{114, 850}}}}));
    EXPECT_EQ(v->fss, "Zurich");
    EXPECT_EQ(v->highAltUsage, 1);
    EXPECT_EQ(v->usedByAirways, 1);
    EXPECT_EQ(v->magneticVariation, 2.5f);
    EXPECT_TRUE(found("KLOTEN", 3));

    auto* n = element<NDBElement>(4, NDB);
    ASSERT_NE(n, nullptr);
    // The frequency is part of the group's name here as well.
    EXPECT_EQ(n->getNavFrequencies().count("NDB: 367 khz"), 1u);
    EXPECT_EQ(n->lowAltUsage, 1);
    EXPECT_EQ(n->magneticVariation, -2000.0f);
    EXPECT_TRUE(found("ZURICH EAST", 4));
    EXPECT_TRUE(found("ZH", 4));

    auto* o = element<ObstructionElement>(5, OBSTRUCTION);
    ASSERT_NE(o, nullptr);
    // The label takes the msl height of 1500 and not the agl height of 300.
    EXPECT_EQ(o->getDisplayName(true, false), "1500 MSL - Obstruction");
    EXPECT_TRUE(o->group && o->knownLighting && o->accuratePosition);
    EXPECT_EQ(o->agl, 300);

    auto* p = element<WaypointElement>(6, WAYPOINT);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->pub);
    EXPECT_TRUE(p->rp);
    // With pub=0 the waypoint offers no names, so even its own ident does not find it.
    EXPECT_FALSE(found("ABCDE", 6));

    auto* m = element<MarkElement>(7, MARK);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->remark, "m");
    // The name was written as Alpha and is found in upper case.
    EXPECT_TRUE(found("ALPHA", 7));
}
