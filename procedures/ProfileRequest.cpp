/*
 * Samples terrain heights along a route and finds the stretches where the route runs inside
 * airspaces. The airspace scan has two stages: startAirspaceScan walks the area tree once for all
 * samples and collects candidate leaves, then repeated calls of continueAirspaceScan test the
 * elements of those leaves until the time budget is spent. The iterators, the seen set and the
 * polygon buffer live in the request, so a later call resumes where the last one stopped. Results
 * gather in crossings as index ranges into the samples, so positions must be filled before the
 * scan starts.
 */
#include "procedures/ProfileRequest.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/PolygonVote.h"
#include "procedures/ProcedureGeometry.h"

namespace altivue {
namespace {

constexpr std::size_t kPolygonReserve = 1024;
constexpr int kRays = 6;
constexpr double kSameCrossing = 2.0;  // metres: crossings this close are one crossing through a vertex
// The area tree is eight levels deep; deeper recursion means a damaged tree.
constexpr int kMaxAreaDepth = 16;

}  // namespace

ProfileRequest::ProfileRequest(ITerrainPointCallback* owner, std::uint32_t count, double spacingParameter,
                               double routeLength)
    : owner(owner),
      count(count),
      positions(count),
      flags(count),
      routeAltitude(count),
      terrain(count),
      spacingParameter(spacingParameter),
      routeLength(routeLength) {}

// Both extremes start beyond the opposite end, so the first ordinary height replaces both. With no
// samples they stay at -10000 and 10000, a maximum below the minimum.
void ProfileRequest::fillTerrain(ITerrainHeightSource& source) {
    maxTerrain = -10000.0f;
    minTerrain = 10000.0f;
    const double density = 1.0 / spacingParameter;
    for (std::uint32_t i = 0; i < count; ++i) {
        terrain[i] = source.heightAt(positions[i].X, positions[i].Y, density);
        maxTerrain = std::max(maxTerrain, terrain[i]);
        minTerrain = std::min(minTerrain, terrain[i]);
    }
}

// Descends only into areas that contain the position, so a subtree whose parent does not contain
// it is pruned as a whole. A failed lookup ends that branch without affecting its siblings.
void ProfileRequest::collectLeaves(IAirspaceSource& chart, std::int32_t area, const Vector2d& position, int depth,
                                   std::set<std::int32_t>& leaves) {
    bool leaf = false;
    std::vector<std::int32_t> list;
    if (depth > kMaxAreaDepth || !chart.getArea(area, leaf, list) ||
        !chart.areaContains(area, position.X, position.Y)) {
        return;
    }
    if (leaf) {
        leaves.insert(area);
        return;
    }
    for (std::int32_t child : list) {
        collectLeaves(chart, child, position, depth + 1, leaves);
    }
}

// Starts at area 0 for every sample. Neighbouring samples mostly end in the same leaves, and the
// set keeps each leaf once.
void ProfileRequest::startAirspaceScan(IAirspaceSource& chart) {
    scanStarted = true;
    std::set<std::int32_t> leaves;
    for (const Vector2d& position : positions) {
        collectLeaves(chart, 0, position, 0, leaves);
    }
    candidates.assign(leaves.begin(), leaves.end());
    polygon.reserve(kPolygonReserve);
    candidateIt = 0;
    newLeaf = true;
    scanDone = false;
}

// An element of another kind or a filtered class returns true and so reaches the caller's time
// check; a missing one or an outline below three points returns false and bypasses it.
bool ProfileRequest::testElement(IAirspaceSource& chart, std::int32_t element) {
    AirspaceOutline airspace;
    const IAirspaceSource::ElementKind kind = chart.getAirspace(element, airspace);
    if (kind == IAirspaceSource::kMissing) {
        return false;
    }
    if (kind != IAirspaceSource::kAirspace) {
        return true;
    }
    if (airspace.outline.size() < 3) {
        return false;
    }
    if (airspace.airspaceClass == "TP" || chart.isBlacklisted(airspace.airspaceClass)) {
        return true;
    }
    // The outline and the samples are projected around the same origin, the first outline point,
    // so that they share one metric plane.
    const Vector2d origin = airspace.outline.front();
    const double window = getDistance(airspace.west, airspace.north, airspace.east, airspace.south);
    const auto project = [&](double lon, double lat) {
        const Vector3d p = getLocalProjection(origin.X, origin.Y, lon, lat, 0.0, window);
        return Vector2d(p.X, p.Z);
    };
    const Vector2d a = project(airspace.west, airspace.north);
    const Vector2d b = project(airspace.east, airspace.south);
    polygon.clear();
    for (const Vector2d& p : airspace.outline) {
        polygon.push_back(project(p.X, p.Y));
    }
    // Turns the inside flags into ranges. With 10 samples of which 3 to 5 are inside, sample 3
    // opens {element, 3, 9} and sample 6 sets end to 6; if the route stays inside to the last
    // sample, end remains 9. Leaving and entering again opens a second range for the same element.
    bool wasInside = false;
    for (std::uint32_t j = 0; j < count; ++j) {
        const bool inside = pointInPolygon(polygon, project(positions[j].X, positions[j].Y), a, b, kRays);
        if (inside && !wasInside) {
            crossings.push_back({element, j, count - 1});
        } else if (!inside && wasInside) {
            crossings.back().end = j;
        }
        wasInside = inside;
    }
    return true;
}

bool ProfileRequest::continueAirspaceScan(IAirspaceSource& chart, double budget) {
    if (scanDone) {
        return true;
    }
    const double start = getSeconds();
    for (; candidateIt < candidates.size(); ++candidateIt) {
        bool leaf = false;
        std::vector<std::int32_t> list;
        if (chart.getArea(candidates[candidateIt], leaf, list) && leaf) {
            // elementIt restarts only on entering a leaf. After a pause newLeaf is still false, so
            // the scan continues inside the same list.
            if (newLeaf) {
                elementIt = 0;
                newLeaf = false;
            }
            while (elementIt < list.size()) {
                const std::int32_t element = list[elementIt];
                // The position moves past the element before the time check, so that a call after a used-up
                // budget goes on with the next element.
                ++elementIt;
                // An element listed in several leaves is tested at its first appearance only,
                // because insert reports false afterwards.
                if (seen.insert(element).second && !testElement(chart, element)) {
                    continue;
                }
                if (getSeconds() - start > budget) {
                    return false;
                }
            }
        }
        newLeaf = true;
    }
    scanDone = true;
    return true;
}

// Frees the working data only; crossings and scanDone stay, so the results remain readable.
void ProfileRequest::releaseScanData() {
    candidates.clear();
    seen.clear();
    polygon.clear();
    polygon.shrink_to_fit();
    newLeaf = true;
}

bool pointInPolygon(const std::vector<Vector2d>& polygon, const Vector2d& point, const Vector2d& a, const Vector2d& b,
                    int rays) {
    // The diagonal of the bounding rectangle gives the vote the polygon's size, in the same units
    // as the points.
    return isInsideByRayVote(polygon, polygon.size(), point, (b - a).getLength(), rays, kSameCrossing,
                             [](const Vector2d& p0, const Vector2d& p1, const Vector2d& q0, const Vector2d& q1,
                                Vector2d& hit) { return intersectSegments(p0, p1, q0, q1, true, hit); });
}

}  // namespace altivue
