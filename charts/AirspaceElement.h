#pragma once
// An airspace: a polygon with lower and upper limits, a class, a name and a remark.

#include "charts/ElementRecord.h"

#include <vector>

namespace altivue {

class AirspaceElement : public IChartElement {
public:
    AirspaceElement() { reset(); }

    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    // The first vertex; (0, 0) without vertices.
    Vector2d getPosition() override { return vertices.empty() ? Vector2d() : vertices.front(); }
    std::string getRemark() override { return remark; }
    ChartElementType getType() override { return AIRSPACE; }
    std::string getDisplayName(bool withType, bool metric) override;
    std::int32_t getNameCount() override { return name.empty() ? 0 : 1; }
    std::string getName(std::int32_t) override { return name; }
    std::int32_t getPointCount() override { return static_cast<std::int32_t>(vertices.size()); }
    Vector2d getPoint(std::int32_t index) override;
    std::string getDetailsText(bool) override { return remarkDetailsText(remark); }

    bool excludes = false;
    bool mslReferenceTop = false;
    bool mslReferenceBottom = false;
    std::int32_t top = 0;     // feet
    std::int32_t bottom = 0;  // feet
    std::string airspaceClass;
    std::string name;
    std::string remark;
    std::vector<Vector2d> vertices;  // X longitude, Y latitude
};

}  // namespace altivue
