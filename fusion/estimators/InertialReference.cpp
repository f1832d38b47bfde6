#include "fusion/estimators/InertialReference.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"
#include "fusion/checks/LearnedVariance.h"
#include "fusion/fixes/FixDelay.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {
namespace {

constexpr int kV = 0, kPhi = 3, kGyro = 6, kAccel = 9;
// Passes further apart than this (s) are not integrated across; fixes further apart than kReferenceFixGapS restart.
constexpr double kReferencePassGap = 0.25;
constexpr double kReferenceFixGapS = 5.0;
// The covariance is carried on at most this often (s); the velocity history is kept at this spacing.
constexpr double kCovarianceStepS = 0.02;
// At the start (from the published attitude, whose heading may still be the track's): standard deviations.
constexpr double kStartVelocity = 0.5;                      // m/s
constexpr double kStartTilt = 5.0 / kDegreesPerRadian;      // rad
constexpr double kStartHeading = 30.0 / kDegreesPerRadian;  // rad
constexpr double kStartGyroBias = 0.2 / kDegreesPerRadian;  // rad/s: left after the calibration
constexpr double kStartAccelBias = 0.3;                     // m/s^2
// Process noise densities (per square root of a second): the accelerometer's noise and what the model leaves
// out (vibration, a lever arm); the gyroscope's noise and scale; the biases' wander.
constexpr double kVelocityWalk = 0.1;
constexpr double kAngleWalk = 0.1 / kDegreesPerRadian;
constexpr double kGyroBiasWalk = 0.002 / kDegreesPerRadian;
constexpr double kAccelBiasWalk = 0.005;
// The fixes' velocity noise (m/s): assumed at first and its least, learned from the innovations less what the
// covariance explains, at kFixNoiseGain (the first as a plain mean), each clipped at kFixNoiseClip times the variance.
constexpr double kStartFixSigma = 0.3;
constexpr double kLeastFixSigma = 0.1;
constexpr double kFixNoiseGain = 1.0 / 100.0;
constexpr double kFixNoiseClip = 4.0;
// The climb from altitudes is coarse (m/s).
constexpr double kClimbSigma = 1.0;
// Innovation test: chi-square of two degrees of freedom at 99.9 %. kRejectRuns failures in a row are the model
// gone wrong (a sensor's fault): the attitude and the accelerometer's bias are as unknown again as by these.
constexpr double kChiSquare2 = 13.8;
constexpr int kRejectRuns = 3;
constexpr double kReopenTilt = 5.0 / kDegreesPerRadian;
constexpr double kReopenHeading = 10.0 / kDegreesPerRadian;
constexpr double kReopenAccelBias = 1.0;
// The reference knows its tilt within this (degrees, 1 sigma); an attitude off it by more than kGapDeg and
// kGapSigmas of its sigma is doubted.
constexpr double kKnownTiltDeg = 1.5;
constexpr double kGapDeg = 3.0;
constexpr double kGapSigmas = 2.0;
// The accelerometer's bias is sampled every kBiasEveryS while known to kBiasKnown (m/s^2, 1 sigma on every axis);
// one that moved by more than kBiasDrift over kBiasDriftS drifts, and is doubted for kDriftHoldS after.
constexpr double kBiasEveryS = 5.0;
constexpr double kBiasKnown = 0.3;
constexpr double kBiasDrift = 0.5;
constexpr double kBiasDriftS = 30.0;
constexpr double kDriftHoldS = 10.0;

}  // namespace

InertialReference::InertialReference() : fixVariance_(kStartFixSigma * kStartFixSigma) {}

Vector3d InertialReference::accelerometerBiasSigma() const {
    return Vector3d(std::sqrt(p_[kAccel][kAccel]), std::sqrt(p_[kAccel + 1][kAccel + 1]),
                    std::sqrt(p_[kAccel + 2][kAccel + 2]));
}

double InertialReference::tiltSigmaDeg() const {
    if (!running_) return HUGE_VAL;
    return toDegrees(std::sqrt(std::max(p_[kPhi][kPhi], p_[kPhi + 2][kPhi + 2])));
}

double InertialReference::tiltGapDeg(const Matrix3x3& attitude) const {
    // The world's vertical in the device frame: the second rows.
    const Vector3d a(attitude(1, 0), attitude(1, 1), attitude(1, 2));
    const Vector3d b(attitude_(1, 0), attitude_(1, 1), attitude_(1, 2));
    const double c = a.dotProduct(b) / std::max(1e-12, a.getLength() * b.getLength());
    return toDegrees(std::acos(std::clamp(c, -1.0, 1.0)));
}

bool InertialReference::doubts() const {
    if (!running_) return false;
    return off_ || rejected_ || (inconsistent_ && !(tiltSigmaDeg() <= kKnownTiltDeg)) || biasDrifting();
}

double InertialReference::fixSigma() const {
    return std::sqrt(fixVariance_);
}

void InertialReference::restart() {
    running_ = false;
    joined_ = false;
    history_.clear();
    rejectRuns_ = 0;
    rejected_ = false;
    inconsistent_ = false;
    biases_.clear();
    driftingUntil_ = -1.0;
    off_ = false;
}

void InertialReference::start(const Matrix3x3& attitude, double east, double north, double climb) {
    attitude_ = Matrix3x3::orthonormal(attitude);
    velocity_.set(east, std::isfinite(climb) ? climb : 0.0, north);
    gyroBias_.set(0.0, 0.0, 0.0);
    accelBias_.set(0.0, 0.0, 0.0);
    for (auto& row : p_) row.fill(0.0);
    const double sigmas[kStates] = {kStartVelocity, kStartVelocity,  kStartVelocity,  kStartTilt,
                                    kStartHeading,  kStartTilt,      kStartGyroBias,  kStartGyroBias,
                                    kStartGyroBias, kStartAccelBias, kStartAccelBias, kStartAccelBias};
    if (!std::isfinite(climb)) p_[kV + 1][kV + 1] = kClimbSigma * kClimbSigma;
    for (int i = 0; i < kStates; ++i) p_[i][i] = std::max(p_[i][i], sigmas[i] * sigmas[i]);
    pending_ = 0.0;
    history_.clear();
    rejectRuns_ = 0;
    rejected_ = false;
    inconsistent_ = false;
    biases_.clear();
    driftingUntil_ = -1.0;
    off_ = false;
    running_ = true;
}

void InertialReference::addPass(const Matrix3x3& attitude, const Matrix3x3& delta, const Vector3d& reading, bool usable,
                                double now) {
    const double dt = now - lastPass_;
    const bool joined = lastPass_ >= 0.0 && dt > 0.0 && dt <= kReferencePassGap;
    lastPass_ = now;
    if (!usable || !isFinite(reading) || !isFinite(delta)) {
        restart();
        return;
    }
    published_ = attitude;
    if (!running_) {
        // Held at the published attitude until the first fix starts it.
        attitude_ = attitude;
        return;
    }
    if (!joined) {
        restart();
        return;
    }
    // Attitude: the gyroscope's turn less the bias; velocity: the force less the bias, turned into the world.
    const Matrix3x3 turned = Matrix3x3::multiply(attitude_, delta);
    attitude_ = Matrix3x3::multiply(turned, Matrix3x3::rotationBy(gyroBias_ * -dt));
    judgePublished();
    force_ = Matrix3x3::transform(attitude_, reading - accelBias_);
    velocity_ += (Vector3d(0.0, -kGravity, 0.0) - force_) * dt;
    pending_ += dt;
    if (pending_ < kCovarianceStepS) return;
    attitude_ = Matrix3x3::orthonormal(attitude_);
    propagateCovariance(pending_);
    pending_ = 0.0;
    history_.push(now, velocity_);
}

void InertialReference::judgePublished() {
    const double sigma = tiltSigmaDeg();
    off_ = sigma <= kKnownTiltDeg && tiltGapDeg(published_) > kGapDeg + kGapSigmas * sigma;
}

void InertialReference::propagateCovariance(double dt) {
    // Phi = I + F dt: the velocity error from the attitude error ([u]x, u the force in the world) and from the
    // accelerometer's bias (R); the attitude error from the gyroscope's bias (-R).
    Covariance phi{};
    for (int i = 0; i < kStates; ++i) phi[i][i] = 1.0;
    const Vector3d& u = force_;
    const double cross[3][3] = {{0.0, -u.Z, u.Y}, {u.Z, 0.0, -u.X}, {-u.Y, u.X, 0.0}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            phi[kV + r][kPhi + c] = cross[r][c] * dt;
            phi[kV + r][kAccel + c] = attitude_(r, c) * dt;
            phi[kPhi + r][kGyro + c] = -attitude_(r, c) * dt;
        }
    }
    Covariance a{};
    for (int r = 0; r < kStates; ++r) {
        for (int k = 0; k < kStates; ++k) {
            const double f = phi[r][k];
            if (f == 0.0) continue;
            for (int c = 0; c < kStates; ++c) a[r][c] += f * p_[k][c];
        }
    }
    for (int r = 0; r < kStates; ++r) {
        for (int c = r; c < kStates; ++c) {
            double sum = 0.0;
            for (int k = 0; k < kStates; ++k) sum += a[r][k] * phi[c][k];
            p_[r][c] = p_[c][r] = sum;
        }
    }
    const double walks[4] = {kVelocityWalk, kAngleWalk, kGyroBiasWalk, kAccelBiasWalk};
    for (int i = 0; i < kStates; ++i) p_[i][i] += walks[i / 3] * walks[i / 3] * dt;
}

Vector3d InertialReference::velocityAt(double time) const {
    // From the newest back to the first sample at or before the time.
    for (int n = 0; n < history_.size(); ++n) {
        const auto& s = history_.back(n);
        if (s.time <= time) {
            if (n == 0) return velocity_;
            const auto& later = history_.back(n - 1);
            const double f = (time - s.time) / std::max(1e-9, later.time - s.time);
            return s.value + (later.value - s.value) * f;
        }
    }
    return history_.size() > 0 ? history_.back(history_.size() - 1).value : velocity_;
}

void InertialReference::addFix(double fixTime, double east, double north, double climb, double now, bool startable) {
    if (!(std::isfinite(fixTime) && std::isfinite(east) && std::isfinite(north) && std::isfinite(now))) return;
    const double age = now - fixTime;
    const double span = lastFix_ >= 0.0 ? fixTime - lastFix_ : HUGE_VAL;
    fixAge_ = leastFixDelay(fixAge_, hasAge_, age, span);
    hasAge_ = true;
    const bool gap = !(span > 0.0 && span <= kReferenceFixGapS);
    lastFix_ = fixTime;
    if (gap) running_ = false;
    if (!running_) {
        if (startable && lastPass_ >= 0.0 && now - lastPass_ <= kReferencePassGap) {
            start(attitude_, east, north, climb);
        }
        return;
    }
    // The reference's velocity when the fix was taken, on the passes' clock.
    const Vector3d then = velocityAt(fixTime + fixAge_);
    const double innovation[2] = {east - then.X, north - then.Z};
    const double r = fixVariance_;
    const double see = p_[kV][kV] + r, snn = p_[kV + 2][kV + 2] + r, sen = p_[kV][kV + 2];
    const double det = see * snn - sen * sen;
    const double d2 = det > 0.0 ? (innovation[0] * innovation[0] * snn - 2.0 * innovation[0] * innovation[1] * sen +
                                   innovation[1] * innovation[1] * see) /
                                      det
                                : HUGE_VAL;
    rejected_ = !(d2 <= kChiSquare2);
    if (rejected_) {
        if (++rejectRuns_ < kRejectRuns) return;
        // The model no longer holds: what may have gone wrong is as unknown again, and the fix is taken.
        inconsistent_ = true;
        p_[kV][kV] += innovation[0] * innovation[0];
        p_[kV + 2][kV + 2] += innovation[1] * innovation[1];
        p_[kPhi][kPhi] += kReopenTilt * kReopenTilt;
        p_[kPhi + 1][kPhi + 1] += kReopenHeading * kReopenHeading;
        p_[kPhi + 2][kPhi + 2] += kReopenTilt * kReopenTilt;
        for (int i = kAccel; i < kAccel + 3; ++i) p_[i][i] += kReopenAccelBias * kReopenAccelBias;
    } else {
        rejectRuns_ = 0;
        // The fixes' noise: the innovations' scatter less what the covariance explains.
        ++fixSamples_;
        const double square = 0.5 * (innovation[0] * innovation[0] + innovation[1] * innovation[1]) -
                              0.5 * (p_[kV][kV] + p_[kV + 2][kV + 2]);
        fixVariance_ = learnVariance(fixVariance_, square, fixSamples_, kFixNoiseGain, kFixNoiseClip,
                                     kLeastFixSigma * kLeastFixSigma);
    }
    error_.fill(0.0);
    update(0, innovation[0], r);
    update(2, innovation[1], r);
    if (std::isfinite(climb)) update(1, climb - then.Y, kClimbSigma * kClimbSigma);
    inject();
    // A tilt known again ends an inconsistency: from then on (this pass on) the published attitude is judged
    // against it.
    if (inconsistent_ && tiltSigmaDeg() <= kKnownTiltDeg) inconsistent_ = false;
    judgePublished();
    watchBias(fixTime);
}

void InertialReference::watchBias(double now) {
    const Vector3d sigma = accelerometerBiasSigma();
    if (!(std::max({sigma.X, sigma.Y, sigma.Z}) <= kBiasKnown)) return;
    if (biases_.size() > 0 && now - biases_.back(0).time < kBiasEveryS) return;
    // Against the oldest sample within the span.
    for (int n = biases_.size() - 1; n >= 0; --n) {
        const auto& then = biases_.back(n);
        if (now - then.time > kBiasDriftS + kBiasEveryS) continue;
        if ((accelBias_ - then.value).getLength() > kBiasDrift) driftingUntil_ = now + kDriftHoldS;
        break;
    }
    biases_.push(now, accelBias_);
}

void InertialReference::update(int component, double innovation, double r) {
    // The innovation less what the corrections already taken explain.
    const int h = kV + component;
    double residual = innovation - error_[static_cast<std::size_t>(h)];
    const double s = p_[h][h] + r;
    if (!(s > 0.0)) return;
    std::array<double, kStates> k{};
    for (int i = 0; i < kStates; ++i) k[static_cast<std::size_t>(i)] = p_[i][h] / s;
    for (int i = 0; i < kStates; ++i) error_[static_cast<std::size_t>(i)] += k[static_cast<std::size_t>(i)] * residual;
    const std::array<double, kStates> row = p_[static_cast<std::size_t>(h)];
    for (int i = 0; i < kStates; ++i) {
        for (int j = 0; j < kStates; ++j) p_[i][j] -= k[static_cast<std::size_t>(i)] * row[static_cast<std::size_t>(j)];
    }
    for (int i = 0; i < kStates; ++i) {
        for (int j = i + 1; j < kStates; ++j) p_[i][j] = p_[j][i] = 0.5 * (p_[i][j] + p_[j][i]);
    }
}

void InertialReference::inject() {
    const Vector3d dv(error_[kV], error_[kV + 1], error_[kV + 2]);
    velocity_ += dv;
    for (int n = 0; n < history_.size(); ++n) history_.back(n).value += dv;
    const Vector3d phi(error_[kPhi], error_[kPhi + 1], error_[kPhi + 2]);
    attitude_ = Matrix3x3::orthonormal(Matrix3x3::multiply(Matrix3x3::rotationBy(phi), attitude_));
    gyroBias_ += Vector3d(error_[kGyro], error_[kGyro + 1], error_[kGyro + 2]);
    accelBias_ += Vector3d(error_[kAccel], error_[kAccel + 1], error_[kAccel + 2]);
}

}  // namespace altivue
