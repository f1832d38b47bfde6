#pragma once
// What every element record and ini form shares: texts in records, the remark's details text, and the base
// of the elements that lie at one position.

#include "charts/IChartElement.h"
#include "core/ByteStream.h"

#include <string>

namespace altivue {

// A signed 32-bit byte count and the bytes. A negative count or one beyond the remaining bytes clears the
// reader's ok() and yields an empty text, so no count ever allocates more than the record holds.
std::string readText(ByteReader& in);
void writeText(ByteWriter& out, const std::string& text);

// ---- Details pages in the hypertext markup ----
// Data text made safe inside a quoted text element: backslash, double quote and a '#' opening a line
// escaped, so that no name or remark can end the element, start markup of its own or hide a line as a
// comment; a text ending in a backslash gets a blank after it, since a backslash right before the closing
// quote would hide that quote.
std::string escapeMarkup(const std::string& text);
// A text element: \T"text"\n (the text escaped).
std::string textEntry(const std::string& text);
// A heading: the style of size 1 in blue holding a text element (the text escaped).
std::string headingEntry(const std::string& text);
// The details page of an element that only has its remark.
std::string remarkDetailsText(const std::string& remark);
// The remark block of a details page: the "Remarks:" heading and the remark with its line breaks.
std::string remarkBlock(const std::string& remark);
// A remark with its line-break markers (";" and ten blanks, then backslash n) turned into line breaks.
std::string remarkLines(const std::string& remark);

// Feet to metres taken to the nearest integer, halves away from zero.
std::int32_t feetToMetres(std::int32_t feet);
// A height in feet, or with metric in metres, as a plain decimal integer; -999999 (unlimited, surface) is
// never converted.
std::string heightText(std::int32_t feet, bool metric);

// Reads a flag of an ini form: atoi keeping the low byte, so "256" reads as false.
bool iniFlag(IniFile& ini, const std::string& key);
void setIniFlag(IniFile& ini, const std::string& key, bool value);
double iniDouble(IniFile& ini, const std::string& key);
std::int32_t iniInt(IniFile& ini, const std::string& key);
// A count of numbered sections or keys, read like iniInt (the key is created when missing) but held between
// 0 and limit, so that no count in a file makes a reader loop or allocate beyond what the file holds.
std::int32_t iniCount(IniFile& ini, const std::string& section, const std::string& key, std::size_t limit);
std::string iniText(IniFile& ini, const std::string& key);
void setIniValue(IniFile& ini, const std::string& key, const std::string& value);

// An element at one position, stored latitude first in its record.
class PointElement : public IChartElement {
public:
    Vector2d getPosition() override { return {longitude, latitude}; }
    std::string getRemark() override { return remark; }

    double longitude = 0;
    double latitude = 0;
    std::string remark;

protected:
    void readPosition(ByteReader& in);
    void writePosition(ByteWriter& out);
    void readIniPosition(IniFile& ini);
    void writeIniPosition(IniFile& ini);
};

}  // namespace altivue
