/*
 * Stores an obstacle as a binary record or as INI keys, restores it from either, and builds the
 * texts shown for it. The binary form carries no field names, so writeBinary and readBinary rely
 * on the same field order, while the INI pair relies on equal keys. The metric choice touches only
 * the display texts, never the stored heights.
 */
#include "charts/ObstructionElement.h"

#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {

void ObstructionElement::writeBinary(ByteWriter& out) {
    out.s32(OBSTRUCTION);
    writePosition(out);
    out.boolean(group);
    out.s32(agl);
    out.s32(msl);
    out.boolean(knownLighting);
    out.boolean(accuratePosition);
    writeText(out, remark);
}

// The type value that writeBinary puts first is not read here: the reader must already stand at
// the position. A field added to one method must be added at the same place in the other.
void ObstructionElement::readBinary(ByteReader& in) {
    readPosition(in);
    group = in.boolean();
    agl = in.s32();
    msl = in.s32();
    knownLighting = in.boolean();
    accuratePosition = in.boolean();
    remark = readText(in);
}

void ObstructionElement::readIni(IniFile& ini) {
    readIniPosition(ini);
    group = iniInt(ini, "Group") != 0;
    agl = iniInt(ini, "AGL");
    msl = iniInt(ini, "MSL");
    knownLighting = iniInt(ini, "knownLighting") != 0;
    accuratePosition = iniInt(ini, "accuratePosition") != 0;
    remark = iniText(ini, "Rem");
}

void ObstructionElement::writeIni(IniFile& ini) {
    writeIniPosition(ini);
    setIniFlag(ini, "Group", group);
    setIniValue(ini, "AGL", intToString(agl));
    setIniValue(ini, "MSL", intToString(msl));
    setIniFlag(ini, "knownLighting", knownLighting);
    setIniFlag(ini, "accuratePosition", accuratePosition);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "Type", "OBSTRUCTION");
}

void ObstructionElement::reset() {
    longitude = latitude = 0;
    remark.clear();
    group = knownLighting = accuratePosition = false;
    agl = msl = 0;
}

std::string ObstructionElement::getDisplayName(bool withType, bool metric) {
    // The height carries no unit of its own here, unlike in getDetailsText, which appends one.
    return withType ? heightText(msl, metric) + " MSL - Obstruction" : "Obstruction";
}

std::string ObstructionElement::getDetailsText(bool metric) {
    std::string lights = knownLighting ? "Lights available" : "No lights available";
    if (!accuratePosition) lights += ", position may be inaccurate";
    const std::string unit = metric ? " m" : " feet";
    std::string text = R"(\R)" + textEntry(lights);
    text += "\\" + headingEntry("Altitude MSL: " + heightText(msl, metric) + unit);
    text += "\\" + headingEntry("Altitude AGL: " + heightText(agl, metric) + unit);
    if (!remark.empty()) text += "\\" + remarkBlock(remark);
    return text + R"(\n)";
}

}  // namespace altivue
