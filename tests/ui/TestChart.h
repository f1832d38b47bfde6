/*
 * Stands in for the chart database with two maps: real elements by index, and stale indices that
 * have a name but no element. A test fills them with add and addStaleIndex, then hands the chart
 * to the code under test. That code calls findByName for indices and getElement to resolve each
 * one, where a stale index gives null. The searches and limits received are recorded for the test
 * to check.
 */
#pragma once
// A small chart database for the dialogs that search elements by name.

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Text.h"

#include <map>
#include <string>
#include <vector>

namespace altivue::test {

class TestElement : public IChartElement {
public:
    TestElement(std::string name, std::string type, double longitude, double latitude)
        : name_(std::move(name)), type_(std::move(type)), position_(longitude, latitude) {}
    // With both flags, name "ABC" and type "VOR" give "ABC (VOR) m"; with neither, the bare name,
    // which is what findByName matches.
    std::string getDisplayName(bool withType, bool metric) override {
        return name_ + (withType ? " (" + type_ + ")" : "") + (metric ? " m" : "");
    }
    Vector2d getPosition() override { return position_; }
    void writeBinary(ByteWriter&) override {}
    void readBinary(ByteReader&) override {}
    void readIni(IniFile&) override {}
    void writeIni(IniFile&) override {}
    void reset() override {}
    std::string getRemark() override { return std::string(); }
    ChartElementType getType() override { return MARK; }
    std::int32_t getNameCount() override { return 1; }
    std::string getName(std::int32_t) override { return name_; }
    std::string getDetailsText(bool) override { return std::string(); }

private:
    std::string name_;
    std::string type_;
    Vector2d position_;
};

// Answers a name search the way the database may: in no order, with repeats, and with indices whose
// element is gone.
class TestChart : public IChart {
public:
    // emplace keeps the first element if an index is added twice, whereas addStaleIndex overwrites
    // the earlier name.
    void add(std::int32_t index, const std::string& name, const std::string& type, double longitude, double latitude) {
        elements_.emplace(index, TestElement(name, type, longitude, latitude));
    }
    void addStaleIndex(std::int32_t index, const std::string& name) { stale_[index] = name; }

    void onLowMemory() override {}
    TerrainManager* getTerrainManager() override { return nullptr; }
    // The prefix must be in upper case, since element names are raised before the comparison.
    // Stale names are compared as given, so they have to be added in upper case. The limit is
    // recorded but does not shorten the result.
    std::vector<std::int32_t> findByName(const std::string& prefix, std::int32_t limit) override {
        searches.push_back(prefix);
        limits.push_back(limit);
        std::vector<std::int32_t> found;
        for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
            if (startsWith(toUpper(it->second.getDisplayName(false, false)), prefix)) {
                found.push_back(it->first);
                found.push_back(it->first);
            }
        for (const auto& entry : stale_)
            if (startsWith(entry.second, prefix)) found.push_back(entry.first);
        return found;
    }
    // The pointer leads into the map, which owns the element; adding more elements does not move
    // it.
    IChartElement* getElement(std::int32_t index) override {
        const auto found = elements_.find(index);
        return found == elements_.end() ? nullptr : &found->second;
    }

    // Grows together with limits, one entry in each per search.
    std::vector<std::string> searches;
    std::vector<std::int32_t> limits;

private:
    std::map<std::int32_t, TestElement> elements_;
    std::map<std::int32_t, std::string> stale_;
};

}  // namespace altivue::test
