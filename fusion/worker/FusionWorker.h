#pragma once
// One fusion worker: its set-up, its pass and its shutdown. The engine's thread builds one, calls runPass
// until it returns false and deletes it; tools and tests call the same pass without the thread. Per pass it
// reads the raw source, smooths and tests the satellite fix, derives GPS velocity and acceleration, feeds
// the attitude estimators, lets the reference step fuse and calibrate, and writes the outputs into the
// engine's worker set. Everything here belongs to the worker's thread.

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "core/DerivativeFilter.h"
#include "core/Matrix3x3.h"
#include "core/RingBuffer.h"
#include "core/Vector.h"
#include "fusion/checks/AccelCheck.h"
#include "fusion/checks/DriftCheck.h"
#include "fusion/checks/IntegrityMonitor.h"
#include "fusion/estimators/GyroBiasEstimator.h"
#include "fusion/estimators/InertialReference.h"
#include "fusion/estimators/MagnetometerCalibration.h"
#include "fusion/estimators/WindEstimator.h"
#include "fusion/fixes/FixTiming.h"
#include "fusion/fixes/GpsFilter.h"
#include "fusion/fixes/GpsLowPass.h"
#include "fusion/worker/LevelReasons.h"
#include "fusion/worker/ReferenceRotations.h"
#include "sensors/GPSData.h"
#include "sensors/IRawSource.h"
#include "sensors/PositionMotionCheck.h"

namespace altivue {

class InternalSensorFusion;

// target's time stamp := source's + ms; its time of day := the source's advanced by ms (hours modulo 24).
// The date is not changed, nor a time of day that the source does not have.
void advanceUtcTime(GPS_Data& target, const GPS_Data& source, std::uint32_t ms);

class FusionWorker {
public:
    // The set-up: creates the raw source (the engine's active source from now on), the filters and
    // histories, hands the settings to the estimators and fits the stored magnetometer points.
    explicit FusionWorker(InternalSensorFusion& engine);
    // Hands the magnetometer points back to the engine and deletes the raw source.
    ~FusionWorker();
    FusionWorker(const FusionWorker&) = delete;
    FusionWorker& operator=(const FusionWorker&) = delete;

    // One pass, including its 1 ms sleep; false once the pass has seen the stop request.
    bool runPass();
    // Sleeps until the source delivers, at most maxMs (returns at once for a source with motion sensors).
    void waitForDelivery(std::int32_t maxMs) {
        if (source_) source_->waitForDelivery(maxMs);
    }

private:
    // What one pass reads, derives and hands from stage to stage.
    struct Pass {
        std::uint32_t nowMs = 0;
        double now = 0.0;
        bool stop = false;
        // The fix after the low-pass (and the plausibility filter), the receiver's own, and its source.
        GPS_Data fix;
        GPS_Data rawFix;
        const IRawSource* gpsSource = nullptr;
        std::string lastText;
        double pressure = 0.0;
        double temperature = 0.0;
        bool acc = false;
        bool gyro = false;
        bool mag = false;
        bool magTrusted = false;  // delivering and in agreement with its calibrated strength and dip
        Matrix3x3 delta;
        double t0 = 0.0;
        double t1 = 0.0;
        // The fix's checks.
        double rawFixTime = 0.0;
        int verdict = 0;
        bool fixChanged = false;
        // This pass's report completed the fix taken before (same receiver time), and whether that fix was
        // completed in this pass or before.
        bool completion = false;
        bool completed = false;
        std::uint32_t waitedMs = 0;  // the new fix's first part waited this long for the rest
        std::uint32_t ageMs = 0;
        bool good = false;
        bool gpsStale = true;
        TiltMeasurement tilt;
        // The sample filters.
        Vector3d filteredAcc;
        double filteredAccTime = 0.0;
        Vector3d filteredMag;
        double filteredMagTime = 0.0;
        Vector3d filteredRate;
        double filteredRateTime = 0.0;
        // The measurements and their outcome.
        WarningLevels levels;
        ReferenceSet references;
        bool tiltLost = false;
        bool headingIsTrack = false;
        Matrix3x3 attitude;
        bool gyroAttitude = false;
        IntegrityVerdict integrity;
        // Why attitude, heading and turn rate are below GOOD (the rules of the pass besides the verdict's).
        LevelReasons why;
    };

    // The stages of a pass, in order. Inputs: pace, stop request, the source's samples and the calibrations
    // taken from them at rest and from the field.
    void readInputs(Pass& pass);
    // The fix: a new source, plausibility, quality, the velocity histories and the tilt measured from it.
    void checkFix(Pass& pass);
    // Prediction: the sample filters, the published fix and the estimators' feeds.
    void predict(Pass& pass);
    // Measurements: the references, the tilt from the fixes and the track turned by the wind; the fusion and
    // calibration step; the attitude.
    void measure(Pass& pass);
    // The outputs and their levels, under the data mutex.
    void publish(Pass& pass);
    // The ground track now (degrees; not finite without a good fix in motion).
    double trackNow(const Pass& pass) const;
    // The bad-fix message, the status text, what the next pass compares with.
    void finishPass(const Pass& pass);
    void limitLevels(Pass& pass);

    // The receiver's report as a fix: a report at the receiver's time of the fix taken before is a later part
    // of it, or the same fix delivered again, and completes it (keeping its arrival stamp, so that it is not
    // a new fix to the filters downstream); from a receiver that reports fixes in parts, a part without the
    // velocity waits for the rest; a fix without an altitude keeps the last one measured.
    void takeFix(Pass& pass);
    // The fix's time on the worker's clock: its own time of day where it has one (placed again where the
    // receiver's clock stepped), else now.
    double fixTime(const GPS_Data& fix, double now);
    // The fix's own quality, the receiver's position moving as its speed and track say, and the fix to be shown
    // (smoothed) agreeing with the receiver's own (raw).
    bool gpsQualityTest(const GPS_Data& fix, const GPS_Data& rawFix, double now, std::uint32_t fixAgeMs);
    void updateGpsVelocity(const GPS_Data& fix, double now);
    void writeGpsRecord(GPS_Data& record, const GPS_Data& fix, int verdict, bool fixChanged, bool good, double now,
                        std::uint32_t ageMs);
    void fillLevels(WarningLevels& levels, bool gpsStale, bool gyro) const;
    // Lowers the levels of what depends on a motion sensor that is missing, stopped or frozen.
    static void degradeForMissingSensors(WarningLevels& levels, bool acc, bool gyro, bool mag, bool gpsStale,
                                         bool headingIsTrack);
    // Whether the published heading has converged: once it came close to the track of a good fix in motion
    // (or, without one, to every reference) while rated GOOD (level), it stays so.
    bool headingConverged(const Matrix3x3& attitude, const ReferenceSet& references, const GPS_Data& fix, bool gpsStale,
                          SensorWarningLevel level);
    // Whether the gyroscope's attitude has come within kAttitudeAgreesDeg of tilt to every reference since the
    // start or since the gyroscope last stopped, while it is where the gyroscope left it; it stays so until its
    // tilt has been kAttitudeDisagreesDeg off every reference for kAttitudeDisagreesS.
    bool attitudeAgrees(const Matrix3x3& attitude, const ReferenceSet& references, double now);
    // Follows the learned gyro bias (rad/s) after a pass: sets biasMoved_ while, after the tilt was lost, it is
    // kBiasMovedDegS from the bias before and has not held there for kBiasConfirmedS. knownByFixes: this pass
    // took a tilt and the bias filter knows the bias to kAgreedBiasSigmaDegS.
    void watchBias(const Vector3d& bias, bool knownByFixes, double now);

    InternalSensorFusion& engine_;
    std::unique_ptr<IRawSource> source_;
    RotationEstimations estimators_{};

    // The newest fix as taken (takeFix), the arrival stamp of the report it was last completed by, and the
    // last measured altitude (metres).
    GPS_Data takenFix_;
    const IRawSource* takenFixSource_ = nullptr;
    std::int32_t takenReportStamp_ = 0;
    bool takenFixCompleted_ = false;
    bool altitudeMeasured_ = false;
    double measuredAltitude_ = 0.0;
    // The receiver reports its fixes in parts (gpsd after each of GGA and RMC): a part without the velocity
    // waits for the part that brings it (since partWaitingSince_, worker seconds) before it is taken.
    bool splitFixes_ = false;
    bool partWaiting_ = false;
    double partWaitingSince_ = 0.0;
    GPS_Data waitingPart_;

    GpsLowPass lowPass_;
    GpsFilter gpsFilter_;
    PositionMotionCheck positionMotion_;
    Extended_Acceleration_Subfilter* accelerationTest_ = nullptr;
    std::unique_ptr<GyroBiasEstimator> gyroBias_;
    std::unique_ptr<HardIronCalibration> hardIron_;
    ReferenceSelector selector_;

    VectorDerivativeFilter gpsVelocityFilter_;
    VectorDerivativeFilter gpsAccelerationFilter_;
    std::unique_ptr<VectorDerivativeFilter> accelerationFilter_;
    std::unique_ptr<VectorDerivativeFilter> magneticFilter_;
    std::unique_ptr<VectorDerivativeFilter> rateFilter_;
    std::unique_ptr<DerivativeFilter> courseFilter_;   // turn rate from the course when the gyro is missing
    std::unique_ptr<DerivativeFilter> gpsTurnFilter_;  // turn rate of the GPS-only mode

    RingBuffer<Vector2d, 3> positions_{Vector2d(0.0, 0.0)};
    RingBuffer<double, 3> altitudes_{0.0};
    RingBuffer<double, 3> courses_{0.0};
    RingBuffer<double, 3> speeds_{0.0};
    RingBuffer<double, 3> fixTimes_;
    RingBuffer<Vector3d, 2> velocities_{Vector3d(0.0, 0.0, 0.0)};
    RingBuffer<double, 2> velocityTimes_;
    int gpsUpdateCount_ = 0;
    Vector3d gpsAcceleration_{0.0, 0.0, 0.0};
    // The wind, and from it the angle between the nose and the ground track (degrees, added to the track's
    // heading) of the newest fix.
    WindEstimator wind_;
    double windCorrection_ = 0.0;
    // The ground speed smoothed over tens of seconds (m/s; negative: none yet), the speed along the nose until
    // the wind is known: in a turn through the wind the ground speed swings by twice the wind, the airspeed
    // does not.
    double steadySpeed_ = -1.0;
    double steadySpeedTime_ = 0.0;
    bool magneticFieldSeen_ = false;
    bool headingFromField_ = false;  // no track steered the heading in the last pass

    Vector3d acceleration_{0.0, -9.81, 0.0};
    Vector3d rate_{0.0, 0.0, 0.0};
    Vector3d magneticField_{0.0, 0.0, 1.0};
    double accelerationTime_;
    double rateTime_;
    double magneticTime_;
    Matrix3x3 deviceRotation_;
    Matrix3x3 lastGoodAttitude_;
    TiltFromFixes tilt_;
    IntegrityMonitor integrity_;
    // The heading has come to the nose's since the wind became known: until then it is published as the track.
    bool noseHeadingConverged_ = false;
    double noseNearSince_ = 0.0;  // since when the heading has kept near the nose's
    int tiltOffSpans_ = 0;        // spans in a row whose tilt was far off
    bool tiltDisagrees_ = false;  // the tilt left the measured one; not yet back
    // The gyro bias learned while the tilt agreed, and after the tilt was lost the bias before it, which the
    // gyroscope may go back to at any time.
    Vector3d agreedBias_{0.0, 0.0, 0.0};
    Vector3d biasBeforeLoss_{0.0, 0.0, 0.0};
    bool biasAgreed_ = false;
    bool watchingBias_ = false;
    double biasLostAt_ = 0.0;
    double biasMovedSince_ = -1.0;  // when the learned bias left biasBeforeLoss_; below 0: it has not
    bool biasMoved_ = false;

    Matrix3x3 accumulated_;
    double accumulatedStart_;

    double lastAccepted_;
    // When the last good fix arrived (at first: the start).
    double lastGoodFix_;
    // When this worker last took a rest calibration of the gyro (none: minus infinity).
    double lastRestCalibration_ = -HUGE_VAL;
    // Per motion sensor: when the source last delivered a sample of it. A sensor silent for longer than its
    // kMotionSilenceS counts as missing.
    double lastSample_[kMotionSensorCount] = {-1e9, -1e9, -1e9};
    // The motion sensors in use in the previous pass (gyroscope, accelerometer, magnetometer).
    bool sensorsInUse_[kMotionSensorCount] = {false, false, false};
    std::int32_t previousFixStamp_ = 0;
    std::uint32_t fixChangeMs_ = 0;
    const IRawSource* previousGpsSource_ = nullptr;
    bool statusRebuild_ = true;
    bool gpsGood_ = false;
    bool headingConverged_ = false;
    bool attitudeAgreed_ = false;
    // When the attitude and the heading were last below GOOD (s).
    double lastDoubted_[2] = {-1e9, -1e9};
    double disagreeingSince_ = -1.0;  // below 0 while the attitude is near a reference
    // The receiver's time of each fix on the worker's clock, checked against its arrival.
    FixTiming fixTiming_;
    // The learned gyro bias moving faster than a gyroscope's does.
    DriftCheck biasDrift_;
    // The accelerometer against the fixes with the attitude held by the gyroscope.
    AccelCheck accelCheck_;
    // An attitude of its own from the motion sensors and the fixes' velocity, with both sensors' biases.
    InertialReference inertial_;
    // An accelerometer axis held at its range (m/s^2): half a g for a tenth of a second, or 3 g twice.
    ClipDetector accelClip_{0.5 * 9.81, 10, 3.0 * 9.81, 2};
    double accelClippedUntil_ = -1.0;
    // The fusion's pulls against the gyroscope's own turn.
    PullCheck pulls_;

    std::ostringstream debug_;
};

}  // namespace altivue
