#include "charts/AirwayElement.h"

#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {

void AirwayElement::writeBinary(ByteWriter& out) {
    out.s32(AIRWAY_SEGMENT);
    out.f64(start.X);
    out.f64(start.Y);
    out.f64(end.X);
    out.f64(end.Y);
    out.boolean(oneDirection);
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

void AirwayElement::readBinary(ByteReader& in) {
    start.X = in.f64();
    start.Y = in.f64();
    end.X = in.f64();
    end.Y = in.f64();
    oneDirection = in.boolean();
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
    oneDirection = iniFlag(ini, "SD");
    name = iniText(ini, "Name");
    remark = iniText(ini, "Rem");
    mea = iniInt(ini, "mea");
    meaAvail = iniFlag(ini, "meaAvail");
    moca = iniInt(ini, "moca");
    mocaAvail = iniFlag(ini, "mocaAvail");
    maa = iniInt(ini, "maa");
    maaAvail = iniFlag(ini, "maaAvail");
    highAltUsage = iniFlag(ini, "highAltUsage");
    lowAltUsage = iniFlag(ini, "lowAltUsage");
}

void AirwayElement::writeIni(IniFile& ini) {
    setIniValue(ini, "startLong", doubleToString(start.X));
    setIniValue(ini, "startLat", doubleToString(start.Y));
    setIniValue(ini, "endLong", doubleToString(end.X));
    setIniValue(ini, "endLat", doubleToString(end.Y));
    setIniFlag(ini, "SD", oneDirection);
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
    setIniValue(ini, "Type", "AIRWAY_SEGMENT");
}

void AirwayElement::reset() {
    start = end = Vector2d();
    oneDirection = meaAvail = mocaAvail = maaAvail = highAltUsage = lowAltUsage = false;
    name.clear();
    remark.clear();
    mea = moca = maa = 0;
}

std::string AirwayElement::getDisplayName(bool withType, bool) {
    return withType ? name + " - Airway" : name;
}

}  // namespace altivue
