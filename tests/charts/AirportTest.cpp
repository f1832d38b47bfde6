// Runway geometry and layout, the airport's names, labels, frequencies, details page, duplicate test and
// merging.

#include "charts/AirportElement.h"
#include "charts/RunwayLayout.h"
#include "charts/WaypointElement.h"
#include "core/Geo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace altivue;

namespace {

// Checks runway geometry, airport texts, duplicate detection and merging on records built in
// memory. The runway helper makes a record, Airfield puts records into an airport and builds its
// layout, and the tests compare the results in a local plane in metres, with X to the east and Z
// to the north. A layout points into the airport's runway list, so it has to be built after the
// list is filled and again after the list changes. This constant turns distances in metres into
// degrees of latitude and back.
constexpr double kMetresPerDegreeOfLatitude = 111194.940345393;

// Direction is in degrees and length and width are in feet. No thresholds are set, so the ends
// have to be worked out from direction and length unless a test adds them.
RunwayRecord runway(std::int32_t direction, std::int32_t length, const char* name0 = "", std::int32_t width = 0) {
    RunwayRecord r;
    r.surface = kSurfaceSolid;
    r.direction = direction;
    r.length = length;
    r.name0 = name0;
    r.width = width;
    return r;
}

// The layout is built last in the constructor, because its segments keep pointers to the records
// in airport.runways. Changing the list afterwards would leave them pointing at old records.
struct Airfield {
    explicit Airfield(std::vector<RunwayRecord> list, double lon = 10, double lat = 50) {
        airport.longitude = lon;
        airport.latitude = lat;
        airport.runways = std::move(list);
        airport.rebuildRunwayLayout();
    }
    // May dereference without a check, as the constructor has built the layout.
    const RunwayLayout& layout() const { return *airport.getRunwayLayout(); }
    AirportElement airport;
};

}  // namespace

TEST(RunwayGeometry, EndsFromHeadingAndLength) {
    // Dir 90, 3281 feet = 1000.0488 m, no thresholds: each end lies half the length from the reference point,
    // end 0 (landing heading 090) in the west.
    Airfield field({runway(90, 3281), runway(90, 0)});
    Vector2d end0, end1;
    // The result says whether the end is a stored threshold. False is no failure: the computed
    // position is written to the output all the same.
    EXPECT_FALSE(getRunwayEnd(field.airport, field.airport.runways[0], true, end0));
    EXPECT_FALSE(getRunwayEnd(field.airport, field.airport.runways[0], false, end1));
    const Vector3d local0 = getLocalProjection(10, 50, end0.X, end0.Y, 0);
    const Vector3d local1 = getLocalProjection(10, 50, end1.X, end1.Y, 0);
    EXPECT_NEAR(local0.X, -500.0244, 1e-3);
    EXPECT_NEAR(local0.Z, 0.0, 1e-3);
    EXPECT_NEAR(local1.X, 500.0244, 1e-3);
    EXPECT_NEAR(end0.Y, 50.0, 1e-9);

    // Unknown length: 600 m, so 300 m each side.
    ASSERT_EQ(field.layout().getRunwayCount(), 1);  // a runway of length 0 without thresholds is not drawn
    // The ends can be computed for a runway that the layout leaves out.
    getRunwayEnd(field.airport, field.airport.runways[1], true, end0);
    EXPECT_NEAR(getLocalProjection(10, 50, end0.X, end0.Y, 0).X, -300.0, 1e-3);

    const RunwaySegment& segment = field.layout().getRunway(0);
    EXPECT_NEAR(segment.end0.X, -500.0244, 1e-3);
    EXPECT_NEAR(segment.end1.X, 500.0244, 1e-3);
    EXPECT_EQ(segment.end0.Y, -6000.0);  // the airport's (unknown) elevation stands in for the end's
    EXPECT_NEAR(field.layout().getRadius(), 500.0244, 1e-3);
    // The outer position lies radius metres east: 500.0244 m / (111194.94 m cos 50 deg) of longitude.
    EXPECT_NEAR(field.layout().getOuterPosition().X,
                10 + 500.0244 / (kMetresPerDegreeOfLatitude * std::cos(50 * M_PI / 180)), 1e-7);
}

TEST(RunwayGeometry, EndsFromOneThreshold) {
    RunwayRecord r = runway(0, 3281);
    r.threshold0 = Vector2d(10, 50);
    r.threshold0Present = true;
    // Only end 1 gets an elevation, so the two calls below show both ways: end 0 falls back to the
    // airport's unknown value, -6000, and returns false, and end 1 returns its own 1234 and true.
    r.elevation1 = 1234;
    r.elevation1Present = true;
    Airfield field({r});
    Vector2d end0, end1;
    // A stored threshold is handed back unchanged, hence the exact comparison.
    EXPECT_TRUE(getRunwayEnd(field.airport, field.airport.runways[0], true, end0));
    EXPECT_EQ(end0, Vector2d(10, 50));
    // End 1 lies the full length along Dir (north) from threshold 0: 1000.0488 m of latitude.
    EXPECT_FALSE(getRunwayEnd(field.airport, field.airport.runways[0], false, end1));
    EXPECT_NEAR(end1.Y, 50 + 1000.0488 / kMetresPerDegreeOfLatitude, 1e-8);
    EXPECT_NEAR(end1.X, 10.0, 1e-9);

    std::int32_t elevation = 0;
    EXPECT_FALSE(getRunwayEndElevation(field.airport, field.airport.runways[0], true, elevation));
    EXPECT_EQ(elevation, -6000);
    EXPECT_TRUE(getRunwayEndElevation(field.airport, field.airport.runways[0], false, elevation));
    EXPECT_EQ(elevation, 1234);
}

TEST(RunwayGeometry, Bearings) {
    RunwayRecord r = runway(87, 2000);
    double bearing = 0;
    // Without thresholds the bearing is the stored direction for end 0 and the opposite one for
    // end 1: 87 + 180 = 267.
    EXPECT_FALSE(getRunwayBearing(r, true, bearing));
    EXPECT_EQ(bearing, 87.0);
    EXPECT_FALSE(getRunwayBearing(r, false, bearing));
    EXPECT_EQ(bearing, 267.0);
    // Thresholds 0.01 degrees apart in longitude and latitude, measured in the local plane around the asked
    // end: atan(cos 50) = 32.73241 degrees out, 180 + atan(cos 50.01) = 212.72699 degrees back.
    r.threshold0 = Vector2d(10, 50);
    r.threshold1 = Vector2d(10.01, 50.01);
    // With both thresholds present the measured bearing replaces the stored 87. The two directions
    // differ by slightly less than 180 degrees, because each is measured in the plane around its
    // own end.
    r.threshold0Present = r.threshold1Present = true;
    EXPECT_TRUE(getRunwayBearing(r, true, bearing));
    EXPECT_NEAR(bearing, 32.73241, 1e-4);
    EXPECT_TRUE(getRunwayBearing(r, false, bearing));
    EXPECT_NEAR(bearing, 212.72699, 1e-4);
}

TEST(RunwayGeometry, Designators) {
    // Headings are rounded to the nearest ten with halves going up, and written with two digits: 5
    // gives 01, 175 gives 18, 264.9 gives 26. Zero is written as 36, so 4 and 355 both give 36,
    // and -90 is first turned into 270.
    const std::pair<float, const char*> cases[] = {{4, "36"},   {5, "01"},   {94, "09"},  {175, "18"},
                                                   {355, "36"}, {360, "36"}, {-90, "27"}, {264.9f, "26"}};
    for (const auto& c : cases) EXPECT_EQ(getRunwayDesignator(c.first), c.second) << c.first;
}

TEST(RunwayGeometry, ParallelRunwaysMoveSideways) {
    // The move is four widths: 20 feet give 80 feet = 24.384 m, while 150 feet would give 600 and
    // are held to 300 feet = 91.44 m. L moves left and R right as seen along the heading; C and a
    // width of 0 stay put.
    struct Case {
        const char* name0;
        std::int32_t width;
        double north;  // metres of the moved runway's centre line
    };
    // Runways of heading 090: right of it is south. Four widths, at most 300 feet; -1: 120 feet.
    const Case cases[] = {{"09L", 150, 91.44}, {"09R", 150, -91.44}, {"09R", -1, -36.576},
                          {"09L", 20, 24.384}, {"09C", 150, 0.0},    {"09R", 0, 0.0}};
    for (const Case& c : cases) {
        Airfield field({runway(90, 3281, c.name0, c.width)});
        const RunwaySegment& s = field.layout().getRunway(0);
        // Both ends move by the same amount, so the runway keeps its heading and length.
        EXPECT_NEAR(s.end0.Z, c.north, 1e-6) << c.name0 << c.width;
        EXPECT_NEAR(s.end1.Z, c.north, 1e-6) << c.name0 << c.width;
    }
    // With a threshold the runway stays where it was surveyed.
    RunwayRecord surveyed = runway(90, 3281, "09L", 150);
    surveyed.threshold0 = Vector2d(10, 50);
    surveyed.threshold0Present = true;
    Airfield field({surveyed});
    EXPECT_NEAR(field.layout().getRunway(0).end0.Z, 0.0, 1e-9);
}

TEST(RunwayGeometry, EndNamesAndMovedEnds) {
    // Stored names win, even when they say more than the heading. Without them, 93 gives 09 and
    // its opposite, 273, gives 27; for 360 the opposite comes out as 18.
    RunwayRecord named = runway(93, 3000, "09");
    named.name1 = "27L";
    EXPECT_EQ(getRunwayEndName(named, true), "09");
    EXPECT_EQ(getRunwayEndName(named, false), "27L");
    EXPECT_EQ(getRunwayEndName(runway(93, 3000), true), "09");
    EXPECT_EQ(getRunwayEndName(runway(93, 3000), false), "27");
    EXPECT_EQ(getRunwayEndName(runway(360, 3000), false), "18");

    // A parallel runway without thresholds: both ends 91.44 m north of the centre line; "09C" stays on it.
    struct Case {
        const char* name0;
        double north;
    };
    for (const Case& c : {Case{"09L", 91.44}, Case{"09C", 0.0}}) {
        Airfield field({runway(90, 3281, c.name0, 150)});
        const RunwayRecord& r = field.airport.runways[0];
        for (bool end0 : {true, false}) {
            // The plain end lies on the line through the reference point, the moved one includes
            // the sideways shift. Both calls return false, as neither position is a stored
            // threshold.
            Vector2d plain, moved;
            EXPECT_FALSE(getRunwayEnd(field.airport, r, end0, plain));
            EXPECT_FALSE(getOffsetRunwayEnd(field.airport, r, end0, moved));
            // The heading is 090, so a shift to the left shows as latitude alone, and the
            // longitude has to stay the same.
            EXPECT_NEAR((moved.Y - plain.Y) * kMetresPerDegreeOfLatitude, c.north, 1e-3) << c.name0 << end0;
            EXPECT_NEAR(moved.X, plain.X, 1e-9) << c.name0 << end0;
            // The same ends as the layout's segment and the segment of the runway alone.
            const Vector3d& fromLayout = end0 ? field.layout().getRunway(0).end0 : field.layout().getRunway(0).end1;
            // The segment worked out for a single record must match the layout's to the last bit,
            // since both places are expected to show the same runway.
            const RunwaySegment alone = getRunwaySegment(field.airport, r);
            const Vector3d& fromSegment = end0 ? alone.end0 : alone.end1;
            // The layout holds metres around the airport, so its end is turned back into longitude
            // and latitude before the comparison.
            const Vector2d back = fromLocalCoordinates(fromLayout, 10, 50);
            EXPECT_NEAR(back.X, moved.X, 1e-9);
            EXPECT_NEAR(back.Y, moved.Y, 1e-9);
            EXPECT_EQ(fromSegment.X, fromLayout.X);
            EXPECT_EQ(fromSegment.Z, fromLayout.Z);
        }
    }
    // A stored threshold is the end itself.
    RunwayRecord surveyed = runway(90, 3281, "09L", 150);
    surveyed.threshold0 = Vector2d(10.001, 50.002);
    surveyed.threshold0Present = true;
    Airfield field({surveyed});
    Vector2d end;
    // The record is named 09L and 150 feet wide, yet the surveyed position comes back without any
    // shift.
    EXPECT_TRUE(getOffsetRunwayEnd(field.airport, field.airport.runways[0], true, end));
    EXPECT_EQ(end.X, 10.001);
    EXPECT_EQ(end.Y, 50.002);
}

TEST(RunwayLayoutTest, TheAirportsOwnLayoutOrOneBuiltForIt) {
    Airfield field({runway(90, 3281)});
    std::unique_ptr<RunwayLayout> built;
    // When the airport has a layout, that one is returned and the holder stays empty.
    EXPECT_EQ(&RunwayLayout::of(field.airport, built), field.airport.getRunwayLayout());
    EXPECT_EQ(built, nullptr);
    // Runways set by hand, no layout built yet.
    AirportElement bare;
    bare.runways = {runway(90, 3281), runway(10, 120)};
    ASSERT_EQ(bare.getRunwayLayout(), nullptr);
    // Otherwise the new layout is owned by the holder passed in, so the reference is valid only as
    // long as that pointer keeps it. The airport itself still has no layout afterwards.
    const RunwayLayout& layout = RunwayLayout::of(bare, built);
    EXPECT_EQ(&layout, built.get());
    // The runway of 120 feet is left out as too short, so the count is 1 although the list has two
    // records.
    ASSERT_EQ(layout.getRunwayCount(), 1);
    EXPECT_EQ(layout.getRunway(0).runway, &bare.runways[0]);
}

TEST(RunwayLayoutTest, WhichRunwaysAreDrawn) {
    const auto water = [](std::int32_t dir) {
        RunwayRecord r = runway(dir, 3000);
        r.surface = kSurfaceWater;
        return r;
    };
    // Water runways are drawn when there is nothing else, and beside a single solid runway, but
    // are left out beside two solid ones. The temporary Airfield lives to the end of the
    // statement, so its layout can be read here.
    EXPECT_EQ(Airfield({water(10), water(50), water(90)}).layout().getRunwayCount(), 3);
    EXPECT_EQ(Airfield({runway(10, 3000), runway(50, 3000), water(90)}).layout().getRunwayCount(), 2);
    EXPECT_EQ(Airfield({runway(10, 3000), water(90)}).layout().getRunwayCount(), 2);
    // Lengths of 120 and 150 feet are both too short to be drawn, while 3000 feet are enough.
    EXPECT_EQ(Airfield({runway(10, 120)}).layout().getRunwayCount(), 0);
    EXPECT_EQ(Airfield({runway(10, 150)}).layout().getRunwayCount(), 0);
    // A length of -1 means unknown and is drawn with the assumed 600 m, whereas a length of 0
    // without thresholds is not drawn.
    Airfield unknownLength({runway(90, -1)});
    ASSERT_EQ(unknownLength.layout().getRunwayCount(), 1);
    EXPECT_NEAR(unknownLength.layout().getRunway(0).end1.X - unknownLength.layout().getRunway(0).end0.X, 600.0, 1e-3);
}

TEST(RunwayLayoutTest, FitScale) {
    AirportElement empty;
    empty.rebuildRunwayLayout();
    // With no runways there is no extent to divide by, so the scale is simply 1.
    EXPECT_EQ(empty.getRunwayLayout()->getFitScale(0, 0, 1000, 1000), 1.0f);
    // 6562 feet = 2000.0976 m: the ends reach 1000.0488 m in all four directions.
    Airfield field({runway(90, 6562), runway(0, 6562)});
    const float extent = 1000.0488f;
    EXPECT_NEAR(field.layout().getMaxX(), extent, 1e-3);
    EXPECT_NEAR(field.layout().getMinZ(), -extent, 1e-3);
    // Seven tenths of the view may be filled, measured from the centre: 0.7 x 1000 / 2 = 350
    // pixels for 1000.0488 m, a scale of about 0.35.
    EXPECT_NEAR(field.layout().getFitScale(0, 0, 1000, 1000), 350 / extent, 1e-6);
    // 0.7 x 700 is 489.99999999999994 in double precision: 489 / 2 = 244 pixels.
    EXPECT_NEAR(field.layout().getFitScale(0, 0, 700, 1000), 244 / extent, 1e-6);
    // The scale is capped at 1: a view of 100000 pixels would otherwise give about 35.
    EXPECT_NEAR(field.layout().getFitScale(0, 0, 100000, 100000), 1.0f, 0);
}

TEST(AirportTest, SearchableNamesAndLabels) {
    AirportElement a;
    a.ident = "XXYZ";
    a.name = "Lake Side-North";
    const auto names = [](AirportElement& e) {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < e.getNameCount(); ++i) out.push_back(e.getName(i));
        return out;
    };
    // The ident comes first, then the whole name, then its words, split at blanks and hyphens.
    EXPECT_EQ(names(a), (std::vector<std::string>{"XXYZ", "Lake Side-North", "Lake", "Side", "North"}));
    AirportElement b;
    b.ident = "";
    b.name = "A B";
    // With an empty ident the list starts with the whole name, and the separate words start with
    // the second one.
    EXPECT_EQ(names(b), (std::vector<std::string>{"A B", "B"}));
    AirportElement c;
    c.ident = "";
    c.name = "Field";
    // A name of one word is not listed a second time as its own part.
    EXPECT_EQ(names(c), std::vector<std::string>{"Field"});

    AirportElement heli;
    heli.ident = "XXYZ";
    heli.name = "Clinic";
    heli.heliport = true;
    // The first flag asks for the long form, which joins ident, name and the heliport note with
    // dashes. An empty ident also drops its dash.
    EXPECT_EQ(heli.getDisplayName(false, true), "XXYZ");
    EXPECT_EQ(heli.getDisplayName(true, false), "XXYZ - Clinic - Heliport");
    heli.ident = "";
    EXPECT_EQ(heli.getDisplayName(true, false), "Clinic - Heliport");
}

TEST(AirportTest, NavigationFrequenciesByRunwayEnd) {
    AirportElement a;
    RunwayRecord r = runway(87, 2000);
    // The list approach1 belongs to end 1, the opposite direction: 87 + 180 = 267 gives RWY 27. It
    // is filled first here, but the groups are ordered by their label.
    r.approach1.push_back({"ILS", 110, 300});
    r.approach0.push_back({"LOC", 109, 900});
    a.runways.push_back(r);
    FrequencyGroups groups = a.getNavFrequencies();
    EXPECT_EQ(groups, (FrequencyGroups{{"RWY 09 LOC", {{109, 900}}}, {"RWY 27 ILS", {{110, 300}}}}));
    // A stored end name takes the place of the designator worked out from the heading, so the
    // group's label changes with it.
    a.runways[0].name1 = "27R";
    groups = a.getNavFrequencies();
    EXPECT_EQ(groups.count("RWY 27R ILS"), 1u);
}

TEST(AirportDetails, NewAirportPage) {
    AirportElement a;
    // A fresh airport has neither a known accuracy nor an elevation: the first gives a warning,
    // the second a dash instead of the -6000 that marks it as unknown.
    EXPECT_EQ(a.getDetailsText(false),
              R"(\R\T"uncontrolled (or no known tower) airport"\n\\S1\0\135\255\0\\T"Warning: Unknown accuracy."\n\n)"
              R"(\\S1\0\135\255\0\\T"Elevation: - "\n\n\n)");
}

TEST(AirportDetails, StatusAccuracyAndElevation) {
    AirportElement a;
    // With all flags set, the words appear in a fixed order. The accuracy of 3 is good enough for
    // the page to carry no warning.
    a.isPrivate = a.towered = a.military = a.closed = a.heliport = a.glider = true;
    a.accuracy = 3;
    a.elevation = 1500;
    EXPECT_EQ(a.getDetailsText(false),
              R"x(\R\T"private towered military closed heliport (special e.g. glider/ultralight activities)"\n)x"
              R"(\\S1\0\135\255\0\\T"Elevation: 1500 feet "\n\n\n)");
    // 1500 feet x 0.3048 = 457.2, shown as 457 m.
    EXPECT_NE(a.getDetailsText(true).find(R"(\T"Elevation: 457 m "\n)"), std::string::npos);
    // Grade 1 reads as Low and 2 as Medium; the negative -4 also reads as Medium and not as
    // unknown.
    for (const auto& grade : {std::make_pair(1, "Low"), std::make_pair(2, "Medium"), std::make_pair(-4, "Medium")}) {
        a.accuracy = grade.first;
        EXPECT_NE(a.getDetailsText(false).find(std::string(R"(\T"Warning: )") + grade.second + " accuracy.\""),
                  std::string::npos);
    }
}

TEST(AirportDetails, RunwayBlocksFuelAndRemark) {
    AirportElement a;
    a.accuracy = 5;
    // This runway has length 0 and no names, so the page says unknown for the length and derives
    // 09-27 from the direction 87.
    RunwayRecord r = runway(87, 0, "", 30);
    r.surface = kSurfaceGrass;
    a.runways.push_back(r);
    // A quotation mark would end the quoted text in the page's markup, so the name 1"8 appears as
    // 1'8 wherever it is used.
    RunwayRecord lit = runway(180, 3281, "1\"8", 98);
    lit.light = true;
    // Side 1 reads as left. The other end has no known side and leaves its entry empty, as in "RWY
    // 36: ".
    lit.trafficPattern0 = 1;
    lit.name1 = "36";
    a.runways.push_back(lit);
    // The pattern altitude belongs to the airport, so it is repeated in the block of each runway.
    a.patternAltitude = 1000;
    a.fuel = "100LL";
    a.remark = "PPR";
    const std::string expected =
        R"(\R\T"uncontrolled (or no known tower) airport"\n\\S1\0\135\255\0\\T"Elevation: - "\n\n)"
        R"(\\S1\0\135\255\0\\T"RWY: 09-27"\n\n\\T"unknown x 30 feet (grass))"
        "\nNo known lights available"
        R"("\n\\T"Traffic pattern: 1000 feet; "\n)"
        R"(\\S1\0\135\255\0\\T"RWY: 1'8-36"\n\n\\T"3281 x 98 feet (solid))"
        "\nLights available"
        R"("\n\\T"Traffic pattern: 1000 feet; RWY 1'8: left, RWY 36: "\n)"
        R"(\\S1\0\135\255\0\\T"Fuel: 100LL"\n\n\\S1\0\135\255\0\\T"Remarks:"\n\n\\T"PPR"\n\n)";
    EXPECT_EQ(a.getDetailsText(false), expected);
    // Metric: length, width and the pattern altitude in metres, as the elevation above them.
    const std::string metric = a.getDetailsText(true);
    // Values are rounded, not cut off: 98 feet = 29.87 m gives 30, and 1000 feet = 304.8 m gives
    // 305.
    EXPECT_NE(metric.find("1000 x 30 m (solid)"), std::string::npos);
    EXPECT_NE(metric.find("Traffic pattern: 305 m; "), std::string::npos);
    EXPECT_EQ(metric.find("feet"), std::string::npos);
    // No pattern altitude and unknown sides: no traffic-pattern entry.
    a.patternAltitude = -1;
    // The value 2 names no known side, so together with the missing altitude nothing is left to
    // say and the entry disappears.
    a.runways[1].trafficPattern0 = 2;
    EXPECT_EQ(a.getDetailsText(false).find("Traffic pattern"), std::string::npos);
}

TEST(AirportDuplicates, HeliportsAirportsAndNames) {
    // The airports lie near the equator on one meridian, so their distance is just the difference
    // in latitude.
    const auto at = [](const char* ident, double metresNorth, bool heliport = false, const char* name = "") {
        auto a = std::make_unique<AirportElement>();
        a->ident = ident;
        a->name = name;
        a->heliport = heliport;
        a->latitude = metresNorth / kMetresPerDegreeOfLatitude;
        return a;
    };
    // Two heliports match below 100 m: 99 is near enough, 100 is not. A heliport and an airport do
    // not match even 10 m apart.
    EXPECT_TRUE(at("H", 0, true)->isDuplicateOf(at("H", 99, true).get()));
    EXPECT_FALSE(at("H", 0, true)->isDuplicateOf(at("H", 100, true).get()));
    EXPECT_FALSE(at("H", 0, false)->isDuplicateOf(at("H", 10, true).get()));
    // A shared ident still counts at 2500 m. Two empty idents are no such evidence, so that
    // distance is too far for them, though 1400 m is accepted.
    EXPECT_TRUE(at("XXYZ", 0)->isDuplicateOf(at("XXYZ", 2500).get()));
    EXPECT_FALSE(at("", 0)->isDuplicateOf(at("", 2500).get()));
    EXPECT_TRUE(at("", 0)->isDuplicateOf(at("", 1400).get()));
    // The test is not symmetric: an airport without ident matches a named one by name, but not the
    // other way round, so it matters which of the two is asked.
    EXPECT_TRUE(at("", 0, false, "Field")->isDuplicateOf(at("XXYZ", 1000, false, "Field").get()));
    EXPECT_FALSE(at("XXYZ", 0, false, "Field")->isDuplicateOf(at("", 1000, false, "Field").get()));
    auto closed = at("XXYZ", 0);
    closed->closed = true;
    // Same place and same ident, yet a closed airport is not taken for a duplicate.
    EXPECT_FALSE(closed->isDuplicateOf(at("XXYZ", 0).get()));
    WaypointElement waypoint;
    // The comparison takes other kinds of chart element too and answers false for them.
    EXPECT_FALSE(at("0000", 0)->isDuplicateOf(&waypoint));
}

TEST(AirportMerge, RunwaysByDirectionAndDesignator) {
    const auto surveyed = [](std::int32_t dir, const char* name0, const char* name1) {
        RunwayRecord q = runway(dir, 3000, name0);
        q.name1 = name1;
        q.threshold0 = Vector2d(10, 50);
        q.threshold1 = Vector2d(10.01, 50);
        q.threshold0Present = q.threshold1Present = true;
        q.accuracy = 2;
        return q;
    };
    struct Case {
        RunwayRecord other;
        bool copied;
        bool crosswise;
    };
    // Directions 4 degrees apart match and 6 apart do not. The names must agree as text, so 9 is
    // not 09. A record listed from the other end, 272 with 27 and 09, matches crosswise.
    const Case cases[] = {{surveyed(94, "09", "27"), true, false},
                          {surveyed(96, "09", "27"), false, false},
                          {surveyed(272, "27", "09"), true, true},
                          {surveyed(90, "9", "27"), false, false}};
    for (const Case& c : cases) {
        AirportElement own, other;
        own.runways.push_back(runway(90, 3000, "09"));
        other.runways.push_back(c.other);
        own.mergeDuplicate(&other);
        const RunwayRecord& r = own.runways[0];
        EXPECT_EQ(r.threshold0Present, c.copied) << c.other.direction;
        EXPECT_EQ(r.threshold1Present, c.copied) << c.other.direction;
        if (c.copied) {
            // In the crosswise case the ends are exchanged: the other record's threshold 1 at
            // 10.01 becomes threshold 0 here, as both belong to the end named 09.
            EXPECT_EQ(r.threshold0.X, c.crosswise ? 10.01 : 10.0);
            EXPECT_EQ(r.threshold1.X, c.crosswise ? 10.0 : 10.01);
        }
        // The layout follows the merged runways.
        ASSERT_NE(own.getRunwayLayout(), nullptr);
        EXPECT_EQ(own.getRunwayLayout()->getRunway(0).runway, &own.runways[0]);
    }
    // A runway list of its own is taken whole when this airport has none.
    AirportElement bare, other;
    other.runways.push_back(surveyed(94, "09", "27"));
    bare.mergeDuplicate(&other);
    ASSERT_EQ(bare.runways.size(), 1u);
    EXPECT_EQ(bare.getRunwayLayout()->getRunwayCount(), 1);
}

TEST(AirportMerge, RunwayLengthCheck) {
    // 3000 feet = 914.4 m; thresholds 1000 m apart keep the grade, 1400 m apart (485.6 m off) get 1.
    for (const auto& c : {std::make_pair(1000.0, 2), std::make_pair(1400.0, 1)}) {
        RunwayRecord r = runway(0, 3000);
        r.accuracy = 2;
        r.threshold0 = Vector2d(10, 0);
        r.threshold1 = Vector2d(10, c.first / kMetresPerDegreeOfLatitude);
        r.threshold0Present = r.threshold1Present = true;
        // The grade is changed in the record itself. The thresholds lie on one meridian starting
        // at latitude 0, so their distance is exactly the metres given.
        checkRunwayLength(r);
        EXPECT_EQ(r.accuracy, c.second) << c.first;
    }
}

TEST(AirportMerge, FieldsFrequenciesAndFlags) {
    AirportElement own, other;
    own.name = "";
    other.name = "Field";
    other.fuel = "JET";
    other.elevation = 1200;
    other.accuracy = 2;
    own.remark = "A";
    // Two remarks are joined with a blank between them, whereas name, fuel, elevation and accuracy
    // are taken over because this airport has none.
    other.remark = "B";
    addToFrequencyGroups(own.frequencies, "TOWER", {118, 500});
    // 118/500 is already known as TOWER, so it is not added again under TWR: frequencies are
    // compared across group names. 118/700 is new and keeps the other airport's group name.
    addToFrequencyGroups(other.frequencies, "TWR", {118, 500});
    addToFrequencyGroups(other.frequencies, "TWR", {118, 700});
    other.glider = true;
    other.closed = true;
    own.mergeDuplicate(&other);
    EXPECT_EQ(own.name, "Field");
    EXPECT_EQ(own.fuel, "JET");
    EXPECT_EQ(own.elevation, 1200);
    EXPECT_EQ(own.accuracy, 2);
    EXPECT_EQ(own.remark, "A B");
    EXPECT_EQ(own.frequencies, (FrequencyGroups{{"TOWER", {{118, 500}}}, {"TWR", {{118, 700}}}}));
    EXPECT_TRUE(own.glider);
    EXPECT_FALSE(own.closed);  // the closed flag stays this airport's own
    EXPECT_EQ(own.getName(0), "0000");
    // The searchable names have to be rebuilt by the merge, or a search for Field would miss this
    // airport.
    EXPECT_EQ(own.getName(1), "Field");  // the names follow the merged name
}
