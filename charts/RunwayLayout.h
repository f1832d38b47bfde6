#pragma once
// Runway ends, bearings, elevations and designators from surveyed thresholds or from heading and length,
// and the layout of all runways of one airport in local metres around its reference point.

#include "core/Vector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class AirportElement;
struct RunwayRecord;

// The bearing in degrees from the asked end (end0 true: end 0) towards the other: the course between the
// thresholds when both are present (true), else the direction or its reverse (false).
bool getRunwayBearing(const RunwayRecord& runway, bool end0, double& bearing);
// The end's own elevation in feet when present (true), else the airport's (false).
bool getRunwayEndElevation(const AirportElement& airport, const RunwayRecord& runway, bool end0,
                           std::int32_t& elevation);
// The position of the end (X longitude, Y latitude): its stored threshold (true), else placed along the
// direction from the other threshold or around the reference point (false).
bool getRunwayEnd(const AirportElement& airport, const RunwayRecord& runway, bool end0, Vector2d& position);
// Moves the local ends of a parallel runway without thresholds ("L" or "R" designator) sideways by four
// widths, at most 300 feet.
void offsetParallelRunway(const RunwayRecord& runway, Vector3d& end0, Vector3d& end1);
// "01" to "36" for a heading in degrees.
std::string getRunwayDesignator(float heading);
// The designator of an end: its stored name, else the one made from the direction (reversed for end 1).
std::string getRunwayEndName(const RunwayRecord& runway, bool end0);

// One runway in local coordinates: x metres east, y the end's elevation in feet, z metres north.
struct RunwaySegment {
    const RunwayRecord* runway = nullptr;  // owned by the airport
    Vector3d end0;
    Vector3d end1;
};

// Both ends of one runway around the airport's reference point, parallel runways moved apart.
RunwaySegment getRunwaySegment(const AirportElement& airport, const RunwayRecord& runway);
// The end's position with parallel runways moved apart: getRunwayEnd, and for a runway without thresholds
// whose end 0 has a designator, the end of its moved segment. True when a stored threshold was used.
bool getOffsetRunwayEnd(const AirportElement& airport, const RunwayRecord& runway, bool end0, Vector2d& position);

class RunwayLayout {
public:
    explicit RunwayLayout(const AirportElement& airport);
    // The airport's own layout; for an airport whose runways were set without a read (it has none yet), one
    // built into `built`.
    static const RunwayLayout& of(const AirportElement& airport, std::unique_ptr<RunwayLayout>& built);

    std::int32_t getRunwayCount() const { return static_cast<std::int32_t>(segments_.size()); }
    const RunwaySegment& getRunway(std::int32_t index) const { return segments_[static_cast<std::size_t>(index)]; }
    // Metres from the reference point to the farthest runway end.
    float getRadius() const { return radius_; }
    // The point radius metres east of the reference point.
    Vector2d getOuterPosition() const { return outerPosition_; }
    // Pixels per metre that fit the layout, centred on the reference point, into 70 % of the rectangle;
    // never above 1.
    float getFitScale(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) const;

    float getMaxX() const { return maxX_; }
    float getMinZ() const { return minZ_; }

private:
    void add(const RunwaySegment& segment, const Vector2d& reference);

    std::vector<RunwaySegment> segments_;
    float minX_ = 1e8f;
    float maxX_ = -1e8f;
    float minZ_ = 1e8f;
    float maxZ_ = -1e8f;
    float radius_ = 0;
    Vector2d outerPosition_;
};

}  // namespace altivue
