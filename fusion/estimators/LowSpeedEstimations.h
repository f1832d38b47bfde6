#pragma once
// The low-speed and fallback estimators. At rest and at low speed the measured acceleration is gravity: tilt
// from it, yaw from a fresh GPS ground track or the magnetometer (index 0). In a coordinated turn at a known
// speed the bank follows from the turn rate (index 2). Index 8 always reports the identity.

#include "core/RotationHistory.h"
#include "fusion/estimators/IRotationEstimation.h"

namespace altivue {

class Acc_And_Mag_At_0_Velocity_RotationEstimation final : public IRotationEstimation {
public:
    Acc_And_Mag_At_0_Velocity_RotationEstimation();

    Vector3d getConfidence() const override { return {1.0, 0.1, 1.0}; }
    void setDebugStream(std::ostream* stream) override { debug_ = stream; }
    void addDeltaRotation(const Matrix3x3& rotation, double start, double end) override;
    void setGroundSpeed(double speed, double latest, double previous) override;
    void setFilteredAcceleration(const Vector3d& acceleration, double time) override;
    void setFilteredMagneticField(const Vector3d& field, double time) override;
    void setCourse(double course, double latest, double previous) override;
    void setTime(double time) override { time_ = time; }
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override;

protected:
    bool estimate(Matrix3x3& out) override;

private:
    double course_ = -1.0;
    double courseTime_ = -1.0;
    Vector3d down_{0.0, -1.0, 0.0};
    bool hasAcceleration_ = false;
    Vector3d field_{0.0, 0.0, 1.0};
    bool hasField_ = false;
    double sampleTime_ = 0.0;
    double time_ = -1.0;
    double lastFast_ = -10.0;
    RotationHistory rotations_;
    std::ostream* debug_ = nullptr;
};

class Gyro_acc_mag_at_Vno_RotationEstimation final : public IRotationEstimation {
public:
    Vector3d getConfidence() const override { return {1.0, 0.1, 0.1}; }
    void setFilteredAcceleration(const Vector3d& acceleration, double time) override;
    void setFilteredMagneticField(const Vector3d& field, double time) override;
    void setFilteredAngularRate(const Vector3d& rate, double time) override;
    // A speed that is negative or not a number (an aircraft without Vno) keeps the one before.
    void setAssumedSpeed(double speed) override {
        if (speed >= 0.0 && speed < 1e6) speed_ = speed;
    }
    bool getQuality(double& quality) override {
        quality = slerpPerSecond_;
        return false;
    }
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override;
    bool allowsAutoCalibration() const override { return false; }

protected:
    bool estimate(Matrix3x3& out) override;

private:
    Vector3d down_{0.0, -1.0, 0.0};
    double accelerationLength_ = 9.81;
    bool hasAcceleration_ = false;
    Vector3d field_{0.0, 0.0, 1.0};
    bool hasField_ = false;
    Vector3d rate_{0.0, 0.0, 0.0};
    bool hasRate_ = false;
    double speed_ = 61.73333328;
};

class UnitMatrix_RotationEstimation final : public IRotationEstimation {
public:
    Vector3d getConfidence() const override { return {0.0, 0.0, 0.0}; }
    void fillWarningLevels(WarningLevels& levels, bool gpsBad) override;
    bool allowsAutoCalibration() const override { return false; }

protected:
    bool estimate(Matrix3x3& out) override {
        out.identity();
        return true;
    }
};

}  // namespace altivue
