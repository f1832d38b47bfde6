#pragma once
// Synthetic motion with known truth for the estimator tests: a level coordinated turn at constant speed
// (straight flight with a rate of 0), its attitude, its device-frame samples and its satellite fixes.

#include <cmath>

#include "MotionHarness.h"

namespace altivue {
namespace test {

// The field of the northern hemisphere as the fusion's frame reads it (south and up), 50 uT at dip 61 deg.
inline Vector3d worldField() {
    return {0.0, std::sin(61.0 / kDeg) * 50.0, -std::cos(61.0 / kDeg) * 50.0};
}

struct CoordinatedTurn {
    double speed = 51.4444;  // m/s (100 kt)
    double rate = 3.0;       // heading change, deg/s, positive to the right
    double heading0 = 30.0;

    double bank() const { return std::atan(speed * rate / kDeg / 9.81) * kDeg; }
    double heading(double t) const { return heading0 + rate * t; }
    Matrix3x3 attitude(double t) const { return attitudeMatrix(bank(), 0.0, heading(t)); }
    // The acceleration as the raw source reads it: towards gravity minus the centripetal acceleration.
    Vector3d measured(double t) const {
        const double psi = heading(t) / kDeg;
        const double w = rate / kDeg;
        const Vector3d kinematic(speed * w * std::cos(psi), 0.0, -speed * w * std::sin(psi));
        const Vector3d force = kinematic + Vector3d(0.0, 9.81, 0.0);
        return Matrix3x3::transform(Matrix3x3::transpose(attitude(t)), -force);
    }
    Vector3d field(double t) const { return Matrix3x3::transform(Matrix3x3::transpose(attitude(t)), worldField()); }
    // The device-frame rate that carries attitude(t) to attitude(t + dt).
    Vector3d deviceRate(double t, double dt) const {
        const Matrix3x3 d = Matrix3x3::multiply(Matrix3x3::transpose(attitude(t)), attitude(t + dt));
        return Vector3d(d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1)) / (2.0 * dt);
    }
    MotionRow fix(double t) const {
        MotionRow row;
        row.hasFix = true;
        row.altitude = 1000.0;
        row.groundSpeed = speed;
        row.track = std::fmod(heading(t) + 3600.0, 360.0);
        return row;
    }
};

// Runs the harness over the turn at hz passes per second with a fix every second (from withFixesFrom on),
// starting the gyro at the true attitude. Returns the last output.
inline HarnessOutput fly(FusionHarness& harness, const CoordinatedTurn& turn, double from, double to, double hz,
                         double withFixesFrom = 0.0, double fixesUntil = 1e9) {
    HarnessOutput out;
    const double dt = 1.0 / hz;
    const int steps = static_cast<int>(std::lround((to - from) * hz));
    for (int i = 1; i <= steps; ++i) {
        const double t = from + i * dt;
        const bool fixNow = t >= withFixesFrom && t <= fixesUntil && std::floor(t + 1e-9) != std::floor(t - dt + 1e-9);
        const MotionRow fix = turn.fix(t);
        out = harness.step(t, turn.measured(t), turn.field(t), true, turn.deviceRate(t - dt, dt),
                           fixNow ? &fix : nullptr);
    }
    return out;
}

}  // namespace test
}  // namespace altivue
