/*
 * Stores, merges and describes route points, each an identifier at a position with a remark and
 * five flags. The binary functions must agree on field order, the INI functions on keys. A
 * duplicate is confirmed by type, distance and identifier before its remark and flags are folded
 * in.
 */
#include "charts/WaypointElement.h"

#include "core/Geo.h"
#include "core/IniFile.h"

namespace altivue {

namespace {

constexpr double kDuplicateDistanceMetres = 3000.0;

}  // namespace

bool WaypointElement::isDuplicateOf(IChartElement* other) {
    if (!other || other->getType() != WAYPOINT) return false;
    const Vector2d there = other->getPosition();
    // Negating the less-than test also rejects a distance that is not a number; a greater-or-equal
    // test would let it through to the identifier comparison.
    if (!(getDistance(longitude, latitude, there.X, there.Y) < kDuplicateDistanceMetres)) return false;
    return static_cast<WaypointElement*>(other)->ident == ident;
}

void WaypointElement::mergeDuplicate(IChartElement* other) {
    if (!other || other->getType() != WAYPOINT) return;
    auto* waypoint = static_cast<WaypointElement*>(other);
    if (waypoint->remark != remark) remark = remark + " " + waypoint->remark;
    highAltUsage = highAltUsage || waypoint->highAltUsage;
    lowAltUsage = lowAltUsage || waypoint->lowAltUsage;
    usedByAirways = usedByAirways || waypoint->usedByAirways;
    // Flags are joined by "or", so a single public record makes the merged point public and
    // thereby findable by name.
    pub = pub || waypoint->pub;
    rp = rp || waypoint->rp;
}

void WaypointElement::writeBinary(ByteWriter& out) {
    out.s32(WAYPOINT);
    writePosition(out);
    writeText(out, ident);
    writeText(out, remark);
    for (bool flag : {highAltUsage, lowAltUsage, usedByAirways, pub, rp}) out.boolean(flag);
}

void WaypointElement::readBinary(ByteReader& in) {
    readPosition(in);
    ident = readText(in);
    remark = readText(in);
    // The flags must be listed in the order writeBinary uses; swapping two would still read
    // without error but exchange their meanings.
    for (bool* flag : {&highAltUsage, &lowAltUsage, &usedByAirways, &pub, &rp}) *flag = in.boolean();
}

void WaypointElement::readIni(IniFile& ini) {
    readIniPosition(ini);
    remark = iniText(ini, "Rem");
    ident = iniText(ini, "Ident");
    highAltUsage = iniFlag(ini, "highAltUsage");
    lowAltUsage = iniFlag(ini, "lowAltUsage");
    usedByAirways = iniFlag(ini, "usedByAirways");
    pub = iniFlag(ini, "pub");
    rp = iniFlag(ini, "rp");
}

void WaypointElement::writeIni(IniFile& ini) {
    writeIniPosition(ini);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "Ident", ident);
    setIniValue(ini, "Type", "WAYPOINT");
    setIniFlag(ini, "highAltUsage", highAltUsage);
    setIniFlag(ini, "lowAltUsage", lowAltUsage);
    setIniFlag(ini, "usedByAirways", usedByAirways);
    setIniFlag(ini, "pub", pub);
    setIniFlag(ini, "rp", rp);
}

void WaypointElement::reset() {
    longitude = 0;
    latitude = 0;
    ident = "0000";
    remark.clear();
    highAltUsage = lowAltUsage = usedByAirways = rp = false;
    pub = true;
}

std::string WaypointElement::getDisplayName(bool withType, bool) {
    if (!withType) return ident;
    // For a point that is not public the typed form hides the identifier, while the short form
    // above still returns it.
    return pub ? ident + " - Waypoint" : "Waypoint (non public)";
}

}  // namespace altivue
