// The fusion worker's set-up, shutdown and pass; the stages of the pass are in FusionWorkerInputs.cpp,
// FusionWorkerMeasure.cpp and FusionWorkerLevels.cpp.

#include "fusion/worker/FusionWorker.h"

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/worker/FusionWorkerPrivate.h"
#include "sensors/DeviceBackends.h"
#include "sensors/IRawSource.h"
#include "sensors/InternalRawDataSource.h"

namespace altivue {
namespace {

// Shared by the low-pass of the fixes and the GPS velocity filter, so a change here moves both.
constexpr double kGpsTau = 1.0 / 3.0;

}  // namespace

// The engine's three mutexes are taken one after another, never one inside another; keep it so
// when adding steps.
FusionWorker::FusionWorker(InternalSensorFusion& engine)
    : engine_(engine),
      lowPass_(kGpsTau),
      selector_(engine.fusionMode_, engine.estimatorIndex_, getSeconds()),
      gpsVelocityFilter_(Vector3d(0.0, 0.0, 0.0), nullptr, nullptr, false, 0.0, 0.05, kGpsTau),
      gpsAccelerationFilter_(Vector3d(0.0, 0.0, 0.0), nullptr, nullptr, false, 0.0, 0.05, 1.0),
      fixTimes_(0.0),
      velocityTimes_(0.0) {
    const FusionSettings& s = engine.settings_;
    // The raw source.
    if (engine.environment_.createSource) {
        source_ = engine.environment_.createSource();
    }
    // Covers both an absent factory and one that returned nothing, so source_ is set from here on.
    if (!source_) {
        source_ = std::make_unique<InternalRawDataSource>(engine.environment_.pointerHolder);
    }
    // The engine gets a plain pointer; this worker keeps ownership and withdraws it in the
    // destructor.
    engine.activeSource_.store(source_.get());
    for (int i = 0; i < kRotationEstimationCount; ++i) {
        // Borrowed from the engine; an entry may be null, hence the test in the loop below.
        estimators_[i] = engine.estimators_[i].get();
    }
    // Times start now.
    const double now = getSeconds();
    lastAccepted_ = now;
    lastGoodFix_ = now;
    // The histories are filled completely, so the first time differences count from the start and
    // not from the clock's zero.
    for (int i = 0; i < 3; ++i) fixTimes_.push(now);
    for (int i = 0; i < 2; ++i) velocityTimes_.push(now);
    accelerationTime_ = rateTime_ = magneticTime_ = now;
    accumulatedStart_ = now;
    // The plausibility filter of the fixes.
    auto test = std::make_unique<Extended_Acceleration_Subfilter>(s.maxAcc * kGravity);
    // Kept before the move, after which test is empty and gpsFilter_ owns the subfilter.
    accelerationTest_ = test.get();
    gpsFilter_.addSubfilter(std::move(test));
    // Settings to the estimators.
    {
        std::lock_guard<std::mutex> lock(engine.dataMutex_);
        for (IRotationEstimation* e : estimators_) {
            if (!e) continue;
            e->setAssumedSpeed(s.fallbackSpeed * kKnotsToMs);
            e->setSlerpPerSecond(s.slerpPerSecond);
            e->setGpsK(s.gpsK);
        }
    }
    // The magnetometer calibration from the stored points.
    hardIron_ = std::make_unique<HardIronCalibration>(static_cast<std::uint32_t>(getMilliseconds()));
    {
        std::lock_guard<std::mutex> lock(engine.calibrationMutex_);
        hardIron_->loadStored(engine.magnetometerPoints_);
    }
    const Vector3d centre = hardIron_->getCentre();
    // The offset is the fitted centre negated, so the fit must come first: a centre of (20, -5, 3)
    // gives (-20, 5, -3).
    source_->setMagneticOffsets(engine.environment_.pointerHolder, -centre.X, -centre.Y, -centre.Z);
    // Rest detection and the sample filters.
    gyroBias_ = std::make_unique<GyroBiasEstimator>(s.autoCalibFactor, s.restAccThreshhold, s.restGyrThreshhold,
                                                    s.autoCalibRecoveryTime, now);
    // Starts along minus y, as the accelerometer of an upright device reads at rest.
    accelerationFilter_ = std::make_unique<VectorDerivativeFilter>(Vector3d(0.0, -1.0, 0.0), nullptr, nullptr, false,
                                                                   0.0, 0.001, s.accSigma);
    magneticFilter_ = std::make_unique<VectorDerivativeFilter>(Vector3d(0.0, -1.0, 0.0), nullptr, nullptr, false, 0.0,
                                                               0.001, s.magSigma);
    rateFilter_ = std::make_unique<VectorDerivativeFilter>(Vector3d(0.0, 0.0, 0.0), nullptr, nullptr, false, 0.0, 0.001,
                                                           s.angularSigma);
    // Has the same numbers as gpsTurnFilter_; only the outer filter's flag differs.
    courseFilter_ = std::make_unique<DerivativeFilter>(
        nullptr, new DerivativeFilter(nullptr, nullptr, true, 0.0, 0.0, 0.025, 1.0), false, 0.0, 0.0, 0.025, 1.0);
    gpsTurnFilter_ = std::make_unique<DerivativeFilter>(
        nullptr, new DerivativeFilter(nullptr, nullptr, true, 0.0, 0.0, 0.025, 1.0), true, 0.0, 0.0, 0.025, 1.0);
    // Up.
    std::lock_guard<std::mutex> lock(engine.threadMutex_);
    // Set last, so that whoever sees it under the mutex finds a fully built worker.
    engine.workerUp_ = true;
}

FusionWorker::~FusionWorker() {
    {
        std::lock_guard<std::mutex> lock(engine_.calibrationMutex_);
        // Only the readings of a sound fit replace the stored ones.
        std::vector<Vector3d> points;
        // When the fit is not sound, the points stored earlier stay as they were.
        if (hardIron_->getPointsToStore(points)) engine_.magnetometerPoints_ = std::move(points);
    }
    // Cleared before the source is deleted, so that a later load gives null and not a dangling
    // pointer.
    engine_.activeSource_.store(nullptr);
    source_.reset();
}

// Each pass starts with a fresh Pass, through which the stages hand on their results; what must
// last longer lives in members. The order matters, since each stage reads what earlier ones wrote.
// A stop request does not skip the remaining calls here; it only makes the result false.
bool FusionWorker::runPass() {
    Pass pass;
    readInputs(pass);
    checkFix(pass);
    predict(pass);
    measure(pass);
    publish(pass);
    finishPass(pass);
    return !pass.stop;
}

}  // namespace altivue
