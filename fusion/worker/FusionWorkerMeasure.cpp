// The fusion worker's prediction and measurements: the sample filters and the estimators' feeds, then the
// references, the tilt from the fixes, the fusion and calibration step and the attitude of the pass.

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/worker/FusionWorker.h"
#include "fusion/worker/FusionWorkerPrivate.h"
#include "sensors/IRawSource.h"

namespace altivue {
namespace {

// For this long after a rest calibration the gyro is trusted: its bias then leaves a drift of hundredths of a
// degree per second, while the field's direction swings by degrees as the device turns (distortions that the
// hard-iron sphere does not model) or passes iron. A heading taken from the field is then pulled in at this
// fraction of the tilt's pace (some 30 s instead of 3 at the default setting).
constexpr double kGyroTrustedS = 300.0;
constexpr double kTrustedFieldHeadingPull = 0.1;
// The tilt measured from the fixes does not turn with the gyroscope: this many of its spans in a row further
// off than kTiltOffSigmas times its own error and kTiltOffDeg are a gyroscope gone wrong. The bias is then as
// unknown as at the start, so that the measurement pulls the attitude back; it is GOOD again once a span is
// within kAttitudeAgreesDeg.
constexpr int kTiltOffSpans = 2;
constexpr double kTiltOffSigmas = 3.0;
constexpr double kTiltOffDeg = 5.0;
// The bias counts as the one before a loss once the fixes know it this well on every axis (deg/s; a device's is
// 0.5 before any calibration).
constexpr double kAgreedBiasSigmaDegS = 0.25;
// A track turning faster than this (deg/s) accelerates enough for a heading error of 10 degrees to tilt the
// measured attitude by a degree at 100 kt.
constexpr double kTurningDegS = 2.0;
// The heading must have kept near the nose's for this long (s) before it is marked as the nose's.
constexpr double kNoseSettledS = 5.0;

}  // namespace

void FusionWorker::predict(Pass& pass) {
    InternalSensorFusion& engine = engine_;
    const double now = pass.now;
    // Sample filters.
    accelerationFilter_->addSample(acceleration_, accelerationTime_);
    pass.filteredAcc = accelerationFilter_->getValue();
    pass.filteredAccTime = accelerationFilter_->getMeanTime();
    magneticFilter_->addSample(magneticField_, magneticTime_);
    pass.filteredMag = magneticFilter_->getValue();
    pass.filteredMagTime = magneticFilter_->getMeanTime();
    pass.filteredRateTime = now;
    if (pass.gyro) {
        rateFilter_->addSample(rate_, rateTime_);
        pass.filteredRate = rateFilter_->getValue();
        pass.filteredRateTime = rateFilter_->getMeanTime();
    } else {
        courseFilter_->addSample(pass.fix.groundTrack, static_cast<double>(pass.fix.timeStamp) / 1000.0);
        pass.filteredRate.set(0.0, toRadians(courseFilter_->getDerivative()->getValue()), 0.0);
    }
    // The published fix: new, held or dead-reckoned.
    {
        std::lock_guard<std::mutex> lock(engine.dataMutex_);
        writeGpsRecord(engine.workerSet_.gps, pass.fix, pass.verdict, pass.fixChanged || pass.completion, pass.good,
                       now, pass.ageMs);
    }
    // Estimator feeds.
    for (IRotationEstimation* e : estimators_) {
        if (!e) continue;
        e->setTime(now);
        if (pass.acc) {
            e->addAcceleration(acceleration_, now);
            e->setFilteredAcceleration(pass.filteredAcc, pass.filteredAccTime);
        }
        if (pass.magTrusted) {
            e->addMagneticField(magneticField_, now);
            e->setFilteredMagneticField(pass.filteredMag, pass.filteredMagTime);
        }
        if (pass.gyro) {
            e->addAngularRate(rate_, now);
            e->setFilteredAngularRate(pass.filteredRate, pass.filteredRateTime);
            e->addDeltaRotation(pass.delta, pass.t0, pass.t1);
        }
    }
}

void FusionWorker::measure(Pass& pass) {
    InternalSensorFusion& engine = engine_;
    const FusionSettings& s = engine.settings_;
    const double now = pass.now;
    ReferenceSet& references = pass.references;
    fillLevels(pass.levels, pass.gpsStale, pass.gyro);
    selector_.updateState(pass.fix.groundSpeed, pass.good, now);
    selector_.setGyroOrientation(deviceRotation_, now);
    selector_.collect(estimators_, pass.levels, pass.gpsStale, references);
    // The modes that steer by the fixes also take their tilt; a mode chosen for one estimator keeps to it.
    TiltMeasurement& tilt = pass.tilt;
    if (tilt.valid &&
        (selector_.getMode() == FusionMode::Automatic || selector_.getMode() == FusionMode::Combination)) {
        integrity_.addTiltResidual(toDegrees(tilt.error.getLength()), toDegrees(tilt.sigma()),
                                   tilt.headingSpread.getLength());
        if (!headingConverged_) tilt.headingSigma = kTiltUnsettledHeadingSigma;
        references.tilt = tilt;
        const double off = toDegrees(tilt.error.getLength());
        const double limit = std::max(kTiltOffDeg, kTiltOffSigmas * toDegrees(tilt.sigma()));
        tiltOffSpans_ = off > limit ? tiltOffSpans_ + 1 : 0;
        if (tiltOffSpans_ >= kTiltOffSpans && !tiltDisagrees_) tiltDisagrees_ = pass.tiltLost = true;
        if (off <= kAttitudeAgreesDeg) tiltDisagrees_ = false;
    }
    // References from the ground track point the nose along the track: turn them by the wind's angle.
    const int state = selector_.getState();
    const bool trackReferences = selector_.getMode() == FusionMode::Combination ||
                                 (selector_.getMode() == FusionMode::Automatic &&
                                  (state == ReferenceState::FastGoodFix || state == ReferenceState::FastBadFix));
    // Yaw steered by the ground track with no wind to turn it by is the track's, not the nose's: published as
    // such. The particle-like filter steers by the track while the fixes are fresh.
    const bool particles = selector_.getMode() == FusionMode::ParticleFilter ||
                           (selector_.getMode() == FusionMode::Automatic && state == ReferenceState::Start);
    const bool steeredByTrack = trackReferences || (particles && !pass.gpsStale);
    if (trackReferences && windCorrection_ != 0.0) {
        const Matrix3x3 turn = Matrix3x3::rotationAboutY(toRadians(windCorrection_));
        for (Matrix3x3& r : references.rotations) r = Matrix3x3::multiply(turn, r);
    }
    // Without fresh fixes the particle-like filter's heading is the field's.
    if (particles && pass.gpsStale && now - lastRestCalibration_ < kGyroTrustedS) {
        for (Matrix3x3& r : references.rotations) {
            r = keepHeadingDifference(r, deviceRotation_, kTrustedFieldHeadingPull);
        }
    }
    // A field off its strength or dip steers no heading where the gyro's bias is known (calibrated at rest or
    // learned from fixes): the references keep the gyro's. An unknown bias would drift further than the field
    // is off.
    const bool gyroKnown = now - lastRestCalibration_ < kGyroTrustedS || biasAgreed_;
    headingFromField_ = !steeredByTrack || pass.gpsStale;
    if (headingFromField_ && gyroKnown && !integrity_.fieldTrusted()) {
        for (Matrix3x3& r : references.rotations) r = keepHeadingDifference(r, deviceRotation_, 0.0);
        pass.levels[SensorDataType::Heading] = std::max(pass.levels[SensorDataType::Heading], MAYBE_WRONG);
        pass.why.heading |= doubtBit(Doubt::FieldUntrusted);
    }
    const bool fixesFresh = !pass.gpsStale && pass.fix.groundSpeed >= kSlowKnots;
    pass.integrity = integrity_.verdict(fixesFresh, wind_.hasWind(), now);
    // Fixes late beyond their usual lag, or on a clock that just stepped, measure the motion of another time; a
    // learned bias that moves fast follows a sensor going wrong.
    IntegrityVerdict& v = pass.integrity;
    const bool late = fixesFresh && fixTiming_.doubted(now);
    v.doubt(Doubt::FixTiming, late, late, late);
    const bool drifting = biasDrift_.drifting();
    v.doubt(Doubt::BiasDrift, drifting, drifting, drifting);
    const bool pulled = pulls_.drifting(now);
    v.doubt(Doubt::Pulls, pulled, pulled, pulled);
    // An accelerometer off the fixes tilts the attitude and, through the field, the heading.
    const bool accelOff = (fixesFresh && accelCheck_.disagrees()) || now < accelClippedUntil_;
    v.doubt(Doubt::AccelCheck, accelOff, accelOff, false);
    // The attitude off the inertial reference's where that knows its tilt, or the reference's model broken.
    v.doubt(Doubt::InertialCheck, fixesFresh && inertial_.doubts(), false, false);
    // In a turn the tilt measured from the fixes reads a heading error as a tilt: the attitude is no better. A
    // heading doubted only for its references' scatter is a few degrees off at most, a fraction of that in tilt.
    v.doubt(Doubt::TurnWhileOff,
            (v.headingOff || v.turnRateDoubted) && std::fabs(integrity_.trackRate()) > kTurningDegS, false, false);
    {
        std::lock_guard<std::mutex> lock(engine.calibrationMutex_);
        FusionCalibration& calibration = engine.calibration_;
        // A gyroscope whose turn left the track's has a bias the filter did not know: it learns it anew.
        if (pass.integrity.yawLost) calibration.biasFilter.restart();
        if (pass.integrity.yawBiasDegS != 0.0) {
            // The gyro's axes in the world (the offsets are the sensor's, before the installation): the bias
            // about the vertical goes to each axis by its share of up.
            const Matrix3x3 axes = Matrix3x3::multiply(deviceRotation_, calibration.installation);
            calibration.gyroBias -=
                Vector3d(axes(1, 0), axes(1, 1), axes(1, 2)) * toRadians(pass.integrity.yawBiasDegS);
            const Vector3d& b = calibration.gyroBias;
            source_->setGyroOffsets(nullptr, b.X, b.Y, b.Z, calibration.accelerationLengthBias);
        }
        // Whatever the gyroscope's yaw moved meanwhile must come back before it is GOOD.
        if (pass.integrity.yawLost) attitudeAgreed_ = false;
        if (pass.tiltLost) {
            calibration.biasFilter.restart();
            if (!watchingBias_ && biasAgreed_) {
                biasBeforeLoss_ = agreedBias_;
                watchingBias_ = true;
                biasLostAt_ = now;
            }
        }
        if (calibration.calibrationChanged) watchingBias_ = false;
        if (!engine.calibrationInProgress_ && pass.acc && pass.gyro) {
            runCalibrationAndFusion(calibration, *source_, *gyroBias_, references, deviceRotation_, now,
                                    s.slerpPerSecond);
        }
        double sigma = 0.0;
        for (int axis = 0; axis < 3; ++axis) sigma = std::max(sigma, calibration.biasFilter.biasSigma(axis));
        watchBias(calibration.gyroBias, tilt.valid && toDegrees(sigma) <= kAgreedBiasSigmaDegS, now);
        biasDrift_.add(calibration.gyroBias, toDegrees(sigma) <= kAgreedBiasSigmaDegS, now);
        integrity_.setFilterNoise(calibration.biasFilter.measurementNoise(),
                                  Matrix3x3::multiply(deviceRotation_, calibration.installation));
        // Pulls that bring an attitude in (a start, the gyroscope back) are no bias.
        pulls_.add(deviceRotation_, pass.delta, pass.gyro && attitudeAgreed_, now);
    }
    pass.attitude = selector_.chooseAttitude(pass.gyro, deviceRotation_, references);
    pass.gyroAttitude = pass.gyro && selector_.getMode() != FusionMode::EstimatorOnly;
    if (isFinite(pass.attitude)) {
        lastGoodAttitude_ = pass.attitude;
    } else {
        pass.attitude = lastGoodAttitude_;
        pass.levels[SensorDataType::Attitude] = WRONG;
        pass.levels[SensorDataType::Heading] = WRONG;
        pass.why.attitude |= doubtBit(Doubt::NoAttitude);
        pass.why.heading |= doubtBit(Doubt::NoAttitude);
    }
    // The heading is the nose's once the wind is known and it has come there; until then it is the track's.
    if (!wind_.hasWind()) noseHeadingConverged_ = false;
    if (wind_.hasWind() && !noseHeadingConverged_ && !pass.gpsStale) {
        const double nose = pass.fix.groundTrack + windCorrection_;
        // In turbulence the two wander apart by more: agreeing within their measured scatter counts too. Either
        // must hold for a while: in a turn through the wind the angle between nose and track grows, and a
        // heading that has only begun to swing over from the track is near it for a moment.
        const bool near = std::fabs(getAngleDiff(headingOf(pass.attitude), nose)) <= kHeadingConvergedDeg ||
                          integrity_.headingAgrees();
        if (!near) noseNearSince_ = now;
        noseHeadingConverged_ = near && now - noseNearSince_ >= kNoseSettledS;
    } else {
        noseNearSince_ = now;
    }
    pass.headingIsTrack = steeredByTrack && !noseHeadingConverged_;
}

}  // namespace altivue
