/*
 * Turns an airport's runway records into line segments in local coordinates around the airport, X
 * to the east and Z to the north. Each end comes from its stored threshold or is worked out from
 * length and direction; runways without thresholds may then be moved sideways so that parallels do
 * not coincide. RunwayLayout gathers the segments worth drawing and tracks their extents and
 * radius, from which it derives a scale that fits them into a rectangle.
 */
#include "charts/RunwayLayout.h"

#include "charts/AirportElement.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "core/Units.h"

#include <algorithm>
#include <cmath>

namespace altivue {

namespace {

constexpr double kUnknownLengthMetres = 600.0;
constexpr double kShortestRunwayMetres = 10.0;
constexpr double kWidthsBetweenParallels = 4.0;
constexpr double kUnknownWidthOffsetFeet = 120.0;
constexpr double kLargestParallelOffsetFeet = 300.0;
constexpr std::int32_t kShortestDrawnRunwayFeet = 150;

bool hasThreshold(const RunwayRecord& r) {
    return r.threshold0Present || r.threshold1Present;
}

}  // namespace

// The bearing is set in either case; true means that it was measured between two stored
// thresholds. With only one of them the recorded direction is used, which runs from end 0 to end
// 1.
bool getRunwayBearing(const RunwayRecord& runway, bool end0, double& bearing) {
    if (runway.threshold0Present && runway.threshold1Present) {
        const Vector2d& from = end0 ? runway.threshold0 : runway.threshold1;
        const Vector2d& to = end0 ? runway.threshold1 : runway.threshold0;
        bearing = getCourse(from.X, from.Y, to.X, to.Y);
        return true;
    }
    bearing = end0 ? runway.direction : wrap360(runway.direction + 180.0);
    return false;
}

// Always sets the elevation; false tells that it is the airport's and not the runway end's own.
bool getRunwayEndElevation(const AirportElement& airport, const RunwayRecord& runway, bool end0,
                           std::int32_t& elevation) {
    if (end0 ? runway.elevation0Present : runway.elevation1Present) {
        elevation = end0 ? runway.elevation0 : runway.elevation1;
        return true;
    }
    elevation = airport.elevation;
    return false;
}

// Always sets the position; true only when it is this end's stored threshold, false when it was
// worked out.
bool getRunwayEnd(const AirportElement& airport, const RunwayRecord& runway, bool end0, Vector2d& position) {
    if (end0 ? runway.threshold0Present : runway.threshold1Present) {
        position = end0 ? runway.threshold0 : runway.threshold1;
        return true;
    }
    // A length of zero or less counts as unknown, and a tiny one is raised to the minimum so that
    // the two ends stay apart.
    const double length = runway.length > 0 ? std::max(runway.length * units::kMetresPerFoot, kShortestRunwayMetres)
                                            : kUnknownLengthMetres;
    const float reverse = static_cast<float>(wrap360(runway.direction + 180.0));
    const double h = reverse / kDegreesPerRadian;
    // The angle points from end 1 back to end 0, so end 0 lies along it and end 1 against it. For
    // direction 90 the angle is 270: end 0 goes west of the origin, end 1 east.
    const double sign = end0 ? 1.0 : -1.0;
    const bool fromOther = end0 ? runway.threshold1Present : runway.threshold0Present;
    // From the opposite threshold the whole length is laid off. With neither threshold the
    // airport's position is taken as the middle, and each end lies half the length away.
    const double distance = fromOther ? length : length / 2;
    const Vector2d origin =
        fromOther ? (end0 ? runway.threshold1 : runway.threshold0) : Vector2d(airport.longitude, airport.latitude);
    const Vector3d offset(sign * distance * std::sin(h), 0.0, sign * distance * std::cos(h));
    position = fromLocalCoordinates(offset, origin.X, origin.Y);
    return false;
}

void offsetParallelRunway(const RunwayRecord& runway, Vector3d& end0, Vector3d& end1) {
    // One stored threshold is enough to keep the runway in place, since its position is then
    // known.
    if (hasThreshold(runway) || runway.name0.empty()) return;
    const char side = runway.name0.back();
    if (side != 'R' && side != 'L') return;
    // A width of 60 feet gives 240, a width of 100 is capped from 400 to 300, and a negative,
    // unknown width gives 120.
    const double feet = std::min(runway.width < 0 ? kUnknownWidthOffsetFeet : runway.width * kWidthsBetweenParallels,
                                 kLargestParallelOffsetFeet);
    const double distance = feet * units::kMetresPerFoot;
    // To the right of the direction from end 0 to end 1.
    Vector3d right(end1.Z - end0.Z, 0.0, -(end1.X - end0.X));
    normalize(right);
    const Vector3d shift = right * (side == 'R' ? distance : -distance);
    end0 += shift;
    end1 += shift;
}

// Rounds to the nearest ten degrees: 47 gives "05", while both 4 and 355 give "36", as north is
// never written "00".
std::string getRunwayDesignator(float heading) {
    const float tenths = static_cast<float>(wrap360(heading)) / 10.0f;
    const long n = std::lround(tenths);
    if (n == 0) return "36";
    if (n < 10) return "0" + intToString(static_cast<std::int32_t>(n));
    return intToString(static_cast<std::int32_t>(n));
}

std::string getRunwayEndName(const RunwayRecord& runway, bool end0) {
    const std::string& name = end0 ? runway.name0 : runway.name1;
    if (!name.empty()) return name;
    return getRunwayDesignator(static_cast<float>(end0 ? runway.direction : wrap360(runway.direction + 180.0)));
}

RunwaySegment getRunwaySegment(const AirportElement& airport, const RunwayRecord& runway) {
    RunwaySegment segment;
    // The segment only points to the record, which must therefore outlive it and not be moved.
    segment.runway = &runway;
    for (bool end0 : {true, false}) {
        Vector2d position;
        std::int32_t elevation = 0;
        getRunwayEnd(airport, runway, end0, position);
        getRunwayEndElevation(airport, runway, end0, elevation);
        (end0 ? segment.end0 : segment.end1) =
            getLocalProjection(airport.longitude, airport.latitude, position.X, position.Y, elevation, kLocalHalfSize);
    }
    // Needs both ends already projected, as the sideways direction is taken from the line between
    // them.
    offsetParallelRunway(runway, segment.end0, segment.end1);
    return segment;
}

// Gives the end as it is drawn, with the parallel offset included. The result still tells whether
// this end's threshold was stored.
bool getOffsetRunwayEnd(const AirportElement& airport, const RunwayRecord& runway, bool end0, Vector2d& position) {
    const bool stored = getRunwayEnd(airport, runway, end0, position);
    if (hasThreshold(runway) || runway.name0.empty()) return stored;
    const RunwaySegment segment = getRunwaySegment(airport, runway);
    position = fromLocalCoordinates(end0 ? segment.end0 : segment.end1, airport.longitude, airport.latitude);
    return stored;
}

// Returns the airport's own layout if it has one and leaves built untouched. Otherwise the new
// layout belongs to built, and the reference is valid only as long as the caller keeps that
// pointer.
const RunwayLayout& RunwayLayout::of(const AirportElement& airport, std::unique_ptr<RunwayLayout>& built) {
    if (const RunwayLayout* own = airport.getRunwayLayout()) return *own;
    built = std::make_unique<RunwayLayout>(airport);
    return *built;
}

RunwayLayout::RunwayLayout(const AirportElement& airport) : outerPosition_(airport.longitude, airport.latitude) {
    const std::vector<RunwayRecord>& runways = airport.runways;
    const bool allWater = !runways.empty() && std::all_of(runways.begin(), runways.end(), [](const RunwayRecord& r) {
        return r.surface == kSurfaceWater;
    });
    const Vector2d reference(airport.longitude, airport.latitude);
    for (const RunwayRecord& r : runways) {
        const bool threshold = hasThreshold(r);
        // Water runways without thresholds are left out beside land runways (from three runways on), and
        // short runways without thresholds are not drawn at all.
        if (!(r.surface != kSurfaceWater || threshold || allWater || runways.size() < 3)) continue;
        // Without a threshold, 150 feet or a length of 0 is dropped and 151 is kept; a negative
        // length passes as unknown and is drawn with the assumed length.
        if (!(r.length > kShortestDrawnRunwayFeet || r.length < 0 || threshold)) continue;
        add(getRunwaySegment(airport, r), reference);
    }
}

void RunwayLayout::add(const RunwaySegment& segment, const Vector2d& reference) {
    segments_.push_back(segment);
    for (const Vector3d* end : {&segment.end0, &segment.end1}) {
        minX_ = std::min(minX_, static_cast<float>(end->X));
        maxX_ = std::max(maxX_, static_cast<float>(end->X));
        minZ_ = std::min(minZ_, static_cast<float>(end->Z));
        maxZ_ = std::max(maxZ_, static_cast<float>(end->Z));
    }
    const double d0 = std::sqrt(segment.end0.X * segment.end0.X + segment.end0.Z * segment.end0.Z);
    const double d1 = std::sqrt(segment.end1.X * segment.end1.X + segment.end1.Z * segment.end1.Z);
    // The outer position lies due east of the reference at the new radius. It marks the distance
    // of the farthest end, not the place of that end.
    if (d0 > radius_ || d1 > radius_) {
        radius_ = static_cast<float>(std::max(d0, d1));
        outerPosition_ = fromLocalCoordinates(Vector3d(radius_, 0.0, 0.0), reference.X, reference.Y);
    }
}

float RunwayLayout::getFitScale(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) const {
    if (segments_.empty()) return 1.0f;
    // The runways may fill 70 percent of the rectangle, half of it on each side of the centre. A
    // width of 1000 leaves 350 per side, so a maxX_ of 1400 gives a scale of 0.25.
    const auto halfWidth = static_cast<std::int32_t>(0.7 * (right - left)) / 2;
    const auto halfHeight = static_cast<std::int32_t>(0.7 * (bottom - top)) / 2;
    float scale = 1.0f;
    // Extents within one unit of the centre are passed over, which also avoids dividing by zero.
    // Starting from 1, the scale can only shrink: a small layout is never enlarged.
    if (minX_ < -1) scale = std::min(scale, -halfWidth / minX_);
    if (maxX_ > 1) scale = std::min(scale, halfWidth / maxX_);
    if (minZ_ < -1) scale = std::min(scale, -halfHeight / minZ_);
    if (maxZ_ > 1) scale = std::min(scale, halfHeight / maxZ_);
    return scale;
}

}  // namespace altivue
