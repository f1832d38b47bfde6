/*
 * Checks the built-in default texts against tables written out by hand. The tables fill a sorted
 * store of sections and keys, and a small writer turns that store into the expected text, so this
 * comparison does not depend on IniFile. For the large configuration, the common panel keys go in
 * first and the keys of the map panels are added to them. Separate checks parse texts with IniFile
 * and write them out again, to show that the program's own reader and writer agree with them.
 */
#include "app/DefaultConfig.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/IniFile.h"

using namespace altivue;

namespace {

// The expected stores, written down from the tables of the default configuration, and a writer of
// their own: sections and keys in byte order, "key = value" lines, an empty line between sections.
using Keys = std::map<std::string, std::string>;
using Store = std::map<std::string, Keys>;

// The map does the sorting, so the section with the empty name comes first and its keys stand
// without a header. A store with a = 1 in that section and b = 2 in section S gives the lines a =
// 1, an empty line, [S] and b = 2. The text ends with the last key's line break, without an empty
// line behind it.
std::string written(const Store& store) {
    std::string text;
    // Names are ordered as text, not as numbers: P10 to P19 come between P1 and P2, and capitals
    // come before small letters.
    for (const auto& [section, keys] : store) {
        if (!text.empty()) text += "\n";
        if (!section.empty()) text += "[" + section + "]\n";
        for (const auto& [key, value] : keys) text += key + " = " + value + "\n";
    }
    return text;
}

// Numbers are kept as text because the comparison is by bytes: 1.0 and 1 are the same value but
// different lines. Keys that all panels have get a field each, and further takes the ones that
// vary.
struct Panel {
    const char* section;
    const char* factoryIndex;
    const char* factoryName;
    const char* page;
    const char* sx;
    const char* sy;
    const char* tx;
    const char* ty;
    std::vector<std::pair<const char*, const char*>> further;
};

// A row for the panels of factory 6, which differ in few keys. The three flags say whether the
// section has the keys Font, Color.A and Color at all; their values are the same wherever they
// occur.
struct Segment {
    const char* section;
    const char* page;
    const char* sx;
    const char* sy;
    const char* tx;
    const char* ty;
    const char* type;
    bool font;
    bool alpha;
    bool color;
};

// One key across three map panels; a value's place in the array is the panel's place in maps3d or
// maps2d. An empty string means that the key is there with no value, which still gives a line in
// the text.
struct MapKey {
    const char* key;
    const char* values[3];  // nullptr: the section has no such key
};

// Returns the nameless section, S1 and P0 to P56. The panel numbers are spread over two tables, 27
// rows in panels and 30 in segments, so a new panel needs a row in one of them and a higher
// PanelCount.
Store expectedConfig() {
    Store store;
    Keys& root = store[""];
    for (int i = 0; i <= 17; ++i) root["D" + std::to_string(i)] = (i == 9 || i == 11 || i == 13) ? "0" : "1";
    root["ForwarderCount"] = "0";
    root["PanelCount"] = "57";
    root["SensorCount"] = "2";
    root["showPopups"] = "0";
    root["blacklist"] = "AMA, PROTECT, FIR, O, DO, OTHER, UIR, E, G, CTA";
    root["drawFPS"] = "0";
    root["font"] = "BPG_ArialBold";
    root["fontOffset"] = "0";
    root["terrainDetailLevel"] = "LOW";
    root["units"] = "ft|nm|knots";
    root["useColoredButtons"] = "0";
    root["inputColor.A"] = "255";
    root["inputColor.B"] = "200";
    root["inputColor.G"] = "200";
    root["inputColor.R"] = "200";

    // S1 sorts behind the P sections, and timeout behind the other keys of S1, so that line ends
    // the whole text; ConfigTextReadsBack relies on this.
    store["S1"] = {{"AccSigma", "0.33"},
                   {"AngularSigma", "1.5"},
                   {"FactoryIndex", "0"},
                   {"FactoryName", "Official SensorFusion"},
                   {"FallbackSpeed", "120"},
                   {"MagSigma", "0.33"},
                   {"MaxAcc", "1"},
                   {"RollContribution", "0.25"},
                   {"UseGPSFilter", "1"},
                   {"autoCalibFactor", "0.4"},
                   {"autoCalibRecoveryTime", "36000"},
                   {"gpsK", "1"},
                   {"lmodeSelected", "0"},
                   {"restAccThreshhold", "1"},
                   {"restGyrThreshhold", "2.5"},
                   {"slerpPerSecond", "0.7"},
                   {"timeout", "2000"}};

    const std::vector<std::pair<const char*, const char*>> lamp = {{"SensorCount", "0"}, {"Type", "DEFAULTSENSORS"}};
    const std::vector<std::pair<const char*, const char*>> none = {{"SensorCount", "0"}};
    // The map panels have an empty last column because their many keys come from the tables
    // further down. In P39 and P56 SensorCount is there without a value, which is not the same
    // line as a count of 0.
    const Panel panels[] = {
        {"P0", "3", "3D-Map", "2", "0", "0", "1", "0.94", {}},
        {"P1", "2", "2D-Map", "1", "0", "0", "1", "0.94", {}},
        {"P2", "7", "WarningLamp", "2", "0", "0", "0.056", "0.089", lamp},
        {"P3", "7", "WarningLamp", "1", "0", "0", "0.056", "0.089", lamp},
        {"P4",
         "1",
         "TurnCoordinator",
         "3",
         "0.121",
         "0.465",
         "0.414",
         "0.93",
         {{"DrawText?", "1"}, {"Sensor0", "-1"}, {"Sensor1", "-1"}, {"SensorCount", "2"}}},
        {"P5", "4", "Altimeter", "3", "0.707", "0", "1", "0.465", {{"Sensor0", "-1"}, {"SensorCount", "1"}}},
        {"P6", "5", "Compass", "3", "0.414", "0.465", "0.707", "0.93", {{"Sensor0", "-1"}, {"SensorCount", "1"}}},
        {"P7",
         "8",
         "VerticalSpeedIndicator",
         "3",
         "0.707",
         "0.465",
         "1",
         "0.93",
         {{"Sensor0", "-1"}, {"SensorCount", "1"}}},
        {"P8",
         "0",
         "AttitudeIndicator",
         "3",
         "0.414",
         "0",
         "0.707",
         "0.465",
         {{"Sensor0", "-1"}, {"SensorCount", "1"}}},
        {"P9", "13", "CheckListPanel", "5", "0", "0", "1.0", "0.9375", none},
        {"P20", "7", "WarningLamp", "3", "0", "0", "0.056", "0.089", lamp},
        {"P21", "12", "BatteryPanel", "2", "0.058", "0", "0.14", "0.089", none},
        {"P22", "12", "BatteryPanel", "1", "0.058", "0", "0.14", "0.089", none},
        {"P32",
         "9",
         "Ground/AirSpeedIndicator",
         "3",
         "0.121",
         "0",
         "0.414",
         "0.465",
         {{"SensorCount", "0"}, {"deltaDesc", "20"}, {"speedFallOff", "1.0"}, {"useGroundSpeed", "1"}}},
        {"P33", "12", "BatteryPanel", "3", "0.058", "0", "0.14", "0.089", none},
        {"P34", "3", "3D-Map", "0", "0", "0", "0.5", "0.94", {}},
        {"P35", "7", "WarningLamp", "0", "0", "0", "0.056", "0.089", lamp},
        {"P36", "12", "BatteryPanel", "0", "0.058", "0", "0.14", "0.089", none},
        {"P37", "2", "2D-Map", "4", "0.5", "0", "1", "0.94", {}},
        {"P38", "2", "2D-Map", "0", "0.5", "0", "1", "0.94", {}},
        {"P39", "15", "Details", "6", "0", "0", "1.001", "0.9368", {{"SensorCount", ""}}},
        {"P41", "12", "BatteryPanel", "4", "0.058", "0", "0.14", "0.089", none},
        {"P42", "7", "WarningLamp", "4", "0", "0", "0.056", "0.089", lamp},
        {"P43", "11", "G-Meter", "4", "0", "0.089", "0.1", "0.27", none},
        {"P44", "3", "3D-Map", "4", "0", "0.27", "0.5", "0.668", {}},
        {"P55",
         "17",
         "GlideInfoPanel",
         "4",
         "0.1",
         "0.09",
         "0.5",
         "0.27",
         {{"Color.A", "255"}, {"Color.B", "128"}, {"Color.G", "0"}, {"Color.R", "0"}, {"SensorCount", "0"}}},
        {"P56",
         "16",
         "SideViewPanel",
         "4",
         "0",
         "0.668",
         "0.5",
         "0.9375",
         {{"SensorCount", ""}, {"maxDist", "10000000"}}},
    };
    for (const Panel& p : panels) {
        // Naming the section creates it, and the assignment below then replaces whatever it held.
        // The loop that adds the map keys must therefore run after this one, or those keys would
        // be lost.
        Keys& keys = store[p.section];
        keys = {{"FactoryIndex", p.factoryIndex},
                {"FactoryName", p.factoryName},
                {"Page", p.page},
                {"ViewPortSX", p.sx},
                {"ViewPortSY", p.sy},
                {"ViewPortTX", p.tx},
                {"ViewPortTY", p.ty}};
        for (const auto& [key, value] : p.further) keys[key] = value;
    }

    // Neighbouring segments share an edge, and the digits must stay as written: P10 starts at
    // 0.9166666, where P11 ends, although 11/12 would round to 0.9166667. On page 1, ten segments
    // of a twelfth run from right to left; on page 4, ten of 0.085 run from 0.15 to 1.
    const Segment segments[] = {
        {"P10", "1", "0.9166666", "0", "1.0", "0.0871752", "SATCOUNT", true, false, false},
        {"P11", "1", "0.8333333", "0", "0.9166666", "0.0871752", "UTC", true, false, false},
        {"P12", "1", "0.75", "0", "0.8333333", "0.0871752", "ETA", true, false, false},
        {"P13", "1", "0.6666667", "0", "0.75", "0.0871752", "ETE", true, false, false},
        {"P14", "1", "0.5833333", "0", "0.6666667", "0.0871752", "DISTANCE", true, false, false},
        {"P15", "1", "0.5", "0", "0.5833333", "0.0871752", "NEXTWPT", true, false, false},
        {"P16", "1", "0.4166667", "0", "0.5", "0.0871752", "ALTITUDE", true, false, false},
        {"P17", "1", "0.3333333", "0", "0.4166667", "0.0871752", "GROUNDSPEED", true, false, false},
        {"P18", "1", "0.25", "0", "0.3333333", "0.0871752", "BEARING", true, false, false},
        {"P19", "1", "0.1666667", "0", "0.25", "0.0871752", "HEADING", true, true, true},
        {"P23", "3", "0.0", "0.7606", "0.121", "0.8446", "SATCOUNT", true, false, false},
        {"P24", "3", "0.0", "0.6767", "0.121", "0.7606", "UTC", true, false, false},
        {"P25", "3", "0.0", "0.5927", "0.121", "0.6767", "ETA", true, false, false},
        {"P26", "3", "0.0", "0.5088", "0.121", "0.5927", "ETE", true, false, false},
        {"P27", "3", "0.0", "0.4248", "0.121", "0.5088", "DISTANCE", true, false, false},
        {"P28", "3", "0.0", "0.3409", "0.121", "0.4248", "NEXTWPT", true, false, false},
        {"P29", "3", "0.0", "0.2569", "0.121", "0.3409", "GROUNDSPEED", true, false, false},
        {"P30", "3", "0.0", "0.173", "0.121", "0.2569", "BEARING", true, false, false},
        {"P31", "3", "0.0", "0.089", "0.121", "0.173", "HEADING", true, true, true},
        {"P40", "3", "0.0", "0.8446", "0.121", "0.9285", "PRESSURE_ALTITUDE_INSIDE", false, false, false},
        {"P45", "4", "0.15", "0", "0.235", "0.09", "HEADING", false, true, false},
        {"P46", "4", "0.235", "0", "0.32", "0.09", "BEARING", false, true, false},
        {"P47", "4", "0.32", "0", "0.405", "0.09", "GROUNDSPEED", false, true, false},
        {"P48", "4", "0.405", "0", "0.49", "0.09", "ALTITUDE", false, true, false},
        {"P49", "4", "0.49", "0", "0.575", "0.09", "NEXTWPT", false, false, false},
        {"P50", "4", "0.575", "0", "0.66", "0.09", "DISTANCE", false, true, false},
        {"P51", "4", "0.66", "0", "0.745", "0.09", "ETE", false, false, false},
        {"P52", "4", "0.745", "0", "0.83", "0.09", "ETA", false, false, false},
        {"P53", "4", "0.83", "0", "0.915", "0.09", "UTC", false, false, false},
        {"P54", "4", "0.915", "0", "1", "0.09", "SATCOUNT", false, false, false},
    };
    for (const Segment& s : segments) {
        Keys& keys = store[s.section];
        // Color.R, Color.G and Color.B are the same in every segment, so the table leaves them
        // out; the alpha part varies only by being there or not.
        keys = {{"FactoryIndex", "6"}, {"FactoryName", "OneSegmentPanel"},
                {"Color.B", "128"},    {"Color.G", "0"},
                {"Color.R", "0"},      {"SensorCount", "0"},
                {"Page", s.page},      {"ViewPortSX", s.sx},
                {"ViewPortSY", s.sy},  {"ViewPortTX", s.tx},
                {"ViewPortTY", s.ty},  {"Type", s.type}};
        if (s.font) keys["Font"] = "UbuntuMonoBold";
        if (s.alpha) keys["Color.A"] = "255";
        if (s.color) keys["Color"] = "";
    }

    const char* maps3d[] = {"P0", "P34", "P44"};
    // The columns follow maps3d. In the row of closed, P0 and P34 have the key with an empty value
    // and P44 has 0. Sensor0 to Sensor3 and privateHeliports exist for the first two panels only,
    // hence the nullptr in their third column.
    const MapKey keys3d[] = {
        {"Sensor0", {"-1", "-1", nullptr}},
        {"Sensor1", {"-1", "-1", nullptr}},
        {"Sensor2", {"-1", "-1", nullptr}},
        {"Sensor3", {"-1", "-1", nullptr}},
        {"SensorCount", {"0", "0", "0"}},
        {"Sight", {"25000", "25000", "25000"}},
        {"altRange", {"400", "400", "400"}},
        {"closed", {"", "", "0"}},
        {"glider", {"", "", "0"}},
        {"heliports", {"", "", "0"}},
        {"highIFR", {"0", "0", "0"}},
        {"lowIFR", {"1", "1", "1"}},
        {"lowObstacles", {"0", "0", "0"}},
        {"pfdColor.A", {"64", "64", "64"}},
        {"pfdColor.B", {"128", "128", "128"}},
        {"pfdColor.G", {"128", "128", "128"}},
        {"pfdColor.R", {"128", "128", "128"}},
        {"pfdSize", {"0.142857143", "0.142857143", "0.142857143"}},
        {"pfdVertRatio", {"0.325", "0.3", "0.3"}},
        {"planeWidth", {"20.0", "20.0", "20.0"}},
        {"privateAirports", {"0", "0", "0"}},
        {"privateHeliports", {"0", "0", nullptr}},
        {"renderAltBar", {"1", "1", "0"}},
        {"renderSpeedBar", {"1", "1", "0"}},
        {"renderTrackBar", {"1", "1", "0"}},
        {"renderVSpeedBar", {"1", "1", "0"}},
        {"speedRange", {"40", "40", "40"}},
        {"standAlone", {"0", "0", "0"}},
        {"terrain", {"1", "1", "1"}},
        {"trackRange", {"40", "40", "40"}},
        {"useGroundSpeed", {"1", "1", "1"}},
        {"useSkyBox", {"1", "1", "1"}},
        {"vSpeedRange", {"400", "400", "400"}},
    };
    // P38 stands before P37, so the second column of keys2d belongs to P38 and the third to P37.
    // For lowIFR this gives 1 in P38 and 0 in P37.
    const char* maps2d[] = {"P1", "P38", "P37"};
    const MapKey keys2d[] = {
        {"Sensor0", {"-1", "-1", "-1"}},
        {"Sensor1", {"-1", "-1", "-1"}},
        {"SensorCount", {"2", "2", "2"}},
        {"airspaces", {"1", "1", "1"}},
        {"airspacesBelow", {"9999", "9999", "9999"}},
        {"airways", {"", "", "0"}},
        {"bgType", {"none", "none", "none"}},
        {"chartElements", {"1", "1", "1"}},
        {"closed", {"", "", "0"}},
        {"descriptions", {"1", "1", "1"}},
        {"drawNose", {"1", "1", "1"}},
        {"glider", {"", "", "0"}},
        {"heliports", {"", "", "0"}},
        {"highIFR", {"0", "0", "0"}},
        {"irrelevant", {"", "", "0"}},
        {"lowIFR", {"1", "1", "0"}},
        {"lowObstacles", {"0", "0", "0"}},
        {"mapElementSize", {"0.05", "0.05", "0.05"}},
        {"marks", {"0", "0", "0"}},
        {"maxElementDrawArea", {"10000", "10000", "10000"}},
        {"noseLength", {"20", "10", "10"}},
        {"planeSize", {"0.09", "0.09", "0.09"}},
        {"privateAirports", {"0", "0", "0"}},
        {"privateHeliports", {"0", "0", "0"}},
        {"succeedingProcedures", {"1", "1", "1"}},
        {"terrainEnable", {"1", "1", "1"}},
        {"transparency", {"0", "0", "0"}},
        {"transpval", {"128", "128", "128"}},
        {"useRTT", {"1", "1", "1"}},
    };
    // Each pass completes one 3D and one 2D panel. The bound 3 is the length of both name lists
    // and of MapKey::values, so the three have to change together.
    for (int m = 0; m < 3; ++m) {
        for (const MapKey& k : keys3d) {
            // The check does more than leave the key out: making a std::string from a null pointer
            // is undefined.
            if (k.values[m]) store[maps3d[m]][k.key] = k.values[m];
        }
        for (const MapKey& k : keys2d) {
            if (k.values[m]) store[maps2d[m]][k.key] = k.values[m];
        }
    }
    return store;
}

}  // namespace

TEST(DefaultConfig, ConfigTextByteForByte) {
    const Store expected = expectedConfig();
    // 57 panel sections, S1 and the nameless one make 59. A new name mistyped in the map lists
    // would not fail by itself, since operator[] creates the section; this count catches it before
    // the long comparison.
    ASSERT_EQ(expected.size(), 59u);
    EXPECT_EQ(std::string(kDefaultConfigIni), written(expected));
}

TEST(DefaultConfig, ConfigTextReadsBack) {
    const std::string text = kDefaultConfigIni;
    EXPECT_EQ(text.substr(0, 7), "D0 = 1\n");
    // The last line has 14 characters, and the line breaks before and after it make 16.
    EXPECT_EQ(text.substr(text.size() - 16), "\ntimeout = 2000\n");
    // The line break in front ties each search to the start of a line, so a longer key that ends
    // in the same word cannot match. The lines pin an empty value, two unusual spellings and a key
    // with a question mark.
    for (const char* line :
         {"\nclosed = \n", "\nrestAccThreshhold = 1\n", "\nrestGyrThreshhold = 2.5\n", "\nDrawText? = 1\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }

    IniFile ini;
    ini.parseText(kDefaultConfigIni);
    EXPECT_EQ(ini.getSectionCount(), 59u);
    EXPECT_EQ(ini.getValue("", "PanelCount"), "57");
    EXPECT_EQ(ini.getValue("P39", "SensorCount"), "");
    EXPECT_EQ(ini.toString(), text + "\n");  // the store's own layout ends with the empty line
}

TEST(DefaultConfig, SmallTextsByteForByte) {
    struct Case {
        const char* text;
        Store expected;
    };
    // The outer braces list sections and the inner ones keys, with the empty name for the nameless
    // section. The first two texts have that section alone; the aircraft text adds A0, in keeping
    // with aircraftCount = 1 and currentAircraft = 0.
    const Case cases[] = {
        {kDefaultCalibrationIni,
         {{"",
           {{"AccLenBias", "0.0"},
            {"GyroBias.X", "0.0"},
            {"GyroBias.Y", "0.0"},
            {"GyroBias.Z", "0.0"},
            {"rateCalibEpochTime", "0"},
            {"restCalibEpochTime", "0"}}}}},
        {kDefaultExtSensorConfigIni,
         {{"",
           {{"RS232BaudRate", "4800"},
            {"RS232Device", "/dev/ttyUSB0"},
            {"btAddress", ""},
            {"btDevice", ""},
            {"mode", "0"}}}}},
        {kDefaultAircraftsIni,
         {{"", {{"aircraftCount", "1"}, {"currentAircraft", "0"}}},
          {"A0",
           {{"ListCount", "0"},
            {"Name", "Default"},
            {"Vbe", "55"},
            {"Vbg", "60"},
            {"Vfe", "100"},
            {"Vne", "200"},
            {"Vno", "120"},
            {"Vs", "55"},
            {"Vso", "45"},
            {"Vsse", "-1"},
            {"inverseGlideRatio", "9.35"}}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(c.text), written(c.expected));

    // The hotspot text has no table here. Its SSID is compared, its Key only has to have some
    // value, and the round trip covers the layout.
    IniFile hotspot;
    hotspot.parseText(kDefaultHotspotIni);
    EXPECT_EQ(hotspot.getValue("", "SSID"), "ssid of your hotspot");
    EXPECT_FALSE(hotspot.getValue("", "Key").empty());
    // The constant leaves off the empty line that toString puts at the end, so one line break is
    // added to the expected side. Equal texts also show that the constant already has the order
    // and spacing in which IniFile writes.
    EXPECT_EQ(hotspot.toString(), std::string(kDefaultHotspotIni) + "\n");
}
