// Element records, ini forms, labels and details texts.

#include "charts/AirportElement.h"
#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace altivue;

namespace {

// Checks chart elements on their own, without a chart: their binary records, their ini forms and
// the texts they show. recordOf() writes an element including its type id, and readRecord() takes
// the id off again and fills a fresh element, so a round trip can compare bytes instead of fields.
// Fixed byte lists pin the layout, and damaged copies of good records show where reading must
// stop. The later tests cover ini text, labels, and how duplicate waypoints are found and merged.
std::vector<std::uint8_t> recordOf(IChartElement& element) {
    ByteWriter out;
    element.writeBinary(out);
    return out.data();
}

// Reads a record (type id included) into a fresh element of the same kind.
template <typename Element>
std::unique_ptr<Element> readRecord(const std::vector<std::uint8_t>& bytes, bool* ok = nullptr) {
    ByteReader in(bytes.data(), bytes.size());
    // Steps over the type id, since readBinary() starts behind it and the caller has already
    // chosen the class.
    in.s32();
    auto element = std::make_unique<Element>();
    element->readBinary(in);
    // Bytes left over count as a failure as well, so a record must be used up exactly.
    if (ok) *ok = in.ok() && in.atEnd();
    return element;
}

}  // namespace

// The sum is 4 for the type id, 8 + 8 for the position, 4 + 7 for the name and 4 for the empty
// remark's count. Empty text still takes its count.
TEST(ChartElementTest, NewMarkRecordIs35BytesByteForByte) {
    MarkElement mark;
    // Type id 4, latitude 0, longitude 0, "unnamed", empty remark.
    const std::vector<std::uint8_t> golden = {
        4, 0, 0, 0,                                     //
        0, 0, 0, 0, 0,   0,   0,   0,                   //
        0, 0, 0, 0, 0,   0,   0,   0,                   //
        7, 0, 0, 0, 'u', 'n', 'n', 'a', 'm', 'e', 'd',  //
        0, 0, 0, 0,                                     //
    };
    EXPECT_EQ(recordOf(mark), golden);
}

// The two values differ in their high bytes, f0 3f and 00 c0, which come last as numbers are
// stored low byte first. Swapped fields would therefore show.
TEST(ChartElementTest, MarkRecordWritesLatitudeBeforeLongitude) {
    MarkElement mark;
    mark.latitude = 1.0;    // 0x3FF0000000000000
    mark.longitude = -2.0;  // 0xC000000000000000
    mark.name = "A";
    mark.remark = "xy";
    const std::vector<std::uint8_t> golden = {
        4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0xc0, 1, 0, 0, 0, 'A', 2, 0, 0, 0, 'x', 'y',
    };
    EXPECT_EQ(recordOf(mark), golden);
}

TEST(ChartElementTest, NewWaypointRecordIs37BytesAndPublic) {
    WaypointElement waypoint;
    const std::vector<std::uint8_t> bytes = recordOf(waypoint);
    // Fatal, because the next line steps 20 bytes in, past the type id and the position. The
    // remaining 17 bytes are 4 + 4 for the ident, 4 for the empty remark and five flags.
    ASSERT_EQ(bytes.size(), 37u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.end()),
              (std::vector<std::uint8_t>{4, 0, 0, 0, '0', '0', '0', '0', 0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST(ChartElementTest, EveryTypeReadsBackItsOwnRecord) {
    AirportElement airport;
    airport.latitude = 47.5;
    airport.longitude = 8.5;
    airport.ident = "LSZH";
    airport.name = "Zurich";
    airport.runways.resize(2);
    // One runway keeps its defaults and the other has a name and an approach, so lists nested in a
    // list are read back too.
    airport.runways[1].name0 = "16";
    airport.runways[1].approach1.push_back({"ILS", 110, 500});
    addToFrequencyGroups(airport.frequencies, "TWR", {118, 100});
    airport.heliport = true;
    airport.accuracy = 200;
    AirspaceElement airspace;
    airspace.name = "ZURICH CTR";
    airspace.vertices = {{8, 47}, {9, 47}, {9, 48}};
    airspace.top = 5000;
    AirwayElement airway;
    airway.name = "UN850";
    airway.end = Vector2d(10, 50);
    airway.maaAvail = true;
    VORElement vor;
    vor.ident = "KLO";
    vor.tacan = "85X";
    vor.magneticVariation = 2.5f;
    NDBElement ndb;
    ndb.ident = "ZH";
    ndb.frequency = 367;
    ObstructionElement obstruction;
    obstruction.msl = 1500;
    obstruction.remark = "mast";
    WaypointElement waypoint;
    waypoint.ident = "ABCDE";
    waypoint.rp = true;

    // Pairs each element with a reader for its own class; the lambdas hide the differing types
    // behind one signature. The pointers refer to the local elements above.
    const std::vector<
        std::pair<IChartElement*, std::function<std::unique_ptr<IChartElement>(std::vector<std::uint8_t>, bool*)>>>
        cases = {
            {&airport, [](auto b, bool* ok) { return readRecord<AirportElement>(b, ok); }},
            {&airspace, [](auto b, bool* ok) { return readRecord<AirspaceElement>(b, ok); }},
            {&airway, [](auto b, bool* ok) { return readRecord<AirwayElement>(b, ok); }},
            {&vor, [](auto b, bool* ok) { return readRecord<VORElement>(b, ok); }},
            {&ndb, [](auto b, bool* ok) { return readRecord<NDBElement>(b, ok); }},
            {&obstruction, [](auto b, bool* ok) { return readRecord<ObstructionElement>(b, ok); }},
            {&waypoint, [](auto b, bool* ok) { return readRecord<WaypointElement>(b, ok); }},
        };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = recordOf(*c.first);
        bool ok = false;
        std::unique_ptr<IChartElement> copy = c.second(bytes, &ok);
        EXPECT_TRUE(ok) << c.first->getType();
        // Writing the copy again compares everything the record holds without needing equality
        // operators on the elements.
        EXPECT_EQ(recordOf(*copy), bytes) << c.first->getType();
        EXPECT_EQ(copy->getType(), c.first->getType());
    }
}

TEST(ChartElementTest, DamagedRecordsFailWithoutAllocating) {
    MarkElement mark;
    mark.name = "Tower";
    const std::vector<std::uint8_t> good = recordOf(mark);
    // Negative and oversized text counts, a record cut inside a text, a huge vertex count.
    std::vector<std::uint8_t> negative = good;
    // The name's count starts at byte 20, after 4 + 8 + 8 bytes. Four bytes of ff make it -1.
    negative[20] = 0xff, negative[21] = 0xff, negative[22] = 0xff, negative[23] = 0xff;
    std::vector<std::uint8_t> oversized = good;
    // Changes the high byte of the count, turning 5 into 0x7f000005, far more than the record
    // holds.
    oversized[23] = 0x7f;
    // The text starts at byte 24, so 26 bytes keep two of its five letters.
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + 26);
    for (const auto& bytes : {negative, oversized, cut}) {
        bool ok = true;
        readRecord<MarkElement>(bytes, &ok);
        EXPECT_FALSE(ok);
    }

    AirspaceElement airspace;
    airspace.vertices = {{1, 2}};
    std::vector<std::uint8_t> bytes = recordOf(airspace);
    // The record ends with the vertex list: one vertex of 16 bytes behind a count of 4 bytes,
    // hence 20 from the end.
    const std::size_t countAt = bytes.size() - 20;
    bytes[countAt + 3] = 0x7f;
    bool ok = true;
    auto read = readRecord<AirspaceElement>(bytes, &ok);
    EXPECT_FALSE(ok);
    // The count has to be refused before the list is resized, so no vertex is left behind.
    EXPECT_TRUE(read->vertices.empty());

    AirportElement airport;
    std::vector<std::uint8_t> airportBytes = recordOf(airport);
    // The high byte of a count stored low byte first, at bytes 24 to 27.
    airportBytes[27] = 0x40;  // runway count 0x40000000
    readRecord<AirportElement>(airportBytes, &ok);
    EXPECT_FALSE(ok);
}

TEST(ChartElementTest, NewMarkIniFormAndSixSignificantDigits) {
    MarkElement mark;
    IniFile ini;
    mark.writeIni(ini);
    EXPECT_EQ(ini.toString(), "Lat = 0\nLong = 0\nName = unnamed\nRem = \nType = MARK\n\n");
    EXPECT_EQ(mark.toIniText(), ini.toString());

    mark.latitude = 48.123456789;
    mark.longitude = 11.5;
    IniFile written;
    mark.writeIni(written);
    MarkElement back;
    back.readIni(written);
    // The ini form rounds 48.123456789 to six significant digits, whereas the binary record stores
    // the full double.
    EXPECT_DOUBLE_EQ(back.latitude, 48.1235);
    EXPECT_DOUBLE_EQ(back.longitude, 11.5);

    IniFile noName;
    noName.parseText("Long = 1\nLat = 2\nType = MARK\n");
    back.readIni(noName);
    // A missing name reads as empty: neither the default "unnamed" nor the name from the earlier
    // read remains.
    EXPECT_EQ(back.name, "");
}

TEST(ChartElementTest, MarkLabelsAndDetails) {
    MarkElement mark;
    mark.name = "Tower";
    EXPECT_EQ(mark.getDisplayName(false, false), "Tower");
    EXPECT_EQ(mark.getDisplayName(true, true), "Tower - Mark");
    EXPECT_EQ(mark.getNameCount(), 1);
    EXPECT_EQ(mark.getName(0), "Tower");
    mark.remark = "";
    EXPECT_EQ(mark.getDetailsText(false), R"(\T"No detailed description available."\n)");
    mark.remark = "open;          closed";
    // The semicolon and the run of spaces behind it become one real line end inside the quotes.
    EXPECT_EQ(mark.getDetailsText(false), "\\R\\S1\\0\\135\\255\\0\\\\T\"Remarks:\"\\n\\n\\\\T\"open\nclosed\"\\n\\n");
    mark.remark = "a\\nb";
    // Here the remark holds a backslash and an n as two characters, and the details text turns
    // them into a real line end.
    EXPECT_NE(mark.getDetailsText(false).find("\"a\nb\""), std::string::npos);
}

TEST(ChartElementTest, WaypointLabelsNamesAndIniFlags) {
    WaypointElement waypoint;
    waypoint.ident = "ABCDE";
    EXPECT_EQ(waypoint.getDisplayName(false, false), "ABCDE");
    EXPECT_EQ(waypoint.getDisplayName(true, false), "ABCDE - Waypoint");
    EXPECT_EQ(waypoint.getNameCount(), 1);
    waypoint.pub = false;
    // A waypoint that is not public hides its ident in the label and offers no name to search for.
    EXPECT_EQ(waypoint.getDisplayName(true, false), "Waypoint (non public)");
    EXPECT_EQ(waypoint.getNameCount(), 0);

    IniFile ini;
    // 256 is 0x100 with a low byte of 0, so it reads as false, while 3 reads as true.
    ini.parseText("Ident = X\nhighAltUsage = 256\nrp = 3\n");
    waypoint.readIni(ini);
    EXPECT_FALSE(waypoint.highAltUsage);  // only the low byte counts
    EXPECT_TRUE(waypoint.rp);
    EXPECT_FALSE(waypoint.pub);  // a missing flag reads as 0
}

TEST(ChartElementTest, WaypointDuplicatesAndMerge) {
    const double metresPerDegree = 111194.940345393;
    struct Case {
        double metres;
        const char* otherIdent;
        bool duplicate;
    };
    // The limit itself is outside: 2999 m is a duplicate and 3000 m is not. Idents are compared
    // with case, so "abcde" differs even at distance 0.
    for (const Case& c : {Case{2999, "ABCDE", true}, Case{3000, "ABCDE", false}, Case{0, "abcde", false}}) {
        WaypointElement a, b;
        a.ident = "ABCDE";
        b.ident = c.otherIdent;
        // Both longitudes stay equal, so the distance is pure latitude: 2999 m is about 0.02697
        // degrees.
        b.latitude = c.metres / metresPerDegree;
        EXPECT_EQ(a.isDuplicateOf(&b), c.duplicate) << c.metres << c.otherIdent;
    }
    MarkElement mark;
    WaypointElement a, b;
    EXPECT_FALSE(a.isDuplicateOf(&mark));
    a.remark = "A";
    b.remark = "B";
    b.rp = true;
    a.mergeDuplicate(&b);
    EXPECT_EQ(a.remark, "A B");
    EXPECT_TRUE(a.rp);
    // Merging an element with itself must change nothing; joining the remarks again would give "A
    // B A B".
    a.mergeDuplicate(&a);
    EXPECT_EQ(a.remark, "A B");
}
