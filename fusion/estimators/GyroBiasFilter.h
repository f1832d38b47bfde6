#pragma once
// A Kalman filter over the gyroscope's attitude error and its remaining bias, one device axis at a time. Each
// fusion step measures the gap (rotation vector, device frame) from the gyro orientation to the references; the
// fusion pulls the orientation a fixed fraction of it, and the filter's bias row gives the change of the gyro
// offsets. The covariances say how well the bias is known: they shrink as the references agree, and grow back
// with time, or at once when the gyroscope returns after an outage.

#include <array>

#include "core/Vector.h"

namespace altivue {

class GyroBiasFilter {
public:
    GyroBiasFilter();

    // The bias as unknown as at the start (a gyroscope that came back after an outage may not keep its bias), or
    // known to within sigma (rad/s) after a calibration.
    void restart();
    void restart(double biasSigma);

    // One fusion step dt seconds after the previous one. gap: from the gyro orientation to the references
    // (rad); pull: the fraction of it the fusion applied to the orientation; weight per axis (0 to 1): the
    // references' confidence, 0 takes no measurement there. Without measureBias the bias is left alone (the
    // references cannot tell it). Returns the change of the gyro offsets (rad/s).
    Vector3d step(const Vector3d& gap, double pull, const Vector3d& weight, double dt, bool measureBias);

    // A measurement of the attitude error itself, taken apart from the gyroscope (rad, per axis) with its
    // variance (rad^2; not positive or not finite: none on that axis). Returns the correction of the attitude
    // and adds the bias's to biasChange (rad/s).
    Vector3d measure(const Vector3d& error, const Vector3d& variance, Vector3d& biasChange);

    // The bias's standard deviation on an axis (0 to 2), rad/s.
    double biasSigma(int axis) const;
    // Per axis, the variance (rad^2) of the attitude error that the measurements' own noise left through the
    // gains applied, less what the fusion's pulls have taken out since.
    Vector3d measurementNoise() const;

private:
    struct Axis {
        double angle;  // attitude error variance, rad^2
        double cross;  // rad^2/s
        double bias;   // bias variance, rad^2/s^2
        double noise;  // attitude error variance from the measurements' noise, rad^2
    };
    std::array<Axis, 3> axes_;
};

}  // namespace altivue
