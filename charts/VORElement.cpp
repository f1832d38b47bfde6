#include "charts/VORElement.h"

#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {

void VORElement::writeBinary(ByteWriter& out) {
    out.s32(VOR);
    writePosition(out);
    out.s32(mhz);
    out.s32(khz);
    writeText(out, ident);
    writeText(out, name);
    writeText(out, fss);
    writeText(out, remark);
    out.s32(vorType);
    writeText(out, tacan);
    out.boolean(highAltUsage);
    out.boolean(lowAltUsage);
    out.boolean(usedByAirways);
    out.f32(magneticVariation);
}

void VORElement::readBinary(ByteReader& in) {
    readPosition(in);
    mhz = in.s32();
    khz = in.s32();
    ident = readText(in);
    name = readText(in);
    fss = readText(in);
    remark = readText(in);
    vorType = in.s32();
    tacan = readText(in);
    highAltUsage = in.boolean();
    lowAltUsage = in.boolean();
    usedByAirways = in.boolean();
    magneticVariation = in.f32();
}

void VORElement::readIni(IniFile& ini) {
    readIniPosition(ini);
    mhz = iniInt(ini, "MHZ");
    khz = iniInt(ini, "KHZ");
    ident = iniText(ini, "Ident");
    name = iniText(ini, "Name");
    fss = iniText(ini, "FSS");
    remark = iniText(ini, "Rem");
    vorType = iniInt(ini, "VORType");
    tacan = iniText(ini, "Tacan");
    highAltUsage = iniFlag(ini, "highAltUsage");
    lowAltUsage = iniFlag(ini, "lowAltUsage");
    usedByAirways = iniFlag(ini, "usedByAirways");
    magneticVariation = static_cast<float>(iniDouble(ini, "magneticVariation"));
}

void VORElement::writeIni(IniFile& ini) {
    writeIniPosition(ini);
    setIniValue(ini, "MHZ", intToString(mhz));
    setIniValue(ini, "KHZ", intToString(khz));
    setIniValue(ini, "Ident", ident);
    setIniValue(ini, "Name", name);
    setIniValue(ini, "FSS", fss);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "VORType", intToString(vorType));
    setIniValue(ini, "Tacan", tacan);
    setIniFlag(ini, "highAltUsage", highAltUsage);
    setIniFlag(ini, "lowAltUsage", lowAltUsage);
    setIniFlag(ini, "usedByAirways", usedByAirways);
    setIniValue(ini, "magneticVariation", floatToString(magneticVariation));
    setIniValue(ini, "Type", "VOR");
}

void VORElement::reset() {
    longitude = latitude = 0;
    remark.clear();
    mhz = khz = vorType = 0;
    ident.clear();
    name.clear();
    fss.clear();
    tacan.clear();
    highAltUsage = lowAltUsage = usedByAirways = false;
    magneticVariation = -2000.0f;
}

std::string VORElement::getDisplayName(bool withType, bool) {
    return withType ? ident + " - VOR " + name : ident;
}

}  // namespace altivue
