#pragma once
// A raw source for the fusion tests whose samples are functions of the program clock.

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/Text.h"
#include "sensors/IRawSource.h"

namespace altivue::test {

// Rates and acceleration as functions of the clock; records what the engine hands it.
class ScriptedRawSource : public IRawSource {
public:
    std::function<Vector3d(double)> gyro = [](double) { return Vector3d(0.0, 0.0, 0.0); };
    std::function<Vector3d(double)> acceleration = [](double) { return Vector3d(0.0, -9.81, 0.0); };
    std::vector<std::string>* calls = nullptr;
    // Which of gyroscope, accelerometer, magnetometer and fix the device has.
    std::array<bool, 4> available{true, true, true, false};
    // The program clock's second from which an available fix is delivered (a receiver's first fix).
    double fixFrom = 0.0;

    bool hasMotionSensors() override { return true; }
    // The fusion worker and the main thread's availability query both read it, each under the consumer lock.
    void lockAndRead(PointerHolder*, std::int32_t nowMs) override {
        consumerLock_.lock();
        now_ = nowMs / 1000.0;
    }
    void unlock() override { consumerLock_.unlock(); }
    bool isUsable() override { return true; }
    bool getAcceleration(Vector3d& out) override {
        out = acceleration(now_);
        return available[1];
    }
    bool getGyro(Vector3d& out) override {
        out = gyro(now_);
        return available[0];
    }
    bool getMagneticField(Vector3d& out) override {
        out = Vector3d(20.0, -40.0, 5.0);
        return available[2];
    }
    bool getRawMagneticField(Vector3d& out) override { return getMagneticField(out); }
    bool getGPS(GPS_Data&) override { return available[3] && now_ >= fixFrom; }
    bool getRotation(Matrix3x3&) override { return false; }
    bool getDeltaRotation(Matrix3x3&, double&, double&) override { return false; }
    std::string getLastText() override { return ""; }
    void setRotation(PointerHolder*, const Matrix3x3&) override {}
    void setGyroOffsets(PointerHolder*, double x, double y, double z, double lengthBias) override {
        if (calls)
            calls->push_back("offsets " + doubleToString(x) + " " + doubleToString(y) + " " + doubleToString(z) + " " +
                             doubleToString(lengthBias));
    }
    void setMagneticOffsets(PointerHolder*, double, double, double) override {}
    void setInstallationMatrix(PointerHolder*, const Matrix3x3& m) override {
        if (calls)
            calls->push_back(std::equal(m.m, m.m + 9, Matrix3x3().m) ? "installation identity" : "installation turned");
    }
    bool getExtraVector(PointerHolder*, Vector3d&) override { return false; }
    bool isConnected() override { return true; }
    std::string getName() override { return "scripted"; }

private:
    std::mutex consumerLock_;
    double now_ = 0.0;
};

}  // namespace altivue::test
