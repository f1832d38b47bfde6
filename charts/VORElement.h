#pragma once
// A VHF navigation beacon: VOR, VORTAC, VORDME or TACAN.

#include "charts/ElementRecord.h"

namespace altivue {

class VORElement : public PointElement {
public:
    VORElement() { reset(); }

    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    ChartElementType getType() override { return VOR; }
    std::string getDisplayName(bool withType, bool metric) override;
    std::int32_t getNameCount() override { return 1; }
    std::string getName(std::int32_t) override { return ident; }
    std::string getDetailsText(bool) override { return remarkDetailsText(remark); }

    std::int32_t mhz = 0;
    std::int32_t khz = 0;
    std::string ident;
    std::string name;
    std::string fss;
    std::int32_t vorType = 0;
    std::string tacan;
    bool highAltUsage = false;
    bool lowAltUsage = false;
    bool usedByAirways = false;
    float magneticVariation = -2000.0f;  // below -1000: unknown
};

}  // namespace altivue
