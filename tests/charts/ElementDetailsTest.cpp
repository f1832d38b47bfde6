// Labels, details pages, frequencies, duplicates and merging of the airspace, airway, VOR, NDB and
// obstruction; and details pages that data cannot break, read back through the markup parser.

#include "charts/AirportElement.h"
#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/VORElement.h"
#include "core/Geo.h"
#include "tests/ui/HyperTextTestSupport.h"

#include <gtest/gtest.h>

using namespace altivue;

namespace {

// Markup that opens a section heading: the tag S with the arguments 1, 0, 135, 255 and 0, which
// the parser reports as S<1|0,135,255|0>. The closing backslash ends the last argument, so an
// expected page goes straight on with the next tag's own backslash.
const std::string kHeading = R"(\S1\0\135\255\0\)";

// The height references stay at their defaults, which print as MSL; a test that wants heights
// above ground sets mslReferenceBottom or mslReferenceTop to 0 afterwards.
AirspaceElement airspace(const char* cls, std::int32_t bottom, std::int32_t top) {
    AirspaceElement a;
    a.airspaceClass = cls;
    a.bottom = bottom;
    a.top = top;
    return a;
}

}  // namespace

TEST(AirspaceLabels, LimitsClassesAndUnits) {
    // The same constant reads differently at each end: as the bottom it prints SFC, as the top
    // UNL.
    AirspaceElement d = airspace("D", kUnlimitedHeight, 4500);
    EXPECT_EQ(d.getDisplayName(false, false), "Class D");
    EXPECT_EQ(d.getDisplayName(true, false), "Class: D\n[SFC - 4500 MSL]");
    // Metres are rounded: 4500 x 0.3048 = 1371.6, shown as 1372. The second argument switches the
    // unit, the first the long label.
    EXPECT_EQ(d.getDisplayName(true, true), "Class: D\n[SFC - 1372 MSL]");
    d.top = kUnlimitedHeight;
    EXPECT_EQ(d.getDisplayName(true, true), "Class: D\n[SFC - UNL]");

    AirspaceElement c = airspace("C", 0, 9500);
    EXPECT_EQ(c.getDisplayName(true, false), "Class: C\n[0 MSL - 9500 MSL]");  // 0 MSL is a height
    c.mslReferenceBottom = 0;
    c.mslReferenceTop = 0;
    c.excludes = 1;
    c.name = "Zone";
    // With its reference at 0 a bottom of 0 prints as SFC, unlike the 0 MSL above, while 9500 and,
    // further down, 1000 get AGL. The exclusion goes in front of the class, the name on a last
    // line of its own.
    EXPECT_EQ(c.getDisplayName(true, false), "EXCLUDED from Class: C\n[SFC - 9500 AGL]\nZone");
    c.bottom = 1000;
    EXPECT_EQ(c.getDisplayName(true, false), "EXCLUDED from Class: C\n[1000 AGL - 9500 AGL]\nZone");

    AirspaceElement tp = airspace("TP", 0, 0);
    EXPECT_EQ(tp.getDisplayName(false, false), "TP");
    EXPECT_EQ(tp.getDisplayName(true, false), "Traffic Pattern");
    // An empty class keeps the prefix and its trailing space.
    EXPECT_EQ(airspace("", 0, 0).getDisplayName(false, false), "Class ");
    EXPECT_EQ(tp.getNameCount(), 0);
}

TEST(AirspaceDetails, Pages) {
    AirspaceElement tp = airspace("TP", 0, 0);
    EXPECT_EQ(tp.getDetailsText(false), R"(\R\T"Traffic Pattern"\n\n)");
    tp.top = 1000;
    tp.mslReferenceTop = 0;
    // A top of 0 adds no height to the title, a top of 1000 does: 1000 x 0.3048 = 304.8, rounded
    // to 305.
    EXPECT_EQ(tp.getDetailsText(true), R"(\R\T"Traffic Pattern: 305 AGL"\n\n)");

    AirspaceElement ctr = airspace("CTR", kUnlimitedHeight, 2500);
    ctr.remark = "R";
    // In the raw literals \n is the markup's two-character line-break tag. In the ordinary ones a
    // single \n is a real line feed inside a quoted text, and the tag is spelled \\n.
    EXPECT_EQ(ctr.getDetailsText(false),
              "\\R\\T\"Airspace Class: CTR\n[SFC - 2500 MSL]\"\\n\\" + kHeading + R"(\T"Remarks:"\n\n\\T"R"\n)" + "\\" +
                  kHeading +
                  R"(\T"Class description:"\n\n\\T"Control zone. A controlled airspace extending upwards )"
                  R"(from the surface of the earth to a specified upper limit."\n\\T"Please check the applicable laws )"
                  "and official publications to get detailed information for a safe and lawful airspace usage.\n\"\\n"
                  "\\n");
    // Unknown and lower-case classes take the last row of the table.
    for (const char* cls : {"", "fir"}) {
        // The class goes into the title as given, so the empty one leaves two spaces between Class
        // and airspace.
        const std::string page = airspace(cls, 0, 0).getDetailsText(false);
        EXPECT_NE(page.find(std::string("\\T\"Class ") + cls + " airspace:\"\\n"), std::string::npos) << cls;
    }
    // The TSA description runs over two lines. The search string holds a real line feed, so a
    // break written as the markup tag would not match.
    const std::string tsa = airspace("TSA", 0, 0).getDetailsText(false);
    EXPECT_NE(tsa.find("time.\n(NATO) An area"), std::string::npos);
}

TEST(AirspaceBoundsTest, OneVertexAndTheDateLine) {
    AirspaceElement one;
    // Vector2d holds longitude first: X = 8 gives west and east, Y = 47 north and south.
    // updateBounds must run after the vertices are assigned, because the assignment itself
    // computes nothing.
    one.vertices = {Vector2d(8, 47)};
    one.updateBounds();
    EXPECT_FALSE(one.isPolygon);
    EXPECT_EQ(one.boxArea, 0.0);
    EXPECT_EQ(one.bounds.west, 8.0);
    EXPECT_EQ(one.bounds.east, 8.0);
    EXPECT_EQ(one.bounds.north, 47.0);
    EXPECT_EQ(one.bounds.south, 47.0);
    EXPECT_EQ(one.getPosition(), Vector2d(8, 47));

    // 0.2 degrees across the 180th meridian at latitude 10: 0.2 x 111194.94 x cos 10 = 21901.1 m east and
    // 0.1 x 111194.94 = 11119.5 m north; the west bound lies east of the east bound in plain degrees.
    AirspaceElement across;
    across.vertices = {Vector2d(179.9, 10), Vector2d(-179.9, 10), Vector2d(-179.9, 10.1)};
    across.updateBounds();
    EXPECT_TRUE(across.isPolygon);
    EXPECT_EQ(across.bounds.west, 179.9);
    EXPECT_EQ(across.bounds.east, -179.9);
    EXPECT_EQ(across.bounds.north, 10.1);
    EXPECT_EQ(across.bounds.south, 10.0);
    // The cosine is taken at the south edge; at 10.1 degrees it is about 0.03 % smaller, which the
    // tolerance of 0.1 % allows. A width taken as the plain difference of 359.8 degrees would be
    // some 1800 times too large and fail.
    const double expected = 0.2 * kMetresPerDegree * std::cos(10 * M_PI / 180) * 0.1 * kMetresPerDegree;
    EXPECT_NEAR(across.boxArea, expected, expected * 1e-3);

    // With no vertex to take a position from, the result falls back to 0, 0.
    AirspaceElement none;
    EXPECT_EQ(none.getPosition(), Vector2d(0, 0));
    EXPECT_EQ(none.getPointCount(), 0);
}

TEST(AirwayDetails, LabelsAndPages) {
    AirwayElement a;
    EXPECT_EQ(a.name, "unnamed");
    a.name = "UN850";
    EXPECT_EQ(a.getDisplayName(true, false), "UN850 - Airway");
    EXPECT_EQ(a.getDisplayName(false, false), "UN850");
    // Neither usage flag is set here, and the page then says low.
    EXPECT_EQ(a.getDetailsText(false), R"(\R\T"Airway is used for low altitudes."\n\n)");
    a.mea = 5000;
    a.meaAvail = true;
    // maaAvail stays unset, so the 20000 must not reach the page: the flag decides whether an
    // altitude is printed, not its value. The MEA comes out as 5000 x 0.3048 = 1524.
    a.maa = 20000;
    a.highAltUsage = true;
    EXPECT_EQ(a.getDetailsText(true),
              R"(\R\T"MEA (min. enroute altitude): 1524 msl"\n\\T"Airway is used for high altitudes."\n\n)");
    a.lowAltUsage = true;
    a.mocaAvail = true;
    a.moca = 3000;
    a.remark = "x";
    EXPECT_EQ(a.getDetailsText(false),
              R"(\R\T"MEA (min. enroute altitude): 5000 msl"\n\\T"MOCA (min. obstruction clearence altitude): )"
              R"(3000 msl"\n\\T"Airway is used for high and low altitudes."\n\)" +
                  kHeading + R"(\T"Remarks:"\n\n\\T"x"\n\n)");
    a.start = Vector2d(179, 10);
    a.end = Vector2d(-179, 20);
    // The position is the plain mean of the two ends in degrees: (179 - 179) / 2 = 0 and (10 + 20)
    // / 2 = 15.
    EXPECT_EQ(a.getPosition(), Vector2d(0, 15));
    EXPECT_EQ(a.getPoint(0), Vector2d(179, 10));
    EXPECT_EQ(a.getPoint(1), Vector2d(-179, 20));
}

TEST(VORTest, NavigationFrequencies) {
    VORElement v;
    v.mhz = 114;
    v.khz = 850;
    v.tacan = "85X";
    // A TACAN channel is carried in the group's name, so its pair is only the filler 0, 0. VORTAC
    // yields both groups, and the unlisted kind 9 yields none.
    const std::pair<std::int32_t, FrequencyGroups> cases[] = {
        {kVorKindVOR, {{"VOR", {{114, 850}}}}},
        {kVorKindVORDME, {{"VOR", {{114, 850}}}}},
        {kVorKindTACAN, {{"TACAN: 85X", {{0, 0}}}}},
        {kVorKindVORTAC, {{"TACAN: 85X", {{0, 0}}}, {"VOR", {{114, 850}}}}},
        {9, {}},
    };
    for (const auto& c : cases) {
        v.vorType = c.first;
        EXPECT_EQ(v.getNavFrequencies(), c.second) << c.first;
    }
    v.vorType = kVorKindTACAN;
    v.tacan = "";
    // An empty channel does not drop the group; its key then ends in the bare colon and space.
    EXPECT_EQ(v.getNavFrequencies().count("TACAN: "), 1u);
}

TEST(VORTest, LabelsNamesAndPage) {
    VORElement v;
    v.ident = "KLO";
    v.name = "Kloten";
    // The unlisted kind 7 is labelled VOR, although an unlisted kind gives no frequency group in
    // the test above.
    const std::pair<std::int32_t, const char*> kinds[] = {
        {0, " - VOR"}, {1, " - VORTAC"}, {2, " - VORDME"}, {3, " - TACAN"}, {7, " - VOR"}};
    for (const auto& k : kinds) {
        v.vorType = k.first;
        EXPECT_EQ(v.getDisplayName(true, false), std::string("KLO - Kloten") + k.second);
    }
    EXPECT_EQ(v.getDisplayName(false, false), "KLO");
    EXPECT_EQ(v.getNameCount(), 2);
    EXPECT_EQ(v.getName(1), "Kloten");
    // With channel, stations and remark all empty the placeholder appears, followed by an empty
    // text. A remark alone is enough to drop the placeholder, while the empty text stays.
    EXPECT_EQ(v.getDetailsText(false), R"(\R\T"No detailed description available."\n\\T""\n\n)");
    v.remark = "r";
    EXPECT_EQ(v.getDetailsText(false), R"(\R\T""\n\)" + kHeading + R"(\T"Remarks:"\n\n\\T"r"\n\n)");
    v.remark = "";
    v.tacan = "85X";
    v.fss = "A;          B\\nC";  // only the first line-break form applies to the stations
    // The semicolon with its run of spaces has become a real line feed. The backslash before the n
    // is plain data and comes out doubled, which is how the markup carries a literal backslash.
    EXPECT_EQ(v.getDetailsText(false),
              R"(\R\T"Tacan channel: 85X"\n\)" + kHeading + R"(\T"FSS:"\n\n\\T"A)" + "\n" + R"(B\\nC"\n\\T""\n\n)");
}

TEST(VORTest, MergeAndDuplicates) {
    // Rows are the own kind, columns the other one: 0 VOR, 1 VORTAC, 2 VORDME, 3 TACAN. The table
    // is symmetric, so the order of merging does not change the kind. VOR with VORDME gives 2, and
    // TACAN with anything but TACAN gives 1.
    const std::int32_t table[4][4] = {{0, 1, 2, 1}, {1, 1, 1, 1}, {2, 1, 2, 1}, {1, 1, 1, 3}};
    for (std::int32_t own = 0; own < 4; ++own)
        for (std::int32_t other = 0; other < 4; ++other) {
            VORElement a, b;
            a.vorType = own;
            b.vorType = other;
            a.mergeDuplicate(&b);
            EXPECT_EQ(a.vorType, table[own][other]) << own << " " << other;
        }
    VORElement a, b;
    a.magneticVariation = -5;
    b.magneticVariation = 3;
    b.mhz = 115;
    b.khz = 200;
    b.name = "Other";
    b.fss = "F";
    b.tacan = "9X";
    b.usedByAirways = 1;
    a.mergeDuplicate(&b);
    // A variation already set wins over the other station's 3, whereas the unset frequency,
    // channel and name are filled in.
    EXPECT_EQ(a.magneticVariation, -5.0f);
    EXPECT_EQ(a.mhz, 115);
    EXPECT_EQ(a.khz, 200);
    EXPECT_EQ(a.name, "Other");  // "unnamed" counts as no name
    // Station texts are joined with a space, which shows here as a leading one because the own
    // text was empty.
    EXPECT_EQ(a.fss, " F");
    EXPECT_EQ(a.tacan, "9X");
    EXPECT_EQ(a.usedByAirways, 1);
    VORElement c;
    c.mergeDuplicate(&b);
    // A fresh station has no variation yet and therefore takes the other's.
    EXPECT_EQ(c.magneticVariation, 3.0f);

    VORElement near, far;
    // Metres divided by kMetresPerDegree give degrees of latitude. The pair brackets the limit:
    // 2999 m away still counts as the same station, 3000 m no longer does.
    far.latitude = 3000 / kMetresPerDegree;
    near.latitude = 2999 / kMetresPerDegree;
    EXPECT_FALSE(a.isDuplicateOf(&far));
    VORElement fresh;
    EXPECT_TRUE(fresh.isDuplicateOf(&near));
    NDBElement ndb;
    EXPECT_FALSE(fresh.isDuplicateOf(&ndb));
}

TEST(NDBTest, FrequenciesLabelsMergeAndPage) {
    NDBElement n;
    // As with a TACAN channel, the frequency sits in the group's name and the pair stays 0, 0.
    EXPECT_EQ(n.getNavFrequencies(), (FrequencyGroups{{"NDB: 0 khz", {{0, 0}}}}));
    n.ident = "ZH";
    n.name = "Zurich";
    n.frequency = 367;
    EXPECT_EQ(n.getDisplayName(true, false), "ZH - Zurich - NDB");
    EXPECT_EQ(n.getNavFrequencies().count("NDB: 367 khz"), 1u);
    EXPECT_EQ(n.getDetailsText(false), R"(\T"No detailed description available."\n)");

    NDBElement own, other;
    other.name = "Other";
    other.magneticVariation = 1;
    other.frequency = 400;
    own.magneticVariation = 3.5f;
    own.mergeDuplicate(&other);
    EXPECT_EQ(own.name, "unnamed");  // only an empty name is replaced
    EXPECT_EQ(own.magneticVariation, 3.5f);
    // The own frequency was still 0, so the other's 400 is taken over.
    EXPECT_EQ(own.frequency, 400);
    NDBElement fresh;
    fresh.mergeDuplicate(&other);
    EXPECT_EQ(fresh.magneticVariation, 1.0f);

    VORElement vor;
    EXPECT_FALSE(NDBElement().isDuplicateOf(&vor));
    EXPECT_TRUE(NDBElement().isDuplicateOf(&fresh));
}

TEST(ObstructionTest, LabelsAndPage) {
    ObstructionElement o;
    EXPECT_EQ(o.getDetailsText(false), R"(\R\T"No lights available, position may be inaccurate"\n\)" + kHeading +
                                           R"(\T"Altitude MSL: 0 feet"\n\n\)" + kHeading +
                                           R"(\T"Altitude AGL: 0 feet"\n\n\n)");
    o.knownLighting = true;
    o.accuratePosition = true;
    o.msl = 1000;
    o.agl = 200;
    // rfind with start position 0 can match only at the very beginning, which makes this a prefix
    // test. The metre values below are 1000 x 0.3048 = 304.8 and 200 x 0.3048 = 60.96, both
    // rounded.
    EXPECT_EQ(o.getDetailsText(true).rfind(R"(\R\T"Lights available"\n\\S1)", 0), 0u);
    EXPECT_NE(o.getDetailsText(true).find("Altitude MSL: 305 m"), std::string::npos);
    EXPECT_NE(o.getDetailsText(true).find("Altitude AGL: 61 m"), std::string::npos);
    EXPECT_EQ(o.getDisplayName(true, true), "305 MSL - Obstruction");
    EXPECT_EQ(o.getDisplayName(true, false), "1000 MSL - Obstruction");
    EXPECT_EQ(o.getDisplayName(false, false), "Obstruction");
}

class MarkupSafety : public test::NullDeviceTest {
protected:
    // Runs a finished page through the real markup parser and returns its tree as text. Data that
    // broke out of its quotes would show up there as extra nodes.
    std::string parse(const std::string& markup) {
        HyperTextDocument document(device, markup.data(), static_cast<irr::s32>(markup.size()), std::nullopt);
        return test::describe(document.getRoot());
    }
};

TEST_F(MarkupSafety, QuotesAndBackslashesInDataStayText) {
    // A remark that tries to close its text, restyle the page and end in a backslash.
    const std::string hostile = R"(say "hi" \S1\255\0\0\0\T"big"\ Ende\)";
    MarkElement mark;
    mark.remark = hostile;
    // The whole remark comes back as one text node. The space after it keeps the final backslash
    // apart from the quote that closes the text.
    EXPECT_EQ(parse(mark.getDetailsText(false)), "R(S<1|0,135,255|0>(T\"Remarks:\"),T\"" + hostile + " \")");

    // A line of a remark that begins with '#' is not a comment of the page.
    mark.remark = "a\\n#b\"\\n";
    // The two-character \n in the data has become a real line feed, and the quote stays a
    // character of the text. This remark does not end in a backslash, so no space follows.
    EXPECT_EQ(parse(mark.getDetailsText(false)), "R(S<1|0,135,255|0>(T\"Remarks:\"),T\"a\n#b\"\n\")");

    AirportElement airport;
    airport.accuracy = 9;
    airport.fuel = "a\"b\\";
    airport.remark = "x\\";
    EXPECT_EQ(parse(airport.getDetailsText(false)),
              "R(T\"uncontrolled (or no known tower) airport\",S<1|0,135,255|0>(T\"Elevation: - \"),"
              "S<1|0,135,255|0>(T\"Fuel: a\"b\\ \"),S<1|0,135,255|0>(T\"Remarks:\"),T\"x\\ \")");

    AirspaceElement zone = airspace("D\"", 0, 100);
    zone.name = "N\\";
    const std::string tree = parse(zone.getDetailsText(false));
    // Class and name share the title text, so a quote in the middle and a backslash at the end are
    // both tried in one node. The class appears again in the description's title, checked next.
    EXPECT_EQ(tree.rfind("R(T\"Airspace Class: D\"\n[0 MSL - 100 MSL]\nN\\ \",", 0), 0u) << tree;
    EXPECT_NE(tree.find("T\"Class D\" airspace:\""), std::string::npos) << tree;

    VORElement vor;
    vor.fss = "\"";
    vor.tacan = "\\";
    // Data made of nothing but a quote or a backslash is the shortest input that could end its
    // text early or swallow the closing quote.
    EXPECT_EQ(parse(vor.getDetailsText(false)), "R(T\"Tacan channel: \\ \",S<1|0,135,255|0>(T\"FSS:\"),T\"\"\",T\"\")");
}
