#pragma once
// An airport or heliport with its runways, approach and communication frequencies.

#include "charts/ElementRecord.h"

#include <memory>
#include <vector>

namespace altivue {

class RunwayLayout;

// Elevation of an airport whose elevation is unknown.
constexpr std::int32_t kUnknownElevation = -6000;

// Runway surface codes.
enum RunwaySurface : std::int32_t {
    kSurfaceSolid = 0,
    kSurfaceCracked = 1,
    kSurfaceGrass = 2,
    kSurfaceWater = 3,
    kSurfaceUnknown = 4,
};

struct RadioFrequency {
    std::string name;
    std::int32_t mhz = 0;
    std::int32_t khz = 0;
};

// One runway. End 0 is the end at which an aircraft lands heading `direction`, end 1 the opposite end.
struct RunwayRecord {
    std::int32_t surface = kSurfaceUnknown;
    std::int32_t length = 0;     // feet; 0 or negative: unknown
    std::int32_t width = 0;      // feet; below 1: unknown
    std::int32_t direction = 0;  // degrees, from end 0 towards end 1
    // Traffic-pattern side at end 0 / end 1: 0 right-hand, 1 left-hand, any other value unknown.
    std::int32_t trafficPattern0 = 2;
    std::int32_t trafficPattern1 = 2;
    bool light = false;
    Vector2d threshold0;  // X longitude, Y latitude
    bool threshold0Present = false;
    Vector2d threshold1;
    bool threshold1Present = false;
    std::int32_t elevation0 = 0;  // feet
    bool elevation0Present = false;
    std::int32_t elevation1 = 0;
    bool elevation1Present = false;
    float slope0 = 0;  // glide slope, degrees
    bool slope0Present = false;
    float slope1 = 0;
    bool slope1Present = false;
    std::string name0;  // designators, such as "09L"
    std::string name1;
    std::vector<RadioFrequency> approach0;
    std::vector<RadioFrequency> approach1;
    std::uint8_t accuracy = 0;
};
using Runway = RunwayRecord;

class AirportElement : public PointElement {
public:
    AirportElement();
    ~AirportElement() override;
    AirportElement(const AirportElement&) = delete;
    AirportElement& operator=(const AirportElement&) = delete;

    std::int32_t getAccuracy() override { return accuracy; }
    // Completes this record from another record of the same airport.
    void mergeDuplicate(IChartElement* other) override;
    bool isDuplicateOf(IChartElement* other) override;
    void writeBinary(ByteWriter& out) override;
    void readBinary(ByteReader& in) override;
    void readIni(IniFile& ini) override;
    void writeIni(IniFile& ini) override;
    // The fields to their defaults; the runways and the frequency groups stay.
    void reset() override;
    ChartElementType getType() override { return AIRPORT; }
    std::string getDisplayName(bool withType, bool metric) override;
    // The ident, the name, and the words of both.
    std::int32_t getNameCount() override;
    std::string getName(std::int32_t index) override;
    FrequencyGroups getComFrequencies() override { return frequencies; }
    // The approach frequencies of all runways, grouped by "RWY <designator> <name>".
    FrequencyGroups getNavFrequencies() override;
    std::string getDetailsText(bool metric) override;

    // The layout built by the last read (or rebuildRunwayLayout); null before the first.
    const RunwayLayout* getRunwayLayout() const { return layout_.get(); }
    // Builds the layout anew from the runways; needed after changing them by hand.
    void rebuildRunwayLayout();

    std::vector<RunwayRecord> runways;
    std::int32_t elevation = kUnknownElevation;  // feet
    std::string ident;
    std::string name;
    std::string fuel;
    FrequencyGroups frequencies;
    bool closed = false;
    bool heliport = false;
    bool isPrivate = false;
    bool glider = false;  // special activities (gliders, ultralights)
    bool towered = false;
    bool military = false;
    std::int32_t patternAltitude = -1;  // feet above ground; negative: unknown
    std::int32_t accuracy = 0;          // 0 unknown, 1 low, 2 medium, higher: no warning

private:
    void afterRead();
    void buildNames();

    std::unique_ptr<RunwayLayout> layout_;
    std::vector<std::string> names_;
    bool namesStale_ = true;
};

// Grades a runway whose surveyed thresholds disagree with its stated length: accuracy 1 unless the
// distance between the thresholds lies within half the length and within 1000 m of it.
void checkRunwayLength(RunwayRecord& runway);

}  // namespace altivue
