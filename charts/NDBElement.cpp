/*
 * Converts an NDB between its binary record and its ini form, and folds duplicate records of one
 * station into a single element. The binary form depends on field order, the ini form on key
 * names. The defaults set by reset matter to merging, which recognises some of them as values
 * still missing.
 */
#include "charts/NDBElement.h"

#include "charts/VORElement.h"
#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {

// The type is tested before the cast, so another kind of element with the same ident and position
// never matches.
bool NDBElement::isDuplicateOf(IChartElement* other) {
    if (!other || other->getType() != NDB) return false;
    return isSameStation(getPosition(), other->getPosition(), ident, static_cast<NDBElement*>(other)->ident);
}

// This element's values win, and the other record only fills gaps: a frequency of 0 or -1, an
// empty name or an unset variation. Differing remarks are joined, so "A" and "B" become "A B". A
// usage flag ends as 1 if either record has it set.
void NDBElement::mergeDuplicate(IChartElement* other) {
    if (!other || other->getType() != NDB) return;
    const auto* o = static_cast<NDBElement*>(other);
    if (frequency == 0 || frequency == -1) frequency = o->frequency;
    if (o->remark != remark) remark += " " + o->remark;
    if (name.empty()) name = o->name;
    highAltUsage = highAltUsage || o->highAltUsage;
    lowAltUsage = lowAltUsage || o->lowAltUsage;
    usedByAirways = usedByAirways || o->usedByAirways;
    if (magneticVariation < -1000.0f) magneticVariation = o->magneticVariation;
}

void NDBElement::writeBinary(ByteWriter& out) {
    out.s32(NDB);
    writePosition(out);
    out.s32(frequency);
    writeText(out, ident);
    writeText(out, name);
    writeText(out, remark);
    out.u8(highAltUsage);
    out.u8(lowAltUsage);
    out.u8(usedByAirways);
    out.f32(magneticVariation);
}

// Fields come in the order of writeBinary without the leading type id, which the caller has
// already consumed.
void NDBElement::readBinary(ByteReader& in) {
    readPosition(in);
    frequency = in.s32();
    ident = readText(in);
    name = readText(in);
    remark = readText(in);
    highAltUsage = in.u8();
    lowAltUsage = in.u8();
    usedByAirways = in.u8();
    magneticVariation = in.f32();
}

void NDBElement::readIni(IniFile& ini) {
    readIniPosition(ini);
    remark = iniText(ini, "Rem");
    name = iniText(ini, "Name");
    ident = iniText(ini, "Ident");
    frequency = iniInt(ini, "Freq");
    highAltUsage = static_cast<std::uint8_t>(iniInt(ini, "highAltUsage"));
    lowAltUsage = static_cast<std::uint8_t>(iniInt(ini, "lowAltUsage"));
    usedByAirways = static_cast<std::uint8_t>(iniInt(ini, "usedByAirways"));
    magneticVariation = static_cast<float>(iniDouble(ini, "magneticVariation"));
}

void NDBElement::writeIni(IniFile& ini) {
    writeIniPosition(ini);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "Name", name);
    setIniValue(ini, "Ident", ident);
    setIniValue(ini, "Freq", intToString(frequency));
    // createCustomElement picks the factory by this key, so the text has to equal that factory's
    // type name.
    setIniValue(ini, "Type", "NDB");
    setIniValue(ini, "highAltUsage", intToString(highAltUsage));
    setIniValue(ini, "lowAltUsage", intToString(lowAltUsage));
    setIniValue(ini, "usedByAirways", intToString(usedByAirways));
    setIniValue(ini, "magneticVariation", floatToString(magneticVariation));
}

void NDBElement::reset() {
    longitude = latitude = 0;
    frequency = 0;
    ident = "0000";
    name = "unnamed";
    remark.clear();
    highAltUsage = lowAltUsage = usedByAirways = 0;
    // Lies below the -1000 limit in mergeDuplicate, which marks the variation as unknown; a real 0
    // degrees is therefore kept.
    magneticVariation = -2000.0f;
}

std::string NDBElement::getDisplayName(bool withType, bool) {
    return withType ? ident + " - " + name + " - NDB" : ident;
}

// The frequency is carried in the group name, so 350 gives "NDB: 350 khz". The pair counts whole
// megahertz and kilohertz and stays at zero here.
FrequencyGroups NDBElement::getNavFrequencies() {
    FrequencyGroups groups;
    addToFrequencyGroups(groups, "NDB: " + intToString(frequency) + " khz", {0, 0});
    return groups;
}

}  // namespace altivue
