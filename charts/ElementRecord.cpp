/*
 * Gathers the helpers that element classes share for three formats: binary records, ini forms and
 * the markup of details pages. The ini helpers work on the unnamed section, except iniCount, which
 * takes a section. Page text passes through textEntry, which escapes it, so callers hand over raw
 * text.
 */
#include "charts/ElementRecord.h"

#include "core/IniFile.h"
#include "core/Text.h"

#include <cmath>
#include <cstdlib>

namespace altivue {

void addToFrequencyGroups(FrequencyGroups& groups, const std::string& name, FrequencyPair pair) {
    groups[name].push_back(pair);
}

std::string IChartElement::toIniText() {
    IniFile ini;
    writeIni(ini);
    return ini.toString();
}

std::string readText(ByteReader& in) {
    const std::int32_t count = in.s32();
    if (count < 0) {
        // Asking for one byte more than remains makes the skip fail, which clears the reader's
        // ok().
        in.skip(in.remaining() + 1);  // marks the record damaged
        return std::string();
    }
    return in.string(static_cast<std::size_t>(count));
}

void writeText(ByteWriter& out, const std::string& text) {
    out.s32(static_cast<std::int32_t>(text.size()));
    out.string(text);
}

std::string escapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    char previous = '\0';
    // previous starts as a null character, so a '#' at the very start of the text is not escaped;
    // there it follows the opening quote, not a line break.
    for (char c : text) {
        // A '#' opening a line would start a comment that runs to the line's end.
        if (c == '\\' || c == '"' || (c == '#' && previous == '\n')) out += '\\';
        out += c;
        previous = c;
    }
    if (!text.empty() && text.back() == '\\') out += ' ';
    return out;
}

std::string textEntry(const std::string& text) {
    return "\\T\"" + escapeMarkup(text) + "\"\\n";
}

std::string headingEntry(const std::string& text) {
    return R"(\S1\0\135\255\0\)" + textEntry(text) + R"(\n)";
}

std::string remarkLines(const std::string& remark) {
    return replaceAll(replaceAll(remark, ";          ", "\n"), "\\n", "\n");
}

std::string remarkBlock(const std::string& remark) {
    // Line breaks are restored before escaping, because escapeMarkup would double the backslash of
    // a marker and would not see that a '#' opens a line.
    return headingEntry("Remarks:") + "\\" + textEntry(remarkLines(remark));
}

std::string remarkDetailsText(const std::string& remark) {
    if (remark.empty()) return R"(\T"No detailed description available."\n)";
    return R"(\R)" + remarkBlock(remark) + R"(\n)";
}

std::string iniText(IniFile& ini, const std::string& key) {
    return ini.getValue("", key);
}

double iniDouble(IniFile& ini, const std::string& key) {
    return std::atof(iniText(ini, key).c_str());
}

std::int32_t iniInt(IniFile& ini, const std::string& key) {
    // Text that is not a number reads as 0.
    return std::atoi(iniText(ini, key).c_str());
}

std::int32_t iniCount(IniFile& ini, const std::string& section, const std::string& key, std::size_t limit) {
    // Called for its side effect: it creates a missing key.
    ini.getValue(section, key);
    return ini.readCount(section, key, limit);
}

std::int32_t feetToMetres(std::int32_t feet) {
    return static_cast<std::int32_t>(std::lround(feet * 0.3048));
}

std::string heightText(std::int32_t feet, bool metric) {
    constexpr std::int32_t kUnlimited = -999999;  // the airspace marker keeps its value in every unit
    // With metric, 1000 feet become 304.8 metres and read "305".
    return intToString(metric && feet != kUnlimited ? feetToMetres(feet) : feet);
}

bool iniFlag(IniFile& ini, const std::string& key) {
    return (iniInt(ini, key) & 0xff) != 0;
}

void setIniValue(IniFile& ini, const std::string& key, const std::string& value) {
    ini.setValue("", key, value);
}

void setIniFlag(IniFile& ini, const std::string& key, bool value) {
    setIniValue(ini, key, value ? "1" : "0");
}

void PointElement::readPosition(ByteReader& in) {
    // The record has latitude first; writePosition must keep the same order.
    latitude = in.f64();
    longitude = in.f64();
}

void PointElement::writePosition(ByteWriter& out) {
    out.f64(latitude);
    out.f64(longitude);
}

void PointElement::readIniPosition(IniFile& ini) {
    longitude = iniDouble(ini, "Long");
    latitude = iniDouble(ini, "Lat");
}

void PointElement::writeIniPosition(IniFile& ini) {
    setIniValue(ini, "Long", doubleToString(longitude));
    setIniValue(ini, "Lat", doubleToString(latitude));
}

}  // namespace altivue
