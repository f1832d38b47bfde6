#pragma once
// What a route profile reads of the layers that fill it: terrain heights (implemented over the terrain tile
// tree by the terrain side) and the chart database's area tree and airspaces (implemented over the chart
// database and the screen's airspace class blacklist).

#include <cstdint>
#include <string>
#include <vector>

#include "core/Vector.h"

namespace altivue {

class ITerrainHeightSource {
public:
    virtual ~ITerrainHeightSource() = default;
    // Terrain height in metres at the position (degrees), sampled at `density` samples per square kilometre,
    // interpolated between the tile's samples.
    virtual float heightAt(double longitude, double latitude, double density) = 0;
};

// One airspace as the crossing scan tests it.
struct AirspaceOutline {
    std::vector<Vector2d> outline;  // (longitude, latitude) in degrees
    std::string airspaceClass;
    double west = 0.0, north = 0.0, east = 0.0, south = 0.0;  // bounding rectangle, degrees
};

class IAirspaceSource {
public:
    virtual ~IAirspaceSource() = default;
    // The area tree; area 0 is the root. False for an index that names no area.
    virtual bool getArea(std::int32_t area, bool& isLeaf, std::vector<std::int32_t>& list) = 0;
    virtual bool areaContains(std::int32_t area, double longitude, double latitude) = 0;
    // 0 when no element has the index, 1 when it is no airspace, 2 with the airspace filled in.
    enum ElementKind { kMissing = 0, kOther = 1, kAirspace = 2 };
    virtual ElementKind getAirspace(std::int32_t element, AirspaceOutline& airspace) = 0;
    // Whether the user excluded the airspace class from display.
    virtual bool isBlacklisted(const std::string& airspaceClass) = 0;
};

}  // namespace altivue
