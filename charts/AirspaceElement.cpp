/*
 * Moves an airspace to and from its binary and ini forms and turns it into text for display. Both
 * readers replace the fields and vertices and end with updateBounds, which derives the polygon
 * flag, the bounds and the box area through getAirspaceBox. Vertices hold longitude in X and
 * latitude in Y throughout. Each writer must stay in step with its reader: the binary form depends
 * on the order of the fields, the ini form on the key names. The text methods treat the class "TP"
 * as a traffic pattern instead of an airspace class.
 */
#include "charts/AirspaceElement.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"

#include <cmath>
#include <cstring>

namespace altivue {

namespace {

// Size of one vertex in the binary form: longitude and latitude as two 8-byte floating-point
// numbers. readBinary checks the vertex count against it, so it must change together with the
// vertex layout.
constexpr std::size_t kVertexBytes = 16;

// Pairs a class code with the prose shown for it. Both members point to string literals, which
// last as long as the program, so no one has to free them.
struct ClassDescription {
    const char* code;
    const char* text;
};

// Searched from the top, so the first row would win if a code appeared twice. "TP" needs no row,
// because getDetailsText leaves out the class description for traffic patterns.
const ClassDescription kClassDescriptions[] = {
    {"NAS", "National Airspace System"},
    {"FIR",
     "Flight information region. Airspace of defined dimensions within which flight information service and alerting "
     "service are provided."},
    {"UIR",
     "Upper flight information region. An upper airspace of defined dimensions within which flight information service "
     "and alerting service are provided."},
    {"CTA", "Control area. A controlled airspace extending upwards from a specified limit above the earth."},
    {"OCA", "Oceanic control area. A Control Area extending upwards in the upper airspace."},
    {"UTA", "Upper control area. A Control Area extending upwards in the upper airspace."},
    {"TMA",
     "Terminal control area. Control area normally established at the confluence of ATS routes in the vicinity of one "
     "or more major aerodromes."},
    {"CTR",
     "Control zone. A controlled airspace extending upwards from the surface of the earth to a specified upper limit."},
    {"OTA", "Oceanic transition area."},
    {"SECTOR",
     "Control sector. A subdivision of a designated control area within which responsibility is assigned to one "
     "controller or to a small group of controllers."},
    {"TSA",
     "Temporary segregated area (FUA). Airspace of pre-defined dimensions within which activities require the "
     "reservation of airspace for the exclusive use of specific users during a predetermined period of time.\n(NATO) "
     "An area in which there are special restrictive measures employed to prevent or minimize interference between "
     "friendly forces.\nAn area under military jurisdiction in which special security measures are employed to prevent "
     "unauthorized entry."},
    {"CBA",
     "Cross border area (FUA). Airspace of defined dimensions, above the land areas or territorial waters of more than "
     "one state."},
    {"RCA",
     "Reduced co-ordination area (FUA). Portion of airspace of defined dimensions within which general aviation "
     "traffic is permitted ,,off-route'' without requiring general aviation traffic controllers to initiate "
     "co-ordination with OAT controllers."},
    {"RAS", "Regulated airspace (not otherwise covered)."},
    {"AWY", "Airway (corridor). A control area or portion thereof established in the form of a corridor."},
    {"MTR",
     "Military Training Route buffer. A control area or portion thereof, established in the form of a corridor around "
     "a military training route in order to protect it from other traffic."},
    {"PA",
     "Prohibited area. Airspace of defined dimensions, above the land areas or territorial waters of a State, within "
     "which the flight of aircraft is prohibited."},
    {"RA",
     "Restricted area. Airspace of defined dimensions, above the land areas or territorial waters of a State, within "
     "which the flight of aircraft is restricted in accordance with certain specified conditions."},
    {"DA",
     "Danger area. Airspace of defined dimensions within which activities dangerous to the flight of aircraft may "
     "exist at specified times."},
    {"ADIZ",
     "Air Defence Identification Zone. Special designated airspace of defined dimensions within which aircraft are "
     "required to comply with special identification and/or reporting procedures additional to those related to the "
     "provision of air traffic services (ATS)."},
    {"NO_FIR", "Airspace for which not even an FIR is defined."},
    {"POLITICAL", "Political/administrative area."},
    {"TRA",
     "Temporary reserved area (FUA). Airspace of pre-defined dimensions within which activities require the "
     "reservation of airspace during a predetermined period of time."},
    {"AA",
     "Alert area. Airspace which may contain a high volume of pilot training activities or unusual type of aerial "
     "activity, neither of which is hazardous to aircraft."},
    {"WA",
     "Warning area. A non-regulatory airspace of defined dimensions designated over international waters that contains "
     "activity which may be hazardous to aircraft not participating in the activity. The purpose of such warning areas "
     "is to warn non participating pilots of the potential danger."},
    {"PROTECT", "Airspace protected from specific air traffic."},
    {"AMA",
     "Minimum altitude area. The lowest altitude to be used under instrument meteorological conditions (IMC) which "
     "will provide a minimum vertical clearance of 300 m (1 000 ft) or in designated mountainous terrain 600 m (2 000 "
     "ft) above all obstacles located in the area specified."},
    {"ASR",
     "Altimeter setting region. Airspace of defined dimensions within which standardized altimeter setting procedures "
     "apply."},
    {"ADV", "Advisory Area. An area of defined dimensions within which air traffic advisory service is available."},
    {"UADV",
     "Upper Advisory Area. An area of defined dimensions in upper airspace within which air traffic advisory service "
     "is available."},
    {"ATZ",
     "Airport Traffic Zone. Airspace of defined dimensions established around an airport for the protection of airport "
     "traffic."},
    {"HTZ",
     "Helicopter traffic zone. Airspace of defined dimensions usually established around an heliport for the "
     "protection of heliport traffic."},
    {"MOA",
     "A military operations area (MOA) is airspace established outside Class A airspace to separate or segregate "
     "certain nonhazardous military activities from IFR traffic and to identify for VFR traffic where these activities "
     "are conducted."},
    {"NSA",
     "A National Security Area is a designated airspace through which flight is discouraged for reasons of national "
     "security. NSAs can be temporarily converted into restricted airspace by NOTAMs."},
};

// Looks for an exact, case-sensitive match of the code: "CTR" finds its row, "ctr" does not.
std::string describeClass(const std::string& airspaceClass) {
    for (const ClassDescription& d : kClassDescriptions)
        if (airspaceClass == d.code) return d.text;
    // Codes without a row, such as the single letters, get a generic line: "C" gives "Class C
    // airspace:".
    return "Class " + airspaceClass + " airspace:";
}

// A reference flag of the ini form: absent or empty reads as 1 (above mean sea level).
std::uint8_t iniReference(IniFile& ini, const std::string& key) {
    const std::string text = iniText(ini, key);
    // The empty text is tested before parsing because atoi would turn it into 0, which means above
    // ground level. A written "0" does stay 0.
    return text.empty() ? 1 : static_cast<std::uint8_t>(std::atoi(text.c_str()));
}

}  // namespace

// The order and width of these writes are the record format. The vertex count goes directly before
// the vertices, as readBinary needs it to know how many pairs follow.
void AirspaceElement::writeBinary(ByteWriter& out) {
    // readBinary does not read this code back, so it has to be consumed before that method is
    // called.
    out.s32(AIRSPACE);
    out.u8(excludes);
    out.u8(mslReferenceTop);
    out.u8(mslReferenceBottom);
    out.s32(top);
    out.s32(bottom);
    writeText(out, airspaceClass);
    writeText(out, name);
    writeText(out, remark);
    out.s32(static_cast<std::int32_t>(vertices.size()));
    for (const Vector2d& v : vertices) {
        out.f64(v.X);
        out.f64(v.Y);
    }
}

// Takes over where the type code ends and reads the fields in the order of writeBinary. Old
// vertices are dropped even if the new count turns out to be unusable.
void AirspaceElement::readBinary(ByteReader& in) {
    excludes = in.u8();
    mslReferenceTop = in.u8();
    mslReferenceBottom = in.u8();
    top = in.s32();
    bottom = in.s32();
    airspaceClass = readText(in);
    name = readText(in);
    remark = readText(in);
    const std::int32_t count = in.s32();
    vertices.clear();
    // A negative count reads as no vertices; a count beyond the record's bytes marks it damaged.
    if (count > 0 && static_cast<std::size_t>(count) > in.remaining() / kVertexBytes) {
        // Skips one byte more than is left, so the reader runs past its end, and the vertices stay
        // empty. With 40 bytes left, 40 / 16 allows 2 vertices, so a count of 3 ends here before
        // any memory is reserved. Dividing the bytes instead of multiplying the count avoids an
        // overflow.
        in.skip(in.remaining() + 1);
    } else if (count > 0) {
        vertices.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            // Two separate statements fix the order of the reads. As arguments of one call they
            // could be evaluated in either order, which would swap longitude and latitude.
            const double lon = in.f64();
            const double lat = in.f64();
            vertices.emplace_back(lon, lat);
        }
    }
    // Runs on the damaged and empty paths too, so that the polygon flag and the area match the
    // emptied list.
    updateBounds();
}

// Reads the fields by key, then the vertices from numbered sections: a VCount of 4 takes the
// sections "0" to "3". The two reference flags go through iniReference because their default is 1,
// not 0.
void AirspaceElement::readIni(IniFile& ini) {
    excludes = static_cast<std::uint8_t>(iniInt(ini, "excludes"));
    mslReferenceTop = iniReference(ini, "mslReferenceTop");
    mslReferenceBottom = iniReference(ini, "mslReferenceBottom");
    top = iniInt(ini, "Top");
    bottom = iniInt(ini, "Bot");
    airspaceClass = iniText(ini, "Class");
    name = iniText(ini, "name");
    remark = iniText(ini, "Rem");
    // Vertex i lies in the section named i; a count beyond the sections the file holds is cut there.
    const std::int32_t count = iniCount(ini, "", "VCount", ini.getNumberedSectionLimit(""));
    vertices.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string section = intToString(i);
        const double lat = std::atof(ini.getValue(section, "Lat").c_str());
        const double lon = std::atof(ini.getValue(section, "Long").c_str());
        // The longitude goes first, although it is read second, because X holds the longitude.
        vertices.emplace_back(lon, lat);
    }
    updateBounds();
}

// Uses the keys of readIni, including their mixed upper and lower case. VCount limits what is read
// back: a section numbered at or above it is not taken as a vertex.
void AirspaceElement::writeIni(IniFile& ini) {
    setIniValue(ini, "excludes", intToString(excludes));
    setIniValue(ini, "mslReferenceTop", intToString(mslReferenceTop));
    setIniValue(ini, "mslReferenceBottom", intToString(mslReferenceBottom));
    setIniValue(ini, "Top", intToString(top));
    setIniValue(ini, "Bot", intToString(bottom));
    setIniValue(ini, "Class", airspaceClass);
    setIniValue(ini, "name", name);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "VCount", intToString(static_cast<std::int32_t>(vertices.size())));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const std::string section = intToString(static_cast<std::int32_t>(i));
        ini.setValue(section, "Lat", doubleToString(vertices[i].Y));
        ini.setValue(section, "Long", doubleToString(vertices[i].X));
    }
    setIniValue(ini, "Type", "AIRSPACE");
}

// Leaves the vertices and bounds as they are. Both readers refill the vertices and then set
// isPolygon and boxArea anew through updateBounds.
void AirspaceElement::reset() {
    excludes = 0;
    // The same default that iniReference gives a missing flag: heights count from mean sea level.
    mslReferenceTop = mslReferenceBottom = 1;
    top = bottom = 0;
    airspaceClass.clear();
    name.clear();
    remark.clear();
    isPolygon = false;
    boxArea = 0;
}

// Compares the vertices by their local offsets from the first one, X to the east and Z to the
// north, but stores the original degrees of the vertex that set each extreme. Raw longitudes are
// never compared, so nothing here guarantees that west is the smaller number. An empty list
// returns a default box.
AirspaceBox getAirspaceBox(const std::vector<Vector2d>& vertices) {
    AirspaceBox box;
    if (vertices.empty()) return box;
    const Vector2d& first = vertices.front();
    // The box starts as a point at the first vertex; with a single vertex it stays that, with an
    // area of 0.
    box.bounds = {first.X, first.Y, first.X, first.Y};
    // The zeros are the first vertex's own offsets, as it is the origin of the projection. That is
    // why the loop can start at 1, and why the minima never rise above 0 nor the maxima fall below
    // it.
    double minEast = 0, maxEast = 0, minNorth = 0, maxNorth = 0;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const Vector2d& v = vertices[i];
        const Vector3d local = getLocalProjection(first.X, first.Y, v.X, v.Y, 0.0, kLocalHalfSize);
        // Strict comparisons: on a tie the earlier vertex stays.
        if (local.X < minEast) {
            box.bounds.west = v.X;
            minEast = local.X;
        }
        if (local.Z > maxNorth) {
            box.bounds.north = v.Y;
            maxNorth = local.Z;
        }
        if (local.X > maxEast) {
            box.bounds.east = v.X;
            maxEast = local.X;
        }
        if (local.Z < minNorth) {
            box.bounds.south = v.Y;
            minNorth = local.Z;
        }
    }
    // This is the area of the enclosing box, not of the polygon, in squared local units. Offsets
    // from -200 to 300 east and from 0 to 400 north give 500 * 400 = 200000.
    box.area = std::fabs(maxEast - minEast) * std::fabs(maxNorth - minNorth);
    return box;
}

// Has to run after each change of the vertices, since the flag, the bounds and the area are stored
// and not computed on demand.
void AirspaceElement::updateBounds() {
    // Two vertices are enough to count as a polygon; a single one is treated as a point.
    isPolygon = vertices.size() > 1;
    boxArea = 0;
    // Without vertices there is nothing to measure: the bounds keep their earlier value, while the
    // flag and the area are already cleared.
    if (vertices.empty()) return;
    const AirspaceBox box = getAirspaceBox(vertices);
    bounds = box.bounds;
    boxArea = box.area;
}

// An index outside the list, and so any index on an empty list, gives the element's position
// instead of reading beyond the vector.
Vector2d AirspaceElement::getPoint(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= vertices.size()) return getPosition();
    return vertices[static_cast<std::size_t>(index)];
}

// The short form is just "Class D". The long form puts the class, the height range and, if there
// is one, the name on lines of their own: class D from 0 above ground with no upper limit gives
// "Class: D" and then "[SFC - UNL]".
std::string AirspaceElement::getDisplayName(bool withType, bool metric) {
    // Tested first because "TP" is no class letter; its label carries neither heights nor a name.
    if (airspaceClass == "TP") return withType ? "Traffic Pattern" : "TP";
    if (!withType) return "Class " + airspaceClass;
    std::string label = excludes ? "EXCLUDED from " : "";
    label += "Class: " + airspaceClass + "\n";
    // A missing lower limit and 0 above ground both mean the surface. A bottom of 0 above mean sea
    // level is a different height and is written out with MSL.
    if (bottom == kUnlimitedHeight || (bottom == 0 && mslReferenceBottom == 0))
        label += "[SFC - ";
    else
        label += "[" + heightText(bottom, metric) + (mslReferenceBottom ? " MSL - " : " AGL - ");
    // Tested before heightText, so that the marker for no upper limit is not printed as a height.
    if (top == kUnlimitedHeight)
        label += "UNL]";
    else
        label += heightText(top, metric) + (mslReferenceTop ? " MSL" : " AGL") + "]";
    if (!name.empty()) label += "\n" + name;
    return label;
}

// Builds one string of entries joined by backslashes. The raw literals at both ends hold a
// backslash followed by a letter, so the final one is two characters and not a line break.
std::string AirspaceElement::getDetailsText(bool metric) {
    const bool pattern = airspaceClass == "TP";
    std::string text = R"(\R)";
    if (pattern) {
        std::string entry = "Traffic Pattern";
        // The height is added here because the display name of a pattern has none. A top of 0 adds
        // no height.
        if (top != 0) entry += ": " + heightText(top, metric) + (mslReferenceTop ? " MSL" : " AGL");
        text += textEntry(entry);
    } else {
        text += textEntry("Airspace " + getDisplayName(true, metric));
    }
    if (!remark.empty()) text += "\\" + remarkBlock(remark);
    // Patterns end after their remark; the class description and the usage notice are for real
    // airspace classes.
    if (!pattern) {
        text += "\\" + headingEntry("Class description:");
        text += "\\" + textEntry(describeClass(airspaceClass));
        text += "\\" + textEntry(
                           "Please check the applicable laws and official publications to get detailed information "
                           "for a safe and lawful airspace usage.\n");
    }
    return text + R"(\n)";
}

}  // namespace altivue
