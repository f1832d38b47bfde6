// The fusion worker's outputs and their warning levels: what a missing sensor, an attitude that does not agree
// with its references or a heading that has not converged leaves of GOOD.

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/worker/FusionWorker.h"
#include "fusion/worker/FusionWorkerPrivate.h"

namespace altivue {
namespace {

// Once it agreed, a tilt this far (degrees) from every reference for this long (s) is a gyroscope gone wrong (a
// jump, a bias the offsets cannot follow): the attitude must agree again before it is GOOD.
constexpr double kAttitudeDisagreesDeg = 8.0;
constexpr double kAttitudeDisagreesS = 3.0;
// After the tilt was lost, a learned bias this far (deg/s) from the one before is a jump of the gyroscope,
// which may end at any time and leave the learned bias as wrong as the jump: the attitude is not GOOD until
// the bias is back near the one before, or has held its new value this long (s). A loss after which the bias
// did not move is forgotten after as long.
constexpr double kBiasMovedDegS = 1.5;
constexpr double kBiasConfirmedS = 60.0;
// A value doubted is GOOD again only after this long (s) without a doubt.
constexpr double kGoodAgainAfterS = 1.0;
constexpr const char* kBadGpsText = "Warning: Bad gps / Low pose accuracy.\n";
constexpr std::int32_t kBadGpsDisplayMs = 2000;

// Degrees between the device's up axes of two attitudes.
double tiltBetween(const Matrix3x3& a, const Matrix3x3& b) {
    const double cosine = a(0, 1) * b(0, 1) + a(1, 1) * b(1, 1) + a(2, 1) * b(2, 1);
    return toDegrees(std::acos(std::clamp(cosine, -1.0, 1.0)));
}

std::int32_t toStamp(double seconds) {
    const double ms = seconds * 1000.0;
    return std::fabs(ms) < 2.0e9 ? static_cast<std::int32_t>(ms) : 0;
}

}  // namespace

void FusionWorker::fillLevels(WarningLevels& levels, bool gpsStale, bool gyro) const {
    levels.fill(WRONG);
    const SensorWarningLevel gps = gpsStale ? MAYBE_WRONG : GOOD;
    for (int type : {SensorDataType::GPS, SensorDataType::Position, SensorDataType::Altitude,
                     SensorDataType::GroundSpeed, SensorDataType::VerticalSpeed}) {
        levels[type] = gps;
    }
    levels[SensorDataType::TurnRate] = gyro ? GOOD : WRONG;
    for (int type : {SensorDataType::InsidePressure, SensorDataType::InsideTemperature, SensorDataType::Raw,
                     SensorDataType::Traffic, SensorDataType::Localizer, SensorDataType::Glideslope}) {
        levels[type] = GOOD;
    }
}

void FusionWorker::degradeForMissingSensors(WarningLevels& levels, bool acc, bool gyro, bool mag, bool gpsStale,
                                            bool headingIsTrack) {
    const auto atMost = [&](int type, SensorWarningLevel level) { levels[type] = std::max(levels[type], level); };
    // Without the accelerometer nothing tells the attitude; without it and the gyroscope nothing follows the
    // motion at all.
    if (!acc) {
        atMost(SensorDataType::Attitude, WRONG);
        atMost(SensorDataType::Acceleration, WRONG);
        atMost(SensorDataType::Heading, gyro || mag ? MAYBE_WRONG : WRONG);
    }
    if (!acc && !gyro) {
        for (int type : {SensorDataType::Heading, SensorDataType::TurnRate}) atMost(type, WRONG);
    }
    // Without the gyroscope the attitude is the estimators' alone, which in a turn cannot tell the bank from
    // the turn's acceleration; the turn rate has no source (the track's is not published as one).
    if (!gyro) {
        atMost(SensorDataType::TurnRate, WRONG);
        atMost(SensorDataType::Attitude, MAYBE_WRONG);
        atMost(SensorDataType::Heading, MAYBE_WRONG);
    }
    // Without the magnetometer and without fixes to steer by, the heading is the gyroscope's drift; with fixes,
    // the nose's heading is the track turned by a wind that nothing measures any more (in a turn through a
    // wind it was seen 15 degrees off). A heading published as the track is what it says.
    if (!mag && (gpsStale || !headingIsTrack)) atMost(SensorDataType::Heading, MAYBE_WRONG);
}

bool FusionWorker::headingConverged(const Matrix3x3& attitude, const ReferenceSet& references, const GPS_Data& fix,
                                    bool gpsStale, SensorWarningLevel level) {
    if (headingConverged_) return true;
    if (level != GOOD) return false;
    const double heading = headingOf(attitude);
    // In motion with a good fix, the track (turned by the wind's angle once the wind is known) tells the
    // heading apart from the references, some of which carry the gyro's own heading forward.
    if (!gpsStale && fix.hasGroundTrack && fix.groundSpeed >= kSlowKnots) {
        const double expected = fix.groundTrack + (wind_.hasWind() ? windCorrection_ : 0.0);
        headingConverged_ = std::fabs(getAngleDiff(heading, expected)) <= kHeadingConvergedDeg;
        return headingConverged_;
    }
    for (const Matrix3x3& r : references.rotations) {
        if (!(std::fabs(getAngleDiff(heading, headingOf(r))) <= kHeadingConvergedDeg)) return false;
    }
    headingConverged_ = !references.rotations.empty();
    return headingConverged_;
}

bool FusionWorker::attitudeAgrees(const Matrix3x3& attitude, const ReferenceSet& references, double now) {
    if (attitudeAgreed_) {
        double nearest = HUGE_VAL;
        for (const Matrix3x3& r : references.rotations) nearest = std::min(nearest, tiltBetween(attitude, r));
        if (!(nearest > kAttitudeDisagreesDeg)) {
            disagreeingSince_ = -1.0;
            return true;
        }
        if (disagreeingSince_ < 0.0) disagreeingSince_ = now;
        if (now - disagreeingSince_ < kAttitudeDisagreesS) return true;
        disagreeingSince_ = -1.0;
        attitudeAgreed_ = headingConverged_ = false;
        return false;
    }
    for (const Matrix3x3& r : references.rotations) {
        if (!(tiltBetween(attitude, r) <= kAttitudeAgreesDeg)) return false;
    }
    attitudeAgreed_ = !references.rotations.empty();
    return attitudeAgreed_;
}

void FusionWorker::watchBias(const Vector3d& bias, bool knownByFixes, double now) {
    biasMoved_ = false;
    if (!watchingBias_) {
        if (knownByFixes && tiltOffSpans_ == 0 && !tiltDisagrees_) {
            agreedBias_ = bias;
            biasAgreed_ = true;
        }
        biasMovedSince_ = -1.0;
        return;
    }
    if (!(toDegrees((bias - biasBeforeLoss_).getLength()) > kBiasMovedDegS)) {
        biasMovedSince_ = -1.0;
        // Never moved since the loss: that was no jump of the bias.
        if (now - biasLostAt_ >= kBiasConfirmedS) watchingBias_ = false;
        return;
    }
    if (biasMovedSince_ < 0.0) biasMovedSince_ = now;
    if (now - biasMovedSince_ < kBiasConfirmedS) {
        biasMoved_ = true;
        return;
    }
    watchingBias_ = false;
    biasMovedSince_ = -1.0;
}

double FusionWorker::trackNow(const Pass& pass) const {
    // The receiver's newest track carried on by the track's turn rate over the fix's age: in a steep turn the
    // track a second old is 10 degrees behind the nose.
    const GPS_Data& fix = pass.rawFix;
    if (pass.gpsStale || !fix.hasGroundTrack || !(fix.groundSpeed >= kSlowKnots)) return std::nan("");
    return wrap360(fix.groundTrack + integrity_.trackRate() * pass.ageMs / 1000.0);
}

void FusionWorker::publish(Pass& pass) {
    InternalSensorFusion& engine = engine_;
    const FusionSettings& s = engine.settings_;
    const GPS_Data& fix = pass.fix;
    const Matrix3x3& attitude = pass.attitude;
    std::lock_guard<std::mutex> lock(engine.dataMutex_);
    if (engine.fallbackChanged_) {
        engine.fallbackChanged_ = false;
        const double speed = engine.fallbackSpeed_ * kKnotsToMs;
        selector_.setMaximumAssumedSpeed(speed);
        for (IRotationEstimation* e : estimators_) {
            if (e) e->setAssumedSpeed(speed);
        }
    }
    SensorDataSet& out = engine.workerSet_;
    const std::int32_t attitudeStamp = pass.gyro ? toStamp(rateTime_) : static_cast<std::int32_t>(pass.nowMs);
    out.attitude.rotation = attitude;
    out.attitude.timeStamp = attitudeStamp;
    out.position.longitude = wrap180(out.gps.longitude);
    out.position.latitude = out.gps.latitude;
    out.position.timeStamp = out.gps.timeStamp;
    out.altitude.altitude = out.gps.altitude;
    out.altitude.timeStamp = out.gps.timeStamp;
    out.verticalSpeed.verticalSpeed = gpsUpdateCount_ == 3 ? velocities_.get(0).Y : 0.0;
    out.verticalSpeed.timeStamp = toStamp(velocityTimes_.get(0));
    out.heading.heading = headingOf(attitude);
    out.heading.timeStamp = attitudeStamp;
    out.heading.isTrack = pass.headingIsTrack;
    // Marked as the track, the value is the track: the attitude's heading turns with the nose, which in a wind
    // turns apart from the track, while its references pull it towards the track.
    if (pass.headingIsTrack) {
        const double track = trackNow(pass);
        if (std::isfinite(track)) out.heading.heading = track;
    }
    out.groundSpeed.groundSpeed = fix.groundSpeed;
    out.groundSpeed.timeStamp = fix.timeStamp;
    out.turnRate.turnRate = toDegrees(pass.filteredRate.Y - s.rollContribution * pass.filteredRate.Z);
    out.turnRate.timeStamp = attitudeStamp;
    if (pass.gyro)
        integrity_.addTurnRate(out.turnRate.turnRate, toDegrees(rate_.Y - s.rollContribution * rate_.Z), pass.now);
    out.acceleration.x = pass.filteredAcc.X;
    out.acceleration.y = pass.filteredAcc.Y;
    out.acceleration.z = pass.filteredAcc.Z;
    out.acceleration.timeStamp = pass.acc ? toStamp(accelerationTime_) : 0;
    Raw_Data& raw = out.raw;
    raw.fix = pass.rawFix;
    raw.sourceText = pass.lastText;
    raw.accelerometer = acceleration_;
    raw.gyroscope = rate_;
    raw.magnetometer = magneticField_;
    raw.accAvail = pass.acc;
    raw.gyrAvail = pass.gyro;
    raw.magAvail = pass.mag;
    raw.gpsAvail = pass.gpsSource != nullptr;
    raw.orientation = deviceRotation_;
    accumulated_ = Matrix3x3::multiply(accumulated_, pass.delta);
    if (engine.publishedFlag_) {
        engine.publishedFlag_ = false;
        accumulated_ = pass.delta;
        accumulatedStart_ = pass.t0;
    }
    raw.delta = accumulated_;
    raw.deltaT0 = accumulatedStart_;
    raw.deltaT1 = pass.t1;
    out.pressure.value = pass.pressure;
    out.pressure.timeStamp = attitudeStamp;
    out.temperature.value = pass.temperature;
    out.temperature.timeStamp = attitudeStamp;
    WarningLevels& levels = pass.levels;
    if (engine.attitudeEnabled_) {
        limitLevels(pass);
    } else {
        levels[SensorDataType::Acceleration] = pass.acc ? levels[SensorDataType::Acceleration] : WRONG;
        levels[SensorDataType::Attitude] = WRONG;
        out.attitude.rotation = Matrix3x3::rotationAboutY(toRadians(fix.groundTrack));
        out.heading.heading = fix.groundTrack;
        out.heading.isTrack = true;
        if (pass.fixChanged) gpsTurnFilter_->addSample(fix.groundTrack, pass.now);
        out.turnRate.turnRate = gpsTurnFilter_->getDerivative()->getValue();
        // Heading and turn rate are the track's here: without a good fix there is none (-1 is no track).
        if (pass.gpsStale) {
            levels[SensorDataType::Heading] = WRONG;
            levels[SensorDataType::TurnRate] = WRONG;
        }
    }
    // A fix in two dimensions measures no altitude: the one published is the last measured, and flagged, as is
    // the climb taken from it. Position and speed are the fix's own.
    if (pass.gpsSource && !pass.rawFix.hasAltitude) {
        levels[SensorDataType::Altitude] = WRONG;
        levels[SensorDataType::VerticalSpeed] = WRONG;
    }
    // A position held this long without a good fix (the stream stopped, or the receiver reports no fix) is
    // surely off.
    if (pass.now - lastGoodFix_ >= kFixLostS) {
        for (int type : {SensorDataType::GPS, SensorDataType::Position, SensorDataType::Altitude,
                         SensorDataType::GroundSpeed, SensorDataType::VerticalSpeed}) {
            levels[type] = WRONG;
        }
    }
    engine.workerLevels_ = levels;
    engine.workerReasons_ = pass.why;
}

void FusionWorker::limitLevels(Pass& pass) {
    WarningLevels& levels = pass.levels;
    LevelReasons& why = pass.why;
    const int values[] = {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::TurnRate};
    DoubtSet* const reasons[] = {&why.attitude, &why.heading, &why.turnRate};
    // What the estimators and the fix left (the pass's own reasons aside) is theirs.
    for (int i = 0; i < 3; ++i) {
        if (levels[values[i]] > GOOD && *reasons[i] == 0) *reasons[i] = doubtBit(Doubt::Estimator);
    }
    const SensorWarningLevel before[] = {levels[values[0]], levels[values[1]], levels[values[2]]};
    degradeForMissingSensors(levels, pass.acc, pass.gyro, pass.mag, pass.gpsStale, pass.headingIsTrack);
    for (int i = 0; i < 3; ++i) {
        if (levels[values[i]] > before[i]) *reasons[i] |= doubtBit(Doubt::MissingSensor);
    }
    const auto doubt = [&](int type, bool doubted, Doubt reason) {
        if (!doubted) return;
        levels[type] = std::max(levels[type], MAYBE_WRONG);
        for (int i = 0; i < 3; ++i) {
            if (values[i] == type) *reasons[i] |= doubtBit(reason);
        }
    };
    // While the gyroscope is out its attitude stands still: once back it must agree with the references
    // again, in tilt and in heading, before it is GOOD.
    if (!pass.gyro) {
        attitudeAgreed_ = headingConverged_ = false;
        integrity_.restartChecks();
    }
    if (pass.gyroAttitude) {
        const bool notAgreed = !attitudeAgrees(pass.attitude, pass.references, pass.now) || tiltDisagrees_;
        for (int type : {SensorDataType::Attitude, SensorDataType::Heading}) {
            doubt(type, notAgreed, Doubt::NotAgreed);
            doubt(type, biasMoved_, Doubt::BiasMoved);
        }
    }
    // Fixes too noisy for the attitude's accuracy.
    doubt(SensorDataType::Attitude, pass.gyroAttitude && !pass.gpsStale && tilt_.tooNoisy(), Doubt::FixesTooNoisy);
    doubt(SensorDataType::Heading,
          !headingConverged(pass.attitude, pass.references, pass.fix, pass.gpsStale, levels[SensorDataType::Heading]),
          Doubt::NotConverged);
    // What a check that does not depend on a value says of it. The nose's heading has the magnetometer besides the
    // track less the wind that steers it.
    integrity_.addFieldHeading(pass.attitude, magneticField_, pass.mag && integrity_.fieldTrusted(),
                               trackNow(pass) + windCorrection_, wind_.hasWind(), pass.now);
    const IntegrityVerdict& v = pass.integrity;
    for (int i = 0; i < 3; ++i) {
        const DoubtSet set = i == 0 ? v.why.attitude : i == 1 ? v.why.heading : v.why.turnRate;
        if (set == 0) continue;
        levels[values[i]] = std::max(levels[values[i]], MAYBE_WRONG);
        *reasons[i] |= set;
    }
    doubt(SensorDataType::Heading, !pass.headingIsTrack && !integrity_.noseHeadingWithinGoal(pass.now),
          Doubt::NoseHeading);
    doubt(SensorDataType::TurnRate, !integrity_.turnRateWithinGoal(pass.now), Doubt::TurnRateBound);
    // The nose's heading is the attitude's, and the field checks it through the attitude's tilt: it is vouched
    // for no more than the attitude (a turn of the attitude about the apparent vertical tilts it as it turns the
    // heading, and the tilt's error turns the field's direction by the dip's tangent).
    doubt(SensorDataType::Heading, !pass.headingIsTrack && levels[SensorDataType::Attitude] > GOOD,
          Doubt::AttitudeNotGood);
    // Marked as the track while it comes over to the nose's heading: the value is neither yet.
    doubt(SensorDataType::Heading,
          pass.headingIsTrack && !pass.gpsStale && wind_.hasWind() &&
              std::fabs(getAngleDiff(headingOf(pass.attitude), pass.fix.groundTrack)) > kHeadingConvergedDeg,
          Doubt::TrackToNose);
    // The track turning otherwise than the gyroscope over the last fixes is no heading, whatever else holds.
    doubt(SensorDataType::Heading, pass.headingIsTrack && integrity_.trackNoisy(), Doubt::TrackNoisy);
    // Marked as the track, the value published is the receiver's track carried on by its turn: what the checks
    // doubt of the attitude and of the nose's heading is not its doubt. A fix that is late or not good, fixes too
    // noisy, a track that turns otherwise than the gyroscope, a missing sensor, the estimators' own rating and the
    // change over to the nose's heading still are.
    constexpr DoubtSet kTrackDoubts = doubtBit(Doubt::Estimator) | doubtBit(Doubt::MissingSensor) |
                                      doubtBit(Doubt::FixTiming) | doubtBit(Doubt::TrackToNose) |
                                      doubtBit(Doubt::TrackNoisy) | doubtBit(Doubt::YawCheck) |
                                      doubtBit(Doubt::FixesTooNoisy);
    const bool trackDoubted = (why.heading & kTrackDoubts) != 0 || (why.attitude & kTrackDoubts) != 0;
    if (pass.headingIsTrack && !pass.gpsStale && std::isfinite(trackNow(pass)) && !trackDoubted) {
        levels[SensorDataType::Heading] = GOOD;
        why.heading = 0;
    }
    // A doubt that lapses for a pass or two between others is no agreement: the attitude and its heading are GOOD
    // again only once nothing doubted them for a while. (The turn rate is the gyroscope's own, whose bound already
    // keeps within its goal for a while before it is GOOD again.)
    for (int i = 0; i < 2; ++i) {
        if (levels[values[i]] > GOOD) {
            lastDoubted_[i] = pass.now;
        } else if (pass.now - lastDoubted_[i] < kGoodAgainAfterS) {
            levels[values[i]] = MAYBE_WRONG;
            *reasons[i] |= doubtBit(Doubt::HeldAfterDoubt);
        }
    }
}

void FusionWorker::finishPass(const Pass& pass) {
    InternalSensorFusion& engine = engine_;
    if (!pass.stop && !pass.good) {
        std::string text = kBadGpsText;
        text.pop_back();
        engine.postMessage(text, true, kBadGpsDisplayMs);
    }
    const bool inUse[kMotionSensorCount] = {pass.gyro, pass.acc, pass.mag};
    if (!std::equal(inUse, inUse + kMotionSensorCount, sensorsInUse_)) {
        std::copy(inUse, inUse + kMotionSensorCount, sensorsInUse_);
        statusRebuild_ = true;
    }
    if (statusRebuild_) {
        engine.updateStatusText(pass.good, pass.acc, pass.gyro, pass.mag);
        statusRebuild_ = false;
    }
    previousFixStamp_ = pass.fix.timeStamp;
    previousGpsSource_ = pass.gpsSource;
}

}  // namespace altivue
