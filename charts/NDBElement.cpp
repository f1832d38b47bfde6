#include "charts/NDBElement.h"

#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {

void NDBElement::writeBinary(ByteWriter& out) {
    out.s32(NDB);
    writePosition(out);
    out.s32(frequency);
    writeText(out, ident);
    writeText(out, name);
    writeText(out, remark);
    out.boolean(highAltUsage);
    out.boolean(lowAltUsage);
    out.boolean(usedByAirways);
    out.f32(magneticVariation);
}

void NDBElement::readBinary(ByteReader& in) {
    readPosition(in);
    frequency = in.s32();
    ident = readText(in);
    name = readText(in);
    remark = readText(in);
    highAltUsage = in.boolean();
    lowAltUsage = in.boolean();
    usedByAirways = in.boolean();
    magneticVariation = in.f32();
}

void NDBElement::readIni(IniFile& ini) {
    readIniPosition(ini);
    frequency = iniInt(ini, "Freq");
    ident = iniText(ini, "Ident");
    name = iniText(ini, "Name");
    remark = iniText(ini, "Rem");
    highAltUsage = iniFlag(ini, "highAltUsage");
    lowAltUsage = iniFlag(ini, "lowAltUsage");
    usedByAirways = iniFlag(ini, "usedByAirways");
    magneticVariation = static_cast<float>(iniDouble(ini, "magneticVariation"));
}

void NDBElement::writeIni(IniFile& ini) {
    writeIniPosition(ini);
    setIniValue(ini, "Freq", intToString(frequency));
    setIniValue(ini, "Ident", ident);
    setIniValue(ini, "Name", name);
    setIniValue(ini, "Rem", remark);
    setIniFlag(ini, "highAltUsage", highAltUsage);
    setIniFlag(ini, "lowAltUsage", lowAltUsage);
    setIniFlag(ini, "usedByAirways", usedByAirways);
    setIniValue(ini, "magneticVariation", floatToString(magneticVariation));
    setIniValue(ini, "Type", "NDB");
}

void NDBElement::reset() {
    longitude = latitude = 0;
    remark.clear();
    frequency = 0;
    ident.clear();
    name.clear();
    highAltUsage = lowAltUsage = usedByAirways = false;
    magneticVariation = -2000.0f;
}

std::string NDBElement::getDisplayName(bool withType, bool) {
    return withType ? ident + " - NDB " + name : ident;
}

}  // namespace altivue
