#pragma once
// The vertical profile of the active route: evenly spaced samples with their positions, planned altitudes and
// terrain heights, the markers of the route's chart-element destinations, and the airspaces the route passes
// through. The procedure manager fills the samples and queues the request at the terrain manager, whose worker
// fills the terrain heights; back on the main thread the side view runs the airspace scan in time slices.

#include <cstdint>
#include <set>
#include <vector>

#include "core/Vector.h"
#include "procedures/IProfileSources.h"

namespace altivue {

class ITerrainPointCallback;

class ProfileRequest {
public:
    struct Crossing {
        std::int32_t element;
        std::uint32_t firstInside;  // first sample inside
        std::uint32_t end;          // first sample outside after it, count - 1 when the route ends inside
    };
    struct Marker {
        double distance;        // metres along the route
        std::uint32_t element;  // global element index
    };

    // The sample arrays get `count` entries each.
    ProfileRequest(ITerrainPointCallback* owner, std::uint32_t count, double spacingParameter, double routeLength);

    // The terrain worker's step: the height of every sample at a density of 1 / spacingParameter samples per
    // square kilometre, and their extremes.
    void fillTerrain(ITerrainHeightSource& terrain);

    bool isScanStartedOrLonger(double distance) const { return scanStarted || distance < routeLength; }
    // Collects the area-tree leaves that contain a sample.
    void startAirspaceScan(IAirspaceSource& chart);
    // Tests the airspaces of the collected leaves, each once, until the budget (seconds) is used up; true when
    // every leaf is done.
    bool continueAirspaceScan(IAirspaceSource& chart, double budget);
    void releaseScanData();

    std::vector<std::int32_t> candidates;
    std::set<std::int32_t> seen;
    std::vector<Vector2d> polygon;  // metres east and north
    std::size_t candidateIt = 0;
    std::size_t elementIt = 0;
    bool newLeaf = true;
    bool scanDone = false;
    ITerrainPointCallback* owner;
    std::uint32_t count;
    std::vector<Vector2d> positions;  // (longitude, latitude)
    std::vector<std::uint8_t> flags;
    std::vector<float> routeAltitude;
    std::vector<float> terrain;
    double spacingParameter;
    float maxTerrain = -10000.0f;
    float minTerrain = 10000.0f;
    double routeLength;
    std::vector<Crossing> crossings;
    bool scanStarted = false;
    std::vector<Marker> markers;

private:
    // Tests one airspace against every sample; false when it was skipped without counting as examined.
    bool testElement(IAirspaceSource& chart, std::int32_t element);
    void collectLeaves(IAirspaceSource& chart, std::int32_t area, const Vector2d& position, int depth,
                       std::set<std::int32_t>& leaves);
};

// Whether the point lies inside the polygon: a majority vote of `rays` crossing-parity tests along rays that
// leave through the middle of the polygon's edges; corners a and b span the polygon's bounding rectangle.
bool pointInPolygon(const std::vector<Vector2d>& polygon, const Vector2d& point, const Vector2d& a, const Vector2d& b,
                    int rays);

}  // namespace altivue
