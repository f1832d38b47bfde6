#include "procedures/ProfileRequest.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Geo.h"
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
            if (newLeaf) {
                elementIt = 0;
                newLeaf = false;
            }
            while (elementIt < list.size()) {
                const std::int32_t element = list[elementIt];
                // The position moves past the element before the time check, so that a call after a used-up
                // budget goes on with the next element.
                ++elementIt;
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

void ProfileRequest::releaseScanData() {
    candidates.clear();
    seen.clear();
    polygon.clear();
    polygon.shrink_to_fit();
    newLeaf = true;
}

bool pointInPolygon(const std::vector<Vector2d>& polygon, const Vector2d& point, const Vector2d& a, const Vector2d& b,
                    int rays) {
    const std::size_t n = polygon.size();
    if (n < 3 || rays <= 0) {
        return false;
    }
    const double diagonal = (b - a).getLength();
    int votes = 0;
    for (int i = 0; i < rays; ++i) {
        const std::size_t v = n * static_cast<std::size_t>(i) / static_cast<std::size_t>(rays);
        const Vector2d& p1 = polygon[v];
        const Vector2d& p0 = polygon[(v + n - 1) % n];
        const Vector2d e = p1 - p0;
        const float length = std::sqrt(static_cast<float>(e.X * e.X + e.Y * e.Y));
        const Vector2d q = length > 0.0f ? p0 + Vector2d(-e.Y, e.X) * (diagonal / length) : p0;
        const Vector2d far = q * 2.0 - point;

        int crossings = 0;
        bool previousHit = false;
        Vector2d previous;
        Vector2d first;
        bool firstHit = false;
        for (std::size_t k = 1; k <= n; ++k) {
            Vector2d hit;
            const bool found = intersectSegments(point, far, polygon[k - 1], polygon[k % n], true, hit);
            if (found && !(previousHit && (hit - previous).getLength() <= kSameCrossing)) {
                ++crossings;
            }
            if (k == 1) {
                firstHit = found;
                first = hit;
            }
            if (k == n && found && firstHit && (hit - first).getLength() < kSameCrossing) {
                --crossings;
            }
            previousHit = found;
            previous = hit;
        }
        if (crossings % 2 != 0 && ++votes > rays / 2) {
            return true;
        }
    }
    return false;
}

}  // namespace altivue
