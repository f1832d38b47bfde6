#include "fusion/FusionWorker.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "fusion/FusionWorkerPrivate.h"
#include "fusion/InternalSensorFusion.h"
#include "sensors/DeviceBackends.h"
#include "sensors/IRawSource.h"
#include "sensors/InternalRawDataSource.h"

namespace altivue {
namespace {

constexpr double kGpsTau = 1.0 / 3.0;
// For this long after a rest calibration the gyro is trusted: its bias then leaves a drift of hundredths of a
// degree per second, while the field's direction swings by degrees as the device turns (distortions that the
// hard-iron sphere does not model) or passes iron. A heading taken from the field is then pulled in at this
// fraction of the tilt's pace (some 30 s instead of 3 at the default setting).
constexpr double kGyroTrustedS = 300.0;
constexpr double kTrustedFieldHeadingPull = 0.1;
// The heading is rated GOOD once it has come this close (degrees) to the track of a good fix in motion, or
// without one to every reference, while it is rated GOOD: until then it is still swinging in from where the
// gyro started.
constexpr double kHeadingConvergedDeg = 5.0;
// The gyroscope's attitude is rated GOOD once its tilt has come this close (degrees) to every reference: after a
// start or an outage of the gyroscope it is where the integration began or stopped.
constexpr double kAttitudeAgreesDeg = 3.0;
// Once it agreed, a tilt this far (degrees) from every reference for this long (s) is a gyroscope gone wrong (a
// jump, a bias the offsets cannot follow): the attitude must agree again before it is GOOD.
constexpr double kAttitudeDisagreesDeg = 8.0;
constexpr double kAttitudeDisagreesS = 3.0;
// The tilt measured from the fixes does not turn with the gyroscope: this many of its spans in a row further
// off than kTiltOffSigmas times its own error and kTiltOffDeg are a gyroscope gone wrong. The bias is then as
// unknown as at the start, so that the measurement pulls the attitude back; it is GOOD again once a span is
// within kAttitudeAgreesDeg.
constexpr int kTiltOffSpans = 2;
constexpr double kTiltOffSigmas = 3.0;
constexpr double kTiltOffDeg = 5.0;
// After the tilt was lost, a learned bias this far (deg/s) from the one before is a jump of the gyroscope,
// which may end at any time and leave the learned bias as wrong as the jump: the attitude is not GOOD until
// the bias is back near the one before, or has held its new value this long (s). A loss after which the bias
// did not move is forgotten after as long.
constexpr double kBiasMovedDegS = 1.5;
constexpr double kBiasConfirmedS = 60.0;
// The bias counts as the one before a loss once the fixes know it this well on every axis (deg/s; a device's is
// 0.5 before any calibration).
constexpr double kAgreedBiasSigmaDegS = 0.25;
constexpr const char* kBadGpsText = "Warning: Bad gps / Low pose accuracy.\n";
constexpr std::int32_t kBadGpsDisplayMs = 2000;

double headingOf(const Matrix3x3& attitude) {
    return wrap360(toDegrees(std::atan2(attitude(0, 2), attitude(2, 2))));
}

// Degrees between the device's up axes of two attitudes.
double tiltBetween(const Matrix3x3& a, const Matrix3x3& b) {
    const double cosine = a(0, 1) * b(0, 1) + a(1, 1) * b(1, 1) + a(2, 1) * b(2, 1);
    return toDegrees(std::acos(std::clamp(cosine, -1.0, 1.0)));
}

bool isFiniteFix(const GPS_Data& fix) {
    return std::isfinite(fix.latitude) && std::isfinite(fix.longitude) && std::isfinite(fix.altitude) &&
           std::isfinite(fix.groundSpeed) && std::isfinite(fix.groundTrack) && std::isfinite(fix.pdop);
}

std::int32_t toStamp(double seconds) {
    const double ms = seconds * 1000.0;
    return std::fabs(ms) < 2.0e9 ? static_cast<std::int32_t>(ms) : 0;
}

}  // namespace

FusionWorker::FusionWorker(InternalSensorFusion& engine)
    : engine_(engine),
      lowPass_(kGpsTau),
      selector_(engine.fusionMode_, engine.estimatorIndex_, getSeconds()),
      gpsVelocityFilter_(Vector3d(0.0, 0.0, 0.0), nullptr, nullptr, false, 0.0, 0.05, kGpsTau),
      gpsAccelerationFilter_(Vector3d(0.0, 0.0, 0.0), nullptr, nullptr, false, 0.0, 0.05, 1.0),
      fixTimes_(0.0),
      velocityTimes_(0.0) {
    const FusionSettings& s = engine.settings_;
    // The raw source.
    if (engine.environment_.createSource) {
        source_ = engine.environment_.createSource();
    }
    if (!source_) {
        source_ = std::make_unique<InternalRawDataSource>(engine.environment_.pointerHolder);
    }
    engine.activeSource_.store(source_.get());
    for (int i = 0; i < kRotationEstimationCount; ++i) {
        estimators_[i] = engine.estimators_[i].get();
    }
    // Times start now.
    const double now = getSeconds();
    lastAccepted_ = now;
    lastGoodFix_ = now;
    for (int i = 0; i < 3; ++i) fixTimes_.push(now);
    for (int i = 0; i < 2; ++i) velocityTimes_.push(now);
    accelerationTime_ = rateTime_ = magneticTime_ = now;
    accumulatedStart_ = now;
    // The plausibility filter of the fixes.
    auto test = std::make_unique<Extended_Acceleration_Subfilter>(s.maxAcc * kGravity);
    accelerationTest_ = test.get();
    gpsFilter_.addSubfilter(std::move(test));
    // Settings to the estimators.
    {
        std::lock_guard<std::mutex> lock(engine.dataMutex_);
        for (IRotationEstimation* e : estimators_) {
            if (!e) continue;
            e->setAssumedSpeed(s.fallbackSpeed * kKnotsToMs);
            e->setSlerpPerSecond(s.slerpPerSecond);
            e->setGpsK(s.gpsK);
        }
    }
    // The magnetometer calibration from the stored points.
    hardIron_ = std::make_unique<HardIronCalibration>(static_cast<std::uint32_t>(getMilliseconds()));
    {
        std::lock_guard<std::mutex> lock(engine.calibrationMutex_);
        hardIron_->loadStored(engine.magnetometerPoints_);
    }
    const Vector3d centre = hardIron_->getCentre();
    source_->setMagneticOffsets(engine.environment_.pointerHolder, -centre.X, -centre.Y, -centre.Z);
    // Rest detection and the sample filters.
    gyroBias_ = std::make_unique<GyroBiasEstimator>(s.autoCalibFactor, s.restAccThreshhold, s.restGyrThreshhold,
                                                    s.autoCalibRecoveryTime, now);
    accelerationFilter_ = std::make_unique<VectorDerivativeFilter>(Vector3d(0.0, -1.0, 0.0), nullptr, nullptr, false,
                                                                   0.0, 0.001, s.accSigma);
    magneticFilter_ = std::make_unique<VectorDerivativeFilter>(Vector3d(0.0, -1.0, 0.0), nullptr, nullptr, false, 0.0,
                                                               0.001, s.magSigma);
    rateFilter_ = std::make_unique<VectorDerivativeFilter>(Vector3d(0.0, 0.0, 0.0), nullptr, nullptr, false, 0.0, 0.001,
                                                           s.angularSigma);
    courseFilter_ = std::make_unique<DerivativeFilter>(
        nullptr, new DerivativeFilter(nullptr, nullptr, true, 0.0, 0.0, 0.025, 1.0), false, 0.0, 0.0, 0.025, 1.0);
    gpsTurnFilter_ = std::make_unique<DerivativeFilter>(
        nullptr, new DerivativeFilter(nullptr, nullptr, true, 0.0, 0.0, 0.025, 1.0), true, 0.0, 0.0, 0.025, 1.0);
    // Up.
    std::lock_guard<std::mutex> lock(engine.threadMutex_);
    engine.workerUp_ = true;
}

FusionWorker::~FusionWorker() {
    {
        std::lock_guard<std::mutex> lock(engine_.calibrationMutex_);
        // Only the readings of a sound fit replace the stored ones.
        std::vector<Vector3d> points;
        if (hardIron_->getPointsToStore(points)) engine_.magnetometerPoints_ = std::move(points);
    }
    engine_.activeSource_.store(nullptr);
    source_.reset();
}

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

bool FusionWorker::runPass() {
    InternalSensorFusion& engine = engine_;
    const FusionSettings& s = engine.settings_;
    PointerHolder* holder = engine.environment_.pointerHolder;
    // Pace, a fresh diagnostic stream, the stop request.
    sleepMs(1);
    debug_.str(std::string());
    debug_.clear();
    for (IRotationEstimation* e : estimators_) {
        if (e) e->setDebugStream(&debug_);
    }
    bool stop = false;
    {
        std::lock_guard<std::mutex> lock(engine.stopMutex_);
        stop = engine.stopRequested_;
    }
    // Read the raw source under its consumer lock; a fix that is not finite is none.
    const std::uint32_t nowMs = static_cast<std::uint32_t>(getMilliseconds());
    const double now = getSeconds();
    GPS_Data fix;
    IRawSource& source = *source_;
    source.lockAndRead(holder, static_cast<std::int32_t>(nowMs));
    for (MotionSensor sensor : {Gyroscope, Accelerometer, Magnetometer}) {
        if (source.hasNewSample(sensor)) lastSample_[sensor] = now;
    }
    const auto delivering = [&](MotionSensor sensor) { return now - lastSample_[sensor] <= kMotionSilenceS[sensor]; };
    const IRawSource* gpsSource = nullptr;
    if (source.getGPS(fix) && isFiniteFix(fix)) {
        gpsSource = &source;
    } else {
        fix = GPS_Data();
    }
    const std::string lastText = source.getLastText();
    // Low-pass the fix.
    const GPS_Data rawFix = fix;
    fix = lowPass_.filter(fix);
    // The samples of the pass. Samples that are not finite count as missing: a NaN must never reach the
    // integration. So does a sensor that has stopped: its last value is no longer a measurement.
    double pressure = kMissingValue;
    double temperature = kMissingValue;
    if (!source.getPressure(pressure) || !std::isfinite(pressure)) pressure = kMissingValue;
    if (!source.getTemperature(temperature) || !std::isfinite(temperature)) temperature = kMissingValue;
    Vector3d value;
    const bool accAvailable = source.getAcceleration(value) && isFinite(value) && delivering(Accelerometer);
    if (accAvailable) acceleration_ = value;
    const bool rateAvailable = source.getGyro(value) && isFinite(value) && delivering(Gyroscope);
    if (rateAvailable) rate_ = value;
    const bool magAvailable = source.getMagneticField(value) && isFinite(value) && delivering(Magnetometer);
    if (magAvailable) {
        magneticField_ = value;
        magneticFieldSeen_ = true;
    }
    Matrix3x3 rotation;
    source.getRotation(rotation);
    if (isFinite(rotation)) {
        deviceRotation_ = rotation;
    } else {
        source.setRotation(holder, deviceRotation_);
    }
    Matrix3x3 delta;
    double t0 = 0.0;
    double t1 = 0.0;
    source.getDeltaRotation(delta, t0, t1);
    if (!isFinite(delta) || !std::isfinite(t0) || !std::isfinite(t1)) {
        delta.identity();
        t0 = t1 = now;
    }
    t0 = now - (t1 - t0);
    t1 = now;
    tilt_.addPass(deviceRotation_, acceleration_, accAvailable && rateAvailable, now);
    // Rest calibration.
    if (accAvailable && rateAvailable) {
        Vector3d rate = rate_;
        if (gyroBias_->detectRest(acceleration_, magneticField_, rate, fix.groundSpeed, now) ==
            GyroBiasEstimator::RestWindowDone) {
            Vector3d correction;
            double lengthCorrection = 0.0;
            gyroBias_->getRestCalibration(correction, lengthCorrection);
            std::lock_guard<std::mutex> lock(engine.calibrationMutex_);
            FusionCalibration& c = engine.calibration_;
            if (!c.calibrationChanged && isFinite(correction) && std::isfinite(lengthCorrection)) {
                c.calibrationChanged = true;
                c.gyroBias += correction;
                c.accelerationLengthBias += lengthCorrection;
                c.lastGyroCalibration = -static_cast<std::int64_t>(s.autoCalibRecoveryTime);
                c.lastRestCalibration = static_cast<std::int64_t>(now);
                lastRestCalibration_ = now;
            }
        }
    }
    // Magnetometer calibration.
    if (magAvailable && source.getRawMagneticField(value) && isFinite(value)) {
        if (hardIron_->addReading(value)) {
            const Vector3d centre = hardIron_->getCentre();
            source.setMagneticOffsets(holder, -centre.X, -centre.Y, -centre.Z);
        }
    }
    // Sample times, and the source is free again.
    accelerationTime_ = rateTime_ = magneticTime_ = now;
    source.unlock();
    // A new source of fixes restarts the histories.
    if (gpsSource != previousGpsSource_) {
        logMessage("Change of gps source\n", kLogToBoth, 0);
        for (int i = 0; i < 3; ++i) {
            positions_.push(Vector2d(fix.longitude, fix.latitude));
            altitudes_.push(fix.altitude);
            courses_.push(fix.groundTrack);
            speeds_.push(fix.groundSpeed);
            fixTimes_.push(now);
        }
        for (int i = 0; i < 2; ++i) {
            velocities_.push(Vector3d(0.0, 0.0, 0.0));
            velocityTimes_.push(now);
        }
        if (s.useGpsFilter) gpsFilter_.reset();
        gpsAcceleration_.set(0.0, 0.0, 0.0);
        statusRebuild_ = true;
    }
    // The fix's own time, so that a late delivery does not bend the intervals between fixes.
    const double rawFixTime = gpsSource ? fixTime(rawFix, now) : now;
    // Plausibility of the fix; its verdict and quality to the estimators.
    int verdict = GpsFilter::Accepted;
    if (s.useGpsFilter) {
        if (accAvailable) accelerationTest_->addAcceleration(acceleration_, now);
        // The test reads accelerations from positions, so it gets the receiver's own fixes: the low-pass lags
        // by a span that grows while its window fills, which reads as an acceleration of several g.
        verdict = gpsFilter_.filter(rawFix, rawFixTime);
        if (verdict == GpsFilter::Refused) fix = lowPass_.dropNewest();
    }
    if (verdict != GpsFilter::Refused) lastAccepted_ = now;
    const int quality = gpsFilter_.getQuality();
    for (IRotationEstimation* e : estimators_) {
        if (!e) continue;
        e->setGpsFilterResult(verdict);
        e->setGpsQuality(quality);
    }
    // The fix's age and the quality test.
    const bool fixChanged = fix.timeStamp != previousFixStamp_;
    if (fixChanged) fixChangeMs_ = nowMs;
    const std::uint32_t ageMs = getTimeDiff(nowMs, fixChangeMs_);
    const bool good = gpsQualityTest(fix, rawFix, now, ageMs);
    gpsGood_ = good;
    const bool gpsStale = now - lastAccepted_ >= kStaleAfterS || !good;
    if (fixChanged && good && verdict != GpsFilter::Refused) lastGoodFix_ = now;
    // Only a new, accepted fix that moved enters the velocity histories.
    if (verdict == GpsFilter::Accepted && fixChanged &&
        (positions_.get(0).X != fix.longitude || positions_.get(0).Y != fix.latitude ||
         altitudes_.get(0) != fix.altitude)) {
        updateGpsVelocity(fix, rawFixTime);
    }
    TiltMeasurement tilt;
    if (verdict == GpsFilter::Accepted && fixChanged && good && rawFix.hasGroundTrack &&
        rawFix.groundSpeed >= kSlowKnots) {
        tilt = tilt_.addFix(rawFixTime, rawFix.groundSpeed * kKnotsToMs, rawFix.groundTrack, now);
    } else if (fixChanged || verdict == GpsFilter::Refused) {
        tilt_.restart();
    }
    // Sample filters.
    accelerationFilter_->addSample(acceleration_, accelerationTime_);
    const Vector3d filteredAcc = accelerationFilter_->getValue();
    const double filteredAccTime = accelerationFilter_->getMeanTime();
    magneticFilter_->addSample(magneticField_, magneticTime_);
    const Vector3d filteredMag = magneticFilter_->getValue();
    const double filteredMagTime = magneticFilter_->getMeanTime();
    Vector3d filteredRate;
    double filteredRateTime = now;
    if (rateAvailable) {
        rateFilter_->addSample(rate_, rateTime_);
        filteredRate = rateFilter_->getValue();
        filteredRateTime = rateFilter_->getMeanTime();
    } else {
        courseFilter_->addSample(fix.groundTrack, static_cast<double>(fix.timeStamp) / 1000.0);
        filteredRate.set(0.0, toRadians(courseFilter_->getDerivative()->getValue()), 0.0);
    }
    // The published fix: new, held or dead-reckoned.
    {
        std::lock_guard<std::mutex> lock(engine.dataMutex_);
        writeGpsRecord(engine.workerSet_.gps, fix, verdict, fixChanged, good, now, ageMs);
    }
    // Estimator feeds.
    for (IRotationEstimation* e : estimators_) {
        if (!e) continue;
        e->setTime(now);
        if (accAvailable) {
            e->addAcceleration(acceleration_, now);
            e->setFilteredAcceleration(filteredAcc, filteredAccTime);
        }
        if (magAvailable) {
            e->addMagneticField(magneticField_, now);
            e->setFilteredMagneticField(filteredMag, filteredMagTime);
        }
        if (rateAvailable) {
            e->addAngularRate(rate_, now);
            e->setFilteredAngularRate(filteredRate, filteredRateTime);
            e->addDeltaRotation(delta, t0, t1);
        }
    }
    // Levels, references, fusion and calibration.
    WarningLevels levels;
    fillLevels(levels, gpsStale, rateAvailable);
    selector_.updateState(fix.groundSpeed, good, now);
    ReferenceSet references;
    selector_.setGyroOrientation(deviceRotation_, now);
    selector_.collect(estimators_, levels, gpsStale, references);
    // The modes that steer by the fixes also take their tilt; a mode chosen for one estimator keeps to it.
    bool tiltLost = false;
    if (tilt.valid &&
        (selector_.getMode() == FusionMode::Automatic || selector_.getMode() == FusionMode::Combination)) {
        if (!headingConverged_) tilt.headingSigma = kTiltUnsettledHeadingSigma;
        references.tilt = tilt;
        const double off = toDegrees(tilt.error.getLength());
        const double limit = std::max(kTiltOffDeg, kTiltOffSigmas * toDegrees(tilt.sigma()));
        tiltOffSpans_ = off > limit ? tiltOffSpans_ + 1 : 0;
        if (tiltOffSpans_ >= kTiltOffSpans && !tiltDisagrees_) tiltDisagrees_ = tiltLost = true;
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
    const bool headingIsTrack = (trackReferences || (particles && !gpsStale)) && !wind_.hasWind();
    if (trackReferences && windCorrection_ != 0.0) {
        const Matrix3x3 turn = Matrix3x3::rotationAboutY(toRadians(windCorrection_));
        for (Matrix3x3& r : references.rotations) r = Matrix3x3::multiply(turn, r);
    }
    // Without fresh fixes the particle-like filter's heading is the field's.
    if (particles && gpsStale && now - lastRestCalibration_ < kGyroTrustedS) {
        for (Matrix3x3& r : references.rotations) {
            r = keepHeadingDifference(r, deviceRotation_, kTrustedFieldHeadingPull);
        }
    }
    {
        std::lock_guard<std::mutex> lock(engine.calibrationMutex_);
        FusionCalibration& calibration = engine.calibration_;
        if (tiltLost) {
            calibration.biasFilter.restart();
            if (!watchingBias_ && biasAgreed_) {
                biasBeforeLoss_ = agreedBias_;
                watchingBias_ = true;
                biasLostAt_ = now;
            }
        }
        if (calibration.calibrationChanged) watchingBias_ = false;
        if (!engine.calibrationInProgress_ && accAvailable && rateAvailable) {
            runCalibrationAndFusion(calibration, source, *gyroBias_, references, deviceRotation_, now,
                                    s.slerpPerSecond);
        }
        double sigma = 0.0;
        for (int axis = 0; axis < 3; ++axis) sigma = std::max(sigma, calibration.biasFilter.biasSigma(axis));
        watchBias(calibration.gyroBias, tilt.valid && toDegrees(sigma) <= kAgreedBiasSigmaDegS, now);
    }
    Matrix3x3 attitude = selector_.chooseAttitude(rateAvailable, deviceRotation_, references);
    const bool gyroAttitude = rateAvailable && selector_.getMode() != FusionMode::EstimatorOnly;
    if (isFinite(attitude)) {
        lastGoodAttitude_ = attitude;
    } else {
        attitude = lastGoodAttitude_;
        levels[SensorDataType::Attitude] = WRONG;
        levels[SensorDataType::Heading] = WRONG;
    }
    // Outputs.
    {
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
        const std::int32_t attitudeStamp = rateAvailable ? toStamp(rateTime_) : static_cast<std::int32_t>(nowMs);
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
        out.heading.isTrack = headingIsTrack;
        out.groundSpeed.groundSpeed = fix.groundSpeed;
        out.groundSpeed.timeStamp = fix.timeStamp;
        out.turnRate.turnRate = toDegrees(filteredRate.Y - s.rollContribution * filteredRate.Z);
        out.turnRate.timeStamp = attitudeStamp;
        out.acceleration.x = filteredAcc.X;
        out.acceleration.y = filteredAcc.Y;
        out.acceleration.z = filteredAcc.Z;
        out.acceleration.timeStamp = accAvailable ? toStamp(accelerationTime_) : 0;
        Raw_Data& raw = out.raw;
        raw.fix = rawFix;
        raw.sourceText = lastText;
        raw.accelerometer = acceleration_;
        raw.gyroscope = rate_;
        raw.magnetometer = magneticField_;
        raw.accAvail = accAvailable;
        raw.gyrAvail = rateAvailable;
        raw.magAvail = magAvailable;
        raw.gpsAvail = gpsSource != nullptr;
        raw.orientation = deviceRotation_;
        accumulated_ = Matrix3x3::multiply(accumulated_, delta);
        if (engine.publishedFlag_) {
            engine.publishedFlag_ = false;
            accumulated_ = delta;
            accumulatedStart_ = t0;
        }
        raw.delta = accumulated_;
        raw.deltaT0 = accumulatedStart_;
        raw.deltaT1 = t1;
        out.pressure.value = pressure;
        out.pressure.timeStamp = attitudeStamp;
        out.temperature.value = temperature;
        out.temperature.timeStamp = attitudeStamp;
        if (engine.attitudeEnabled_) {
            degradeForMissingSensors(levels, accAvailable, rateAvailable, magAvailable, gpsStale, headingIsTrack);
            // While the gyroscope is out its attitude stands still: once back it must agree with the references
            // again, in tilt and in heading, before it is GOOD.
            if (!rateAvailable) attitudeAgreed_ = headingConverged_ = false;
            if (gyroAttitude && (!attitudeAgrees(attitude, references, now) || tiltDisagrees_ || biasMoved_)) {
                for (int type : {SensorDataType::Attitude, SensorDataType::Heading}) {
                    levels[type] = std::max(levels[type], MAYBE_WRONG);
                }
            }
            if (!headingConverged(attitude, references, fix, gpsStale, levels[SensorDataType::Heading])) {
                levels[SensorDataType::Heading] = std::max(levels[SensorDataType::Heading], MAYBE_WRONG);
            }
        } else {
            levels[SensorDataType::Acceleration] = accAvailable ? levels[SensorDataType::Acceleration] : WRONG;
            levels[SensorDataType::Attitude] = WRONG;
            out.attitude.rotation = Matrix3x3::rotationAboutY(toRadians(fix.groundTrack));
            out.heading.heading = fix.groundTrack;
            out.heading.isTrack = true;
            if (fixChanged) gpsTurnFilter_->addSample(fix.groundTrack, now);
            out.turnRate.turnRate = gpsTurnFilter_->getDerivative()->getValue();
            // Heading and turn rate are the track's here: without a good fix there is none (-1 is no track).
            if (gpsStale) {
                levels[SensorDataType::Heading] = WRONG;
                levels[SensorDataType::TurnRate] = WRONG;
            }
        }
        // A position held this long without a good fix (the stream stopped, or the receiver reports no fix) is
        // surely off.
        if (now - lastGoodFix_ >= kFixLostS) {
            for (int type : {SensorDataType::GPS, SensorDataType::Position, SensorDataType::Altitude,
                             SensorDataType::GroundSpeed, SensorDataType::VerticalSpeed}) {
                levels[type] = WRONG;
            }
        }
        engine.workerLevels_ = levels;
    }
    // The bad-fix message, the status text, what the next pass compares with.
    if (!stop && !good) {
        std::string text = kBadGpsText;
        text.pop_back();
        engine.postMessage(text, true, kBadGpsDisplayMs);
    }
    const bool inUse[kMotionSensorCount] = {rateAvailable, accAvailable, magAvailable};
    if (!std::equal(inUse, inUse + kMotionSensorCount, sensorsInUse_)) {
        std::copy(inUse, inUse + kMotionSensorCount, sensorsInUse_);
        statusRebuild_ = true;
    }
    if (statusRebuild_) {
        engine.updateStatusText(good, accAvailable, rateAvailable, magAvailable);
        statusRebuild_ = false;
    }
    previousFixStamp_ = fix.timeStamp;
    previousGpsSource_ = gpsSource;
    return !stop;
}

}  // namespace altivue
