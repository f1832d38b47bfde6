/*
 * Ties nine attitude estimators to their indices and names and builds one instance of each. A
 * single class template supplies the factories, so the aliases differ only in the estimator type
 * and the index fixed at compile time, while the name is given when the list is built. The list
 * then goes to createRotationEstimations, which sorts new estimators into an array by index. A
 * further estimator needs an alias, an entry in the list and an index below
 * kRotationEstimationCount.
 */
#include "fusion/estimators/RotationEstimationFactories.h"

#include "fusion/estimators/DeltaRotationEstimations.h"
#include "fusion/estimators/GpsAccEstimations.h"
#include "fusion/estimators/LowSpeedEstimations.h"

namespace altivue {
namespace {

// Estimation must derive from IRotationEstimation and be constructible without arguments, or
// create() does not compile.
template <typename Estimation, int Index>
class RotationEstimationFactoryOf final : public IRotationEstimationFactory {
public:
    explicit RotationEstimationFactoryOf(const char* name) : name_(name) {}
    // The caller owns the result; the factory keeps no pointer to it, so repeated calls give
    // separate objects.
    std::unique_ptr<IRotationEstimation> create() const override { return std::make_unique<Estimation>(); }
    std::string getName() const override { return name_; }
    int getIndex() const override { return Index; }

private:
    // Neither owned nor copied: the text must outlive the factory, as the string literals passed
    // below do.
    const char* name_;
};

}  // namespace

using Acc_And_Mag_At_0_Velocity_RotationEstimationFactory =
    RotationEstimationFactoryOf<Acc_And_Mag_At_0_Velocity_RotationEstimation, EstimatorIndex::AccMagAtRest>;
using Gps_and_Acc_at_high_velocities_RotationEstimationFactory =
    RotationEstimationFactoryOf<Gps_and_Acc_at_high_velocities_RotationEstimation, EstimatorIndex::GpsAccFiltered>;
using Gyro_acc_mag_at_Vno_RotationEstimationFactory =
    RotationEstimationFactoryOf<Gyro_acc_mag_at_Vno_RotationEstimation, EstimatorIndex::CoordinatedTurn>;
using GPSAccHighVelNoBlur_RotationEstimationFactory =
    RotationEstimationFactoryOf<GPSAccHighVelNoBlur_RotationEstimation, EstimatorIndex::GpsAccUnfiltered>;
using DeltaRotationEstimationFactory =
    RotationEstimationFactoryOf<DeltaRotationEstimation, EstimatorIndex::DeltaRotation>;
using GPSAccHighVelLowSD_RotationEstimationFactory =
    RotationEstimationFactoryOf<GPSAccHighVelLowSD_RotationEstimation, EstimatorIndex::GpsAccTwoFixes>;
using GPSAccDelta_RotationEstimationFactory =
    RotationEstimationFactoryOf<GPSAccDelta_RotationEstimation, EstimatorIndex::GpsAccDelta>;
using FixedVelocityDeltaRotationEstimationFactory =
    RotationEstimationFactoryOf<FixedVelocityDeltaRotationEstimation, EstimatorIndex::FixedVelocityDelta>;
using UnitMatrix_RotationEstimationFactory =
    RotationEstimationFactoryOf<UnitMatrix_RotationEstimation, EstimatorIndex::UnitMatrix>;

// The push order sets the positions, which must agree with getIndex, so a new entry goes where its
// index says.
std::vector<std::unique_ptr<IRotationEstimationFactory>> createRotationEstimationFactories() {
    std::vector<std::unique_ptr<IRotationEstimationFactory>> factories;
    factories.push_back(std::make_unique<Acc_And_Mag_At_0_Velocity_RotationEstimationFactory>("acc+mag at v=0"));
    factories.push_back(
        std::make_unique<Gps_and_Acc_at_high_velocities_RotationEstimationFactory>("gps+acc at high velocities"));
    factories.push_back(std::make_unique<Gyro_acc_mag_at_Vno_RotationEstimationFactory>("gyro+acc+mag at Vno"));
    factories.push_back(
        std::make_unique<GPSAccHighVelNoBlur_RotationEstimationFactory>("unblured gps+acc at high velocities"));
    factories.push_back(std::make_unique<DeltaRotationEstimationFactory>("DeltaRotations: acc+gps+mag+gyro"));
    factories.push_back(std::make_unique<GPSAccHighVelLowSD_RotationEstimationFactory>(
        "gps+acc at high velocities (low standard deviation)"));
    factories.push_back(std::make_unique<GPSAccDelta_RotationEstimationFactory>("gps+acc DeltaRotations"));
    factories.push_back(std::make_unique<FixedVelocityDeltaRotationEstimationFactory>(
        "Fixed Velocity DeltaRotations: acc+gps+mag+gyro"));
    factories.push_back(std::make_unique<UnitMatrix_RotationEstimationFactory>("unit matrix"));
    return factories;
}

// Places by getIndex and not by position, so a shuffled list gives the same array. An index that
// no factory has stays null, and of two factories with one index the later replaces the earlier's
// estimator.
std::array<std::unique_ptr<IRotationEstimation>, kRotationEstimationCount> createRotationEstimations(
    const std::vector<std::unique_ptr<IRotationEstimationFactory>>& factories) {
    std::array<std::unique_ptr<IRotationEstimation>, kRotationEstimationCount> estimations;
    for (const auto& factory : factories) {
        const int index = factory->getIndex();
        // An index outside the array, such as -1, is skipped before create() runs, so nothing is
        // built or written for it.
        if (index >= 0 && index < kRotationEstimationCount) estimations[index] = factory->create();
    }
    return estimations;
}

}  // namespace altivue
