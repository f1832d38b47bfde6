#pragma once
// A closed-loop pilot for the flight procedures: a simple aircraft (fixed true speed, turn rate bounded, drifted by
// a constant wind) that steers the course a procedure puts out as its heading, step by step, until the procedure is
// finished or a time bound runs out. It watches where the guidance takes each fix off (the closest approach during the
// step in which the route moves on past it), where the procedure ends, and whether the guidance stays finite. A "Next"
// can be pressed during the flight: the procedure flown so far gives way to the next one, rebuilt where the aircraft
// is, as the manager's recalculation does. One input glitch (ground speed, position or track) can be fed to the
// guidance for one step; the aircraft itself flies on unaffected. A jump moves the aircraft itself for good (a
// receiver that relocks elsewhere).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/Geo.h"
#include "core/GeoSphere.h"
#include "procedures/IProcedure.h"

namespace altivue {
namespace flyer {

struct Aircraft {
    double speedKt = 120.0;
    double maxTurnRate = 3.0;  // degrees per second
    double altitude = 900.0;   // metres
    double step = 1.0;         // seconds per step
    double windKt = 0.0;
    double windFrom = 0.0;  // degrees: the direction the wind blows from
    // The pilot flies the shown course as the track over the ground, heading into the wind by the angle that
    // cancels the drift (as one does with a track shown); otherwise as the heading, drifting with the wind.
    bool holdsTrack = true;
};

// The heading that makes good the track in the wind; the track itself when the wind is too strong.
inline double headingForTrack(const Aircraft& a, double track) {
    const double tas = a.speedKt;
    // The wind's part across the track, to its right.
    const double across = a.windKt * std::sin(toRadians(wrap360(a.windFrom + 180.0) - track));
    if (!(tas > std::fabs(across))) return track;
    return wrap360(track - toDegrees(std::asin(across / tas)));
}

// The aircraft's velocity over the ground (metres per second east and north) flying the heading.
inline Vector2d groundVelocity(const Aircraft& a, double heading) {
    const double h = toRadians(heading);
    const double w = toRadians(a.windFrom);
    const double tas = a.speedKt * kMetresPerSecondPerKnot;
    const double wind = a.windKt * kMetresPerSecondPerKnot;
    return Vector2d(tas * std::sin(h) - wind * std::sin(w), tas * std::cos(h) - wind * std::cos(w));
}

enum class GlitchKind { kNone, kGroundSpeed, kPosition, kTrack, kJump };

// One step's input to the guidance replaced: a ground speed in knots, a position moved this many metres
// east, or a track turned by this many degrees; or the aircraft moved this many metres east for good.
struct Glitch {
    GlitchKind kind = GlitchKind::kNone;
    double atSeconds = 0.0;
    double value = 0.0;
    double bearing = 90.0;  // degrees: the way a jump moves the aircraft
};

// A fix the guidance must take the aircraft over: its position and the route point it is, found on the route
// in order at the start of the flight.
struct Fix {
    Vector2d position;
    bool last = false;  // the route's end
};

struct Flight {
    bool finished = false;
    bool timedOut = false;  // the time bound ran out first: a hang, reported as a failure
    bool nonFinite = false;
    double seconds = 0.0;
    double flownMetres = 0.0;
    double routeMetres = 0.0;
    std::vector<double> fixMisses;  // metres: per fix taken off, the aircraft's closest approach in that step
    std::size_t fixesMissing = 0;   // fixes never taken off
    double endDistance = -1.0;      // metres: how close the aircraft passed the procedure's end as it finished
    Vector2d end;                   // where the aircraft was at the end
    double heading = 0.0;
    double worstRise = 0.0;    // metres: the most the remaining distance rose above its lowest value so far
    double largestSkip = 0.0;  // metres: the most route passed over in one step besides the leg just finished
    std::string failure;       // empty when none of the checks above failed
};

// Distance from the point to the straight piece flown from a to b.
inline double closestOnPiece(const Vector2d& a, const Vector2d& b, const Vector2d& p) {
    const double length = sphereDistance(a.X, a.Y, b.X, b.Y);
    if (!(length > 0.0)) return sphereDistance(a.X, a.Y, p.X, p.Y);
    const TrackOffset o = sphereTrackOffset(a.X, a.Y, sphereCourse(a.X, a.Y, b.X, b.Y), p.X, p.Y);
    if (o.alongTrack <= 0.0) return sphereDistance(a.X, a.Y, p.X, p.Y);
    if (o.alongTrack >= length) return sphereDistance(b.X, b.Y, p.X, p.Y);
    return std::fabs(o.crossTrack);
}

// Index of the first route point from `from` on within a metre of the position; the route's size when none.
inline std::size_t pointAt(const Route& route, const Vector2d& p, std::size_t from) {
    for (std::size_t i = from; i < route.size(); ++i) {
        if (sphereDistance(route[i].longitude, route[i].latitude, p.X, p.Y) < 1.0) return i;
    }
    return route.size();
}

class Flyer {
public:
    Flyer(const Aircraft& aircraft, double lon, double lat, double heading)
        : aircraft_(aircraft), lon_(lon), lat_(lat), heading_(heading) {}

    double longitude() const { return lon_; }
    double latitude() const { return lat_; }
    double heading() const { return heading_; }
    // Called after every update of the guidance, for tracing a flight.
    std::function<void(const Flyer&, const IProcedure&)> onStep;

    // Rebuilds the procedure where the aircraft is, as the manager does for the current procedure.
    void rebuildHere(IProcedure& procedure) const { procedure.rebuildRoute(lon_, lat_, aircraft_.altitude, heading_); }

    // Flies straight on for the time.
    void cruise(double seconds) {
        for (double t = 0.0; t < seconds; t += aircraft_.step) {
            move();
            clock_ += aircraft_.step;
        }
    }

    // Flies the procedure on its present route until it is finished, `nextAt` seconds have passed (a "Next"
    // pressed: the flight so far is returned) or the bound runs out. The fixes are looked up on the route in the
    // order given; a fix the route does not hold is reported missing.
    Flight fly(IProcedure& procedure, const std::vector<Vector2d>& fixPositions, double boundSeconds,
               double nextAt = -1.0, const Glitch& glitch = Glitch()) {
        Flight f;
        const Route route = procedure.getRoute();
        f.routeMetres = getPathLength(route);
        // Each fix's route point, in order.
        std::vector<std::size_t> points;
        std::size_t from = 0;
        for (const Vector2d& p : fixPositions) {
            const std::size_t i = pointAt(route, p, from);
            points.push_back(i);
            if (i < route.size()) from = i + 1;
        }
        std::size_t nextFix = 0;
        Vector2d previous(lon_, lat_);
        double lowest = 1e300;
        std::size_t leg = procedure.getActiveLeg();
        for (double t = 0.0; t <= boundSeconds; t += aircraft_.step) {
            if (nextAt >= 0.0 && t >= nextAt) {
                f.seconds = t;
                break;
            }
            const bool glitched =
                glitch.kind != GlitchKind::kNone && t >= glitch.atSeconds && t < glitch.atSeconds + aircraft_.step;
            if (glitch.kind == GlitchKind::kJump && t >= glitch.atSeconds && t < glitch.atSeconds + aircraft_.step) {
                const SpherePoint moved = sphereDestination(lon_, lat_, glitch.bearing, glitch.value);
                lon_ = moved.longitude;
                lat_ = moved.latitude;
                previous = Vector2d(lon_, lat_);
            }
            double lon = lon_, lat = lat_, gs = groundSpeedKt(), track = groundTrack();
            if (glitched && glitch.kind == GlitchKind::kGroundSpeed) gs = glitch.value;
            if (glitched && glitch.kind == GlitchKind::kTrack) track = wrap360(heading_ + glitch.value);
            if (glitched && glitch.kind == GlitchKind::kPosition) {
                const SpherePoint moved = sphereDestination(lon_, lat_, 90.0, glitch.value);
                lon = moved.longitude;
                lat = moved.latitude;
            }
            procedure.update(lon, lat, aircraft_.altitude, gs, track, clock_);
            if (onStep) onStep(*this, procedure);
            const std::size_t now = procedure.isFinished() ? route.size() - 1 : procedure.getActiveLeg();
            if (now > leg + 1 && now < route.size()) {
                const Route passed(route.begin() + static_cast<std::ptrdiff_t>(leg + 1),
                                   route.begin() + static_cast<std::ptrdiff_t>(now) + 1);
                f.largestSkip = std::max(f.largestSkip, getPathLength(passed));
            }
            leg = now;
            const Vector2d here(lon_, lat_);
            // Fixes the route has moved on past in this step.
            while (nextFix < points.size() && points[nextFix] < route.size() &&
                   (procedure.isFinished() || procedure.getActiveLeg() >= points[nextFix])) {
                f.fixMisses.push_back(closestOnPiece(previous, here, fixPositions[nextFix]));
                ++nextFix;
            }
            if (procedure.isFinished()) {
                f.finished = true;
                f.seconds = t;
                const RoutePoint& e = route[std::min(procedure.getEndPoint(), route.size() - 1)];
                f.endDistance = closestOnPiece(previous, here, Vector2d(e.longitude, e.latitude));
                break;
            }
            const double remaining = procedure.getRemainingDistance() * kMetresPerNauticalMile;
            f.worstRise = std::max(f.worstRise, remaining - lowest);
            lowest = std::min(lowest, remaining);
            double wanted = procedure.getCourse();
            if (!std::isfinite(wanted) || !std::isfinite(procedure.getRemainingDistance())) f.nonFinite = true;
            if (wanted >= 0.0 && std::isfinite(wanted)) {
                if (aircraft_.holdsTrack && !calm()) wanted = headingForTrack(aircraft_, wanted);
                const double most = aircraft_.maxTurnRate * aircraft_.step;
                heading_ = wrap360(heading_ + std::clamp(wrap180(wanted - heading_), -most, most));
            }
            // A position glitch gives the guidance no position for this step: what it passes next, it passes on
            // the way from the position before.
            if (!(glitched && glitch.kind == GlitchKind::kPosition)) previous = here;
            f.flownMetres += move();
            f.seconds = t;
            clock_ += aircraft_.step;
        }
        f.timedOut = !f.finished && !(nextAt >= 0.0 && f.seconds >= nextAt);
        for (std::size_t i = nextFix; i < points.size(); ++i) ++f.fixesMissing;
        f.end = Vector2d(lon_, lat_);
        f.heading = heading_;
        describeFailure(f, nextAt >= 0.0);
        return f;
    }

private:
    bool calm() const { return !(aircraft_.windKt > 0.0); }
    double groundSpeedKt() const {
        return calm() ? aircraft_.speedKt : groundVelocity(aircraft_, heading_).getLength() / kMetresPerSecondPerKnot;
    }
    double groundTrack() const {
        if (calm()) return heading_;
        const Vector2d v = groundVelocity(aircraft_, heading_);
        return wrap360(toDegrees(std::atan2(v.X, v.Y)));
    }
    // One step on over the ground; the heading keeps its angle to the meridian the aircraft reaches. Returns
    // the metres flown.
    double move() {
        const double metres = groundSpeedKt() * kMetresPerSecondPerKnot * aircraft_.step;
        const double track = groundTrack();
        const SpherePoint next = sphereDestination(lon_, lat_, track, metres);
        lon_ = next.longitude;
        lat_ = next.latitude;
        heading_ = calm() ? next.course : wrap360(heading_ + wrap180(next.course - track));
        return metres;
    }

    static void describeFailure(Flight& f, bool interrupted) {
        if (f.nonFinite) {
            f.failure = "the guidance put out a number that is none";
        } else if (f.timedOut) {
            f.failure = "not finished within the time bound (" + std::to_string(static_cast<int>(f.seconds)) + " s)";
        } else if (f.finished && f.endDistance > IProcedure::kEndPassBound + 1.0) {
            f.failure = "finished " + std::to_string(static_cast<int>(f.endDistance)) + " m from the route's end";
        } else if (!interrupted && f.fixesMissing > 0) {
            f.failure = std::to_string(f.fixesMissing) + " fixes never passed";
        }
    }

    Aircraft aircraft_;
    double lon_;
    double lat_;
    double heading_;
    double clock_ = 0.0;  // seconds: the time each update is given
};

// The time a flight of the route may take at the aircraft's speed: the route and the way to it, plus four full
// turns for whatever the route leaves out.
inline double timeBound(const Route& route, double lon, double lat, const Aircraft& aircraft) {
    const double speed = aircraft.speedKt * kMetresPerSecondPerKnot;
    const double toStart = route.empty() ? 0.0 : sphereDistance(lon, lat, route[0].longitude, route[0].latitude);
    return (getPathLength(route) + toStart) / speed * 1.2 + 4.0 * 360.0 / aircraft.maxTurnRate;
}

// The time the route takes flown exactly, each leg at the ground speed the wind leaves along it, with the way to
// its start; a leg the aircraft cannot make good against the wind takes for ever.
inline double idealTime(const Route& route, double lon, double lat, const Aircraft& aircraft) {
    const double tas = aircraft.speedKt * kMetresPerSecondPerKnot;
    const double wind = aircraft.windKt * kMetresPerSecondPerKnot;
    double seconds = 0.0;
    Vector2d from(lon, lat);
    for (const RoutePoint& p : route) {
        const double metres = sphereDistance(from.X, from.Y, p.longitude, p.latitude);
        if (metres > 0.0) {
            // Wind along and across the leg (towards which it blows).
            const double angle =
                toRadians(sphereCourse(from.X, from.Y, p.longitude, p.latitude) - wrap360(aircraft.windFrom + 180.0));
            const double along = wind * std::cos(angle);
            const double across = wind * std::sin(angle);
            const double gs = along + std::sqrt(std::max(0.0, tas * tas - across * across));
            seconds += gs > 0.0 ? metres / gs : 1e300;
        }
        from = Vector2d(p.longitude, p.latitude);
    }
    return seconds;
}

// The shortest path of a turn, a straight line and a turn, on circles of radius r, from the origin heading h0 to
// the point p arriving on course h1 (local metres, x east, y north; courses in degrees). With `free` the arrival
// course is free: a turn and a straight line to the point.
inline double shortestTurnStraightTurn(const Vector2d& p, double h0, double h1, double r, bool free = false) {
    constexpr double kTwoPi = 6.283185307179586;
    const auto centre = [r](const Vector2d& at, double heading, double side) {
        const double h = toRadians(heading);
        return at + Vector2d(std::cos(h), -std::sin(h)) * (side * r);
    };
    // Angle turned on a circle from the direction `from` to `to` (radians from north), clockwise for side > 0.
    const auto swept = [](double from, double to, double side) {
        double a = side > 0.0 ? to - from : from - to;
        a = std::fmod(a, kTwoPi);
        if (a < 0.0) a += kTwoPi;
        if (a > kTwoPi - 1e-9) a = 0.0;
        return a;
    };
    double best = 1e300;
    for (const double s0 : {1.0, -1.0}) {
        const Vector2d c0 = centre(Vector2d(0.0, 0.0), h0, s0);
        if (free) {
            const Vector2d d = p - c0;
            const double dist = d.getLength();
            if (dist < r) continue;
            const double tangent = std::atan2(d.X, d.Y) + s0 * std::asin(r / dist);
            best = std::min(best, swept(toRadians(h0), tangent, s0) * r + std::sqrt(dist * dist - r * r));
            continue;
        }
        for (const double s1 : {1.0, -1.0}) {
            const Vector2d c1 = centre(p, h1, s1);
            const Vector2d d = c1 - c0;
            const double dist = d.getLength();
            double heading = 0.0, straight = 0.0;
            if (s0 == s1) {
                heading = std::atan2(d.X, d.Y);
                straight = dist;
            } else {
                if (dist < 2.0 * r) continue;
                straight = std::sqrt(dist * dist - 4.0 * r * r);
                heading = std::atan2(d.X, d.Y) + s0 * std::asin(2.0 * r / dist);
            }
            const double length =
                swept(toRadians(h0), heading, s0) * r + straight + swept(heading, toRadians(h1), s1) * r;
            best = std::min(best, length);
        }
    }
    return best;
}

// The value that this share of the sorted values does not exceed (0 for none).
inline double share(std::vector<double> v, double fraction) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto n = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(n, 1)) - 1];
}

}  // namespace flyer
}  // namespace altivue
