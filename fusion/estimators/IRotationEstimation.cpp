#include "fusion/estimators/IRotationEstimation.h"

#include "fusion/worker/ReferenceRotations.h"

namespace altivue {

bool IRotationEstimation::computeRotation(Matrix3x3& out) {
    Matrix3x3 estimate = out;
    const bool valid = this->estimate(estimate);
    // A non-finite estimate would be integrated into the gyro orientation and spoil it for good.
    if (!isFinite(estimate)) return false;
    out = estimate;
    return valid;
}

}  // namespace altivue
