#include "core/Geo.h"

#include <algorithm>
#include <cmath>

namespace altivue {
namespace {

// Half height and full height of the default local window in degrees of latitude (10000 m and 20000 m at
// kMetresPerDegree), as the inverse projection has always used them.
constexpr double kLocalHalfHeightDeg = 0.08993214951092257;
constexpr double kLocalHeightDeg = 0.17986429902184514;

struct GlideSlopePair {
    irr::u32 localizerKHz;
    irr::u32 glideSlopeKHz;
};

// The ILS localizer / glide-path channel pairs (ICAO Annex 10).
constexpr GlideSlopePair kGlideSlopePairs[] = {
    {108100, 334700}, {108150, 334550}, {108300, 334100}, {108350, 333950}, {108500, 329900}, {108550, 329750},
    {108700, 330500}, {108750, 330350}, {108900, 329300}, {108950, 329150}, {109100, 331400}, {109150, 331250},
    {109300, 332000}, {109350, 331850}, {109500, 332600}, {109550, 332450}, {109700, 333200}, {109750, 333050},
    {109900, 333800}, {109950, 333650}, {110100, 334400}, {110150, 334250}, {110300, 335000}, {110350, 334850},
    {110500, 329600}, {110550, 329450}, {110700, 330200}, {110750, 330050}, {110900, 330800}, {110950, 330650},
    {111100, 331700}, {111150, 331550}, {111300, 332300}, {111350, 332150}, {111500, 332900}, {111550, 332750},
    {111700, 333500}, {111750, 333350}, {111900, 331100}, {111950, 330950},
};

double clampUnit(double v) {
    return std::min(1.0, std::max(-1.0, v));
}

// Cosine of the centre latitude, the latitude limited short of the poles so the longitude scale stays finite.
double centreCosine(double lat0) {
    return std::cos(toRadians(std::min(kPolarLimit, std::max(-kPolarLimit, lat0))));
}

// Whole turns that sane input never needs (it is at most a turn or two away) are skipped in one jump, so that
// a corrupt coordinate cannot keep the step loops below running.
double skipWholeTurns(double value, double target) {
    const double distance = target - value;
    // Taken from the remainder rather than by adding whole turns to value: far from target (1e30 degrees,
    // say) the sum would be off by more turns than the loops could ever step through.
    if (distance > 720.0) value = target - std::fmod(distance, 360.0) - 360.0;
    return value;
}

// Adds 360 until value lies above limit (or at least reaches it, when orEqual).
double raiseByTurns(double value, double limit, bool orEqual) {
    value = skipWholeTurns(value, limit);
    while ((orEqual ? value < limit : value <= limit) && value + 360.0 != value) {
        value += 360.0;
    }
    return value;
}

// Adds 360 as long as that brings value closer to target.
double raiseTowards(double value, double target) {
    value = skipWholeTurns(value, target);
    while (std::fabs(value + 360.0 - target) < std::fabs(value - target)) {
        value += 360.0;
    }
    return value;
}

Vector3d toNormalizedUnitVector(double lon, double lat) {
    Vector3d u = toUnitVector(lon, lat);
    normalize(u);
    return u;
}

// Divides rather than multiplying by a reciprocal as the engine's normalize does, in the vector's own precision.
template <typename T>
void divideByLength(irr::core::vector3d<T>& v) {
    const T length = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    if (length != T(0)) {
        v.X /= length;
        v.Y /= length;
        v.Z /= length;
    }
}

// One axis of fitRectInside: both overhangs are measured first, then the span is moved past the low bound and
// back from the high bound.
void moveInside(irr::s32& low, irr::s32& high, irr::s32 boundLow, irr::s32 boundHigh) {
    const irr::s32 overLow = low - boundLow;
    const irr::s32 overHigh = high - boundHigh;
    if (overLow < 0) {
        low -= overLow;
        high -= overLow;
    }
    if (overHigh >= 1) {
        low -= overHigh;
        high -= overHigh;
    }
}

}  // namespace

irr::u32 getGlideSlopeFrequency(irr::u32 localizerHz) {
    for (const GlideSlopePair& pair : kGlideSlopePairs) {
        const irr::u32 low = pair.localizerKHz * 1000u;
        if (localizerHz >= low && localizerHz <= low + 999u) {
            return pair.glideSlopeKHz * 1000u;
        }
    }
    return 0;
}

Vector3d toUnitVector(double lon, double lat) {
    const double lonRad = toRadians(lon);
    const double latRad = toRadians(lat);
    const double c = std::cos(latRad);
    return Vector3d(c * std::cos(lonRad), std::sin(latRad), c * std::sin(lonRad));
}

void normalize(Vector3d& v) {
    divideByLength(v);
}

void normalize(Vector3f& v) {
    divideByLength(v);
}

double getDistance(double lon1, double lat1, double lon2, double lat2) {
    Vector3d u1 = toNormalizedUnitVector(lon1, lat1);
    Vector3d u2 = toNormalizedUnitVector(lon2, lat2);
    if ((u1 - u2).getLength() < kNearness) {
        return getLocalProjection(lon1, lat1, lon2, lat2, 0.0, kLocalHalfSize).getLength();
    }
    return getUnitVectorDistance(u1, u2);
}

double getUnitVectorDistance(Vector3d& u1, Vector3d& u2) {
    normalize(u1);
    normalize(u2);
    return std::acos(clampUnit(u1.dotProduct(u2))) * kEarthRadius;
}

double getCourse(double lon1, double lat1, double lon2, double lat2) {
    Vector3d u1 = toNormalizedUnitVector(lon1, lat1);
    Vector3d u2 = toNormalizedUnitVector(lon2, lat2);
    if ((u1 - u2).getLength() < kNearness) {
        Vector3d p = getLocalProjection(lon1, lat1, lon2, lat2, 0.0, kLocalHalfSize);
        normalize(p);
        const double angle = toDegrees(std::acos(clampUnit(p.Z)));
        return p.X < 0.0 ? 360.0 - angle : angle;
    }
    return getBearing(u1, u2);
}

double getBearing(Vector3d& u1, Vector3d& u2) {
    normalize(u1);
    normalize(u2);
    // North and the direction to u2, both projected into the tangent plane at u1.
    const Vector3d up = Vector3d(0.0, 1.0, 0.0) - u1;
    Vector3d north = up - u1 * up.dotProduct(u1);
    normalize(north);
    const Vector3d chord = u2 - u1;
    Vector3d toward = chord - u1 * chord.dotProduct(u1);
    normalize(toward);
    const double angle = toDegrees(std::acos(clampUnit(north.dotProduct(toward))));
    const double side = u1.crossProduct(north).dotProduct(toward);
    return side < 0.0 ? 360.0 - angle : angle;
}

Vector3d getLocalProjection(double lon0, double lat0, double lon, double lat, double height, double halfSize) {
    const double h = halfSize;
    const double halfWidthDeg = h / centreCosine(lat0) / kMetresPerDegree;
    const double halfHeightDeg = h / kMetresPerDegree;
    const double west = wrap360(lon0 - halfWidthDeg);
    const double north = foldLatitude(lat0 + halfHeightDeg);
    const double south = lat0 - halfHeightDeg;
    // East is taken past the 180-degree meridian when needed, so that it always lies east of west.
    const double east = raiseByTurns(wrap180(lon0 + halfWidthDeg), west, false);
    // The point's longitude on the side of the meridian nearest the window.
    const double l = raiseTowards(wrap360(lon), (west + east) / 2.0);
    const double dx = wrap180(l - west);
    const double width = wrap180(east - west);
    return Vector3d(2.0 * h * dx / width - h, height, h - 2.0 * h * (north - lat) / (north - south));
}

Vector3f getLocalOffset(double lon0, double lat0, double lon, double lat, float height) {
    const Vector3d p = getLocalProjection(lon0, lat0, lon, lat, height, kLocalHalfSize);
    return Vector3f(static_cast<float>(p.X), static_cast<float>(p.Y), static_cast<float>(p.Z));
}

Vector2d fromLocalCoordinates(const Vector3d& local, double lon0, double lat0) {
    const double widthDeg = 2.0 * kLocalHalfSize / centreCosine(lat0) / kMetresPerDegree;
    const double west = wrap360(lon0 - widthDeg / 2.0);
    const double north = foldLatitude(lat0 + kLocalHalfHeightDeg);
    return Vector2d(west + widthDeg * (local.X + kLocalHalfSize) / (2.0 * kLocalHalfSize),
                    north - kLocalHeightDeg * (kLocalHalfSize - local.Z) / (2.0 * kLocalHalfSize));
}

Vector2d fromLocalCoordinatesF(const Vector3f& local, double lon0, double lat0) {
    return fromLocalCoordinates(Vector3d(local.X, local.Y, local.Z), lon0, lat0);
}

double wrap360(double angle) {
    if (angle < 0.0) {
        return angle + 360.0;
    }
    if (angle >= 360.0) {
        return angle - 360.0;
    }
    return angle;
}

double wrap360Once(double angle) {
    if (angle < 0.0) {
        return angle + 360.0;
    }
    if (angle > 360.0) {
        return angle - 360.0;
    }
    return angle;
}

double wrap180(double angle) {
    if (angle <= 180.0 && angle >= -180.0) {
        return angle;
    }
    // fmod is exact, so this equals stepping by 360 one turn at a time, without looping on huge or infinite
    // input (infinity gives NaN).
    double r = std::fmod(angle, 360.0);
    if (r > 180.0) {
        r -= 360.0;
    } else if (r < -180.0) {
        r += 360.0;
    }
    return r == 0.0 ? 0.0 : r;  // stepping never ends on -0
}

Vector3d wrap180Vector(const Vector3d& angles) {
    return Vector3d(wrap180(angles.X), wrap180(angles.Y), wrap180(angles.Z));
}

double foldLatitude(double angle) {
    const double a = wrap180(angle);
    if (a > 90.0) {
        return 180.0 - a;
    }
    if (a < -90.0) {
        return -180.0 - a;
    }
    return a;
}

double getAngleDiff(double a, double b) {
    const double d = a - b;
    if (d > 180.0) {
        return d - 360.0;
    }
    if (d < -180.0) {
        return d + 360.0;
    }
    return d;
}

double getAngleDiffAbs(double a, double b) {
    const double d = std::fabs(a - b);
    return d > 180.0 ? 360.0 - d : d;
}

double getAngleDiffSigned(double a, double b) {
    return wrap180(wrap360(a) - wrap360(b));
}

double getSphericalArea(double lon1, double lat1, double lon2, double lat2) {
    lon2 = raiseByTurns(lon2, lon1, true);
    return std::fabs(std::sin(toRadians(lat1)) - std::sin(toRadians(lat2))) * kEarthRadiusSquaredKm2 *
           (toRadians(lon2) - toRadians(lon1));
}

void toElevationAzimuth(const Vector3d& v, double& azimuth, double& elevation) {
    const double r = v.getLength();
    if (r < 1e-8) {
        elevation = 0.0;
    } else {
        const double s = v.Y / r;
        if (std::fabs(s) >= 1.0) {
            elevation = s > 0.0 ? 90.0 : -90.0;
        } else {
            elevation = foldLatitude(toDegrees(std::asin(s)));
        }
    }
    const double horizontal = std::sqrt(v.X * v.X + v.Z * v.Z);
    if (horizontal < 1e-8) {
        azimuth = 0.0;
    } else {
        const double e = v.X / horizontal;
        if (std::fabs(e) >= 1.0) {
            azimuth = e < 0.0 ? 180.0 : 0.0;
        } else {
            azimuth = toDegrees(std::acos(e));
        }
    }
    // Mirrored for the negative z side; an azimuth of 0 stays 0 so the result stays below 360.
    if (v.Z < 0.0 && azimuth > 0.0) {
        azimuth = 360.0 - azimuth;
    }
}

float getPitchAngle(Vector3f& forward, const Vector3f& up) {
    normalize(forward);
    const double angle = 90.0 - toDegrees(std::acos(clampUnit(forward.Y)));
    return static_cast<float>(up.Y < 0.0f ? 180.0 - angle : angle);
}

float getRollAngle(Vector3f& forward, Vector3f& up) {
    normalize(forward);
    normalize(up);
    // The level vector across forward: (0, 1, 0) x forward.
    Vector3f across(forward.Z, 0.0f, -forward.X);
    normalize(across);
    const double angle = 90.0 - toDegrees(std::acos(clampUnit(across.dotProduct(up))));
    const float side = across.dotProduct(up.crossProduct(forward));
    return static_cast<float>(side < 0.0f ? 180.0 - angle : angle);
}

double gaussian(double a, double b) {
    const double q = a / b;
    return std::exp(-0.5 * q * q);
}

double smoothingShare(double dt, double period) {
    return 1.0 - std::exp(-dt / period);
}

irr::u32 getTimeDiff(irr::u32 now, irr::u32 then) {
    if (now >= then) {
        const irr::s32 d = static_cast<irr::s32>(now - then);
        return d < 0 ? static_cast<irr::u32>(-static_cast<irr::s64>(d)) : static_cast<irr::u32>(d);
    }
    return 2u * now;
}

Recti fitRectInside(Recti& r, const Recti& bounds) {
    irr::core::position2di& tl = r.UpperLeftCorner;
    irr::core::position2di& br = r.LowerRightCorner;
    const irr::core::position2di& btl = bounds.UpperLeftCorner;
    const irr::core::position2di& bbr = bounds.LowerRightCorner;
    // A rectangle too wide and too tall is shrunk in width only.
    const irr::s32 dW = (br.X - tl.X) - (bbr.X - btl.X);
    if (dW >= 1) {
        tl.X += dW / 2;
        br.X -= dW / 2;
    } else {
        const irr::s32 dH = (br.Y - tl.Y) - (bbr.Y - btl.Y);
        if (dH >= 1) {
            tl.Y += dH / 2;
            br.Y -= dH / 2;
        }
    }
    moveInside(tl.X, br.X, btl.X, bbr.X);
    moveInside(tl.Y, br.Y, btl.Y, bbr.Y);
    return r;
}

Recti toCenteredSquare(Recti& r) {
    const irr::s32 w = r.getWidth();
    const irr::s32 h = r.getHeight();
    const irr::s32 side = std::min(w, h);
    const irr::s32 dx = w / 2 - side / 2;
    const irr::s32 dy = h / 2 - side / 2;
    r.UpperLeftCorner.X += dx;
    r.LowerRightCorner.X -= dx;
    r.UpperLeftCorner.Y += dy;
    r.LowerRightCorner.Y -= dy;
    return r;
}

Recti fitToAspectRatio(const Recti& r, float ratio) {
    Recti out = r;
    const irr::s32 w = r.getWidth();
    const irr::s32 h = r.getHeight();
    const float s = static_cast<float>(h) * ratio;
    if (s <= static_cast<float>(w)) {
        const irr::s32 f = static_cast<irr::s32>(s * 0.5f);
        const irr::s32 cx = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
        out.UpperLeftCorner.X = cx - f;
        out.LowerRightCorner.X = cx + f;
    } else {
        const irr::s32 f = static_cast<irr::s32>(static_cast<float>(w) / ratio * 0.5f);
        const irr::s32 cy = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
        out.UpperLeftCorner.Y = cy - f;
        out.LowerRightCorner.Y = cy + f;
    }
    return out;
}

}  // namespace altivue
