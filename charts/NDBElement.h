#pragma once
// A non-directional radio beacon.

#include "charts/ElementRecord.h"

namespace altivue {

class NDBElement : public PointElement {
public:
    NDBElement() { reset(); }

    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    ChartElementType getType() override { return NDB; }
    std::string getDisplayName(bool withType, bool metric) override;
    std::int32_t getNameCount() override { return 1; }
    std::string getName(std::int32_t) override { return ident; }
    std::string getDetailsText(bool) override { return remarkDetailsText(remark); }

    std::int32_t frequency = 0;  // kHz
    std::string ident;
    std::string name;
    bool highAltUsage = false;
    bool lowAltUsage = false;
    bool usedByAirways = false;
    float magneticVariation = -2000.0f;  // below -1000: unknown
};

}  // namespace altivue
