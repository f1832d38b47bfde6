#pragma once
// Route building for the flight procedures: great-circle paths refined by midpoint insertion, standard-rate
// turn arcs, legs along a bearing, the intercept of a course line, the shortest two-circle path onto a final
// course through a fix, and the small tools they share.
//
// Positions are (longitude, latitude) in degrees on the sphere of core/Geo.h, every distance, course and point
// exact on it (core/GeoSphere.h). Turn arcs are circles on the sphere whose points carry the heading of the turn
// there. Courses are degrees clockwise from north, speeds knots, turn rates degrees per second, altitudes and
// distances metres unless marked NM. A `secondary` argument is written into every point the function makes.

#include <vector>

#include "core/Units.h"
#include "core/Vector.h"
#include "procedures/RoutePoint.h"

namespace altivue {

using Route = std::vector<RoutePoint>;

constexpr double kMetresPerNauticalMile = 1852.0;
// The standard rate of turn in degrees per second: every procedure's turn rate until the pilot sets another,
// and the rate of the turns whose rate is fixed (the traffic circuit, the cost of joining it, the turn
// diameter that chooses a holding's course).
constexpr double kStandardTurnRate = 3.0;
// The same rate in radians per second.
constexpr double kStandardTurnRateRadians = kStandardTurnRate * 3.141592654 / 180.0;
using units::kMetresPerSecondPerKnot;

// Sum of the great-circle distances between neighbours from point `from` on, in metres.
double getPathLength(const Route& path, std::size_t from = 0);

// The radius of a standard turn in metres: speed in knots over the turn rate in degrees per second, the rate at
// least 1 degree per second.
double computeTurnRadius(double turnRate, double speed);

// Great circle from point 1 to point 2, refined so that no leg is longer than about 0.18 degree (at least two legs).
Route computeGreatCirclePath(bool secondary, double lon1, double lat1, double lon2, double lat2, double alt1,
                             double alt2);
// Great circle from point 1 to point 2 refined for max(depth + 1, 1) passes: 2^passes legs of equal length. The
// first point carries the initial course, every other point the course on towards the end.
Route computeGreatCircleLeg(int depth, bool secondary, double lon1, double lat1, double lon2, double lat2, double alt1,
                            double alt2);
// computeGreatCircleLeg to the point distanceNm along the great circle that leaves the start on the bearing.
Route computeLegFromPoint(int depth, bool secondary, double lon, double lat, double bearing, double distanceNm,
                          double alt1, double alt2);
// The standard turn that starts at the point heading fromCourse and ends heading toCourse, one point per step
// degrees (the step must be positive). Radius: speed in m/s over the turn rate in rad/s, the rate at least 1
// degree per second. Turns to the shorter side; a reversal (within 1 degree of 180) turns left.
Route computeTurnArc(bool secondary, double lon, double lat, double fromCourse, double toCourse, double turnRate,
                     double speed, double alt1, double alt2, double step);
// The aircraft at (lon, lat) flying `course` joins the course line, the great circle through the fix flown on
// radial + 180 there when toFix, else on radial: it turns onto the intercept heading (offsetAngle to the line,
// towards it), flies straight and turns onto the line, where the path ends. An aircraft on or so near the line
// that it cannot join that way joins it on the shortest turn-straight-turn path to a point four turn radii ahead.
// Beyond 35 NM a great circle first brings it to 35 NM of the fix. The altitude changes from alt to endAlt along
// the path when the change exceeds 5 m.
Route computeInterceptPath(bool toFix, double lon, double lat, double course, double alt, double fixLon, double fixLat,
                           double radial, double endAlt, double turnRate, double speed, double offsetAngle,
                           double step);
// The shortest path from the start on `course` to the fix: a turn towards it (to the side from which the fix can
// be reached, in pieces of less than half a turn) and the great circle on to it. No turn when the fix lies within
// half a degree of the course. The altitude is alt throughout.
Route computeTurnToPoint(bool secondary, double lon, double lat, double alt, double course, double fixLon,
                         double fixLat, double turnRate, double speed, double step);
// The shortest turn-straight-turn path from the start on `course` to the fix, arriving on finalCourse, laid out in
// the start's azimuthal equidistant frame; beyond 50 NM a great circle first brings the start to 50 NM of the
// fix. A start already over the fix (within 1 m) and within 5 degrees of the final course gives the fix alone.
// Every point is secondary; the altitude runs from alt to fixAlt in proportion to the distance flown.
Route computeInterceptCoursePath(double lon, double lat, double alt, double course, double fixLon, double fixLat,
                                 double fixAlt, double finalCourse, double speed, double turnRate);

// The point of segment a-b closest to p, in single precision.
Vector3f closestPointOnSegment(const Vector3f& a, const Vector3f& b, const Vector3f& p);
// Intersection of the lines p0-p1 and q0-q1, or with segmentsOnly of the two segments. Collinear overlapping
// segments meet at the middle of their overlap. False when they do not meet.
bool intersectSegments(const Vector2d& p0, const Vector2d& p1, const Vector2d& q0, const Vector2d& q1,
                       bool segmentsOnly, Vector2d& point);
// Removes both points of every consecutive pair whose courses, or whose bearing between them, differ by more
// than maxAngle degrees; the first and the last point of the path always stay.
void removeKinks(Route& path, double maxAngle);
// The points in reverse order with their courses turned by 180 degrees.
Route reversePath(const Route& path);
// Adds deltaAlt to the altitudes in proportion to the distance from the first point, unless |deltaAlt| is at
// most threshold or the path is shorter than 1 m.
void distributeAltitude(Route& path, double deltaAlt, double threshold);
// Distance from point 1 to point 2 plus weight times the length of the 3-degree-per-second turn (at speed m/s)
// from the bearing to point 2 onto `course`.
double getJoinCost(double lon1, double lat1, double lon2, double lat2, double course, double speed, double weight);

}  // namespace altivue
