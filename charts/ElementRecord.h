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

// The details page of an element that only has its remark.
std::string remarkDetailsText(const std::string& remark);
// The remark block of a details page: the "Remarks:" heading and the remark with its line breaks.
std::string remarkBlock(const std::string& remark);

// Reads a flag of an ini form: atoi keeping the low byte, so "256" reads as false.
bool iniFlag(IniFile& ini, const std::string& key);
void setIniFlag(IniFile& ini, const std::string& key, bool value);
double iniDouble(IniFile& ini, const std::string& key);
std::int32_t iniInt(IniFile& ini, const std::string& key);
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
