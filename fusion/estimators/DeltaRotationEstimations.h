#pragma once
// The estimators that use the gyroscope's own rotation over the last two seconds to predict how the velocity
// turned: with the device's z axis as the direction of flight, the velocity s along the start attitude's z
// axis became s along the end attitude's, and their difference, expressed halfway through the turn, is the
// manoeuvre acceleration. Added to the measured mean it leaves gravity, which gives pitch and roll; yaw comes
// from the GPS ground track while it is fresh, else from the magnetometer. Index 4 takes its speeds from the
// GPS, index 7 assumes one given speed (the particle-like filter runs it at many).

#include <cmath>
#include <memory>

#include "core/DerivativeFilter.h"
#include "core/RotationHistory.h"
#include "core/VectorHistory.h"
#include "fusion/estimators/IRotationEstimation.h"

namespace altivue {

class DeltaRotationEstimation final : public IRotationEstimation {
public:
    DeltaRotationEstimation();

    Vector3d getConfidence() const override { return confidence_; }
    void setDebugStream(std::ostream* stream) override { debug_ = stream; }
    void addDeltaRotation(const Matrix3x3& rotation, double start, double end) override;
    void setGroundSpeed(double speed, double latest, double previous) override;
    void addAcceleration(const Vector3d& acceleration, double time) override;
    void setFilteredMagneticField(const Vector3d& field, double time) override;
    void setCourse(double course, double latest, double previous) override;
    void setGpsFilterResult(int verdict) override { verdict_ = verdict; }
    void setTime(double time) override { time_ = time; }
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override;

protected:
    bool estimate(Matrix3x3& out) override;

private:
    double time_ = 0.0;
    DerivativeFilter speeds_;
    VectorDerivativeFilter courses_;
    VectorHistory accelerations_{0.001, 60.0};
    bool hasAcceleration_ = false;
    Vector3d measuredMean_{0.0, -9.81, 0.0};
    Vector3d field_{0.0, 0.0, 0.0};
    double fieldTime_ = 0.0;  // the filtered field's mean time
    bool hasField_ = false;
    RotationHistory rotations_;
    RotationHistory::Run run_;  // scratch of measureTurn
    bool hasDeltaRotation_ = false;
    int verdict_ = 2;
    bool gpsGood_ = true;
    double lastGood_ = 0.0;
    std::ostream* debug_ = nullptr;
    Vector3d confidence_{0.0, 0.0, 0.0};
};

class FixedVelocityDeltaRotationEstimation final : public IRotationEstimation {
public:
    FixedVelocityDeltaRotationEstimation();

    Vector3d getConfidence() const override { return confidence_; }
    void setDebugStream(std::ostream* stream) override { debug_ = stream; }
    void addDeltaRotation(const Matrix3x3& rotation, double start, double end) override;
    void setGroundSpeed(double speed, double latest, double previous) override;
    void addAcceleration(const Vector3d& acceleration, double time) override;
    void setFilteredMagneticField(const Vector3d& field, double time) override;
    // A speed that is negative or not a number (an aircraft without Vno) keeps the one before.
    void setAssumedSpeed(double speed) override {
        if (speed >= 0.0 && speed < 1e6) speed_ = speed;
    }
    void setCourse(double course, double latest, double previous) override;
    void setGpsFilterResult(int verdict) override { verdict_ = verdict; }
    void setTime(double time) override { time_ = time; }
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override;

protected:
    bool estimate(Matrix3x3& out) override;

private:
    double time_ = 0.0;
    double speed_ = 61.73333328;
    double course_ = 0.0;
    double courseRate_ = 0.0;  // degrees per second
    double courseTime_ = 0.0;
    // The last ground speed above 5 m/s; none yet at the start (a time of 0 would read as a fix at the clock's
    // origin, and an engine started within six seconds of it would take north for the ground track).
    double lastFast_ = -1.0e9;
    VectorHistory accelerations_{0.001, 60.0};
    bool hasAcceleration_ = false;
    Vector3d measuredMean_{0.0, -9.81, 0.0};
    Vector3d field_{0.0, 0.0, 0.0};
    double fieldTime_ = 0.0;
    RotationHistory rotations_;
    RotationHistory::Run run_;  // scratch of measureTurn
    bool hasDeltaRotation_ = false;
    int verdict_ = 2;
    std::ostream* debug_ = nullptr;
    Vector3d confidence_{0.0, 0.0, 0.0};
    // The turn of the current pass, measured once for all assumed speeds.
    Matrix3x3 half_;
    Vector3d fieldNow_{0.0, 0.0, 1.0};  // the filtered field turned into the device frame of the pass
    double turnTime_ = 0.0;
    bool turnStale_ = true;
    // The yaw of the last heading taken from the track, kept while the heading stays (all speeds of a pass).
    double yawHeading_ = std::nan("");
    Matrix3x3 yaw_;
};

}  // namespace altivue
