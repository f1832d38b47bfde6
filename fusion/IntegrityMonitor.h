#pragma once
// Integrity by consistency: every published value of the fusion is compared with a reference that does not
// depend on it (the gyro's turn with the track's, the bank with the turn the fixes fly, the field with its
// calibrated strength and dip, the heading with the track less the wind). Each comparison is a
// ConsistencyCheck: its residuals' scatter is estimated online from the residuals that agreed, so that a
// noisy receiver widens its bound instead of a constant chosen on one receiver; the mean of the newest
// residuals beyond that bound (and what known effects such as an unknown wind allow) is a disagreement.
// Belongs to the fusion worker's thread.

#include <array>

#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "fusion/FieldCheck.h"

namespace altivue {

class ConsistencyCheck {
public:
    // floor: the least bound of the mean residual (the check's unit); initialSigma: the scatter assumed before
    // any residual agreed; agreeRuns: residuals in a row within the bound before the check agrees (again).
    ConsistencyCheck(double floor, double initialSigma, int agreeRuns);

    // One residual, with the part of it (>= 0) that known effects allow.
    void add(double residual, double allowance = 0.0);
    // The check must agree anew (a start, a sensor back, a gap): it disagrees until agreeRuns residuals in a
    // row agreed. The scatter learned so far is kept.
    void restart();
    // Whether the check has agreed over its last agreeRuns residuals; false before it has any.
    bool agrees() const { return agreed_; }
    // Whether the newest residuals disagree (false while it has too few to tell).
    bool disagrees() const { return disagrees_; }
    double scatter() const { return sigma_; }
    double mean() const { return mean_; }
    // How many residuals the mean spans.
    static constexpr int kWindow = 4;

private:
    double floor_;
    double sigma_;
    int agreeRuns_;
    std::array<double, kWindow> residuals_{};
    std::array<double, kWindow> allowances_{};
    int count_ = 0;  // residuals in the window since the last restart
    int next_ = 0;
    int agreeRun_ = 0;
    bool agreed_ = false;
    bool disagrees_ = false;
    double mean_ = 0.0;
};

// What the checks say of the published values in a pass.
struct IntegrityVerdict {
    bool attitudeDoubted = false;
    bool headingDoubted = false;
    bool turnRateDoubted = false;
    // The gyroscope's yaw went wrong in this pass (its learned bias is then as unknown as at the start).
    bool yawLost = false;
    // The gyroscope's turn about the vertical is off the fixes' by this (deg/s): a bias to take out of it.
    double yawBiasDegS = 0.0;
};

class IntegrityMonitor {
public:
    IntegrityMonitor();

    // A motion pass: the gyro's orientation (device to world) and rate (device frame, rad/s), when the gyro
    // delivered. The gyro's turn about the vertical is integrated over the span between fixes.
    void addPass(const Matrix3x3& orientation, const Vector3d& rate, bool gyro, double now);
    // A good fix in motion: its time (s), ground velocity (m/s east, north), the published attitude, and the
    // wind when it is known (m/s east, north). Compares the gyro's turn with the track's and the bank with the
    // fixes' sideways acceleration over the span since the previous fix.
    // climb: the fixes' vertical speed (m/s; not finite: none) for the pitch against the flight path.
    void addFix(double time, double east, double north, double climb, const Matrix3x3& attitude, bool windKnown,
                double windEast, double windNorth);
    // The published heading less the nose's heading the track and the wind give (degrees), per fix once the
    // wind is known.
    void addHeadingResidual(double degrees);
    // The calibrated field (device frame) and the orientation; learns the field's strength and dip, then
    // checks them (FieldCheck). centreChanged: the hard-iron calibration took a new fit (the field is learned
    // anew); steersHeading: the orientation's heading follows the field.
    void addField(const Vector3d& field, const Matrix3x3& orientation, bool centreChanged, bool steersHeading,
                  double now) {
        field_.add(field, orientation, centreChanged, steersHeading, now);
    }
    // The gyroscope's readings held at one magnitude at its range (clipped), or missing: the attitude must
    // agree again afterwards.
    void addGyroReading(const Vector3d& reading, bool available, double now);
    // Fixes back after a gap, or the gyroscope back: every check must agree again.
    void restartChecks();

    // Whether the field may be believed now (a field off its strength or dip is iron near the device).
    bool fieldTrusted() const { return field_.trusted(); }
    // Whether the field went from trusted to not trusted with the newest reading.
    bool fieldLost() const { return field_.lost(); }
    // Whether the heading has agreed with the track less the wind over the check's runs.
    bool headingAgrees() const { return heading_.agrees(); }
    // The track's turn rate over the newest span between fixes (deg/s).
    double trackRate() const { return trackRateDegS_; }
    bool clipped(double now) const { return now < clippedUntil_; }
    // The verdict of the pass; fixesFresh: the checks that need fixes can run.
    IntegrityVerdict verdict(bool fixesFresh, bool windKnown, double now);

private:
    ConsistencyCheck yaw_;      // deg/s: the gyro's turn less the track's
    ConsistencyCheck bank_;     // deg: the bank less that of the fixes' turn
    ConsistencyCheck heading_;  // deg: the heading less the track less the wind
    ConsistencyCheck pitch_;    // deg: the pitch less the flight path less the learned angle of attack
    double angleOfAttack_;      // deg
    bool pitchPending_ = true;  // since a start or restart the pitch has not agreed yet
    // The span since the previous fix.
    double gyroTurn_ = 0.0;  // rad about the vertical
    double bankSum_ = 0.0;   // rad s
    double pitchSum_ = 0.0;  // rad s
    double spanTime_ = 0.0;  // s of passes
    double lastPass_ = -1.0;
    bool spanBroken_ = true;
    bool hasFix_ = false;
    double fixTime_ = 0.0;
    double fixEast_ = 0.0, fixNorth_ = 0.0;
    bool yawWasDoubted_ = false;
    int yawOffSpans_ = 0;
    bool biasTakenOut_ = false;  // a bias was taken out and the check has not agreed since
    double yawBiasDegS_ = 0.0;
    double spanStartBank_ = 0.0;
    double trackRateDegS_ = 0.0;  // over the newest span
    FieldCheck field_;
    // Clipping.
    Vector3d lastReading_{0.0, 0.0, 0.0};
    std::array<int, 3> heldAtRange_{};
    double clippedUntil_ = -1.0;
};

}  // namespace altivue
