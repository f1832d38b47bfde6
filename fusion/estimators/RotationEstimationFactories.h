#pragma once
// The factories of the nine attitude estimators, in their fixed order: each factory's getIndex equals its
// position, and its class name is the estimator's with the suffix Factory.

#include <memory>
#include <string>
#include <vector>

#include "fusion/estimators/IRotationEstimation.h"

namespace altivue {

// The nine factories, position k holding the factory whose getIndex is k.
std::vector<std::unique_ptr<IRotationEstimationFactory>> createRotationEstimationFactories();

// One estimator of each factory, stored at the factory's index.
std::array<std::unique_ptr<IRotationEstimation>, kRotationEstimationCount> createRotationEstimations(
    const std::vector<std::unique_ptr<IRotationEstimationFactory>>& factories);

}  // namespace altivue
