#pragma once
// An airport or heliport with its runways and communication frequencies.

#include "charts/ElementRecord.h"

#include <vector>

namespace altivue {

struct RadioFrequency {
    std::string name;
    std::int32_t mhz = 0;
    std::int32_t khz = 0;
};

struct Runway {
    std::int32_t surface = 0;
    std::int32_t length = 0;
    std::int32_t width = 0;
    std::int32_t direction = 0;
    std::int32_t trafficPattern0 = 0;
    std::int32_t trafficPattern1 = 0;
    bool light = false;
    Vector2d threshold0;  // X longitude, Y latitude
    bool threshold0Present = false;
    Vector2d threshold1;
    bool threshold1Present = false;
    std::int32_t elevation0 = 0;
    bool elevation0Present = false;
    std::int32_t elevation1 = 0;
    bool elevation1Present = false;
    float slope0 = 0;
    bool slope0Present = false;
    float slope1 = 0;
    bool slope1Present = false;
    std::string name0;
    std::string name1;
    std::vector<RadioFrequency> approach0;
    std::vector<RadioFrequency> approach1;
    std::uint8_t accuracy = 0;
};

class AirportElement : public PointElement {
public:
    AirportElement() { reset(); }

    std::int32_t getAccuracy() override { return accuracy; }
    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    void reset() override;
    ChartElementType getType() override { return AIRPORT; }
    std::string getDisplayName(bool withType, bool metric) override;
    std::int32_t getNameCount() override;
    std::string getName(std::int32_t index) override;
    FrequencyGroups getComFrequencies() override { return frequencies; }
    std::string getDetailsText(bool) override { return remarkDetailsText(remark); }

    std::vector<Runway> runways;
    std::int32_t elevation = -6000;  // feet; -6000: unknown
    std::string ident;
    std::string name;
    std::string fuel;
    FrequencyGroups frequencies;
    bool closed = false;
    bool heliport = false;
    bool isPrivate = false;
    bool glider = false;
    bool towered = false;
    bool military = false;
    std::int32_t patternAltitude = 0;
    std::uint8_t accuracy = 0;
};

}  // namespace altivue
