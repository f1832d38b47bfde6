// The ini form of an airport and its runways.

#include "charts/AirportElement.h"

#include "core/IniFile.h"
#include "core/Text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace altivue {

namespace {

// Surface codes 0 to 3 by their ini words; every other code is written as UNKNOWN and every other word
// reads as unknown.
const char* const kSurfaceWords[] = {"SOLID", "CRACKED", "GRASS", "WATER"};

// The range test keeps codes outside the table from being used as an index: 2 gives GRASS, while 4
// or -1 falls through to the fixed word.
const char* surfaceName(std::int32_t surface) {
    return surface >= kSurfaceSolid && surface <= kSurfaceWater ? kSurfaceWords[surface] : "UNKNOWN";
}

// The match is exact and case-sensitive: "GRASS" gives 2, "grass" gives kSurfaceUnknown. The loop
// runs over kSurfaceWords by code, so the order of the words there must follow the enum.
std::int32_t surfaceOf(const std::string& text) {
    for (std::int32_t code = kSurfaceSolid; code <= kSurfaceWater; ++code)
        if (text == kSurfaceWords[code]) return code;
    return kSurfaceUnknown;
}

// Fills the list of one runway end from keys such as App0Cnt, App0[0].Name, App0[0].MHZ and
// App0[0].KHZ. writeApproaches builds the same names, so the two must change together.
void readApproaches(IniFile& ini, const std::string& section, const std::string& list,
                    std::vector<RadioFrequency>& out) {
    // Three keys per frequency: a count beyond the section's keys is cut there.
    const std::int32_t count = iniCount(ini, section, list + "Cnt", ini.getKeyCount(section) / 3);
    // Cleared whatever the count is, so a count of zero or less leaves an empty list.
    out.clear();
    for (std::int32_t j = 0; j < count; ++j) {
        const std::string prefix = list + "[" + intToString(j) + "].";
        RadioFrequency f;
        f.name = ini.getValue(section, prefix + "Name");
        f.mhz = toInt(ini.getValue(section, prefix + "MHZ"));
        f.khz = toInt(ini.getValue(section, prefix + "KHZ"));
        out.push_back(f);
    }
}

// Touches only the count and the entries that exist now. Entries of a longer earlier list are not
// removed here; writeIni drops the old runway sections beforehand.
void writeApproaches(IniFile& ini, const std::string& section, const std::string& list,
                     const std::vector<RadioFrequency>& frequencies) {
    ini.setValue(section, list + "Cnt", intToString(static_cast<std::int32_t>(frequencies.size())));
    for (std::size_t j = 0; j < frequencies.size(); ++j) {
        const std::string prefix = list + "[" + intToString(static_cast<std::int32_t>(j)) + "].";
        ini.setValue(section, prefix + "Name", frequencies[j].name);
        ini.setValue(section, prefix + "MHZ", intToString(frequencies[j].mhz));
        ini.setValue(section, prefix + "KHZ", intToString(frequencies[j].khz));
    }
}

// Towards zero; beyond the 32-bit range the nearest end of it, and 0 for what is no number.
std::int32_t truncateToInt(double value) {
    // Only NaN compares unequal to itself. It has to leave before the cast, because converting it
    // to an integer is undefined.
    if (!(value == value)) return 0;
    // Both range tests come before the cast, which is undefined for a value that does not fit: 3e9
    // gives 2147483647, 89.9 gives 89 and -0.5 gives 0.
    if (value >= 2147483647.0) return 2147483647;
    // The lowest value is written as a subtraction because 2147483648 alone does not fit a 32-bit
    // int.
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

// Builds one runway from the section s. Thresholds, elevations and slopes may be absent: each gets
// a presence flag from whether its text is empty, so a real 0 stays distinct from an unknown
// value.
RunwayRecord readIniRunway(IniFile& ini, const std::string& s) {
    RunwayRecord r;
    r.surface = surfaceOf(ini.getValue(s, "Type"));
    r.length = ini.getInt(s, "Len");
    r.width = ini.getInt(s, "Width");
    // Parsed as a real number first, so "92.7" is accepted and becomes 92.
    r.direction = truncateToInt(std::atof(ini.getValue(s, "Dir").c_str()));
    r.trafficPattern0 = ini.getInt(s, "TP0");
    r.trafficPattern1 = ini.getInt(s, "TP1");
    r.light = ini.getInt(s, "Light") != 0;
    // The longitude text decides presence for the whole pair. This fits writeIniRunway, which
    // fills or empties both keys of a threshold by the same flag.
    const std::string long0 = ini.getValue(s, "Long0");
    r.threshold0 = Vector2d(std::atof(long0.c_str()), std::atof(ini.getValue(s, "Lat0").c_str()));
    r.threshold0Present = !long0.empty();
    const std::string long1 = ini.getValue(s, "Long1");
    r.threshold1 = Vector2d(std::atof(long1.c_str()), std::atof(ini.getValue(s, "Lat1").c_str()));
    r.threshold1Present = !long1.empty();
    const std::string ele0 = ini.getValue(s, "Ele0");
    // An empty text also parses as 0; only the flag on the next line tells it from an elevation of
    // 0 feet.
    r.elevation0 = std::atoi(ele0.c_str());
    r.elevation0Present = !ele0.empty();
    const std::string ele1 = ini.getValue(s, "Ele1");
    r.elevation1 = std::atoi(ele1.c_str());
    r.elevation1Present = !ele1.empty();
    const std::string slope0 = ini.getValue(s, "Slope0");
    r.slope0 = static_cast<float>(std::atof(slope0.c_str()));
    r.slope0Present = !slope0.empty();
    const std::string slope1 = ini.getValue(s, "Slope1");
    r.slope1 = static_cast<float>(std::atof(slope1.c_str()));
    r.slope1Present = !slope1.empty();
    r.name0 = ini.getValue(s, "Name0");
    r.name1 = ini.getValue(s, "Name1");
    // Both lists share the section with the runway's other keys, and the prefixes App0 and App1
    // keep them apart.
    readApproaches(ini, s, "App0", r.approach0);
    readApproaches(ini, s, "App1", r.approach1);
    r.accuracy = static_cast<std::uint8_t>(ini.getInt(s, "Accuracy"));
    return r;
}

// Counterpart of readIniRunway with the same key names. An absent threshold, elevation or slope is
// written as an empty text; writing its 0 instead would read back as a known value.
void writeIniRunway(IniFile& ini, const std::string& s, const RunwayRecord& r) {
    ini.setValue(s, "Type", surfaceName(r.surface));
    ini.setValue(s, "Len", intToString(r.length));
    ini.setValue(s, "Width", intToString(r.width));
    ini.setValue(s, "Dir", intToString(r.direction));
    ini.setValue(s, "TP0", intToString(r.trafficPattern0));
    ini.setValue(s, "TP1", intToString(r.trafficPattern1));
    ini.setValue(s, "Light", boolToString(r.light));
    ini.setValue(s, "Long0", r.threshold0Present ? doubleToString(r.threshold0.X) : "");
    ini.setValue(s, "Lat0", r.threshold0Present ? doubleToString(r.threshold0.Y) : "");
    ini.setValue(s, "Long1", r.threshold1Present ? doubleToString(r.threshold1.X) : "");
    ini.setValue(s, "Lat1", r.threshold1Present ? doubleToString(r.threshold1.Y) : "");
    ini.setValue(s, "Ele0", r.elevation0Present ? intToString(r.elevation0) : "");
    ini.setValue(s, "Ele1", r.elevation1Present ? intToString(r.elevation1) : "");
    ini.setValue(s, "Slope0", r.slope0Present ? floatToString(r.slope0) : "");
    ini.setValue(s, "Slope1", r.slope1Present ? floatToString(r.slope1) : "");
    ini.setValue(s, "Name0", r.name0);
    ini.setValue(s, "Name1", r.name1);
    writeApproaches(ini, s, "App0", r.approach0);
    writeApproaches(ini, s, "App1", r.approach1);
    ini.setValue(s, "Accuracy", intToString(r.accuracy));
}

}  // namespace

// Replaces the whole record from the store, so an element can be read into again. The counts
// RunCnt and FreqCnt say how many numbered sections follow: RunCnt 2 reads Run0 and Run1.
void AirportElement::readIni(IniFile& ini) {
    readIniPosition(ini);
    ident = iniText(ini, "Ident");
    name = iniText(ini, "Name");
    remark = iniText(ini, "Rem");
    // Runway i lies in the section "Run" + i; a count beyond the sections the file holds is cut there.
    const std::int32_t runwayCount = iniCount(ini, "", "RunCnt", ini.getNumberedSectionLimit("Run"));
    runways.clear();
    for (std::int32_t i = 0; i < runwayCount; ++i) runways.push_back(readIniRunway(ini, "Run" + intToString(i)));
    elevation = iniInt(ini, "Ele");
    fuel = iniText(ini, "Fuel");
    const std::int32_t groupCount = iniCount(ini, "", "FreqCnt", ini.getNumberedSectionLimit("Freq"));
    frequencies.clear();
    for (std::int32_t k = 0; k < groupCount; ++k) {
        const std::string section = "Freq" + intToString(k);
        // Two keys per pair: a count beyond the section's keys is cut there.
        const std::int32_t count = iniCount(ini, section, "Count", ini.getKeyCount(section) / 2);
        // Indexing by name creates the group even when its count is 0, and two sections with the
        // same Name end up in one group, their pairs appended in section order.
        std::vector<FrequencyPair>& group = frequencies[ini.getValue(section, "Name")];
        for (std::int32_t l = 0; l < count; ++l) {
            const std::string number = intToString(l);
            group.emplace_back(ini.getInt(section, "MHZ" + number), ini.getInt(section, "KHZ" + number));
        }
    }
    closed = iniInt(ini, "Clsd") != 0;
    heliport = iniInt(ini, "Heli") != 0;
    isPrivate = iniInt(ini, "Prv") != 0;
    glider = iniInt(ini, "Gldr") != 0;
    towered = iniInt(ini, "Towered") != 0;
    military = iniInt(ini, "Military") != 0;
    patternAltitude = iniInt(ini, "TPAlt");
    accuracy = iniInt(ini, "Accuracy");
    // Comes last, when the runways, names and frequencies hold their new values: what a read
    // derives from them, such as the runway layout, must not be built from half-replaced data.
    afterRead();
}

void AirportElement::writeIni(IniFile& ini) {
    // An older form of this airport in the store loses its runway and group sections first.
    const std::int32_t oldRunways = ini.readCount("", "RunCnt", ini.getNumberedSectionLimit("Run"));
    // The old counts have to be used before RunCnt and FreqCnt are overwritten below. When an
    // airport shrinks from 3 runways to 1, the new count would no longer lead to Run1 and Run2.
    for (std::int32_t i = 0; i < oldRunways; ++i) ini.removeSection("Run" + intToString(i));
    const std::int32_t oldGroups = ini.readCount("", "FreqCnt", ini.getNumberedSectionLimit("Freq"));
    for (std::int32_t k = 0; k < oldGroups; ++k) ini.removeSection("Freq" + intToString(k));

    writeIniPosition(ini);
    setIniValue(ini, "Ident", ident);
    setIniValue(ini, "Name", name);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "Ele", intToString(elevation));
    setIniValue(ini, "Fuel", fuel);
    // Both counts must match the sections written further down, since readIni goes by them.
    setIniValue(ini, "RunCnt", ulongToString(runways.size()));
    setIniValue(ini, "FreqCnt", ulongToString(frequencies.size()));
    setIniFlag(ini, "Clsd", closed);
    setIniFlag(ini, "Heli", heliport);
    setIniFlag(ini, "Prv", isPrivate);
    setIniFlag(ini, "Gldr", glider);
    setIniFlag(ini, "Towered", towered);
    setIniFlag(ini, "Military", military);
    setIniValue(ini, "TPAlt", intToString(patternAltitude));
    // Tells the kind of element, as "AIRSPACE" does under the same key for airspaces; readIni does
    // not look at it.
    setIniValue(ini, "Type", "AIRPORT");
    setIniValue(ini, "Accuracy", intToString(accuracy));
    for (std::size_t i = 0; i < runways.size(); ++i)
        writeIniRunway(ini, "Run" + intToString(static_cast<std::int32_t>(i)), runways[i]);
    // Groups are numbered in the container's iteration order, so adding one can shift the numbers
    // of others. The Name key identifies a group, not its section number.
    std::int32_t k = 0;
    for (const auto& group : frequencies) {
        const std::string section = "Freq" + intToString(k++);
        // An empty group still gets its section with Count 0, so that reading brings it back.
        ini.setValue(section, "Count", ulongToString(group.second.size()));
        for (std::size_t l = 0; l < group.second.size(); ++l) {
            const std::string number = intToString(static_cast<std::int32_t>(l));
            ini.setValue(section, "MHZ" + number, intToString(group.second[l].first));
            ini.setValue(section, "KHZ" + number, intToString(group.second[l].second));
        }
        ini.setValue(section, "Name", group.first);
    }
}

}  // namespace altivue
