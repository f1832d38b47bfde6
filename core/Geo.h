#pragma once
// Positions on the earth, angles, the ILS frequency pairing, elapsed time and three rectangle helpers.
//
// Positions are longitude and latitude in degrees (longitude positive east, latitude positive north) on a
// sphere. Unit vectors: x = cos(lat) cos(lon), y = sin(lat), z = cos(lat) sin(lon), so y points to the north
// pole. The local frame around a centre is x metres east, y the height passed through, z metres north.
// All functions are pure (a few normalise the vectors handed to them, as noted) and allocate nothing.

#include <irrTypes.h>
#include <rect.h>

#include "core/Vector.h"

namespace altivue {

using Recti = irr::core::rect<irr::s32>;

// Metres per second squared per g, as the fusion and the instruments count it.
constexpr double kGravity = 9.81;
constexpr double kEarthRadius = 6371000.785;           // metres
constexpr double kMetresPerDegree = 111194.940345393;  // kEarthRadius x pi / 180
// Every degree/radian conversion of the geodesy uses this value (180 / 3.141592654, not 180 / pi): stored
// positions and distances were made with it.
constexpr double kDegreesPerRadian = 57.29577950560105;
constexpr double kEarthRadiusSquaredKm2 = 40589651.00247062;
// The cosine of the centre latitude is taken with the latitude limited to this many degrees either side.
constexpr double kPolarLimit = 89.9;
constexpr double kLocalHalfSize = 10000.0;  // metres: the default local window is 20 km wide
// Unit vectors closer than this (about 6.4 km on the ground) are measured in the local projection.
constexpr double kNearness = 0.001;

inline double toRadians(double degrees) {
    return degrees / kDegreesPerRadian;
}
inline double toDegrees(double radians) {
    return radians * kDegreesPerRadian;
}

// ILS localizer frequency in Hz -> paired glide-slope frequency in Hz; 0 when the frequency is no localizer
// channel. A channel covers its frequency and up to 999 Hz above it.
irr::u32 getGlideSlopeFrequency(irr::u32 localizerHz);

Vector3d toUnitVector(double lon, double lat);
// Divides by the length unless the length is 0.
void normalize(Vector3d& v);
void normalize(Vector3f& v);

// Great-circle distance in metres; below the nearness threshold the length in the local projection.
double getDistance(double lon1, double lat1, double lon2, double lat2);
// Normalises both in place; the great-circle distance in metres between their directions.
double getUnitVectorDistance(Vector3d& u1, Vector3d& u2);
// Initial course in degrees from the first position to the second, 0 north, 90 east, in [0, 360).
double getCourse(double lon1, double lat1, double lon2, double lat2);
// Normalises both in place; the course in degrees from u1 to u2 in the tangent plane at u1.
double getBearing(Vector3d& u1, Vector3d& u2);

// (x east, height, z north) of (lon, lat) in metres around the centre (lon0, lat0): an equirectangular window of
// +-halfSize metres; outside it x and z continue linearly. The 180-degree meridian is handled.
Vector3d getLocalProjection(double lon0, double lat0, double lon, double lat, double height,
                            double halfSize = kLocalHalfSize);
// getLocalProjection with the default window, in single floats.
Vector3f getLocalOffset(double lon0, double lat0, double lon, double lat, float height);
// The inverse for the default window: (longitude, latitude) of the local point; y is ignored. The longitude is
// not wrapped (it may exceed 180, or 360).
Vector2d fromLocalCoordinates(const Vector3d& local, double lon0, double lat0);
Vector2d fromLocalCoordinatesF(const Vector3f& local, double lon0, double lat0);

// One step: +360 below 0, -360 from 360 on.
double wrap360(double angle);
// One step: +360 below 0, -360 above 360 (360 stays 360).
double wrap360Once(double angle);
// Into [-180, 180] by whole turns; 180 and -180 stay as they are.
double wrap180(double angle);
Vector3d wrap180Vector(const Vector3d& angles);
// wrap180, then mirrored at the poles into [-90, 90].
double foldLatitude(double angle);

// a - b folded once into [-180, 180].
double getAngleDiff(double a, double b);
// |a - b| folded once into [0, 180].
double getAngleDiffAbs(double a, double b);
// wrap180(wrap360(a) - wrap360(b)).
double getAngleDiffSigned(double a, double b);

// Square kilometres of the longitude/latitude rectangle between two corners; lon2 lies east of lon1.
double getSphericalArea(double lon1, double lat1, double lon2, double lat2);
// Azimuth in [0, 360) about the y axis from x towards z, and elevation in [-90, 90] above the x-z plane, in
// degrees; the vector need not be normalised.
void toElevationAzimuth(const Vector3d& v, double& azimuth, double& elevation);
// Normalises forward; its angle above the horizontal in degrees, past 90 when up points down.
float getPitchAngle(Vector3f& forward, const Vector3f& up);
// Normalises both; the bank angle of up about forward in degrees.
float getRollAngle(Vector3f& forward, Vector3f& up);

// exp(-0.5 (a / b)^2).
double gaussian(double a, double b);
// The share of a new sample that an exponential mean over `period` takes after `dt` (both in one unit).
double smoothingShare(double dt, double period);

// Elapsed milliseconds between two readings of the millisecond clock: now - then, or 2 x now when now is the
// smaller, so a clock that went backwards yields a long time rather than a negative one.
irr::u32 getTimeDiff(irr::u32 now, irr::u32 then);

// Shrinks r (in width first) and moves it into bounds; writes it back and returns it.
Recti fitRectInside(Recti& r, const Recti& bounds);
// The centred square of r's shorter side; writes it back and returns it.
Recti toCenteredSquare(Recti& r);
// r shrunk around its centre to the width / height ratio; r itself is not changed.
Recti fitToAspectRatio(const Recti& r, float ratio);

}  // namespace altivue
