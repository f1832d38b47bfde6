#pragma once
// Exact great-circle geometry on the program's sphere (radius kEarthRadius), for every distance from millimetres
// to the antipode, across the 180-degree meridian and at the poles: distance, initial and final course, the point
// at a distance along a course, the crossing of two great circles, and the position of a point against a great
// circle. Positions are (longitude, latitude) in degrees, courses degrees clockwise from north in [0, 360),
// distances metres. At a pole a course is taken against the meridian of the given longitude, as if the pole were
// approached along it.

#include "core/Vector.h"

namespace altivue {

// Great-circle distance in metres.
double sphereDistance(double lon1, double lat1, double lon2, double lat2);
// Course at the start of the great circle from point 1 to point 2; 0 when they coincide.
double sphereCourse(double lon1, double lat1, double lon2, double lat2);
// Course of arrival at point 2 on the great circle from point 1.
double sphereFinalCourse(double lon1, double lat1, double lon2, double lat2);

struct SpherePoint {
    double longitude = 0.0;  // in [-180, 180] (as given for a distance of 0)
    double latitude = 0.0;
    double course = 0.0;  // course of travel at the point
};

// The point `distance` metres from (lon, lat) along the great circle that leaves it on `course`, with the course
// of travel there. Distance 0 gives the point itself as given.
SpherePoint sphereDestination(double lon, double lat, double course, double distance);

// Where the great circle through point 1 on course1 meets the one through point 2 on course2: of the two
// antipodal crossings the one nearer point 1. False when the circles coincide.
bool sphereIntersection(double lon1, double lat1, double course1, double lon2, double lat2, double course2,
                        SpherePoint& crossing);

// Position of a point against the great circle through (lon, lat) on `course`: metres to the right of it
// (negative to the left) and metres along it from (lon, lat) to the foot of the perpendicular (negative behind).
struct TrackOffset {
    double crossTrack = 0.0;
    double alongTrack = 0.0;
};
TrackOffset sphereTrackOffset(double lon, double lat, double course, double pointLon, double pointLat);

// Metres east (X) and north (Y) of the centre in its azimuthal equidistant frame: the distance from the centre
// and the course from it are exact. fromSphereFrame is its inverse.
Vector2d toSphereFrame(double lon0, double lat0, double lon, double lat);
Vector2d fromSphereFrame(double lon0, double lat0, const Vector2d& local);

}  // namespace altivue
