#pragma once
// The contract of the attitude estimators. The fusion worker feeds every estimator the same measurements and
// asks the ones its mode selects for a reference rotation R (world = R x device). Frames: world x east, y up,
// z north; the device frame is the raw source's after the installation matrix. Measured acceleration points
// towards gravity at rest ((0, -9.81, 0) with the device's y axis up); GPS acceleration is the change of the GPS
// velocity (east, up, north) per second plus (0, 9.81, 0). Speeds m/s, course and heading degrees (0 north,
// clockwise), rates rad/s, times seconds of the program clock. Everything runs on the fusion worker's thread.
//
// Calling order per worker pass: setGpsFilterResult, setGpsQuality; on a new fix setGpsAcceleration,
// setGpsVelocity, setCourse, setGroundSpeed; setTime; addAcceleration + setFilteredAcceleration,
// addMagneticField + setFilteredMagneticField, addAngularRate + setFilteredAngularRate + addDeltaRotation as
// each sample arrives. Then, for the selected estimators: fillWarningLevels, computeRotation, getConfidence,
// allowsAutoCalibration. setAssumedSpeed, setSlerpPerSecond and setGpsK come once at start.

#include <array>
#include <memory>
#include <ostream>
#include <string>

#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "sensors/ISensor.h"
#include "sensors/ISensorData.h"

namespace altivue {

// One warning level per sensor data type id.
using WarningLevels = std::array<SensorWarningLevel, kSensorDataTypeCount>;

// The fixed indices of the estimators: each factory's getIndex and the slot in the fusion's array.
namespace EstimatorIndex {
enum Id : int {
    AccMagAtRest = 0,        // Acc_And_Mag_At_0_Velocity_RotationEstimation
    GpsAccFiltered = 1,      // Gps_and_Acc_at_high_velocities_RotationEstimation
    CoordinatedTurn = 2,     // Gyro_acc_mag_at_Vno_RotationEstimation
    GpsAccUnfiltered = 3,    // GPSAccHighVelNoBlur_RotationEstimation
    DeltaRotation = 4,       // DeltaRotationEstimation
    GpsAccTwoFixes = 5,      // GPSAccHighVelLowSD_RotationEstimation
    GpsAccDelta = 6,         // GPSAccDelta_RotationEstimation
    FixedVelocityDelta = 7,  // FixedVelocityDeltaRotationEstimation
    UnitMatrix = 8,          // UnitMatrix_RotationEstimation
};
}  // namespace EstimatorIndex

constexpr int kRotationEstimationCount = 9;

class IRotationEstimation {
public:
    IRotationEstimation() = default;
    IRotationEstimation(const IRotationEstimation&) = delete;
    IRotationEstimation& operator=(const IRotationEstimation&) = delete;
    virtual ~IRotationEstimation() = default;

    // Weights of the device's x, y and z axes for the gyro-bias auto-calibration; always finite.
    virtual Vector3d getConfidence() const = 0;
    // Stream for debug lines, or null; the worker hands its per-pass stream (it outlives the pass's calls).
    virtual void setDebugStream(std::ostream* stream) { (void)stream; }
    // The gyro rotation over [start, end].
    virtual void addDeltaRotation(const Matrix3x3& rotation, double start, double end) {
        (void)rotation, (void)start, (void)end;
    }
    // GPS acceleration plus (0, 9.81, 0); the times are the middles of the last two fix intervals.
    virtual void setGpsAcceleration(const Vector3d& acceleration, double older, double newer) {
        (void)acceleration, (void)older, (void)newer;
    }
    // GPS velocity (east, up, north) between the previous and the new fix.
    virtual void setGpsVelocity(const Vector3d& velocity, double previous, double latest) {
        (void)velocity, (void)previous, (void)latest;
    }
    // Ground speed in m/s.
    virtual void setGroundSpeed(double speed, double latest, double previous) {
        (void)speed, (void)latest, (void)previous;
    }
    virtual void addAcceleration(const Vector3d& acceleration, double time) { (void)acceleration, (void)time; }
    virtual void addMagneticField(const Vector3d& field, double time) { (void)field, (void)time; }
    virtual void addAngularRate(const Vector3d& rate, double time) { (void)rate, (void)time; }
    // Low-passed samples and their mean times.
    virtual void setFilteredAcceleration(const Vector3d& acceleration, double time) { (void)acceleration, (void)time; }
    virtual void setFilteredMagneticField(const Vector3d& field, double time) { (void)field, (void)time; }
    virtual void setFilteredAngularRate(const Vector3d& rate, double time) { (void)rate, (void)time; }
    // The speed to assume in m/s (the fallback speed, or one particle's speed).
    virtual void setAssumedSpeed(double speed) { (void)speed; }
    // GPS course in degrees; -1 means no course.
    virtual void setCourse(double course, double latest, double previous) {
        (void)course, (void)latest, (void)previous;
    }
    // The plausibility filter's verdict of the pass: 0 accepted (or filter off), 1 same time stamp, 2 refused.
    virtual void setGpsFilterResult(int verdict) { (void)verdict; }
    // The plausibility filter's quality: 0 bad, 1 doubtful, 2 good.
    virtual void setGpsQuality(int quality) { (void)quality; }
    virtual void setGpsK(double k) { (void)k; }
    // The pass time.
    virtual void setTime(double time) { (void)time; }
    virtual void setSlerpPerSecond(double slerpPerSecond) { slerpPerSecond_ = slerpPerSecond; }

    // Writes the reference rotation and reports whether it is usable. Never writes a non-finite matrix: when
    // the estimate is not finite the output keeps its previous value and the result is false.
    bool computeRotation(Matrix3x3& out);
    // A quality figure (the fusion never asks for it): the stored slerpPerSecond and true by default.
    virtual bool getQuality(double& quality) {
        quality = slerpPerSecond_;
        return true;
    }
    // Writes the levels of Attitude, Heading and Acceleration; gpsBad is the pass's GPS-stale flag, which some
    // estimators also use in the computeRotation that follows.
    virtual void fillWarningLevels(WarningLevels& levels, bool gpsBad) = 0;
    // Whether this estimator's references may drive the gyro-bias auto-calibration.
    virtual bool allowsAutoCalibration() const { return true; }

protected:
    // The estimate itself; computeRotation guards it against non-finite results.
    virtual bool estimate(Matrix3x3& out) = 0;
    double slerpPerSecond_ = 0.0;
};

class IRotationEstimationFactory {
public:
    virtual ~IRotationEstimationFactory() = default;
    virtual std::unique_ptr<IRotationEstimation> create() const = 0;
    virtual std::string getName() const = 0;
    virtual int getIndex() const = 0;
};

}  // namespace altivue
