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
    // The plain average of the two ends' degrees.
    Vector2d getPosition() override { return Vector2d((start.X + end.X) / 2, (start.Y + end.Y) / 2); }
    std::string getRemark() override { return remark; }
    ChartElementType getType() override { return AIRWAY_SEGMENT; }
    std::string getDisplayName(bool withType, bool metric) override;
    // Segments are not found by name.
    std::int32_t getNameCount() override { return 0; }
    std::string getName(std::int32_t) override { return std::string(); }
    std::int32_t getPointCount() override { return 2; }
    Vector2d getPoint(std::int32_t index) override { return index == 0 ? start : end; }
    std::string getDetailsText(bool metric) override;

    Vector2d start;                 // X longitude, Y latitude
    Vector2d end;                   //
    std::uint8_t oneDirection = 0;  // nonzero: flown from start to end only
    std::string name;
    std::string remark;
    std::int32_t mea = 0;  // feet MSL
    bool meaAvail = false;
    std::int32_t moca = 0;
    bool mocaAvail = false;
    std::int32_t maa = 0;
    bool maaAvail = false;
    bool highAltUsage = false;
    bool lowAltUsage = false;
};

}  // namespace altivue
