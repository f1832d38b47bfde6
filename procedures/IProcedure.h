#pragma once
// The base of every flight procedure: its destination, the flight parameters of the general settings, the route
// and the guidance that tracking the aircraft along the route produces each frame. The procedure kinds differ
// only in how they build their route.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "procedures/ChartTarget.h"
#include "procedures/ProcedureGeometry.h"
#include "sensors/Plausibility.h"

namespace altivue {

enum DestinationType : std::uint32_t {
    kCurrentPosition = 0,
    kUserPosition = 1,
    kChartElement = 2,
};

enum ProcedureKind : std::int32_t {
    kNullProcedure = 0,
    kDirectProcedure = 1,
    kHoldingProcedure = 2,
    kApproachProcedure = 3,
    kInterceptProcedure = 4,
};

// The kinds of procedure that a factory makes: every kind but kNullProcedure.
constexpr int kProcedureKindCount = 4;

class IProcedure {
public:
    virtual ~IProcedure() = default;

    // Within this distance of the route's last point the aircraft that crosses the line through it, square to
    // the way it is flown, has passed it and the procedure is finished.
    static constexpr double kEndPassBound = 0.1 * 1852.0;  // metres
    // A measured ground speed above this is none a light aircraft or glider can fly: it is ignored, and a position
    // farther from the last one than this speed covers in the time between them is no place the aircraft can be.
    static constexpr double kMaxGroundSpeed = plausible::kMaxSpeedKt;  // knots
    // A position this close to the last one is taken however little time lies between them: a fix's own noise.
    static constexpr double kPositionNoise = 60.0;  // metres

    // Tracks the aircraft along the route: the course to the end of the straight run it is on (led a little
    // along the route beyond it when the aircraft is close, so that turns are flown on their arcs and every
    // point of the route is passed; along a drawn turn, along its circle rather than the short legs it is drawn
    // with), the remaining distance and time, and the three deviation alarms. Altitude
    // in metres, ground speed in knots, track in degrees. The leg the aircraft flies (the active leg) only moves
    // on: as the aircraft crosses, either way, the line through the leg's end square to the route near that end
    // or passes that end abeam (within half a turn radius, widened by a tailwind, for a point on the way; within
    // kEndPassBound for the last one); as it passes a point inside a straight run; or as a point on the way falls
    // behind it within two turn radii (a turn it could not make in wind or turning slower than the route: it is
    // taken on to the route ahead, not round the point again). A new route, or restartTracking, finds the
    // aircraft on the route afresh: on the first leg it is flying along (where a route that comes back over its
    // points first reaches that leg's end), otherwise at the route's start, to which it flies first. Once the
    // aircraft has passed the route's end the procedure is finished: no course (-1), nothing remaining. The
    // remaining distance shown only falls while the route stays. With the time of the update (seconds on a
    // steady clock), a position the aircraft cannot have flown to since the last one taken is refused (the
    // guidance stays as it was) until a second, different one agrees with it, or the same one once the aircraft
    // could have flown there: one wrong reading neither moves the route on nor ends it. An aircraft that is
    // elsewhere is taken on from there along the route ahead (the leg ahead it flies along, or the closest one),
    // with the same end; one that had not reached the route yet joins it afresh.
    void update(double longitude, double latitude, double altitude, double groundSpeed, double track,
                double time = kNoTime);
    static constexpr double kNoTime = -1.0;
    // The next update finds the aircraft on the route afresh (the pilot starts the procedure again).
    void restartTracking() { tracked_.clear(); }
    // Whether the aircraft has passed the end of the route.
    bool isFinished() const { return finished_; }
    // Index of the active leg (from route point i to i + 1).
    std::size_t getActiveLeg() const { return activeLeg_; }
    // Index of the route point where the procedure ends: the last one, or for a circle joined part way round the
    // point where it was joined.
    std::size_t getEndPoint() const { return endPoint_; }
    // Replaces the route by one that starts at the given position, altitude (m) and course (degrees).
    virtual void rebuildRoute(double longitude, double latitude, double altitude, double course) = 0;
    virtual std::string getName() const = 0;
    virtual ProcedureKind getKind() const = 0;
    // The keys of the timed messages the procedure posts while it guides; the manager takes them off the screen
    // when the procedure is finished, no longer current or gone.
    virtual std::vector<const void*> getMessageKeys() const { return {}; }

    double getRemainingDistance() const { return remainingDistance; }  // NM, -1 unknown
    std::int32_t getTimeToGo() const { return timeToGo; }              // seconds, -1 unknown
    Vector2d getDestination() const { return Vector2d(destinationLongitude, destinationLatitude); }
    std::uint32_t getDestinationType() const { return destinationType; }
    std::int32_t getDestinationIndex() const { return destinationIndex; }
    bool isVerticalDeviationAlarm() const { return verticalAlarm != 0; }
    bool isLateralDeviationAlarm() const { return lateralAlarm != 0; }
    bool isSpeedDeviationAlarm() const { return speedAlarm != 0; }
    double getCourse() const { return course; }  // degrees, -1 when none
    Route getRoute() const { return route; }
    // Great-circle length of the route in NM.
    double getRouteLength() const;
    // Radius of the route's turns (metres): the planned speed at the turn rate, the rate at least 1 degree per
    // second.
    virtual double getTurnRadius() const;

protected:
    // A found element becomes the destination (type chart element); false when it was not found.
    bool setElementDestination(const ChartTarget& element);
    // Whether the start, the destination, the turn rate and the speed are finite numbers a route can be built
    // from; otherwise the route is cleared and false returned.
    bool takeStart(double longitude, double latitude, double altitude, double course);
    // A finite number short of the largest double, which a number read from text that overflowed becomes.
    static bool isNumber(double v);

public:
    std::uint32_t destinationType = kCurrentPosition;
    std::int32_t destinationIndex = 0;
    double destinationLongitude = 0.0;
    double destinationLatitude = 0.0;
    double turnRate = kStandardTurnRate;  // degrees per second
    double speed = 115.0;                 // planned ground speed, knots
    double routeAltitude = 0.0;           // metres: the level of the route at the last rebuild (direct, holding)
    double lateralTolerance = 15.24;      // metres
    double verticalTolerance = 15.24;     // metres
    double speedTolerance = 10.0;         // knots
    std::uint8_t verticalAlarmEnabled = 0;
    std::uint8_t lateralAlarmEnabled = 0;
    std::uint8_t speedAlarmEnabled = 0;
    Route route;
    std::uint8_t verticalAlarm = 0;
    std::uint8_t lateralAlarm = 0;
    std::uint8_t speedAlarm = 0;
    double course = -1.0;
    double remainingDistance = -1.0;
    std::int32_t timeToGo = -1;

private:
    std::size_t findLeg(double longitude, double latitude, double track, double radius) const;
    double reachableCourse(double longitude, double latitude, double track, const Vector2d& point, double radius);
    // Whether the position is one the aircraft can have flown to since the last one taken (see update).
    bool takesPosition(double longitude, double latitude, double seconds);
    bool crossesGate(const RoutePoint& q, double direction, double longitude, double latitude, double bound) const;
    bool crossesLegEnd(std::size_t leg, double longitude, double latitude, double bound) const;
    // Whether the aircraft lies past the line through the leg's end square to the leg.
    bool beyondLegEnd(std::size_t leg, double longitude, double latitude) const;
    bool passesAbeam(const RoutePoint& q, double longitude, double latitude, double bound) const;
    bool liesBehind(const RoutePoint& q, double longitude, double latitude, double bound) const;
    void watchTurn(double longitude, double latitude, double groundRadius);
    // The course from the position along the active leg's run, and the run's end it leads to.
    struct Lead {
        double course = -1.0;
        std::size_t target = 0;
        double toTarget = 0.0;  // metres
    };
    Lead leadFrom(double longitude, double latitude, double track, double radius, double groundRadius);
    // The turn radius of the route and the one over the ground, widened by a tailwind.
    double routeRadius(double groundSpeed) const;
    double groundRadius(double radius, double groundSpeed) const;
    // A refused position gives no place to steer from: the course is led from where the last one taken and this
    // update's ground speed and track put the aircraft, so that a turn goes on being flown.
    void steerRefused(double groundSpeed, double track, double time);
    // One track far off the one before and off the last one taken is held until a second agrees with it.
    double takeTrack(double track);
    // After a jump away from the route: the leg from the active one on that lies closest to the aircraft.
    std::size_t closestLegAhead(double longitude, double latitude) const;
    // The last point of the straight run that begins with the leg.
    std::size_t runEnd(std::size_t leg) const;
    // The point this many metres along the route from point `from` (the point itself for none, the route's end
    // beyond it), on the circle of a drawn turn where the legs are its steps.
    Vector2d pointAlong(std::size_t from, double metres) const;
    // The curvature (1/metres, right turns positive) of the drawn turn the leg is a step of; 0 for none.
    double arcCurvature(std::size_t leg) const;

    Route tracked_;  // the route the active leg belongs to
    std::size_t activeLeg_ = 0;
    bool finished_ = false;
    Vector2d last_;  // the position of the last update on the tracked route
    bool hasLast_ = false;
    bool toStart_ = false;   // joined away from the route: flying to its start first
    bool toLeadIn_ = false;  // and before that to the point where it lines up with the route
    Vector2d leadIn_;
    bool straightOn_ = false;                            // the point steered to lies too close beside to turn to yet
    std::size_t wrapTo_ = static_cast<std::size_t>(-1);  // the leg flown on with after the route's end, if any
    std::size_t endPoint_ = 0;                           // the point where the procedure ends
    bool jumped_ = false;                                // the aircraft was taken elsewhere since the last update
    double shownDistance_ = 0.0;                         // the remaining distance shown last on this route
    bool hasShown_ = false;
    double pilotRadius_ = 0.0;      // metres: the widest turn the pilot was seen to fly when asked for a hard one
    double tailwind_ = 0.0;         // knots: the most the ground speed was seen above the planned speed on this route
    double lastGroundSpeed_ = 0.0;  // knots: the ground speed of the update before
    double lastMoved_ = -1.0;       // degrees: the way the aircraft moved in the last update, none below 0
    bool turning_ = false;          // the course put out asks for a hard turn
    // The last position taken and the time it was first seen; the last one refused, if any.
    Vector2d fix_;
    double fixTime_ = 0.0;
    bool hasFix_ = false;
    Vector2d refused_;
    double refusedTime_ = 0.0;
    bool hasRefused_ = false;
    double trackTaken_ = 0.0;  // degrees: the last track taken
    double trackRead_ = 0.0;   // and the last one read
    bool hasTrack_ = false;
};

}  // namespace altivue
