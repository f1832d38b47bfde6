#pragma once
// A VHF navigation beacon: VOR, VORTAC, VORDME or TACAN.

#include "charts/ElementRecord.h"

namespace altivue {

// The kinds of VORElement::vorType.
enum VORKind : std::int32_t {
    kVorKindVOR = 0,
    kVorKindVORTAC = 1,
    kVorKindVORDME = 2,
    kVorKindTACAN = 3,
};

class VORElement : public PointElement {
public:
    VORElement() { reset(); }

    bool isDuplicateOf(IChartElement* other) override;
    void mergeDuplicate(IChartElement* other) override;
    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    ChartElementType getType() override { return VOR; }
    std::string getDisplayName(bool withType, bool metric) override;
    // The ident, then the name.
    std::int32_t getNameCount() override { return 2; }
    std::string getName(std::int32_t index) override { return index == 0 ? ident : name; }
    FrequencyGroups getNavFrequencies() override;
    std::string getDetailsText(bool metric) override;

    std::int32_t mhz = 0;
    std::int32_t khz = 0;  // kilohertz below the megahertz, 0 to 999
    std::string ident;
    std::string name;
    std::string fss;  // flight service stations
    std::int32_t vorType = kVorKindVOR;
    std::string tacan;  // TACAN channel
    std::uint8_t highAltUsage = 0;
    std::uint8_t lowAltUsage = 0;
    std::uint8_t usedByAirways = 0;
    float magneticVariation = -2000.0f;  // below -1000: unknown
};

// Whether two navaids of the same kind are one station: less than 3000 m apart with the same identifier.
bool isSameStation(const Vector2d& a, const Vector2d& b, const std::string& identA, const std::string& identB);

}  // namespace altivue
