// The fusion worker's GPS side: the quality test, the GPS velocity and wind, and the dead-reckoned record.

#include "fusion/worker/FusionWorker.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/worker/FusionWorkerPrivate.h"
#include "sensors/DeviceBackends.h"
#include "sensors/Plausibility.h"

namespace altivue {
namespace {

constexpr double kMsToKnots = 1.9438444924406046;
constexpr double kAcceptedWithinS = 2.0;
constexpr std::uint32_t kMaxFixAgeMs = 2000;
constexpr double kMaxPdop = 5.0;
// Dead reckoning: time constant of the decay of the GPS acceleration, seconds.
constexpr double kDeadReckoningK = 6.153129380622034;
constexpr double kDeadReckoningKSquared = 37.8610011746741;
constexpr double kDeadReckoningDecay = -0.16251892949777494;  // -1 / K
constexpr std::uint32_t kMinAdvanceMs = 11;
// The wind is fitted on fixes of wings nearly level (radians), where the field's steep vertical part cannot
// turn a tilt error into a heading error.
constexpr double kWindMaxBank = 0.2;
// Time constant (s) of the ground speed that stands for the airspeed until the wind is known.
constexpr double kSteadySpeedTau = 20.0;
// How far the shown track and speed may lie from the receiver's own: the smoothing's lag in a brisk turn
// (20 deg/s over a third of a second) and its speed noise.
constexpr double kShownTrackSlackDeg = 10.0;
constexpr double kShownSpeedSlackKnots = 5.0;
constexpr double kShownSpeedSlackShare = 0.1;

// The track and speed to be shown agree with the receiver's own (no verdict while it reports none).
bool shownAgreesWithReceiver(const GPS_Data& shown, const GPS_Data& receiver) {
    if (!velocityKnown(receiver)) return true;
    const double speedSlack = std::max(kShownSpeedSlackKnots, kShownSpeedSlackShare * receiver.groundSpeed);
    if (!(std::fabs(shown.groundSpeed - receiver.groundSpeed) <= speedSlack)) return false;
    return receiver.groundSpeed < kSlowKnots ||
           std::fabs(getAngleDiff(shown.groundTrack, receiver.groundTrack)) <= kShownTrackSlackDeg;
}

}  // namespace

void advanceUtcTime(GPS_Data& target, const GPS_Data& source, std::uint32_t ms) {
    target.timeStamp = static_cast<std::int32_t>(static_cast<std::uint32_t>(source.timeStamp) + ms);
    if (!source.hasTime || source.hour < 0 || source.minute < 0 || source.second < 0 || source.millisecond < 0) {
        return;
    }
    std::uint64_t total = static_cast<std::uint64_t>(source.millisecond) + ms;
    target.millisecond = static_cast<std::int32_t>(total % 1000);
    total = total / 1000 + static_cast<std::uint64_t>(source.second);
    target.second = static_cast<std::int32_t>(total % 60);
    total = total / 60 + static_cast<std::uint64_t>(source.minute);
    target.minute = static_cast<std::int32_t>(total % 60);
    total = total / 60 + static_cast<std::uint64_t>(source.hour);
    target.hour = static_cast<std::int32_t>(total % 24);
}

double FusionWorker::fixTime(const GPS_Data& fix, double now) {
    if (!fix.hasTime || !plausible::timeOfDay(fix.hour, fix.minute, fix.second, fix.millisecond)) {
        fixTiming_.forget();
        return now;
    }
    const double timeOfDay = fix.hour * 3600.0 + fix.minute * 60.0 + fix.second + fix.millisecond / 1000.0;
    const double speed = velocityKnown(fix) ? fix.groundSpeed * kKnotsToMs : -1.0;
    // Arrived when the source stamped it.
    return fixTiming_.add(fix.timeStamp / 1000.0, timeOfDay, fix.latitude, fix.longitude, speed);
}

bool FusionWorker::gpsQualityTest(const GPS_Data& fix, const GPS_Data& rawFix, double now, std::uint32_t ageMs) {
    if (rawFix.hasPosition) {
        const bool known = velocityKnown(rawFix);
        // On the receiver's own time where it gives one: a late delivery must not read as a wrong speed.
        const bool timed =
            rawFix.hasTime && plausible::timeOfDay(rawFix.hour, rawFix.minute, rawFix.second, rawFix.millisecond);
        const double time =
            timed ? rawFix.hour * 3600.0 + rawFix.minute * 60.0 + rawFix.second + rawFix.millisecond / 1000.0
                  : rawFix.timeStamp / 1000.0;
        positionMotion_.add(time, rawFix.latitude, rawFix.longitude, known ? rawFix.groundSpeed : -1.0,
                            known ? rawFix.groundTrack : -1.0);
    }
    const std::int64_t timeout = engine_.settings_.timeout;
    return !positionMotion_.disagrees() && shownAgreesWithReceiver(fix, rawFix) &&
           now - lastAccepted_ <= kAcceptedWithinS && ageMs <= kMaxFixAgeMs &&
           static_cast<std::int64_t>(ageMs) <= 3 * timeout && fix.pdop < kMaxPdop && fix.quality != 0 &&
           fix.satellites >= 4 && fix.status != 0 && fix.hasPosition &&
           (fix.hasGroundTrack || fix.groundSpeed < kSlowKnots);
}

void FusionWorker::updateGpsVelocity(const GPS_Data& fix, double now) {
    gpsUpdateCount_ = std::min(gpsUpdateCount_ + 1, 3);
    positions_.push(Vector2d(fix.longitude, fix.latitude));
    altitudes_.push(fix.altitude);
    courses_.push(fix.groundTrack);
    speeds_.push(fix.groundSpeed);
    fixTimes_.push(now);

    const double speed = speeds_.get(0) * kKnotsToMs;
    const double course = toRadians(courses_.get(0));
    const double dtFix = fixTimes_.get(0) - fixTimes_.get(1);
    const double vz = dtFix != 0.0 ? (altitudes_.get(0) - altitudes_.get(1)) / dtFix : 0.0;
    const Vector3d v(speed * std::sin(course), vz, speed * std::cos(course));

    const double tv = (fixTimes_.get(0) + fixTimes_.get(1)) / 2.0;
    velocityTimes_.push(tv);
    gpsVelocityFilter_.addSample(v, tv);
    velocities_.push(gpsVelocityFilter_.getValue());

    const double dtv = velocityTimes_.get(0) - velocityTimes_.get(1);
    gpsAcceleration_ = dtv != 0.0 ? (velocities_.get(0) - velocities_.get(1)) / dtv : Vector3d(0.0, 0.0, 0.0);
    gpsAccelerationFilter_.addSample(gpsAcceleration_, (velocityTimes_.get(0) + velocityTimes_.get(1)) / 2.0);
    const Vector3d g = gpsAccelerationFilter_.getValue() + Vector3d(0.0, kGravity, 0.0);

    // The wind from fixes in flight with the magnetic heading, which the ground track does not steer: the
    // nose's heading less that of the field's horizontal part, both turned into the world by the attitude (its
    // own heading error cancels; the field's declination is the fit's constant offset).
    double airspeed = speed;
    const Vector3d field = Matrix3x3::transform(deviceRotation_, magneticField_);
    const double bank = std::atan2(-deviceRotation_(1, 0), deviceRotation_(1, 1));
    if (!gpsGood_ || selector_.getState() != ReferenceState::FastGoodFix) {
        wind_.clearFixes();
    } else {
        wind_.addGroundVelocity(v.X, v.Z, now);
        if (magneticFieldSeen_ && integrity_.fieldTrusted() && std::fabs(bank) < kWindMaxBank &&
            std::hypot(field.X, field.Z) > 1e-6) {
            const double nose = std::atan2(deviceRotation_(0, 2), deviceRotation_(2, 2));
            wind_.addFix(v.X, v.Z, toDegrees(nose - std::atan2(field.X, field.Z)), now);
        }
    }
    const double sinceSteady = now - steadySpeedTime_;
    if (steadySpeed_ < 0.0 || !(sinceSteady >= 0.0 && sinceSteady < 3.0 * kSteadySpeedTau)) {
        steadySpeed_ = speed;
    } else {
        steadySpeed_ += (speed - steadySpeed_) * smoothingShare(sinceSteady, kSteadySpeedTau);
    }
    steadySpeedTime_ = now;
    double airHeading = 0.0;
    if (wind_.airVelocity(v.X, v.Z, airHeading, airspeed)) {
        windCorrection_ = getAngleDiff(airHeading, fix.groundTrack);
    } else {
        airspeed = steadySpeed_;
        windCorrection_ = 0.0;
    }

    for (IRotationEstimation* e : estimators_) {
        if (!e) continue;
        e->setGpsAcceleration(g, velocityTimes_.get(1), velocityTimes_.get(0));
        e->setGpsVelocity(velocities_.get(0), fixTimes_.get(1), fixTimes_.get(0));
        // A receiver's course is its velocity's direction at the fix, not the mean direction since the fix
        // before: dated halfway back to that fix it would lead by 4 degrees in a turn at 9 deg/s with a fix a second.
        e->setCourse(fix.groundTrack, fixTimes_.get(0), fixTimes_.get(0));
        // The delta-rotation estimator takes its speed along the nose: the airspeed once the wind is known.
        const double along = e == estimators_[EstimatorIndex::DeltaRotation] ? airspeed : speed;
        e->setGroundSpeed(along, fixTimes_.get(0), fixTimes_.get(1));
    }
}

void FusionWorker::writeGpsRecord(GPS_Data& record, const GPS_Data& fix, int verdict, bool fixChanged, bool good,
                                  double now, std::uint32_t ageMs) {
    if (fixChanged) {
        record = fix;
    } else if (verdict != GpsFilter::Refused && !good) {
        record = fix;
        if (ageMs >= kMinAdvanceMs) advanceUtcTime(record, fix, ageMs);
    } else if (now - lastAccepted_ >= kStaleAfterS || gpsUpdateCount_ < 3) {
        advanceUtcTime(record, fix, ageMs);
    } else {
        // Dead reckoning from the newest velocity with the GPS acceleration decaying over K seconds.
        const double dt = ageMs / 1000.0;
        const double e = std::exp(dt * kDeadReckoningDecay);
        const Vector3d& v = velocities_.get(0);
        const Vector3d& a = gpsAcceleration_;
        const Vector3d o = (v + a * kDeadReckoningK) * dt + a * (kDeadReckoningKSquared * (e - 1.0));
        const Vector2d& origin = positions_.get(0);
        const Vector2d p = fromLocalCoordinates(Vector3d(o.X, 0.0, o.Z), origin.X, origin.Y);
        record.longitude = wrap180(p.X);
        record.latitude = p.Y;
        record.altitude = altitudes_.get(0) + o.Y;
        const double east = v.X + kDeadReckoningK * a.X * (1.0 - e);
        const double north = v.Z + kDeadReckoningK * a.Z * (1.0 - e);
        record.groundSpeed = std::sqrt(east * east + north * north) * kMsToKnots;
        record.groundTrack = fix.groundTrack;
        advanceUtcTime(record, fix, ageMs);
    }
}

}  // namespace altivue
