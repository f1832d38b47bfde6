#pragma once
// One straight leg of an airway between a start and an end point.

#include "charts/ElementRecord.h"

namespace altivue {

class AirwayElement : public IChartElement {
public:
    AirwayElement() { reset(); }

    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    Vector2d getPosition() override { return start; }
    std::string getRemark() override { return remark; }
    ChartElementType getType() override { return AIRWAY_SEGMENT; }
    std::string getDisplayName(bool withType, bool metric) override;
    std::int32_t getNameCount() override { return name.empty() ? 0 : 1; }
    std::string getName(std::int32_t) override { return name; }
    std::int32_t getPointCount() override { return 2; }
    Vector2d getPoint(std::int32_t index) override { return index == 1 ? end : start; }
    std::string getDetailsText(bool) override { return remarkDetailsText(remark); }

    Vector2d start;  // X longitude, Y latitude
    Vector2d end;
    bool oneDirection = false;
    std::string name;
    std::string remark;
    std::int32_t mea = 0;
    bool meaAvail = false;
    std::int32_t moca = 0;
    bool mocaAvail = false;
    std::int32_t maa = 0;
    bool maaAvail = false;
    bool highAltUsage = false;
    bool lowAltUsage = false;
};

}  // namespace altivue
