// Records and ini forms of every element type against bytes and texts written out by hand.

#include "charts/AirportElement.h"
#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <memory>

using namespace altivue;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The record opens with the four-byte type id, then the element's own fields follow. Each expected
// byte list below therefore starts with the id.
Bytes elementRecordOf(IChartElement& element) {
    ByteWriter out;
    element.writeBinary(out);
    return out.data();
}

// Reads a record (type id included) into a fresh element of the kind; ok when it used every byte.
template <typename Element>
std::unique_ptr<Element> readElementRecord(const Bytes& bytes, bool* ok) {
    ByteReader in(bytes.data(), bytes.size());
    // Skips the type id: readBinary expects the reader to stand on the first field behind it.
    in.s32();
    auto element = std::make_unique<Element>();
    element->readBinary(in);
    *ok = in.ok() && in.atEnd();
    return element;
}

// Writes into an empty IniFile, so the text holds exactly what writeIni sets. Keys come out sorted
// by character code, capitals first, and each section ends in a blank line.
std::string iniOf(IChartElement& element) {
    IniFile ini;
    element.writeIni(ini);
    return ini.toString();
}

// The reading half of the ini round trip: a text read here and written again by iniOf must come
// out unchanged. Short texts with a key or two test how absent keys are treated.
template <typename Element>
std::unique_ptr<Element> readIniText(const std::string& text) {
    IniFile ini;
    ini.parseText(text.c_str());
    auto element = std::make_unique<Element>();
    element->readIni(ini);
    return element;
}

// Doubles and floats used below, little-endian.
#define ONE 0, 0, 0, 0, 0, 0, 0xf0, 0x3f     // 1.0
// Each macro expands to a bare list of bytes, so it can stand in the middle of an initializer. The
// lowest byte comes first, which puts the sign and exponent at the end.
#define MINUS_TWO 0, 0, 0, 0, 0, 0, 0, 0xc0  // -2.0
#define HALF 0, 0, 0, 0, 0, 0, 0xe0, 0x3f    // 0.5
#define TWO 0, 0, 0, 0, 0, 0, 0, 0x40        // 2.0
#define ZERO8 0, 0, 0, 0, 0, 0, 0, 0         // 0.0
// Worked through: 2.5 is 1.25 x 2, as a float 0x40200000, so the bytes from the lowest are 0, 0,
// 0x20, 0x40.
#define F_2_5 0, 0, 0x20, 0x40               // 2.5f
#define F_3 0, 0, 0x40, 0x40                 // 3.0f
#define F_MINUS_2000 0, 0, 0xfa, 0xc4        // -2000.0f

}  // namespace

TEST(ElementRecordTest, WaypointRecordAndIniForm) {
    WaypointElement w;
    w.latitude = 1.0;
    w.longitude = -2.0;
    w.ident = "AB";
    w.remark = "r";
    w.highAltUsage = true;
    w.usedByAirways = true;
    w.pub = false;
    w.rp = true;
    // Strings are a four-byte length and then the characters, without a terminator: 2, 0, 0, 0,
    // 'A', 'B'. Latitude comes before longitude. The last five bytes are high, low, used by
    // airways, pub and rp.
    const Bytes golden = {3, 0, 0, 0, ONE, MINUS_TWO, 2, 0, 0, 0, 'A', 'B', 1, 0, 0, 0, 'r', 1, 0, 1, 0, 1};
    EXPECT_EQ(elementRecordOf(w), golden);
    bool ok = false;
    // Reading the expected bytes and writing them again covers the reader without comparing field
    // by field: a field skipped or swapped while reading would change the output.
    EXPECT_EQ(elementRecordOf(*readElementRecord<WaypointElement>(golden, &ok)), golden);
    EXPECT_TRUE(ok);

    const std::string ini =
        "Ident = AB\nLat = 1\nLong = -2\nRem = r\nType = WAYPOINT\nhighAltUsage = 1\nlowAltUsage = 0\npub = 0\nrp = 1\n"
        "usedByAirways = 1\n\n";
    EXPECT_EQ(iniOf(w), ini);
    // The text is the reference here as well, so reading is tested against the hand-written form
    // and not only against the writer.
    EXPECT_EQ(iniOf(*readIniText<WaypointElement>(ini)), ini);
}

TEST(ElementRecordTest, NDBRecordAndIniForm) {
    NDBElement n;
    n.latitude = 1.0;
    n.longitude = -2.0;
    n.frequency = 367;
    n.ident = "ZH";
    n.name = "N";
    n.highAltUsage = 1;
    n.usedByAirways = 1;
    n.magneticVariation = 2.5f;
    // 367 is 0x016f, stored as 0x6f, 0x01, 0, 0. The four zeros after 'N' are the length of the
    // empty remark, followed by three flag bytes and the variation as a float.
    const Bytes golden = {5,   0, 0, 0, ONE, MINUS_TWO, 0x6f, 0x01, 0, 0, 2, 0, 0, 0,    'Z',
                          'H', 1, 0, 0, 0,   'N',       0,    0,    0, 0, 1, 0, 1, F_2_5};
    EXPECT_EQ(elementRecordOf(n), golden);
    bool ok = false;
    EXPECT_EQ(elementRecordOf(*readElementRecord<NDBElement>(golden, &ok)), golden);
    EXPECT_TRUE(ok);

    const std::string ini =
        "Freq = 367\nIdent = ZH\nLat = 1\nLong = -2\nName = N\nRem = \nType = NDB\nhighAltUsage = 1\n"
        "lowAltUsage = 0\nmagneticVariation = 2.5\nusedByAirways = 1\n\n";
    EXPECT_EQ(iniOf(n), ini);
    EXPECT_EQ(iniOf(*readIniText<NDBElement>(ini)), ini);
}

TEST(ElementRecordTest, VORRecordAndIniForm) {
    VORElement v;
    v.latitude = 1.0;
    v.longitude = -2.0;
    v.mhz = 114;
    v.khz = 850;
    v.ident = "K";
    v.name = "N";
    v.fss = "F";
    v.vorType = kVorKindVORTAC;
    v.tacan = "85X";
    v.lowAltUsage = 1;
    // 850 is 0x0352, stored as 0x52, 0x03. After the station text 'F' come the empty remark, the
    // kind as the number 1, the channel and three flags. The variation was never set and is
    // written as -2000.
    const Bytes golden = {6, 0, 0,   0, ONE, MINUS_TWO, 114, 0,   0, 0,   0x52, 0x03, 0,   0, 1, 0,
                          0, 0, 'K', 1, 0,   0,         0,   'N', 1, 0,   0,    0,    'F', 0, 0, 0,
                          0, 1, 0,   0, 0,   3,         0,   0,   0, '8', '5',  'X',  0,   1, 0, F_MINUS_2000};
    EXPECT_EQ(elementRecordOf(v), golden);
    bool ok = false;
    EXPECT_EQ(elementRecordOf(*readElementRecord<VORElement>(golden, &ok)), golden);
    EXPECT_TRUE(ok);

    // The ini form writes the kind as a word where the record stores its number, so the two forms
    // need separate checks.
    const std::string ini =
        "FSS = F\nIdent = K\nKHZ = 850\nLat = 1\nLong = -2\nMHZ = 114\nName = N\nRem = \nTacan = 85X\nType = VOR\n"
        "VORType = VORTAC\nhighAltUsage = 0\nlowAltUsage = 1\nmagneticVariation = -2000\nusedByAirways = 0\n\n";
    EXPECT_EQ(iniOf(v), ini);
    EXPECT_EQ(iniOf(*readIniText<VORElement>(ini)), ini);
    // The kind names read back; anything else, and an absent kind, reads as VOR.
    const std::pair<const char*, std::int32_t> kinds[] = {{"VORTAC", 1}, {"VORDME", 2}, {"TACAN", 3},
                                                          {"VOR", 0},    {"vortac", 0}, {"", 0}};
    // The comparison is case-sensitive, so the lower-case vortac counts as an unknown word.
    for (const auto& kind : kinds)
        EXPECT_EQ(readIniText<VORElement>(std::string("VORType = ") + kind.first + "\n")->vorType, kind.second);
}

TEST(ElementRecordTest, ObstructionRecordAndIniForm) {
    ObstructionElement o;
    o.latitude = 1.0;
    o.longitude = -2.0;
    o.group = true;
    o.agl = 300;
    o.msl = 1500;
    o.knownLighting = true;
    o.remark = "m";
    // 300 is 0x012c and 1500 is 0x05dc. The two bytes behind the heights are the lighting flag,
    // set, and the position flag, unset.
    const Bytes golden = {2, 0, 0, 0, ONE, MINUS_TWO, 1, 0x2c, 0x01, 0, 0, 0xdc, 0x05, 0, 0, 1, 0, 1, 0, 0, 0, 'm'};
    EXPECT_EQ(elementRecordOf(o), golden);
    bool ok = false;
    EXPECT_EQ(elementRecordOf(*readElementRecord<ObstructionElement>(golden, &ok)), golden);
    EXPECT_TRUE(ok);

    const std::string ini =
        "AGL = 300\nGroup = 1\nLat = 1\nLong = -2\nMSL = 1500\nRem = m\nType = OBSTRUCTION\naccuratePosition = 0\n"
        "knownLighting = 1\n\n";
    EXPECT_EQ(iniOf(o), ini);
    EXPECT_EQ(iniOf(*readIniText<ObstructionElement>(ini)), ini);
    // Any nonzero integer is a set flag, written back as 1.
    EXPECT_EQ(iniOf(*readIniText<ObstructionElement>("Group = 7\nknownLighting = 256\n")).find("Group = 1\n") !=
                  std::string::npos,
              true);
    // The low byte of 256 is zero, so cutting the number to a byte before testing it would lose
    // the flag.
    EXPECT_TRUE(readIniText<ObstructionElement>("knownLighting = 256\n")->knownLighting);
}

TEST(ElementRecordTest, AirwayRecordAndIniForm) {
    AirwayElement a;
    a.start = Vector2d(1.0, -2.0);
    a.end = Vector2d(0.5, 2.0);
    a.oneDirection = 1;
    a.name = "A1";
    a.remark = "";
    a.mea = 5000;
    a.meaAvail = true;
    a.maa = -1;
    a.highAltUsage = true;
    // The ends are written X first, which is longitude, while the position of a waypoint or a
    // beacon is latitude first. The ini form below shows the same point as startLat = -2 and
    // startLong = 1. 5000 is 0x1388, and the -1 of the maximum altitude becomes four 0xff bytes.
    const Bytes golden = {1, 0,    0,    0, ONE, MINUS_TWO, HALF, TWO, 1, 2, 0, 0,    0,    'A',  '1',  0, 0, 0,
                          0, 0x88, 0x13, 0, 0,   1,         0,    0,   0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 1, 0};
    EXPECT_EQ(elementRecordOf(a), golden);
    bool ok = false;
    EXPECT_EQ(elementRecordOf(*readElementRecord<AirwayElement>(golden, &ok)), golden);
    EXPECT_TRUE(ok);

    const std::string ini =
        "Name = A1\nRem = \nSD = 1\nType = AIRWAY_SEGMENT\nendLat = 2\nendLong = 0.5\nhighAltUsage = 1\n"
        "lowAltUsage = 0\nmaa = -1\nmaaAvail = 0\nmea = 5000\nmeaAvail = 1\nmoca = 0\nmocaAvail = 0\nstartLat = -2\n"
        "startLong = 1\n\n";
    EXPECT_EQ(iniOf(a), ini);
    EXPECT_EQ(iniOf(*readIniText<AirwayElement>(ini)), ini);
    // SD keeps its byte; the other flags read any nonzero integer as 1.
    auto read = readIniText<AirwayElement>("SD = 2\nmaaAvail = 512\n");
    // 512 also has a zero low byte, so maaAvail is set only if the whole number is tested, whereas
    // the direction field must come back as 2 and not as 1.
    EXPECT_EQ(read->oneDirection, 2);
    EXPECT_TRUE(read->maaAvail);
}

TEST(ElementRecordTest, AirspaceRecordAndIniForm) {
    AirspaceElement s;
    s.mslReferenceBottom = 0;
    s.top = kUnlimitedHeight;
    s.airspaceClass = "D";
    s.vertices = {Vector2d(1.0, -2.0), Vector2d(0.5, 2.0)};
    // Three one-byte values follow the type id, then the top, written before the bottom: -999999
    // is 0xfff0bdc1, stored as 0xc1, 0xbd, 0xf0, 0xff. The vertex count 2 precedes the points,
    // each with longitude first.
    const Bytes golden = {0, 0,   0, 0, 0, 1, 0, 0xc1, 0xbd, 0xf0, 0xff, 0, 0, 0, 0,   1,         0,    0,
                          0, 'D', 0, 0, 0, 0, 0, 0,    0,    0,    2,    0, 0, 0, ONE, MINUS_TWO, HALF, TWO};
    EXPECT_EQ(elementRecordOf(s), golden);
    bool ok = false;
    auto read = readElementRecord<AirspaceElement>(golden, &ok);
    EXPECT_EQ(elementRecordOf(*read), golden);
    EXPECT_TRUE(ok);
    // isPolygon is not part of the record; reading has to derive it from the vertices. Two are
    // already enough.
    EXPECT_TRUE(read->isPolygon);

    // Vertices in sections named by their index, latitude and longitude.
    const std::string ini =
        "Bot = 0\nClass = D\nRem = \nTop = -999999\nType = AIRSPACE\nVCount = 2\nexcludes = 0\n"
        "mslReferenceBottom = 0\nmslReferenceTop = 1\nname = \n\n[0]\nLat = -2\nLong = 1\n\n[1]\nLat = 2\nLong = "
        "0.5\n\n";
    EXPECT_EQ(iniOf(s), ini);
    EXPECT_EQ(iniOf(*readIniText<AirspaceElement>(ini)), ini);
    // Absent or empty references read as MSL.
    auto bare = readIniText<AirspaceElement>("mslReferenceTop = \n");
    EXPECT_EQ(bare->mslReferenceTop, 1);
    EXPECT_EQ(bare->mslReferenceBottom, 1);
}

TEST(ElementRecordTest, AirportRecordByteForByte) {
    AirportElement p;
    p.latitude = 1.0;
    p.longitude = -2.0;
    RunwayRecord r;
    r.surface = kSurfaceGrass;
    r.length = 3000;
    r.width = 30;
    r.direction = 90;
    r.trafficPattern0 = 1;
    r.light = true;
    r.threshold0 = Vector2d(1.0, -2.0);
    // An optional value is written together with a presence byte. The end left unset still writes
    // its zeros and a 0 flag, so leaving a value out does not shorten the record.
    r.threshold0Present = true;
    r.elevation0 = 500;
    r.elevation0Present = true;
    r.slope0 = 3.0f;
    r.slope0Present = true;
    r.name0 = "09";
    r.approach0.push_back({"ILS", 110, 500});
    r.accuracy = 2;
    p.runways.push_back(r);
    p.ident = "AB";
    p.name = "N";
    // Frequencies are added through the helper, which opens the group by name on first use and
    // appends to it later.
    addToFrequencyGroups(p.frequencies, "TWR", {118, 275});
    p.closed = true;
    p.towered = true;
    p.patternAltitude = 1000;
    p.accuracy = 300;  // the record keeps the low byte
    // Some values worked out: length 3000 is 0x0bb8, the approach's 500 is 0x01f4 and the tower's
    // 275 is 0x0113. The pattern side never set is the 2 after the 1, and the elevation never set
    // is -6000, which is 0xffffe890.
    const Bytes golden = {
        7,    0,         0,    0,     ONE,   MINUS_TWO, 0, 0, 0,   0,  // type, position, empty remark
        1,    0,         0,    0,                                      // one runway
        2,    0,         0,    0,     0xb8,  0x0b,      0, 0, 30,  0,   0,   0,   90, 0, 0, 0,    1,    0, 0,
        0,    2,         0,    0,     0,     1,                        // surface .. light
        ONE,  MINUS_TWO, 1,    ZERO8, ZERO8, 0,                        // thresholds
        0xf4, 0x01,      0,    0,     1,     0,         0, 0, 0,   0,  // elevations
        F_3,  1,         0,    0,     0,     0,         0,             // slopes
        2,    0,         0,    0,     '0',   '9',       0, 0, 0,   0,  // designators
        1,    0,         0,    0,     3,     0,         0, 0, 'I', 'L', 'S', 110, 0,  0, 0, 0xf4, 0x01, 0, 0,  // App0
        0,    0,         0,    0,     2,                                                     // App1, runway accuracy
        0x90, 0xe8,      0xff, 0xff,                                                         // elevation -6000
        2,    0,         0,    0,     'A',   'B',       1, 0, 0,   0,   'N', 0,   0,  0, 0,  // ident, name, fuel
        1,    0,         0,    0,     3,     0,         0, 0, 'T', 'W', 'R', 1,   0,  0, 0, 118,  0,    0, 0,
        0x13, 0x01,      0,    0,                // groups
        1,    0,         0,    0,     1,     0,  // closed .. military
        0xe8, 0x03,      0,    0,     0x2c,      // pattern altitude, accuracy
    };
    EXPECT_EQ(elementRecordOf(p), golden);
    bool ok = false;
    auto read = readElementRecord<AirportElement>(golden, &ok);
    EXPECT_TRUE(ok);
    // 300 is 0x012c and only 0x2c = 44 survives the byte. Writing the element again therefore
    // still gives the same record.
    EXPECT_EQ(read->accuracy, 44);
    EXPECT_EQ(elementRecordOf(*read), golden);
    ASSERT_NE(read->getRunwayLayout(), nullptr);  // every read builds the layout
}

TEST(ElementRecordTest, AirportIniFormWithRunwaysAndGroups) {
    AirportElement p;
    p.latitude = 47.5;
    p.longitude = 8.5;
    p.ident = "XXYZ";
    p.name = "Lake";
    p.fuel = "AVGAS";
    RunwayRecord r;
    r.surface = 7;  // no known word: written UNKNOWN
    r.length = 2000;
    r.direction = 270;
    r.trafficPattern1 = 1;
    // X is the longitude, so the file shows Long1 = 8.51 and Lat1 = 47.5. Only this end gets a
    // threshold, which leaves Lat0 and Long0 as empty values.
    r.threshold1 = Vector2d(8.51, 47.5);
    r.threshold1Present = true;
    r.slope1 = 3.5f;
    r.slope1Present = true;
    r.name0 = "27";
    r.approach1.push_back({"LOC", 109, 950});
    p.runways.push_back(r);
    addToFrequencyGroups(p.frequencies, "TWR", {118, 100});
    addToFrequencyGroups(p.frequencies, "TWR", {118, 700});
    // Added last but written as Freq0, because the groups are kept sorted by name and ATIS comes
    // before TWR.
    addToFrequencyGroups(p.frequencies, "ATIS", {127, 500});
    const std::string ini =
        "Accuracy = 0\nClsd = 0\nEle = -6000\nFreqCnt = 2\nFuel = AVGAS\nGldr = 0\nHeli = 0\nIdent = XXYZ\n"
        "Lat = 47.5\nLong = 8.5\nMilitary = 0\nName = Lake\nPrv = 0\nRem = \nRunCnt = 1\nTPAlt = -1\nTowered = 0\n"
        "Type = AIRPORT\n\n"
        "[Freq0]\nCount = 1\nKHZ0 = 500\nMHZ0 = 127\nName = ATIS\n\n"
        "[Freq1]\nCount = 2\nKHZ0 = 100\nKHZ1 = 700\nMHZ0 = 118\nMHZ1 = 118\nName = TWR\n\n"
        "[Run0]\nAccuracy = 0\nApp0Cnt = 0\nApp1Cnt = 1\nApp1[0].KHZ = 950\nApp1[0].MHZ = 109\nApp1[0].Name = LOC\n"
        "Dir = 270\nEle0 = \nEle1 = \nLat0 = \nLat1 = 47.5\nLen = 2000\nLight = 0\nLong0 = \nLong1 = 8.51\n"
        "Name0 = 27\nName1 = \nSlope0 = \nSlope1 = 3.5\nTP0 = 2\nTP1 = 1\nType = UNKNOWN\nWidth = 0\n\n";
    EXPECT_EQ(iniOf(p), ini);
    auto read = readIniText<AirportElement>(ini);
    // The texts agree although the elements do not: surface 7 was written as UNKNOWN and comes
    // back as kSurfaceUnknown, which writes the same word.
    EXPECT_EQ(iniOf(*read), ini);
    ASSERT_EQ(read->runways.size(), 1u);
    EXPECT_EQ(read->runways[0].surface, kSurfaceUnknown);
    EXPECT_TRUE(read->runways[0].threshold1Present);
    // An empty Long0 must read as absent, not as a threshold at longitude 0.
    EXPECT_FALSE(read->runways[0].threshold0Present);
    EXPECT_FALSE(read->runways[0].elevation1Present);

    // Writing over a form with three runways leaves no section of the third.
    IniFile store;
    // A store left by an element with more content. Only two runways are written into it and no
    // frequency group, so Run2 and Freq0 have to be removed rather than merely not written.
    store.parseText("RunCnt = 3\nFreqCnt = 1\n[Run2]\nLen = 1\n[Run1]\nLen = 1\n[Freq0]\nCount = 9\n");
    p.runways.push_back(r);
    p.frequencies.clear();
    p.writeIni(store);
    EXPECT_FALSE(store.hasSection("Run2"));
    EXPECT_TRUE(store.hasSection("Run1"));
    EXPECT_FALSE(store.hasSection("Freq0"));
}

TEST(ElementRecordTest, NewAirportIniAndIniReadingRules) {
    AirportElement p;
    IniFile ini;
    p.writeIni(ini);
    // A new airport writes placeholder values, -6000 for the elevation and -1 for the pattern
    // altitude, so an unknown height stays distinct from a real 0.
    EXPECT_EQ(ini.getValue("", "Ele"), "-6000");
    EXPECT_EQ(ini.getValue("", "TPAlt"), "-1");
    EXPECT_EQ(ini.getValue("", "RunCnt"), "0");
    EXPECT_EQ(ini.getValue("", "FreqCnt"), "0");
    EXPECT_EQ(ini.getValue("", "Ident"), "0000");
    EXPECT_EQ(ini.getValue("", "Name"), "unnamed");

    // A threshold is present by its longitude alone; Dir truncates; a group name met twice continues it.
    auto read = readIniText<AirportElement>(
        "RunCnt = 1\nFreqCnt = 2\n[Run0]\nLong0 = 8.5\nDir = 87.9\nType = GRASS\n[Freq0]\nName = TWR\nCount = 1\n"
        "MHZ0 = 118\nKHZ0 = 5\n[Freq1]\nName = TWR\nCount = 1\nMHZ0 = 119\nKHZ0 = 7\n");
    ASSERT_EQ(read->runways.size(), 1u);
    EXPECT_TRUE(read->runways[0].threshold0Present);
    // Lat0 is absent, so the latitude stays 0 although the threshold counts as present.
    EXPECT_EQ(read->runways[0].threshold0.Y, 0.0);
    EXPECT_EQ(read->runways[0].direction, 87);
    EXPECT_EQ(read->runways[0].surface, kSurfaceGrass);
    // The second section appends its pair behind the first, in file order, instead of replacing
    // the group.
    EXPECT_EQ(read->frequencies.at("TWR"), (std::vector<FrequencyPair>{{118, 5}, {119, 7}}));
}

TEST(ElementRecordTest, IniCountsAreBoundedByWhatTheFileHolds) {
    // Counts far beyond the file neither loop nor allocate: they are cut at the sections and keys present.
    auto airport = readIniText<AirportElement>(
        "RunCnt = 2000000000\nFreqCnt = 2147483647\n[Run0]\nLen = 10\nApp0Cnt = 1999999999\nApp0[0].MHZ = 110\n"
        "[Freq0]\nCount = 2000000000\nName = X\nMHZ0 = 1\nKHZ0 = 2\n");
    // Only Run0 exists, so exactly one runway results from the count of two thousand million. The
    // ASSERT stops the test before the index below could reach into an empty vector.
    ASSERT_EQ(airport->runways.size(), 1u);
    // For keys inside a section the cut is coarser than one entry per match, so only an upper
    // limit is checked, together with the first entry, which must hold the file's values.
    EXPECT_LT(airport->runways[0].approach0.size(), 100u);
    EXPECT_EQ(airport->runways[0].approach0.at(0).mhz, 110);
    ASSERT_EQ(airport->frequencies.size(), 1u);
    EXPECT_LT(airport->frequencies.at("X").size(), 100u);
    EXPECT_EQ(airport->frequencies.at("X").at(0), FrequencyPair(1, 2));

    auto airspace = readIniText<AirspaceElement>("VCount = 2147483647\n[0]\nLat = 1\nLong = 2\n");
    // Vertices have a section each, so the largest 32-bit count is cut to the single section
    // present.
    EXPECT_EQ(airspace->vertices.size(), 1u);
    // A negative count must give an empty list; turned into an unsigned size it would become
    // enormous.
    EXPECT_TRUE(readIniText<AirspaceElement>("VCount = -5\n")->vertices.empty());
    EXPECT_TRUE(readIniText<AirportElement>("RunCnt = -3\n")->runways.empty());
}

TEST(ElementRecordTest, NegativeRecordCountsReadAsNone) {
    AirportElement p;
    // Taken from an airport with one runway, but only the bytes ahead of the runway count are used
    // below.
    p.runways.resize(1);
    Bytes bytes = elementRecordOf(p);
    // The runway count follows type, position and the empty remark.
    Bytes negative(bytes.begin(), bytes.begin() + 24);
    // The 24 bytes kept are 4 for the type, 8 and 8 for the position and 4 for the length of the
    // empty remark. Four times 0xff then stands for a runway count of -1.
    for (std::uint8_t b : {0xff, 0xff, 0xff, 0xff}) negative.push_back(b);
    AirportElement empty;
    const Bytes tail = elementRecordOf(empty);
    // The tail of an airport without runways starts at byte 28, the same 24 bytes plus its own
    // count of 4. What follows is what a reader expects when there are no runways.
    negative.insert(negative.end(), tail.begin() + 28, tail.end());
    bool ok = false;
    auto read = readElementRecord<AirportElement>(negative, &ok);
    // This holds only if the reader consumed no runway bytes for the count of -1; otherwise it
    // would not stop exactly at the end. The default name below confirms that the fields behind
    // the runways were read from their proper place.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(read->runways.empty());
    EXPECT_EQ(read->name, "unnamed");
}
