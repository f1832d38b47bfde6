/*
 * Stores one airway leg as a binary record or as INI keys, and describes it as text for display.
 * The binary reader and writer depend on the same field order, while the INI pair depends on
 * matching key names. The three altitudes travel with flags that decide whether the details text
 * mentions them.
 */
#include "charts/AirwayElement.h"

#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {

// The type number goes first so that a reader can choose the element class before the fields
// follow.
void AirwayElement::writeBinary(ByteWriter& out) {
    out.s32(AIRWAY_SEGMENT);
    out.f64(start.X);
    out.f64(start.Y);
    out.f64(end.X);
    out.f64(end.Y);
    out.u8(oneDirection);
    writeText(out, name);
    writeText(out, remark);
    out.s32(mea);
    out.boolean(meaAvail);
    out.s32(moca);
    out.boolean(mocaAvail);
    out.s32(maa);
    out.boolean(maaAvail);
    out.boolean(highAltUsage);
    out.boolean(lowAltUsage);
}

// Starts at the start longitude: the caller must already have consumed the type number written by
// writeBinary. There are no field markers, so a changed order here must be matched there.
void AirwayElement::readBinary(ByteReader& in) {
    start.X = in.f64();
    start.Y = in.f64();
    end.X = in.f64();
    end.Y = in.f64();
    oneDirection = in.u8();
    name = readText(in);
    remark = readText(in);
    mea = in.s32();
    meaAvail = in.boolean();
    moca = in.s32();
    mocaAvail = in.boolean();
    maa = in.s32();
    maaAvail = in.boolean();
    highAltUsage = in.boolean();
    lowAltUsage = in.boolean();
}

void AirwayElement::readIni(IniFile& ini) {
    start = Vector2d(iniDouble(ini, "startLong"), iniDouble(ini, "startLat"));
    end = Vector2d(iniDouble(ini, "endLong"), iniDouble(ini, "endLat"));
    // The cast keeps the low eight bits, so 1 stays 1 but 256 would become 0.
    oneDirection = static_cast<std::uint8_t>(iniInt(ini, "SD"));
    name = iniText(ini, "Name");
    remark = iniText(ini, "Rem");
    mea = iniInt(ini, "mea");
    meaAvail = iniInt(ini, "meaAvail") != 0;
    moca = iniInt(ini, "moca");
    mocaAvail = iniInt(ini, "mocaAvail") != 0;
    maa = iniInt(ini, "maa");
    maaAvail = iniInt(ini, "maaAvail") != 0;
    highAltUsage = iniInt(ini, "highAltUsage") != 0;
    lowAltUsage = iniInt(ini, "lowAltUsage") != 0;
}

void AirwayElement::writeIni(IniFile& ini) {
    setIniValue(ini, "startLong", doubleToString(start.X));
    setIniValue(ini, "startLat", doubleToString(start.Y));
    setIniValue(ini, "endLong", doubleToString(end.X));
    setIniValue(ini, "endLat", doubleToString(end.Y));
    setIniValue(ini, "SD", intToString(oneDirection));
    setIniValue(ini, "Name", name);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "mea", intToString(mea));
    setIniFlag(ini, "meaAvail", meaAvail);
    setIniValue(ini, "moca", intToString(moca));
    setIniFlag(ini, "mocaAvail", mocaAvail);
    setIniValue(ini, "maa", intToString(maa));
    setIniFlag(ini, "maaAvail", maaAvail);
    setIniFlag(ini, "highAltUsage", highAltUsage);
    setIniFlag(ini, "lowAltUsage", lowAltUsage);
    // Written for whoever picks the class of the section; readIni does not look at it.
    setIniValue(ini, "Type", "AIRWAY_SEGMENT");
}

void AirwayElement::reset() {
    start = end = Vector2d();
    oneDirection = 0;
    meaAvail = mocaAvail = maaAvail = highAltUsage = lowAltUsage = false;
    name = "unnamed";
    remark.clear();
    mea = moca = maa = 0;
}

std::string AirwayElement::getDisplayName(bool withType, bool) {
    return withType ? name + " - Airway" : name;
}

// Altitudes without their flag are left out, but the usage entry is added regardless, so the text
// has at least one entry.
std::string AirwayElement::getDetailsText(bool metric) {
    std::string text = R"(\R)";
    std::string separator;
    const auto add = [&](const std::string& entry) {
        text += separator + entry;
        // Set after the first entry, so a backslash stands between entries and none before the
        // first.
        separator = "\\";
    };
    if (meaAvail) add(textEntry("MEA (min. enroute altitude): " + heightText(mea, metric) + " msl"));
    if (mocaAvail) add(textEntry("MOCA (min. obstruction clearence altitude): " + heightText(moca, metric) + " msl"));
    if (maaAvail) add(textEntry("MAA (max. authorized altitude): " + heightText(maa, metric) + " msl"));
    const char* usage = highAltUsage && lowAltUsage ? "high and low" : highAltUsage ? "high" : "low";
    add(textEntry(std::string("Airway is used for ") + usage + " altitudes."));
    if (!remark.empty()) add(remarkBlock(remark));
    return text + R"(\n)";
}

}  // namespace altivue
