#pragma once
// A named point of the route network: a fix, a reporting point or a user's point.

#include "charts/ElementRecord.h"

namespace altivue {

class WaypointElement : public PointElement {
public:
    WaypointElement() { reset(); }

    bool isDuplicateOf(IChartElement* other) override;
    void mergeDuplicate(IChartElement* other) override;
    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    ChartElementType getType() override { return WAYPOINT; }
    std::string getDisplayName(bool withType, bool metric) override;
    // A waypoint that is not public cannot be found by name.
    std::int32_t getNameCount() override { return pub ? 1 : 0; }
    std::string getName(std::int32_t) override { return ident; }
    std::string getDetailsText(bool) override { return remarkDetailsText(remark); }

    std::string ident;
    bool highAltUsage = false;
    bool lowAltUsage = false;
    bool usedByAirways = false;
    bool pub = true;
    bool rp = false;
};

}  // namespace altivue
