#pragma once
// The in-flight estimators that compare the specific force the device measures with the one the satellite
// fixes imply: matching the two fixes pitch and roll, the GPS course fixes the yaw. Index 1 low-passes both
// sides, index 3 takes them unfiltered, index 5 derives the expected force from the last two fixes, index 6
// from the turn between the last two velocity vectors, smoothing the resulting down vector.

#include <memory>

#include "core/DerivativeFilter.h"
#include "core/RingBuffer.h"
#include "core/RotationHistory.h"
#include "core/VectorHistory.h"
#include "fusion/estimators/EstimationSupport.h"
#include "fusion/estimators/IRotationEstimation.h"

namespace altivue {

// The mean interval of the last four times of a ring, filled with one-second steps before its first time.
class IntervalRing {
public:
    void push(double time);
    double getMeanInterval() const { return mean_; }

private:
    RingBuffer<double, 4> times_{0.0};
    bool filled_ = false;
    double mean_ = 1.0;
};

class Gps_and_Acc_at_high_velocities_RotationEstimation final : public IRotationEstimation {
public:
    Gps_and_Acc_at_high_velocities_RotationEstimation();

    Vector3d getConfidence() const override;
    void addDeltaRotation(const Matrix3x3& rotation, double start, double end) override;
    void setGpsAcceleration(const Vector3d& acceleration, double older, double newer) override;
    void addAcceleration(const Vector3d& acceleration, double time) override;
    void setCourse(double course, double, double) override { course_ = course; }
    void setGpsFilterResult(int verdict) override { verdict_ = verdict; }
    void setGpsK(double k) override { k_ = k > 0.1 ? k : 0.1; }
    bool getQuality(double& quality) override;
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override;

protected:
    bool estimate(Matrix3x3& out) override;

private:
    VectorHistory accelerations_{0.001, 60.0};
    bool hasAcceleration_ = false;
    std::unique_ptr<VectorDerivativeFilter> gpsFilter_;
    std::unique_ptr<VectorDerivativeFilter> measuredFilter_;
    IntervalRing intervals_;
    double course_ = 0.0;
    int verdict_ = 2;
    double k_ = 3.0;
    RotationHistory rotations_;
};

class GPSAccHighVelNoBlur_RotationEstimation final : public IRotationEstimation {
public:
    Vector3d getConfidence() const override;
    void setFilteredAcceleration(const Vector3d& acceleration, double time) override;
    void setGpsAcceleration(const Vector3d& acceleration, double, double) override { gps_ = acceleration; }
    void setCourse(double course, double, double) override { course_ = course; }
    void setGpsFilterResult(int verdict) override { verdict_ = verdict; }
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override;

protected:
    bool estimate(Matrix3x3& out) override;

private:
    Vector3d measured_{0.0, -9.81, 0.0};
    double measuredLength_ = 0.0;
    bool hasAcceleration_ = false;
    Vector3d gps_{0.0, 9.81, 0.0};
    double course_ = 0.0;
    int verdict_ = 2;
};

// Rings of the two newest course, ground-speed and vertical-speed samples of the fixes.
struct FixRings {
    TimedRing course{{0.0, 0.0}};
    TimedRing speed{{0.0, 0.0}};
    TimedRing vertical{{0.0, 0.0}};
};

// The part shared by indexes 5 and 6: the rings of the fixes and the history of measured accelerations.
class FixRingEstimation : public IRotationEstimation {
public:
    Vector3d getConfidence() const override;
    void setGpsVelocity(const Vector3d& velocity, double previous, double latest) override;
    void setGroundSpeed(double speed, double latest, double previous) override;
    void setCourse(double course, double latest, double previous) override;
    void addAcceleration(const Vector3d& acceleration, double time) override;
    void setGpsFilterResult(int verdict) override { verdict_ = verdict; }
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override;

protected:
    FixRings rings_;
    VectorHistory accelerations_{0.001, 30.0};
    bool hasAcceleration_ = false;
    int verdict_ = 2;
};

class GPSAccHighVelLowSD_RotationEstimation final : public FixRingEstimation {
protected:
    bool estimate(Matrix3x3& out) override;
};

class GPSAccDelta_RotationEstimation final : public FixRingEstimation {
public:
    GPSAccDelta_RotationEstimation();

    void addDeltaRotation(const Matrix3x3& rotation, double start, double end) override;
    void setGpsVelocity(const Vector3d& velocity, double previous, double latest) override;
    void setGpsQuality(int quality) override { quality_ = quality; }
    void setTime(double time) override { time_ = time; }
    bool getQuality(double& quality) override;
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override;

protected:
    bool estimate(Matrix3x3& out) override;

private:
    RotationHistory rotations_;
    bool hasDeltaRotation_ = false;
    double time_ = 0.0;
    int quality_ = 2;
    bool gpsBad_ = false;
    IntervalRing intervals_;
    VectorDerivativeFilter downFilter_{Vector3d(0.0, 0.0, 0.0), nullptr, nullptr, false, 0.0, 0.05, 1.0 / 3.0};
};

// 1 - 1 / (T^0.75 / ((1 - s) / s) + 1): the quality of a GPS reference at mean fix interval T.
double gpsReferenceQuality(double meanInterval, double slerpPerSecond);

}  // namespace altivue
