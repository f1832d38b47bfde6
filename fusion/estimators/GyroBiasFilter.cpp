#include "fusion/estimators/GyroBiasFilter.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// A device's gyro bias before any calibration: a few tenths of a degree per second.
constexpr double kStartBiasSigma = 0.5 / kDegreesPerRadian;    // rad/s
constexpr double kStartAngleSigma = 10.0 / kDegreesPerRadian;  // rad
// The rate noise integrated into the orientation (rad^2/s) and the bias's random walk (rad^2/s^3).
constexpr double kAngleWalk = 1.0e-6;
constexpr double kBiasWalk = 1.0e-9;
// The references' error, as white noise of this density (rad^2 s). Their errors last for seconds (a turn's lag,
// a gust), so the density is that of a few degrees held for several seconds, not the step-to-step scatter.
constexpr double kReferenceDensity = 2.5e-3;

}  // namespace

GyroBiasFilter::GyroBiasFilter() {
    restart();
}

void GyroBiasFilter::restart() {
    restart(kStartBiasSigma);
}

void GyroBiasFilter::restart(double biasSigma) {
    for (Axis& a : axes_) a = {kStartAngleSigma * kStartAngleSigma, 0.0, biasSigma * biasSigma, 0.0};
}

double GyroBiasFilter::biasSigma(int axis) const {
    return std::sqrt(axes_[axis].bias);
}

Vector3d GyroBiasFilter::measurementNoise() const {
    return {axes_[0].noise, axes_[1].noise, axes_[2].noise};
}

Vector3d GyroBiasFilter::step(const Vector3d& gap, double pull, const Vector3d& weight, double dt, bool measureBias) {
    const double gaps[3] = {gap.X, gap.Y, gap.Z};
    const double weights[3] = {weight.X, weight.Y, weight.Z};
    double change[3] = {0.0, 0.0, 0.0};
    if (!(dt > 0.0) || !std::isfinite(dt)) return {0.0, 0.0, 0.0};
    const double startBias = kStartBiasSigma * kStartBiasSigma;
    for (int i = 0; i < 3; ++i) {
        Axis& a = axes_[i];
        // Time: the attitude error grows by the bias's, the bias wanders; never less known than at the start.
        a.angle += dt * (2.0 * a.cross + dt * a.bias) + kAngleWalk * dt;
        a.cross += dt * a.bias;
        a.bias = std::min(a.bias + kBiasWalk * dt, std::max(startBias, a.bias));
        if (!(weights[i] > 0.0) || !std::isfinite(gaps[i])) continue;
        // Measurement: the fusion's fixed attitude gain and the bias gain that is best beside it (Joseph form,
        // so that the covariance stays that of the gains applied).
        const double r = kReferenceDensity / (dt * std::min(weights[i], 1.0));
        const double s = a.angle + r;
        const double ka = pull;
        const double kb = measureBias ? a.cross / s : 0.0;
        const Axis p = a;
        a.angle = (1.0 - ka) * (1.0 - ka) * p.angle + ka * ka * r;
        a.noise *= (1.0 - ka) * (1.0 - ka);
        a.cross = (1.0 - ka) * (p.cross - kb * p.angle) + ka * kb * r;
        a.bias = p.bias - 2.0 * kb * p.cross + kb * kb * s;
        change[i] = kb * gaps[i];
    }
    return {change[0], change[1], change[2]};
}

Vector3d GyroBiasFilter::measure(const Vector3d& error, const Vector3d& variance, Vector3d& biasChange) {
    const double errors[3] = {error.X, error.Y, error.Z};
    const double variances[3] = {variance.X, variance.Y, variance.Z};
    double angle[3] = {0.0, 0.0, 0.0};
    double bias[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        if (!(variances[i] > 0.0) || !std::isfinite(variances[i]) || !std::isfinite(errors[i])) continue;
        Axis& a = axes_[i];
        const double s = a.angle + variances[i];
        const double ka = a.angle / s;
        const double kb = a.cross / s;
        const Axis p = a;
        a.angle = (1.0 - ka) * p.angle;
        // A first-order loop: the error left is (1 - k) of the one before and k of the measurement's noise.
        a.noise = (1.0 - ka) * (1.0 - ka) * p.noise + ka * ka * variances[i];
        a.cross = (1.0 - ka) * p.cross;
        a.bias = p.bias - kb * p.cross;
        angle[i] = ka * errors[i];
        bias[i] = kb * errors[i];
    }
    biasChange += Vector3d(bias[0], bias[1], bias[2]);
    return {angle[0], angle[1], angle[2]};
}

}  // namespace altivue
