/*
 * The add methods fill one map keyed by index, and the element, radius, name and area lookups all
 * read from it, so an element can be found as soon as it is added. Queries walk the whole map and
 * return indices in ascending order, which keeps test results repeatable. Callers turn an index
 * into an element through getElement.
 */
#pragma once
// A chart database held in memory for the procedure tests: elements by index, radius and name queries over
// them, and one area leaf filing every element.

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "charts/AirportElement.h"
#include "charts/AirwayElement.h"
#include "charts/AreaTree.h"
#include "charts/IChart.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"
#include "core/Geo.h"
#include "core/Text.h"

namespace altivue::test {

// The map owns the elements; pointers and references handed out stay valid until their index is
// added again or the chart is destroyed.
class FakeChart : public IChart {
public:
    static constexpr std::int32_t kLeaf = 7;

    IChartElement* getElement(irr::s32 index) override {
        const auto it = elements.find(index);
        return it == elements.end() ? nullptr : it->second.get();
    }
    IArea* getArea(std::int32_t index) override {
        if (index != kLeaf) return nullptr;
        // Refilled on each call, so elements added since the last one are included. The caller
        // gets a pointer to the member itself, whose contents change with the next call.
        leaf.elements.clear();
        for (const auto& entry : elements) leaf.elements.push_back(entry.first);
        return &leaf;
    }
    // The rectangle is ignored: the one leaf is returned for any query, so elements far outside it
    // come along too.
    std::vector<std::int32_t> getAreasInRect(double, double, double, double, double) override { return {kLeaf}; }
    std::vector<std::int32_t> getElementsInRadius(bool airportsOnly, double longitude, double latitude,
                                                  double radius) override {
        ++radiusQueries;
        std::vector<std::int32_t> hits;
        for (const auto& [index, element] : elements) {
            if (airportsOnly && element->getType() != AIRPORT) continue;
            const Vector2d p = element->getPosition();
            // The radius is in nautical miles and getDistance is compared in metres: a radius of
            // 10 reaches 18520 m, the limit included.
            if (getDistance(longitude, latitude, p.X, p.Y) <= radius * 1852.0) hits.push_back(index);
        }
        return hits;
    }
    TerrainManager* getTerrainManager() override { return nullptr; }
    void onLowMemory() override {}
    std::vector<std::int32_t> findByName(const std::string& prefix, std::int32_t) override {
        std::vector<std::int32_t> hits;
        // There is no break after a match, so an element with two names that fit the prefix is
        // listed twice. The second argument is ignored.
        for (const auto& [index, element] : elements)
            for (std::int32_t i = 0; i < element->getNameCount(); ++i)
                if (startsWith(element->getName(i), prefix)) hits.push_back(index);
        return hits;
    }

    WaypointElement& addWaypoint(std::int32_t index, const std::string& ident, double longitude, double latitude) {
        auto* waypoint = new WaypointElement();
        waypoint->ident = ident;
        waypoint->longitude = longitude;
        waypoint->latitude = latitude;
        // Adding under an index already in use destroys the element that was there.
        elements[index].reset(waypoint);
        return *waypoint;
    }
    VORElement& addVor(std::int32_t index, const std::string& ident, double longitude, double latitude) {
        auto* vor = new VORElement();
        vor->ident = ident;
        vor->longitude = longitude;
        vor->latitude = latitude;
        elements[index].reset(vor);
        return *vor;
    }
    AirportElement& addAirport(std::int32_t index, const std::string& ident, double longitude, double latitude,
                               std::int32_t elevation) {
        auto* airport = new AirportElement();
        airport->ident = ident;
        // The name repeats the identifier; a test that needs them to differ can change it through
        // the returned reference.
        airport->name = ident;
        airport->longitude = longitude;
        airport->latitude = latitude;
        airport->elevation = elevation;
        elements[index].reset(airport);
        return *airport;
    }
    AirwayElement& addAirway(std::int32_t index, const std::string& name, Vector2d start, Vector2d end) {
        auto* airway = new AirwayElement();
        airway->name = name;
        airway->start = start;
        airway->end = end;
        elements[index].reset(airway);
        return *airway;
    }

    std::map<std::int32_t, std::unique_ptr<IChartElement>> elements;
    AreaLeaf leaf;
    // Goes up with each radius query and is not reset here, so a test can tell whether a search
    // was run again.
    int radiusQueries = 0;
};

// A point the distance (metres) east of (longitude, latitude) on its parallel.
inline double eastOf(double longitude, double latitude, double metres) {
    // Degrees of longitude shrink with the cosine of the latitude: at 60 degrees it is 0.5, so the
    // same metres span twice the degrees they do at the equator. Not usable at the poles, where
    // the divisor approaches zero.
    return longitude + metres / (kMetresPerDegree * std::cos(latitude * 3.14159265358979323846 / 180.0));
}

}  // namespace altivue::test
