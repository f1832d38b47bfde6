#include "charts/AirportElement.h"

#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {

namespace {

// The smallest bytes a runway, a frequency or a frequency pair takes in a record: counts beyond what the
// remaining bytes can hold mark the record damaged before anything is allocated.
constexpr std::size_t kMinRunwayBytes = 6 * 4 + 1 + 2 * 17 + 2 * 5 + 2 * 5 + 2 * 4 + 2 * 4 + 1;
constexpr std::size_t kMinFrequencyBytes = 12;
constexpr std::size_t kMinGroupBytes = 8;
constexpr std::size_t kPairBytes = 8;

bool readCount(ByteReader& in, std::size_t minBytes, std::int32_t& count) {
    count = in.s32();
    if (count < 0 || static_cast<std::size_t>(count) > in.remaining() / minBytes) {
        in.skip(in.remaining() + 1);
        count = 0;
        return false;
    }
    return true;
}

std::vector<RadioFrequency> readFrequencies(ByteReader& in) {
    std::vector<RadioFrequency> list;
    std::int32_t count = 0;
    if (!readCount(in, kMinFrequencyBytes, count)) return list;
    for (std::int32_t i = 0; i < count && in.ok(); ++i) {
        RadioFrequency f;
        f.name = readText(in);
        f.mhz = in.s32();
        f.khz = in.s32();
        list.push_back(f);
    }
    return list;
}

void writeFrequencies(ByteWriter& out, const std::vector<RadioFrequency>& list) {
    out.s32(static_cast<std::int32_t>(list.size()));
    for (const RadioFrequency& f : list) {
        writeText(out, f.name);
        out.s32(f.mhz);
        out.s32(f.khz);
    }
}

Runway readRunway(ByteReader& in) {
    Runway r;
    r.surface = in.s32();
    r.length = in.s32();
    r.width = in.s32();
    r.direction = in.s32();
    r.trafficPattern0 = in.s32();
    r.trafficPattern1 = in.s32();
    r.light = in.boolean();
    r.threshold0.X = in.f64();
    r.threshold0.Y = in.f64();
    r.threshold0Present = in.boolean();
    r.threshold1.X = in.f64();
    r.threshold1.Y = in.f64();
    r.threshold1Present = in.boolean();
    r.elevation0 = in.s32();
    r.elevation0Present = in.boolean();
    r.elevation1 = in.s32();
    r.elevation1Present = in.boolean();
    r.slope0 = in.f32();
    r.slope0Present = in.boolean();
    r.slope1 = in.f32();
    r.slope1Present = in.boolean();
    r.name0 = readText(in);
    r.name1 = readText(in);
    r.approach0 = readFrequencies(in);
    r.approach1 = readFrequencies(in);
    r.accuracy = in.u8();
    return r;
}

void writeRunway(ByteWriter& out, const Runway& r) {
    for (std::int32_t v : {r.surface, r.length, r.width, r.direction, r.trafficPattern0, r.trafficPattern1}) out.s32(v);
    out.boolean(r.light);
    out.f64(r.threshold0.X);
    out.f64(r.threshold0.Y);
    out.boolean(r.threshold0Present);
    out.f64(r.threshold1.X);
    out.f64(r.threshold1.Y);
    out.boolean(r.threshold1Present);
    out.s32(r.elevation0);
    out.boolean(r.elevation0Present);
    out.s32(r.elevation1);
    out.boolean(r.elevation1Present);
    out.f32(r.slope0);
    out.boolean(r.slope0Present);
    out.f32(r.slope1);
    out.boolean(r.slope1Present);
    writeText(out, r.name0);
    writeText(out, r.name1);
    writeFrequencies(out, r.approach0);
    writeFrequencies(out, r.approach1);
    out.u8(r.accuracy);
}

}  // namespace

void AirportElement::writeBinary(ByteWriter& out) {
    out.s32(AIRPORT);
    writePosition(out);
    writeText(out, remark);
    out.s32(static_cast<std::int32_t>(runways.size()));
    for (const Runway& r : runways) writeRunway(out, r);
    out.s32(elevation);
    writeText(out, ident);
    writeText(out, name);
    writeText(out, fuel);
    out.s32(static_cast<std::int32_t>(frequencies.size()));
    for (const auto& group : frequencies) {
        writeText(out, group.first);
        out.s32(static_cast<std::int32_t>(group.second.size()));
        for (const FrequencyPair& pair : group.second) {
            out.s32(pair.first);
            out.s32(pair.second);
        }
    }
    for (bool flag : {closed, heliport, isPrivate, glider, towered, military}) out.boolean(flag);
    out.s32(patternAltitude);
    out.u8(accuracy);
}

void AirportElement::readBinary(ByteReader& in) {
    readPosition(in);
    remark = readText(in);
    runways.clear();
    std::int32_t count = 0;
    if (!readCount(in, kMinRunwayBytes, count)) return;
    for (std::int32_t i = 0; i < count && in.ok(); ++i) runways.push_back(readRunway(in));
    elevation = in.s32();
    ident = readText(in);
    name = readText(in);
    fuel = readText(in);
    frequencies.clear();
    if (!readCount(in, kMinGroupBytes, count)) return;
    for (std::int32_t g = 0; g < count && in.ok(); ++g) {
        const std::string group = readText(in);
        std::int32_t pairs = 0;
        if (!readCount(in, kPairBytes, pairs)) return;
        for (std::int32_t p = 0; p < pairs; ++p) {
            const std::int32_t mhz = in.s32();
            addToFrequencyGroups(frequencies, group, {mhz, in.s32()});
        }
    }
    for (bool* flag : {&closed, &heliport, &isPrivate, &glider, &towered, &military}) *flag = in.boolean();
    patternAltitude = in.s32();
    accuracy = in.u8();
}

void AirportElement::readIni(IniFile& ini) {
    readIniPosition(ini);
    ident = iniText(ini, "Ident");
    name = iniText(ini, "Name");
    remark = iniText(ini, "Rem");
    elevation = iniInt(ini, "Ele");
    fuel = iniText(ini, "Fuel");
    closed = iniFlag(ini, "Clsd");
    heliport = iniFlag(ini, "Heli");
    isPrivate = iniFlag(ini, "Prv");
    glider = iniFlag(ini, "Gldr");
    towered = iniFlag(ini, "Towered");
    military = iniFlag(ini, "Military");
    patternAltitude = iniInt(ini, "TPAlt");
    accuracy = static_cast<std::uint8_t>(iniInt(ini, "Accuracy"));
}

void AirportElement::writeIni(IniFile& ini) {
    writeIniPosition(ini);
    setIniValue(ini, "Ident", ident);
    setIniValue(ini, "Name", name);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "Ele", intToString(elevation));
    setIniValue(ini, "Fuel", fuel);
    setIniValue(ini, "RunCnt", "0");
    setIniValue(ini, "FreqCnt", "0");
    setIniFlag(ini, "Clsd", closed);
    setIniFlag(ini, "Heli", heliport);
    setIniFlag(ini, "Prv", isPrivate);
    setIniFlag(ini, "Gldr", glider);
    setIniFlag(ini, "Towered", towered);
    setIniFlag(ini, "Military", military);
    setIniValue(ini, "TPAlt", intToString(patternAltitude));
    setIniValue(ini, "Type", "AIRPORT");
    setIniValue(ini, "Accuracy", intToString(accuracy));
}

void AirportElement::reset() {
    longitude = latitude = 0;
    remark.clear();
    runways.clear();
    elevation = -6000;
    ident.clear();
    name.clear();
    fuel.clear();
    frequencies.clear();
    closed = heliport = isPrivate = glider = towered = military = false;
    patternAltitude = 0;
    accuracy = 0;
}

std::string AirportElement::getDisplayName(bool withType, bool) {
    if (!withType) return ident;
    const std::string suffix = heliport ? " - Heliport" : " - Airport";
    return ident.empty() ? name + suffix : ident + " - " + name + suffix;
}

std::int32_t AirportElement::getNameCount() {
    return (ident.empty() ? 0 : 1) + (name.empty() ? 0 : 1);
}

std::string AirportElement::getName(std::int32_t index) {
    return index == 0 && !ident.empty() ? ident : name;
}

}  // namespace altivue
