/*
 * Holds one beacon's frequency, texts, usage values and magnetic variation behind the common chart
 * element interface, so that callers can store, name, merge and describe it without knowing its
 * concrete type.
 */
#pragma once
// A non-directional radio beacon.

#include "charts/ElementRecord.h"

namespace altivue {

class NDBElement : public PointElement {
public:
    // Inside a constructor the virtual call runs this class's own reset(), even when a derived
    // object is being built.
    NDBElement() { reset(); }

    bool isDuplicateOf(IChartElement* other) override;
    void mergeDuplicate(IChartElement* other) override;
    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    ChartElementType getType() override { return NDB; }
    std::string getDisplayName(bool withType, bool metric) override;
    // The ident, then the name.
    std::int32_t getNameCount() override { return 2; }
    // Any index but 0 yields the name; a value past 1 is not rejected.
    std::string getName(std::int32_t index) override { return index == 0 ? ident : name; }
    FrequencyGroups getNavFrequencies() override;
    std::string getDetailsText(bool) override { return remarkDetailsText(remark); }

    std::int32_t frequency = 0;  // kHz
    std::string ident;
    std::string name;
    std::uint8_t highAltUsage = 0;
    std::uint8_t lowAltUsage = 0;
    std::uint8_t usedByAirways = 0;
    float magneticVariation = -2000.0f;  // below -1000: unknown
};

}  // namespace altivue
