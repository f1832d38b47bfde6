/*
 * Holds the constant table that ties each chart element type id to its names, its element and
 * factory makers, its first edit form and, for obstructions, a height reading. Callers take the
 * whole table from chartElementKinds or one row from findChartElementKind, and factories keep
 * references to the rows. The table is a compile-time constant that stores only the addresses of
 * the forms, while the form vectors are filled during program start, so another file's static
 * initialiser must not read form rows through it.
 */
#include "charts/ChartElementKinds.h"

#include "charts/AirportElement.h"
#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "charts/ChartElementFactories.h"
#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"

namespace altivue {

namespace {

// The text of the Type row equals the kind's typeName in the table, as in the other kinds' forms;
// keep the two alike. Long and Lat are the keys prepareWorkingCopy fills when an edit is given a
// position, so a kind with formTakesPosition set needs both under these names.
const std::vector<SettingRow> kMarkForm = {
    {"Type", "Type: ", "MARK", kInfoRow},     {"Long", "Longitude: ", "8", kDecimalRow},
    {"Lat", "Latitude: ", "49", kDecimalRow}, {"Name", "Name: ", "Mark", kTextRow},
    {"Rem", "Remarks: ", "-", kTextRow},
};

// Of the five check boxes only pub starts at 1.
const std::vector<SettingRow> kWaypointForm = {
    {"Type", "Type: ", "WAYPOINT", kInfoRow},
    {"Long", "Longitude: ", "8", kDecimalRow},
    {"Lat", "Latitude: ", "49", kDecimalRow},
    {"Ident", "Identifier: ", "XXX", kTextRow},
    {"Rem", "Remarks: ", "-", kTextRow},
    {"highAltUsage", "Used for high ifr", "0", kCheckBoxRow},
    {"lowAltUsage", "Used for low ifr", "0", kCheckBoxRow},
    {"usedByAirways", "Used by airways", "0", kCheckBoxRow},
    {"pub", "Public", "1", kCheckBoxRow},
    {"rp", "Reporting Point", "0", kCheckBoxRow},
};

// AGL and MSL are separate inputs; nothing in the form derives one from the other.
const std::vector<SettingRow> kObstructionForm = {
    {"Type", "Type: ", "OBSTRUCTION", kInfoRow},
    {"Long", "Longitude: ", "8", kDecimalRow},
    {"Lat", "Latitude: ", "49", kDecimalRow},
    {"Group", "Group of Obstacles?", "0", kCheckBoxRow},
    {"AGL", "Altitude AGL: ", "0", kIntegerRow},
    {"MSL", "Altitude MSL: ", "0", kIntegerRow},
    {"Rem", "Remarks: ", "-", kTextRow},
    {"knownLighting", "Lighting available", "0", kCheckBoxRow},
    {"accuratePosition", "Accurate position", "0", kCheckBoxRow},
};

// Labels are 8-bit (Latin-1) text: 0xB0 is the degree sign.
const std::vector<SettingRow> kNDBForm = {
    {"Type", "Type: ", "NDB", kInfoRow},
    {"Long", "Longitude: ", "8", kDecimalRow},
    {"Lat", "Latitude: ", "49", kDecimalRow},
    {"Ident", "Identifier: ", "XXX", kTextRow},
    {"Name", "Name: ", "NDB", kTextRow},
    {"Freq", "Frequency (kHz): ", "0", kIntegerRow},
    {"Rem", "Remarks: ", "-", kTextRow},
    {"highAltUsage", "Used for high ifr", "0", kCheckBoxRow},
    {"lowAltUsage", "Used for low ifr", "0", kCheckBoxRow},
    {"usedByAirways", "Used by airways", "0", kCheckBoxRow},
    {"magneticVariation", "Magnetic Variation [\xb0]:", "-2000", kDecimalRow},
};

// The frequency is entered in two whole-number rows, MHZ and KHZ. VORType has its own key because
// Type already holds the kind's name. The first entry of its list is what runForm stores when the
// copy has no VORType, so moving VORTAC from the front changes the starting value.
const std::vector<SettingRow> kVORForm = {
    {"Type", "Type: ", "VOR", kInfoRow},
    {"Long", "Longitude: ", "8", kDecimalRow},
    {"Lat", "Latitude: ", "49", kDecimalRow},
    {"MHZ", "Frequency (Megahertz): ", "0", kIntegerRow},
    {"KHZ", "Frequency (Kilohertz): ", "0", kIntegerRow},
    {"Ident", "Identifier: ", "XXX", kTextRow},
    {"Name", "Name: ", "VOR", kTextRow},
    {"FSS", "Flight Service Stations: ", "-", kTextRow},
    {"Rem", "Remarks: ", "-", kTextRow},
    {"Tacan", "Tacan channel: ", "", kTextRow},
    {"VORType", "VOR-Type: ", "VORTAC;VOR;VORDME;TACAN", kChoiceRow},
    {"highAltUsage", "Used for high ifr", "0", kCheckBoxRow},
    {"lowAltUsage", "Used for low ifr", "0", kCheckBoxRow},
    {"usedByAirways", "Used by airways", "0", kCheckBoxRow},
    {"magneticVariation", "Magnetic Variation [\xb0]:", "0", kDecimalRow},
};

// There are no Long and Lat rows, which is why the table sets formTakesPosition to false for this
// kind; the coordinates are entered in the vertex forms. VCount decides how many of those
// AirspaceFactory shows next, four with the default.
const std::vector<SettingRow> kAirspaceForm = {
    {"Type", "Type: ", "AIRSPACE", kInfoRow},    {"Top", "Top (MSL): ", "0", kIntegerRow},
    {"Bot", "Bottom (MSL): ", "0", kIntegerRow}, {"Class", "Class: ", "D", kTextRow},
    {"Rem", "Remarks: ", "-", kTextRow},         {"VCount", "#Vertices: ", "4", kIntegerRow},
};

// Start and End hold the index of a chart element, which AirwayFactory::runForms turns into
// coordinates after Ok. Each of mea, moca and maa has its own Avail box, so the number alone does
// not tell whether the altitude is available.
const std::vector<SettingRow> kAirwayForm = {
    {"Type", "Type: ", "AIRWAY_SEGMENT", kInfoRow},
    {"Start", "Start: ", "0", kChartElementRow},
    {"End", "End: ", "0", kChartElementRow},
    {"Name", "Name: ", "Airway", kTextRow},
    {"Rem", "Remarks: ", "-", kTextRow},
    {"SD", "Only one direction", "1", kCheckBoxRow},
    {"mea", "MEA: ", "0", kIntegerRow},
    {"meaAvail", "MEA available", "0", kCheckBoxRow},
    {"moca", "MOCA: ", "0", kIntegerRow},
    {"mocaAvail", "MOCA available", "0", kCheckBoxRow},
    {"maa", "MAA: ", "0", kIntegerRow},
    {"maaAvail", "MAA available", "0", kCheckBoxRow},
    {"highAltUsage", "High altitude usage", "0", kCheckBoxRow},
    {"lowAltUsage", "Low altitude usage", "0", kCheckBoxRow},
};

// RunCnt and FreqCnt decide how many forms AirportFactory shows after this one: with 1 in both,
// the airport form is followed by one runway form and one frequency form. The comma in the Fuel
// default is plain text, since only choice rows are split, and they split at ';'.
const std::vector<SettingRow> kAirportForm = {
    {"Type", "Type: ", "AIRPORT", kInfoRow},
    {"Long", "Longitude: ", "8", kDecimalRow},
    {"Lat", "Latitude: ", "49", kDecimalRow},
    {"Ident", "Identifier: ", "XXXX", kTextRow},
    {"Name", "Name: ", "Airport", kTextRow},
    {"Rem", "Remarks: ", "-", kTextRow},
    {"Ele", "Elevation: ", "0", kIntegerRow},
    {"Fuel", "Fuel: ", "100LL, JETA1", kTextRow},
    {"Clsd", "Closed", "0", kCheckBoxRow},
    {"Heli", "Heliport", "0", kCheckBoxRow},
    {"Prv", "Private", "0", kCheckBoxRow},
    {"Gldr", "Glider activities", "0", kCheckBoxRow},
    {"FreqCnt", "#Frequencies: ", "1", kIntegerRow},
    {"RunCnt", "#Runways: ", "1", kIntegerRow},
    {"Towered", "Towered Airport", "0", kCheckBoxRow},
    {"Military", "Military Airport", "0", kCheckBoxRow},
    {"TPAlt", "Traffic Pattern Altitude (AGL):", "1000", kIntegerRow},
};

// Gives each element class a plain function that fits the makeElement pointer of a row; the class
// must be constructible without arguments.
template <typename Element>
std::unique_ptr<IChartElement> make() {
    return std::make_unique<Element>();
}

// The cast is unchecked, so the element must really be an ObstructionElement. Callers have to take
// this function from the row of the element's own type. The stored msl is returned without
// conversion.
double obstacleTopFeet(const IChartElement& element) {
    return static_cast<const ObstructionElement&>(element).msl;
}

// Shortens the makeFactory column. Kinds with a single form name ChartElementFactory itself, and
// those with their own runForms name the derived class.
template <typename Factory>
constexpr auto factory = &makeChartElementFactory<Factory>;

// Append a row for a new kind (its type id added to ChartElementType.h).
constexpr std::array<ChartElementKind, kChartElementTypeCount> kKinds = {{
    {AIRSPACE, "AIRSPACE", L"Airspace", "AirspaceFactory", make<AirspaceElement>, factory<AirspaceFactory>,
     &kAirspaceForm, false, nullptr},
    {AIRWAY_SEGMENT, "AIRWAY_SEGMENT", L"Airway", "AirwayFactory", make<AirwayElement>, factory<AirwayFactory>,
     &kAirwayForm, false, nullptr},
    {WAYPOINT, "WAYPOINT", L"Waypoint", "WaypointFactory", make<WaypointElement>, factory<ChartElementFactory>,
     &kWaypointForm, true, nullptr},
    {MARK, "MARK", L"Mark", "MarkFactory", make<MarkElement>, factory<ChartElementFactory>, &kMarkForm, true, nullptr},
    {NDB, "NDB", L"NDB", "NDBFactory", make<NDBElement>, factory<ChartElementFactory>, &kNDBForm, true, nullptr},
    {VOR, "VOR", L"VOR", "VORFactory", make<VORElement>, factory<ChartElementFactory>, &kVORForm, true, nullptr},
    {AIRPORT, "AIRPORT", L"Airport", "AirportFactory", make<AirportElement>, factory<AirportFactory>, &kAirportForm,
     true, nullptr},
    {OBSTRUCTION, "OBSTRUCTION", L"Obstruction", "ObstructionFactory", make<ObstructionElement>,
     factory<ChartElementFactory>, &kObstructionForm, true, obstacleTopFeet},
}};

// The array always has eight rows, so one left out is filled with zeros and counts as a second
// AIRSPACE, whose id is 0. The count for that type becomes 2 and the build stops here, as it does
// when one id is listed twice.
static_assert(coversEveryChartElementTypeOnce(kKinds), "every chart element type has exactly one row");

}  // namespace

// The position of a row is not its type id: row 2 is WAYPOINT, whose id is 3. Use
// findChartElementKind to look up an id.
const std::array<ChartElementKind, kChartElementTypeCount>& chartElementKinds() {
    return kKinds;
}

// Takes an int rather than the enum so that a number from a record can be passed before it is
// checked. The ids run from 0 to 7, so 8 or -1 yields null, which callers must test for.
const ChartElementKind* findChartElementKind(int type) {
    return findChartElementRow(kKinds, type);
}

}  // namespace altivue
