#pragma once
// The arithmetic of the 3D view that needs no engine: camera placement, the chart query rectangle, label keys
// and fades, the rotations of traffic models and pitch-ladder rungs, and the mappings of the flight-display
// tapes. The scene's y axis points up; local east is x and local north is z.

#include "core/Matrix3x3.h"
#include "core/Vector.h"

#include <irrlicht.h>

#include <cstdint>

namespace altivue {

// Orbit camera position around the aircraft at (0, altitude, 0): elevation a and azimuth b (degrees) in the
// aircraft frame at distance radius behind it, turned by the heading h (degrees).
Vector3d orbitCameraPosition(double elevation, double azimuth, double heading, double radius, double altitude);

// The pilot view is used while attitude data exist and the orbit radius is at most the plane's width.
bool usesPilotView(bool hasAttitude, double zoomOffset, double cameraBaseDistance, double planeWidth);

// The chart query rectangle: the square of twice the sight around the position (longitude span widened by
// the cosine of the latitude, clamped to 89.9 degrees); west and east wrapped to (-180, 180].
struct QueryRect {
    double west, north, east, south, lonSpan, latSpan;
};
QueryRect queryRectAround(double longitude, double latitude, double sight);

// The key of a queued label: the distance in feet rounded half away from zero, negated (farthest first).
irr::s32 labelKey(double distance);
// The text colour of a label on a plate of that colour: the asked one when it stands off the plate by at least
// 4.5 to 1, otherwise black or white, whichever stands off more (at least 4.58 to 1 on any plate). The asked
// colour's alpha is kept.
irr::video::SColor readableLabelColor(irr::video::SColor text, irr::video::SColor plate);
// Strength of a label: 1 up to 90 % of the sight, fading to 0 at the sight.
double labelFade(double distance, double sight);
// How far a label at this distance rises on a screen of this height (pixels).
irr::s32 labelShift(double distance, double sight, irr::s32 screenHeight);

// The model rotation of a traffic target, whose model points its nose along -z: the climb angle (degrees,
// positive nose up) about the lateral x axis, then the track + 180 degrees about the vertical y axis.
Matrix3x3 trafficRotation(double track, double climb);
// Climb angle in degrees from a climb rate (ft/min) and a speed (kt); 0 when either is unknown.
double trafficClimbAngle(double climbRate, double velocity);
// Rotation that lifts a forward point by the pitch angle (degrees) about the lateral axis.
Matrix3x3 pitchRotation(double pitch);

// Engine Euler angles (degrees) of a rotation matrix.
irr::core::vector3df toEulerDegrees(const Matrix3x3& rotation);

// A vertical tape: pixel offset from the inner top of value x with the current value in the middle; larger
// values lie higher.
irr::s32 tapeOffset(double x, double current, irr::s32 innerHeight, irr::s32 range);
// Track bar: x of a direction from the inner left, the track in the middle.
double trackOffset(double direction, double track, irr::s32 innerWidth, irr::s32 range);
// The first major tick of a tape at or below value - range / 2, as a multiple of step (truncated towards 0).
irr::s32 firstMajorTick(double value, irr::s32 range, irr::s32 step);
// The first minor tick: the half step at or below value - range / 2 that is an odd multiple of step / 2.
irr::s32 firstMinorTick(double value, irr::s32 range, irr::s32 step);
// Colour of the minimum-safe-altitude box: red at or below it, yellow 200 ft above, green from 400 ft.
irr::u32 safeAltitudeColor(double altitude, double minimumSafeAltitude);
// Vertical speed in ft/min (rounded) from m/s.
irr::s32 feetPerMinute(double metresPerSecond);
// Deflection of a localizer or glideslope bar from the tone amplitudes, in pixels for a span; false when the
// signal is too weak.
bool ilsDeviation(float amplitude90, float amplitude150, irr::s32 span, double& deviation);

}  // namespace altivue
