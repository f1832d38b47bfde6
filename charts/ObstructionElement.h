#pragma once
// An obstacle, or a group of obstacles, at one position.

#include "charts/ElementRecord.h"

namespace altivue {

class ObstructionElement : public PointElement {
public:
    ObstructionElement() { reset(); }

    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    ChartElementType getType() override { return OBSTRUCTION; }
    std::string getDisplayName(bool withType, bool metric) override;
    // Obstructions are not found by name.
    std::int32_t getNameCount() override { return 0; }
    std::string getName(std::int32_t) override { return std::string(); }
    std::string getDetailsText(bool metric) override;

    bool group = false;
    std::int32_t agl = 0;  // feet
    std::int32_t msl = 0;  // feet
    bool knownLighting = false;
    bool accuratePosition = false;
};

}  // namespace altivue
