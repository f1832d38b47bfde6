/*
 * Stores, merges and describes radio beacons, with one element type covering four kinds told apart
 * by vorType. Records come in from the binary stream or from INI keys and go out the same two
 * ways; the binary pair depends on an identical field order, the INI pair on identical keys.
 * Duplicates are recognised by distance and identifier, and merging then fills the gaps of one
 * element from the other. The display functions only read the fields and must cope with any
 * vorType, because readBinary stores it unchecked.
 */
#include "charts/VORElement.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {

namespace {

constexpr double kSameStationMetres = 3000.0;

// A number outside the four kinds is named VOR, so writeIni turns an unknown vorType into a plain
// VOR, whereas writeBinary keeps the number.
const char* kindName(std::int32_t kind) {
    switch (kind) {
        case kVorKindVORTAC:
            return "VORTAC";
        case kVorKindVORDME:
            return "VORDME";
        case kVorKindTACAN:
            return "TACAN";
        default:
            return "VOR";
    }
}

// Reverses kindName. The match is exact and case-sensitive, so an empty or unfamiliar text gives a
// plain VOR.
std::int32_t kindOf(const std::string& text) {
    if (text == "VORTAC") return kVorKindVORTAC;
    if (text == "VORDME") return kVorKindVORDME;
    if (text == "TACAN") return kVorKindTACAN;
    return kVorKindVOR;
}

// The union of two kinds: a VORTAC is a VOR with TACAN, a VORDME a VOR with DME.
std::int32_t combinedKind(std::int32_t own, std::int32_t other) {
    const auto hasVor = [](std::int32_t k) { return k != kVorKindTACAN; };
    const auto hasTacan = [](std::int32_t k) { return k == kVorKindVORTAC || k == kVorKindTACAN; };
    const auto hasDme = [](std::int32_t k) { return k == kVorKindVORDME; };
    const bool vor = hasVor(own) || hasVor(other);
    const bool tacan = hasTacan(own) || hasTacan(other);
    // TACAN is tested before DME because it outranks it: a VORDME joined with a TACAN sets both
    // vor and tacan and becomes a VORTAC, while a VOR joined with a VORDME reaches the last line
    // and gives VORDME.
    if (tacan) return vor ? kVorKindVORTAC : kVorKindTACAN;
    return hasDme(own) || hasDme(other) ? kVorKindVORDME : kVorKindVOR;
}

}  // namespace

bool isSameStation(const Vector2d& a, const Vector2d& b, const std::string& identA, const std::string& identB) {
    return getDistance(a.X, a.Y, b.X, b.Y) < kSameStationMetres && identA == identB;
}

// vorType is not compared, so a VORTAC and a TACAN entry of one station can match; combinedKind
// settles the kind on merging. The type check has to precede the cast.
bool VORElement::isDuplicateOf(IChartElement* other) {
    if (!other || other->getType() != VOR) return false;
    return isSameStation(getPosition(), other->getPosition(), ident, static_cast<VORElement*>(other)->ident);
}

// Does not test for a duplicate itself, so isDuplicateOf has to be asked first. Position and ident
// stay those of this element.
void VORElement::mergeDuplicate(IChartElement* other) {
    if (!other || other->getType() != VOR) return;
    const auto* o = static_cast<VORElement*>(other);
    // Zero megahertz, as left by reset, or -1 kilohertz counts as no frequency. Both parts are
    // replaced together, so the result never combines the megahertz of one record with the
    // kilohertz of the other.
    if (mhz == 0 || khz == -1) {
        mhz = o->mhz;
        khz = o->khz;
    }
    if (o->remark != remark) remark += " " + o->remark;
    if (name.empty() || name == "unnamed") name = o->name;
    if (o->fss != fss) fss += " " + o->fss;
    if (tacan.empty()) tacan = o->tacan;
    highAltUsage = highAltUsage || o->highAltUsage;
    lowAltUsage = lowAltUsage || o->lowAltUsage;
    usedByAirways = usedByAirways || o->usedByAirways;
    // The -2000 set by reset lies below this limit, so an unknown variation gives way to the
    // other's value and a known one is kept.
    if (magneticVariation < -1000.0f) magneticVariation = o->magneticVariation;
    vorType = combinedKind(vorType, o->vorType);
}

void VORElement::writeBinary(ByteWriter& out) {
    // The type number leads the record. SubChart::parseRecord consumes it to choose the factory,
    // which is why readBinary starts at the position.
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
    out.u8(highAltUsage);
    out.u8(lowAltUsage);
    out.u8(usedByAirways);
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
    highAltUsage = in.u8();
    lowAltUsage = in.u8();
    usedByAirways = in.u8();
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
    tacan = iniText(ini, "Tacan");
    vorType = kindOf(iniText(ini, "VORType"));
    highAltUsage = static_cast<std::uint8_t>(iniInt(ini, "highAltUsage"));
    lowAltUsage = static_cast<std::uint8_t>(iniInt(ini, "lowAltUsage"));
    usedByAirways = static_cast<std::uint8_t>(iniInt(ini, "usedByAirways"));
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
    setIniValue(ini, "Tacan", tacan);
    setIniValue(ini, "VORType", kindName(vorType));
    setIniValue(ini, "Type", "VOR");
    setIniValue(ini, "highAltUsage", intToString(highAltUsage));
    setIniValue(ini, "lowAltUsage", intToString(lowAltUsage));
    setIniValue(ini, "usedByAirways", intToString(usedByAirways));
    setIniValue(ini, "magneticVariation", floatToString(magneticVariation));
}

void VORElement::reset() {
    longitude = latitude = 0;
    mhz = khz = 0;
    ident = "0000";
    name = "unnamed";
    fss.clear();
    remark.clear();
    vorType = kVorKindVOR;
    tacan.clear();
    highAltUsage = lowAltUsage = usedByAirways = 0;
    magneticVariation = -2000.0f;
}

std::string VORElement::getDisplayName(bool withType, bool) {
    if (!withType) return ident;
    const std::int32_t kind = vorType >= kVorKindVORTAC && vorType <= kVorKindTACAN ? vorType : kVorKindVOR;
    return ident + " - " + name + " - " + kindName(kind);
}

FrequencyGroups VORElement::getNavFrequencies() {
    FrequencyGroups groups;
    // Relies on the numbering of the enum: kinds 0 to 2 include a VOR. A VORTAC passes both tests
    // and gets two groups, a TACAN only the second, and an unknown kind none.
    if (vorType >= kVorKindVOR && vorType <= kVorKindVORDME) addToFrequencyGroups(groups, "VOR", {mhz, khz});
    if (vorType == kVorKindVORTAC || vorType == kVorKindTACAN) addToFrequencyGroups(groups, "TACAN: " + tacan, {0, 0});
    return groups;
}

std::string VORElement::getDetailsText(bool) {
    // A raw string: the text starts with a backslash and an R, and likewise ends with a backslash
    // and an n, not a line break. The separator is empty for the first entry and a single
    // backslash from then on.
    std::string text = R"(\R)";
    std::string separator;
    const auto add = [&](const std::string& entry) {
        text += separator + entry;
        separator = "\\";
    };
    if (remark.empty() && fss.empty() && tacan.empty()) add(textEntry("No detailed description available."));
    if (!tacan.empty()) add(textEntry("Tacan channel: " + tacan));
    if (!fss.empty()) {
        add(headingEntry("FSS:"));
        add(textEntry(replaceAll(fss, ";          ", "\n")));
    }
    add(textEntry(""));
    if (!remark.empty()) add(remarkBlock(remark));
    return text + R"(\n)";
}

}  // namespace altivue
