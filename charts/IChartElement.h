#pragma once
// One element of the chart database (airport, airspace, navaid, waypoint, mark, obstacle ...): its binary
// record in a data set, its ini form as a custom element, its labels, searchable names and details text.

#include "charts/ChartElementType.h"
#include "core/Vector.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace altivue {

class ByteReader;
class ByteWriter;
class IniFile;

// Whole megahertz and kilohertz part: 118.275 MHz is (118, 275).
using FrequencyPair = std::pair<std::int32_t, std::int32_t>;
// Group name to its frequencies in insertion order.
using FrequencyGroups = std::map<std::string, std::vector<FrequencyPair>>;

// Appends the pair to the group, creating the group when it is new.
void addToFrequencyGroups(FrequencyGroups& groups, const std::string& name, FrequencyPair pair);

class IChartElement {
public:
    virtual ~IChartElement() = default;

    // Grade of the record's data quality.
    virtual std::int32_t getAccuracy() { return 0; }
    // Combines another record of the same real object into this one.
    virtual void mergeDuplicate(IChartElement* other) { (void)other; }
    virtual bool isDuplicateOf(IChartElement* other) {
        (void)other;
        return false;
    }
    // The record: the 32-bit type id, then the fields.
    virtual void writeBinary(ByteWriter& out) = 0;
    // Reads the fields of a record whose type id has been consumed. A damaged record leaves the reader's
    // ok() false; the fields are then meaningless but safe.
    virtual void readBinary(ByteReader& in) = 0;
    // Keys of the unnamed section (and, for some types, named sections).
    virtual void readIni(IniFile& ini) = 0;
    virtual void writeIni(IniFile& ini) = 0;
    // Every field to the type's default.
    virtual void reset() = 0;
    // X longitude, Y latitude, in degrees.
    virtual Vector2d getPosition() = 0;
    virtual std::string getRemark() = 0;
    virtual ChartElementType getType() = 0;
    // The ini form as text.
    virtual std::string toIniText();
    // The short map label, or with withType the list text naming the kind; metric chooses the units of any
    // measurement in it.
    virtual std::string getDisplayName(bool withType, bool metric) = 0;
    // The upper-case names under which the element is found by name.
    virtual std::int32_t getNameCount() = 0;
    virtual std::string getName(std::int32_t index) = 0;
    // The element's points (1 for point elements, the vertices of a polygon or the ends of a line).
    virtual std::int32_t getPointCount() { return 1; }
    virtual Vector2d getPoint(std::int32_t index) {
        (void)index;
        return getPosition();
    }
    virtual FrequencyGroups getComFrequencies() { return {}; }
    virtual FrequencyGroups getNavFrequencies() { return {}; }
    // The details page in the hypertext markup.
    virtual std::string getDetailsText(bool metric) = 0;
};

}  // namespace altivue
