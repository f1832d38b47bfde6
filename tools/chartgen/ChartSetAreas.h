#pragma once
// The area grid of a chart set: the leaf cells an element is filed under (AreaLeafes.dat).

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace chartgen {

// The grid: columns, rows and subtree size of one cell per level, root first.
constexpr int kColumns[7] = {5, 3, 3, 2, 2, 2, 2};
constexpr int kRows[7] = {5, 3, 3, 2, 2, 2, 1};
constexpr std::int32_t kSubtree[8] = {431576, 17263, 1918, 213, 53, 13, 3, 1};

struct Leaf {
    std::int32_t index;
    double west, north, east, south;
};

// The leaf in which the point falls by floor division (on an edge: the eastern or southern one); longitudes
// are taken into [0, 360).
inline Leaf leafAt(double lon, double lat) {
    lon = std::fmod(lon, 360.0);
    if (lon < 0) lon += 360.0;
    lat = std::max(-90.0, std::min(90.0, lat));
    double west = 0, north = 90, width = 360, height = 180;
    std::int32_t index = 0;
    for (int level = 0; level < 7; ++level) {
        const double w = width / kColumns[level];
        const double h = height / kRows[level];
        int c = static_cast<int>(std::floor((lon - west) / w));
        int r = static_cast<int>(std::floor((north - lat) / h));
        c = std::max(0, std::min(kColumns[level] - 1, c));
        r = std::max(0, std::min(kRows[level] - 1, r));
        index += 1 + (c * kRows[level] + r) * kSubtree[level + 1];
        west += c * w;
        north -= r * h;
        width = w;
        height = h;
    }
    return {index, west, north, west + width, north - height};
}

inline std::int32_t leafOf(double lon, double lat) {
    return leafAt(lon, lat).index;
}

// The difference of two angles, each first taken into [0, 360), brought into [-180, 180].
inline double angleDifference(double a, double b) {
    const auto turn = [](double x) {
        x = std::fmod(x, 360.0);
        return x < 0 ? x + 360.0 : x;
    };
    double d = turn(a) - turn(b);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

constexpr double kEdgeTolerance = 0.0001;

// Every leaf that holds the point, the tolerance at its edges included.
inline void leavesHolding(double lon, double lat, std::set<std::int32_t>& out) {
    for (double dx : {-2 * kEdgeTolerance, 0.0, 2 * kEdgeTolerance}) {
        for (double dy : {-2 * kEdgeTolerance, 0.0, 2 * kEdgeTolerance}) {
            const Leaf leaf = leafAt(lon + dx, lat + dy);
            const double d = angleDifference(lon, leaf.west);
            const double w = angleDifference(leaf.east, leaf.west);
            const bool inLongitude = (-kEdgeTolerance <= d && d <= w + kEdgeTolerance);
            if (inLongitude && leaf.south - kEdgeTolerance <= lat && lat <= leaf.north + kEdgeTolerance)
                out.insert(leaf.index);
        }
    }
}

constexpr double kMetresPerDegree = 111194.940345393;
constexpr double kSampleMetres = 10000;
constexpr double kLongestSampledEdge = 5000000;

// A point as the program files it: longitude once into [0, 360), latitude folded back at the poles.
inline std::pair<double, double> filedPoint(double lon, double lat) {
    if (lon < 0) lon += 360;
    if (lon >= 360) lon -= 360;
    if (lat > 90) lat = 180 - lat;
    if (lat < -90) lat = -180 - lat;
    return {lon, lat};
}

// The leaves of a shape (longitude, latitude pairs): its points and the samples along its edges, which run
// in straight lines of longitude and latitude, longitude degrees measured at the start's latitude.
inline std::set<std::int32_t> shapeLeaves(const std::vector<std::pair<double, double>>& points) {
    std::set<std::int32_t> leaves;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto p = filedPoint(points[i].first, points[i].second);
        leavesHolding(p.first, p.second, leaves);
        if (n < 2 || (n == 2 && i == 1)) continue;
        const auto q = filedPoint(points[(i + 1) % n].first, points[(i + 1) % n].second);
        const double dLon = angleDifference(q.first, p.first);
        const double dLat = q.second - p.second;
        const double cosine = std::cos(std::max(-89.9, std::min(89.9, p.second)) * M_PI / 180);
        const double length = std::hypot(dLon * cosine, dLat) * kMetresPerDegree;
        if (length > kLongestSampledEdge) continue;
        for (double s = kSampleMetres; s < length; s += kSampleMetres)
            leavesHolding(p.first + dLon * s / length, p.second + dLat * s / length, leaves);
    }
    return leaves;
}

}  // namespace chartgen
