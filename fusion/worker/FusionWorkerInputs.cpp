// The fusion worker's inputs: the raw source's samples, the calibrations taken from them, and the fix's checks.

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/worker/FusionWorker.h"
#include "fusion/worker/FusionWorkerPrivate.h"
#include "sensors/DeviceBackends.h"
#include "sensors/IRawSource.h"
#include "sensors/Plausibility.h"

namespace altivue {
namespace {

// s the attitude is doubted after the accelerometer was clipped: the fusion takes that long to come back.
constexpr double kAfterAccelClipS = 10.0;
// uT the hard-iron centre must move for the field's strength and dip to be learned anew.
constexpr double kFieldRelearnUt = 1.5;
// Slower than this (knots over the ground) the aircraft may be on the ground, where a turn while taxiing or a device
// lying tilted reads a force across the wings that no bank explains.
constexpr double kFlyingKnots = 30.0;
// s a part of a fix without its velocity waits for the rest (gpsd sends it after the cycle's RMC).
constexpr double kPartWaitS = 1.0;

bool isFiniteFix(const GPS_Data& fix) {
    return std::isfinite(fix.latitude) && std::isfinite(fix.longitude) && std::isfinite(fix.altitude) &&
           std::isfinite(fix.groundSpeed) && std::isfinite(fix.groundTrack) && std::isfinite(fix.pdop);
}

// Both reports carry the receiver's time of one and the same fix.
bool sameReceiverTime(const GPS_Data& a, const GPS_Data& b) {
    if (!a.hasTime || !b.hasTime || !plausible::timeOfDay(a.hour, a.minute, a.second, a.millisecond)) return false;
    if (a.hour != b.hour || a.minute != b.minute || a.second != b.second || a.millisecond != b.millisecond) {
        return false;
    }
    return !a.hasDate || !b.hasDate || (a.day == b.day && a.month == b.month && a.year == b.year);
}

// What a later report of the same fix adds to it: every value it knows replaces the earlier one's, what it
// does not know (a report before the RMC has no track) stays.
void completeFix(GPS_Data& fix, const GPS_Data& part) {
    if (part.hasPosition) {
        fix.latitude = part.latitude;
        fix.longitude = part.longitude;
        fix.hasPosition = 1;
    }
    if (part.hasAltitude) {
        fix.altitude = part.altitude;
        fix.hasAltitude = 1;
    }
    if (part.hasSpeed && part.groundSpeed >= 0.0) {
        fix.groundSpeed = part.groundSpeed;
        fix.hasSpeed = 1;
    }
    if (part.hasGroundTrack && part.groundTrack >= 0.0) {
        fix.groundTrack = part.groundTrack;
        fix.hasGroundTrack = 1;
    }
    if (part.hasDilutionOfPrecision) {
        fix.pdop = part.pdop;
        fix.hdop = part.hdop;
        fix.vdop = part.vdop;
        fix.hasDilutionOfPrecision = 1;
    }
    if (part.hasMagneticVariation) {
        fix.magneticVariation = part.magneticVariation;
        fix.hasMagneticVariation = 1;
    }
    if (part.hasDate) {
        fix.day = part.day;
        fix.month = part.month;
        fix.year = part.year;
        fix.hasDate = 1;
    }
    fix.quality = part.quality;
    fix.satellites = part.satellites;
    fix.status = part.status;
    fix.fixType = std::max(fix.fixType, part.fixType);
}

}  // namespace

void FusionWorker::takeFix(Pass& pass) {
    GPS_Data& fix = pass.rawFix;
    const bool sameSource = pass.gpsSource == takenFixSource_;
    if (!sameSource) partWaiting_ = splitFixes_ = false;
    // A part that waited too long for the rest of its fix is taken as it is, and parts wait no more.
    if (partWaiting_ && pass.now - partWaitingSince_ > kPartWaitS) {
        partWaiting_ = splitFixes_ = false;
        takenFix_ = waitingPart_;
        takenFixCompleted_ = false;
    }
    pass.completed = takenFixCompleted_;
    // The same report as in the pass before: the fix as taken then.
    if (sameSource && fix.timeStamp == takenReportStamp_) {
        fix = takenFix_;
        return;
    }
    takenReportStamp_ = fix.timeStamp;
    takenFixSource_ = pass.gpsSource;
    if (!fix.hasAltitude && altitudeMeasured_) fix.altitude = measuredAltitude_;
    if (sameSource && sameReceiverTime(fix, takenFix_)) {
        // A later part of the fix taken, or a copy: it completes that fix and keeps its arrival stamp, so that
        // the filters downstream take it as that fix and not as a new one.
        if (!velocityKnown(takenFix_) && velocityKnown(fix)) splitFixes_ = true;
        const std::int32_t arrival = takenFix_.timeStamp;
        completeFix(takenFix_, fix);
        takenFix_.timeStamp = arrival;
        pass.completion = pass.completed = takenFixCompleted_ = true;
    } else if (partWaiting_ && sameReceiverTime(fix, waitingPart_)) {
        // The rest of the waiting part: the whole fix is taken, as arrived with its first part.
        partWaiting_ = false;
        const double waited = pass.now - partWaitingSince_;
        pass.waitedMs = waited > 0.0 && waited <= kPartWaitS ? static_cast<std::uint32_t>(waited * 1000.0) : 0;
        const std::int32_t arrival = waitingPart_.timeStamp;
        takenFix_ = waitingPart_;
        completeFix(takenFix_, fix);
        takenFix_.timeStamp = arrival;
        takenFixCompleted_ = false;
    } else if (splitFixes_ && !velocityKnown(fix) && fix.hasTime && !partWaiting_) {
        // From a receiver that reports its fixes in parts, a part without the velocity waits for the one that
        // brings it: taken alone, the fix would go on with the velocity of the fix before.
        partWaiting_ = true;
        partWaitingSince_ = pass.now;
        waitingPart_ = fix;
    } else {
        // A new fix. One that comes while a part waits shows that the receiver no longer completes them.
        if (partWaiting_) partWaiting_ = splitFixes_ = false;
        takenFix_ = fix;
        takenFixCompleted_ = false;
    }
    if (takenFix_.hasAltitude) {
        altitudeMeasured_ = true;
        measuredAltitude_ = takenFix_.altitude;
    }
    fix = takenFix_;
}

void FusionWorker::readInputs(Pass& pass) {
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
    {
        std::lock_guard<std::mutex> lock(engine.stopMutex_);
        pass.stop = engine.stopRequested_;
    }
    // Read the raw source under its consumer lock; a fix that is not finite is none.
    pass.nowMs = static_cast<std::uint32_t>(getMilliseconds());
    const double now = pass.now = getSeconds();
    GPS_Data& fix = pass.fix;
    IRawSource& source = *source_;
    source.lockAndRead(holder, static_cast<std::int32_t>(pass.nowMs));
    for (MotionSensor sensor : {Gyroscope, Accelerometer, Magnetometer}) {
        if (source.hasNewSample(sensor)) lastSample_[sensor] = now;
    }
    const auto delivering = [&](MotionSensor sensor) { return now - lastSample_[sensor] <= kMotionSilenceS[sensor]; };
    if (source.getGPS(fix) && isFiniteFix(fix)) {
        pass.gpsSource = &source;
    } else {
        fix = GPS_Data();
    }
    pass.lastText = source.getLastText();
    // Low-pass the fix; a later part of a fix replaces it there.
    pass.rawFix = fix;
    if (pass.gpsSource) takeFix(pass);
    fix = pass.completion ? lowPass_.complete(pass.rawFix) : lowPass_.filter(pass.rawFix);
    // The samples of the pass. Samples that are not finite count as missing: a NaN must never reach the
    // integration. So does a sensor that has stopped: its last value is no longer a measurement.
    if (!source.getPressure(pass.pressure) || !std::isfinite(pass.pressure)) pass.pressure = kMissingValue;
    if (!source.getTemperature(pass.temperature) || !std::isfinite(pass.temperature)) {
        pass.temperature = kMissingValue;
    }
    Vector3d value, accelerometer;
    pass.acc = source.getAcceleration(accelerometer) && isFinite(accelerometer) && delivering(Accelerometer);
    pass.gyro = source.getGyro(value) && isFinite(value) && delivering(Gyroscope);
    if (pass.gyro) rate_ = value;
    bool mountChanged = false;
    {
        // A clipped axis holds the sensor's own reading, before the mounting and the learned offsets (the
        // accelerometer's length bias lengthens it).
        std::lock_guard<std::mutex> lock(engine.calibrationMutex_);
        const FusionCalibration& c = engine.calibration_;
        const Matrix3x3 unmount = Matrix3x3::transpose(c.installation);
        mountChanged = c.installationChanged;
        integrity_.addGyroReading(Matrix3x3::transform(unmount, rate_) - c.gyroBias, pass.gyro, now);
        const double length = accelerometer.getLength();
        const double shorten = length > 0.0 ? (length - c.accelerationLengthBias) / length : 1.0;
        // A clipped accelerometer reads a force that is not there: the attitude is doubted for a while after.
        if (accelClip_.add(Matrix3x3::transform(unmount, accelerometer) * shorten, pass.acc)) {
            accelClippedUntil_ = now + kAfterAccelClipS;
        }
    }
    if (pass.acc) acceleration_ = accelerometer;
    pass.mag = source.getMagneticField(value) && isFinite(value) && delivering(Magnetometer);
    if (pass.mag) {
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
    source.getDeltaRotation(pass.delta, pass.t0, pass.t1);
    if (!isFinite(pass.delta) || !std::isfinite(pass.t0) || !std::isfinite(pass.t1)) {
        pass.delta.identity();
        pass.t0 = pass.t1 = now;
    }
    pass.t0 = now - (pass.t1 - pass.t0);
    pass.t1 = now;
    tilt_.addPass(deviceRotation_, acceleration_, pass.acc && pass.gyro, now);
    accelCheck_.addPass(deviceRotation_, pass.delta, acceleration_, pass.acc && pass.gyro, now);
    inertial_.addPass(deviceRotation_, pass.delta, acceleration_, pass.acc && pass.gyro, now);
    integrity_.addPass(deviceRotation_, rate_, pass.gyro, now);
    // The checks that hold only in flight (coordinated flight, one g, the gyroscope's noise and field): in the air by
    // fresh fixes in motion.
    const bool flying = gpsGood_ && now - lastAccepted_ < kStaleAfterS && fix.groundSpeed >= kFlyingKnots;
    // Each reading once; one in new axes (a new mounting) is not compared with the one before.
    if (lastSample_[Gyroscope] == now || !pass.gyro || !flying) {
        integrity_.addGyroNoise(rate_, pass.gyro && flying && !mountChanged, now);
    }
    integrity_.addSpecificForce(acceleration_, rate_, deviceRotation_, pass.acc && pass.gyro && flying, mountChanged,
                                now);
    // Rest calibration.
    if (pass.acc && pass.gyro) {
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
    bool centreChanged = false;
    if (pass.mag && source.getRawMagneticField(value) && isFinite(value)) {
        const Vector3d before = hardIron_->getCentre();
        if (hardIron_->addReading(value)) {
            const Vector3d centre = hardIron_->getCentre();
            source.setMagneticOffsets(holder, -centre.X, -centre.Y, -centre.Z);
            // A fit that hardly moved the centre leaves the field as learned: one taken while a magnet near the
            // device makes the field stronger must not teach the check that field.
            centreChanged = (centre - before).getLength() > kFieldRelearnUt;
        }
    }
    // A field off its calibrated strength or dip (iron near the device) is not taken while it is, where the
    // fixes' track can stand in for it; without fixes it is the only heading there is.
    if (pass.mag) {
        integrity_.addField(magneticField_, deviceRotation_, centreChanged, headingFromField_, attitudeAgreed_, now);
    }
    integrity_.addGyroField(rate_, pass.gyro && flying, magneticField_, pass.mag && lastSample_[Magnetometer] == now,
                            mountChanged, now);
    // Iron that shows now may have hidden on the headings before: the wind forgets what they gave it.
    if (pass.mag && integrity_.fieldLost()) wind_.clearHeadingFixes();
    pass.magTrusted = pass.mag && (integrity_.fieldTrusted() || !gpsGood_);
    // Sample times, and the source is free again.
    accelerationTime_ = rateTime_ = magneticTime_ = now;
    source.unlock();
}

void FusionWorker::checkFix(Pass& pass) {
    const FusionSettings& s = engine_.settings_;
    const double now = pass.now;
    GPS_Data& fix = pass.fix;
    // A new source of fixes restarts the histories.
    if (pass.gpsSource != previousGpsSource_) {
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
    pass.rawFixTime = pass.gpsSource ? fixTime(pass.rawFix, now) : now;
    // Spans measured across a change of the fixes' timing compare unlike times.
    if (pass.gpsSource && fixTiming_.changed()) {
        integrity_.restartChecks();
        tilt_.restart();
        accelCheck_.restart();
        inertial_.restart();
    }
    // Plausibility of the fix; its verdict and quality to the estimators.
    pass.verdict = GpsFilter::Accepted;
    if (s.useGpsFilter) {
        if (pass.acc) accelerationTest_->addAcceleration(acceleration_, now);
        // The test reads accelerations from positions, so it gets the receiver's own fixes: the low-pass lags
        // by a span that grows while its window fills, which reads as an acceleration of several g.
        pass.verdict = gpsFilter_.filter(pass.rawFix, pass.rawFixTime);
        // A later part may move the position a little; the fix is the one the filter judged before.
        if (pass.completed && pass.verdict == GpsFilter::SameTimeStamp) pass.verdict = GpsFilter::Accepted;
        if (pass.verdict == GpsFilter::Refused) fix = lowPass_.dropNewest();
    }
    if (pass.verdict != GpsFilter::Refused) lastAccepted_ = now;
    const int quality = gpsFilter_.getQuality();
    for (IRotationEstimation* e : estimators_) {
        if (!e) continue;
        e->setGpsFilterResult(pass.verdict);
        e->setGpsQuality(quality);
    }
    // The fix's age and the quality test.
    pass.fixChanged = fix.timeStamp != previousFixStamp_;
    // A fix that waited for its later part is as old as its first part.
    if (pass.fixChanged) fixChangeMs_ = pass.nowMs - pass.waitedMs;
    pass.ageMs = getTimeDiff(pass.nowMs, fixChangeMs_);
    pass.good = gpsGood_ = gpsQualityTest(fix, pass.rawFix, now, pass.ageMs);
    pass.gpsStale = now - lastAccepted_ >= kStaleAfterS || !pass.good;
    if (pass.fixChanged && pass.good && pass.verdict != GpsFilter::Refused) lastGoodFix_ = now;
    // Only a new, accepted fix that moved enters the velocity histories.
    if (pass.verdict == GpsFilter::Accepted && pass.fixChanged &&
        (positions_.get(0).X != fix.longitude || positions_.get(0).Y != fix.latitude ||
         altitudes_.get(0) != fix.altitude)) {
        updateGpsVelocity(fix, pass.rawFixTime);
    }
    if (pass.verdict == GpsFilter::Accepted && pass.fixChanged && pass.good && pass.rawFix.hasGroundTrack &&
        pass.rawFix.groundSpeed >= kSlowKnots) {
        const double speed = pass.rawFix.groundSpeed * kKnotsToMs;
        const double track = toRadians(pass.rawFix.groundTrack);
        const double east = speed * std::sin(track), north = speed * std::cos(track);
        pass.tilt = tilt_.addFix(pass.rawFixTime, speed, pass.rawFix.groundTrack, now);
        accelCheck_.addFix(pass.rawFixTime, east, north, headingConverged_ && noseHeadingConverged_, now);
        const double climb = gpsUpdateCount_ == 3 ? velocities_.get(0).Y : std::nan("");
        inertial_.addFix(pass.rawFixTime, east, north, climb, now, attitudeAgreed_ && headingConverged_);
        integrity_.addFix(pass.rawFixTime, east, north, climb, deviceRotation_, wind_.hasWind(), wind_.getWindEast(),
                          wind_.getWindNorth());
        if (wind_.hasWind()) {
            integrity_.addHeadingResidual(
                getAngleDiff(headingOf(lastGoodAttitude_), pass.fix.groundTrack + windCorrection_));
        }
    } else if (pass.fixChanged || pass.verdict == GpsFilter::Refused) {
        tilt_.restart();
    }
}

}  // namespace altivue
