// Cost of the estimator side of one fusion worker pass at the worker's 1 kHz in steady flight: feeding all nine
// estimators, the reference step of the automatic mode (the combination with a good fix) or of the
// particle-like filter (50 speeds), the gyro fusion and the rest detection. Goal for the whole worker pass:
// under 0.05 ms.

#include <benchmark/benchmark.h>

#include <cmath>

#include "fusion/estimators/GyroBiasEstimator.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "fusion/worker/ReferenceRotations.h"

using namespace altivue;

namespace {

constexpr double kRate = 0.05;  // rad/s of turn about the device's vertical
constexpr double kDt = 0.001;

class Flight {
public:
    explicit Flight(int mode)
        : factories_(createRotationEstimationFactories()),
          owned_(createRotationEstimations(factories_)),
          selector_(mode, 6, 0.0),
          gyroBias_(0.4, 1.0, 2.5, 36000.0, 0.0) {
        for (int i = 0; i < kRotationEstimationCount; ++i) estimators_[i] = owned_[i].get();
        for (IRotationEstimation* e : estimators_) {
            e->setAssumedSpeed(61.7);
            e->setSlerpPerSecond(0.7);
            e->setGpsK(1.0);
        }
        selector_.setMaximumAssumedSpeed(61.7);
    }

    void pass() {
        t_ += kDt;
        const double heading = kRate * t_;
        const Vector3d acceleration(-2.5, -9.5, 0.0);
        const Vector3d field(0.0, 24.0, -43.0);
        Vector3d rate(0.0, kRate, 0.0);
        gyroBias_.detectRest(acceleration, field, rate, 100.0, t_);
        for (IRotationEstimation* e : estimators_) {
            e->setGpsFilterResult(0);
            e->setGpsQuality(2);
        }
        if (std::floor(t_) != std::floor(t_ - kDt)) {
            const double course = std::fmod(heading * 57.29577950560105, 360.0);
            for (IRotationEstimation* e : estimators_) {
                e->setGpsAcceleration({2.5, 9.81, 0.0}, t_ - 1.5, t_ - 0.5);
                e->setGpsVelocity({50.0 * std::sin(heading), 0.0, 50.0 * std::cos(heading)}, t_ - 1.0, t_);
                e->setCourse(course, t_, t_ - 1.0);
                e->setGroundSpeed(50.0, t_, t_ - 1.0);
            }
        }
        const Matrix3x3 delta = Matrix3x3::rotationAboutY(kRate * kDt);
        orientation_ = Matrix3x3::multiply(orientation_, delta);
        for (IRotationEstimation* e : estimators_) {
            e->setTime(t_);
            e->addAcceleration(acceleration, t_);
            e->setFilteredAcceleration(acceleration, t_ - 0.2);
            e->addMagneticField(field, t_);
            e->setFilteredMagneticField(field, t_ - 0.2);
            e->addAngularRate(rate, t_);
            e->setFilteredAngularRate(rate, t_ - 0.5);
            e->addDeltaRotation(delta, t_ - kDt, t_);
        }
        WarningLevels levels;
        levels.fill(WRONG);
        selector_.updateState(97.0, true, t_);
        selector_.collect(estimators_, levels, false, references_);
        Matrix3x3 fused;
        if (gyroBias_.fuse(orientation_, references_.rotations, references_.key, references_.confidence, fused, t_,
                           0.7)) {
            orientation_ = fused;
        }
        Vector3d correction;
        if (references_.valid) gyroBias_.computeAutoCalibration(correction, t_, 60.0, 0.1);
    }

private:
    std::vector<std::unique_ptr<IRotationEstimationFactory>> factories_;
    std::array<std::unique_ptr<IRotationEstimation>, kRotationEstimationCount> owned_;
    RotationEstimations estimators_{};
    ReferenceSelector selector_;
    GyroBiasEstimator gyroBias_;
    ReferenceSet references_;
    Matrix3x3 orientation_;
    double t_ = 0.0;
};

void BM_EstimatorPass(benchmark::State& state) {
    Flight flight(static_cast<int>(state.range(0)));
    // Ten seconds of flight fill the histories and filters to their steady size.
    for (int i = 0; i < 10000; ++i) flight.pass();
    for (auto _ : state) flight.pass();
}

}  // namespace

// 0: automatic mode, fast with a good fix (estimators 6 and 4); 3: the particle-like filter.
BENCHMARK(BM_EstimatorPass)->Arg(FusionMode::Automatic)->Arg(FusionMode::ParticleFilter)->Unit(benchmark::kMicrosecond);
