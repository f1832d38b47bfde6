#pragma once
// A position set by the user, with a name and a remark.

#include "charts/ElementRecord.h"

namespace altivue {

class MarkElement : public PointElement {
public:
    MarkElement() { reset(); }

    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    ChartElementType getType() override { return MARK; }
    std::string getDisplayName(bool withType, bool metric) override;
    std::int32_t getNameCount() override { return 1; }
    std::string getName(std::int32_t) override { return name; }
    std::string getDetailsText(bool) override { return remarkDetailsText(remark); }

    std::string name;
};

}  // namespace altivue
