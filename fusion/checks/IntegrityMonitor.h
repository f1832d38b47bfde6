#pragma once
// Integrity by consistency: every published value of the fusion is compared with a reference that does not
// depend on it (the gyro's turn with the track's, the bank with the turn the fixes fly, the field with its
// calibrated strength and dip, the heading with the track less the wind). Each comparison is a
// ConsistencyCheck: its residuals' scatter is estimated online from the residuals that agreed, so that a
// noisy receiver widens its bound instead of a constant chosen on one receiver; the mean of the newest
// residuals beyond that bound (and what known effects such as an unknown wind allow) is a disagreement.
// Each published value is GOOD only while the error bound that its checks' scatter gives stays within its goal.
// Belongs to the fusion worker's thread.

#include <array>

#include "core/Matrix3x3.h"
#include "core/Vector.h"
#include "fusion/checks/ClipDetector.h"
#include "fusion/checks/DriftCheck.h"
#include "fusion/checks/FieldCheck.h"
#include "fusion/checks/GyroFieldCheck.h"
#include "fusion/checks/GyroNoiseCheck.h"
#include "fusion/checks/HeadingCheck.h"
#include "fusion/checks/LoadCheck.h"
#include "fusion/checks/SlipCheck.h"
#include "fusion/worker/LevelReasons.h"

namespace altivue {

class ConsistencyCheck {
public:
    // floor: the least bound of the mean residual (the check's unit); initialSigma: the scatter assumed before
    // any residual agreed; agreeRuns: residuals in a row within the bound before the check agrees (again).
    // cumulative: the residuals are independent from one to the next (not a slowly wandering effect such as
    // the angle of attack), so that their sum tells a slow drift.
    ConsistencyCheck(double floor, double initialSigma, int agreeRuns, bool cumulative = false);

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
    // How far the mean lies beyond what known effects allow (>= 0).
    double excess() const { return excess_; }
    // How many residuals the mean spans.
    static constexpr int kWindow = 4;

private:
    double floor_;
    double sigma_;
    int agreeRuns_;
    bool cumulativeTested_;
    std::array<double, kWindow> residuals_{};
    std::array<double, kWindow> allowances_{};
    int count_ = 0;  // residuals in the window since the last restart
    int next_ = 0;
    int agreeRun_ = 0;
    bool agreed_ = false;
    bool disagrees_ = false;
    double mean_ = 0.0;
    double excess_ = 0.0;
    CumulativeTest cumulative_;
};

// What the checks say of the published values in a pass.
struct IntegrityVerdict {
    bool attitudeDoubted = false;
    bool headingDoubted = false;
    // The heading is off its references (not only their scatter too wide to tell).
    bool headingOff = false;
    bool turnRateDoubted = false;
    // The gyroscope's yaw went wrong in this pass (its learned bias is then as unknown as at the start).
    bool yawLost = false;
    // The gyroscope's turn about the vertical is off the fixes' by this (deg/s): a bias to take out of it.
    double yawBiasDegS = 0.0;
    // The doubts behind the three flags above.
    LevelReasons why;

    // Doubts the values that the flags say, for the reason given.
    void doubt(Doubt reason, bool attitude, bool heading, bool turnRate) {
        const DoubtSet bit = doubtBit(reason);
        if (attitude) why.attitude |= bit;
        if (heading) why.heading |= bit;
        if (turnRate) why.turnRate |= bit;
        attitudeDoubted = attitudeDoubted || attitude;
        headingDoubted = headingDoubted || heading;
        turnRateDoubted = turnRateDoubted || turnRate;
    }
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
    // The tilt measured from the fixes less the published one (deg) and the measurement's own error (deg, one
    // sigma): the part of their scatter beyond the measurement's is the attitude's own. turnShare: the fixes'
    // horizontal acceleration over gravity, by which a turn of the attitude about the apparent vertical (a heading
    // error with a pitch error that the measurement cannot tell apart) tilts it unseen.
    void addTiltResidual(double errorDeg, double sigmaDeg, double turnShare);
    // What the filter's tilt measurements put into the attitude through the gains it applied: per gyro axis, the
    // attitude error variance from their own noise (rad^2), and the axes in the world (columns). Its tilt part is
    // the least scatter the attitude has, seen or not in the residuals.
    void setFilterNoise(const Vector3d& variances, const Matrix3x3& axes);
    // The published turn rate and the gyroscope's unsmoothed one (deg/s) of a pass with the gyroscope: their gap
    // is the smoothing's error, which is held for a while after a fast change of the turn.
    void addTurnRate(double published, double measured, double now);
    // The published heading less the nose's heading the track and the wind give (degrees), per fix once the
    // wind is known.
    void addHeadingResidual(double degrees);
    // The calibrated field (device frame) and the orientation; learns the field's strength and dip, then
    // checks them (FieldCheck). centreChanged: the hard-iron calibration took a new fit (the field is learned
    // anew); steersHeading: the orientation's heading follows the field.
    // settled: the orientation's tilt has agreed with its references (and, with fixes, the tilt's bound keeps
    // within its goal and the wings are nearly level, where no heading error hides a pitch error), so that the dip
    // it gives may be learned.
    void addField(const Vector3d& field, const Matrix3x3& orientation, bool centreChanged, bool steersHeading,
                  bool settled, double now) {
        field_.add(field, orientation, centreChanged, steersHeading, now,
                   settled && (!yawChecked_ || (now >= tiltWideUntil_ && turnShare_ < kLevelTurnShare)));
        if (centreChanged) {
            fieldHeading_.restart();
            refitUntil_ = now + kRefitS;
        }
    }
    // The published attitude and the calibrated field (device frame) of a pass; usable: a new reading that the
    // field check trusts. The field turned into the world by the attitude checks its heading (HeadingCheck).
    // steeredTo: the heading (degrees) that the track (and the wind, when windKnown) steers the attitude to, not
    // finite without a good fix in motion. The field is compared once the attitude has come there, and learned
    // anew when the fixes end or the wind becomes known.
    void addFieldHeading(const Matrix3x3& attitude, const Vector3d& field, bool usable, double steeredTo,
                         bool windKnown, double now);
    // Whether the heading as the nose's is within its goal by the magnetometer: the check runs (its mean learned
    // through most of a half turn since the wind became known) and its disagreement and scatter have kept within the
    // goal for a while, and the crab moves slowly enough for the attitude to follow. Once the field is no longer
    // trusted, only a heading the field vouched for with the wind as it is known now is GOOD, and only while it keeps
    // to the track less that wind; a heading the field never checked is not GOOD without it.
    bool noseHeadingWithinGoal(double now) const;
    // The gyroscope's readings held at one magnitude at its range (clipped), or missing: the attitude must
    // agree again afterwards.
    void addGyroReading(const Vector3d& reading, bool available, double now);
    // The accelerometer's reading and the gyroscope's rate of a pass (device frame, m/s^2 and rad/s; x across the
    // wings, z along the nose) and the orientation (device to world), available: both sensors deliver, in flight.
    // mountChanged: the device's mounting changes after this pass (the readings are about the old axes).
    void addSpecificForce(const Vector3d& force, const Vector3d& rate, const Matrix3x3& orientation, bool available,
                          bool mountChanged, double now) {
        if (mountChanged) {
            slip_.restart();
            load_.restart();
        } else {
            slip_.add(force.X, rate.Z, available, now);
            // The reading is gravity's direction less the acceleration: its upward part is the force's downward.
            load_.add(-Matrix3x3::transform(orientation, force).Y, climb_, available, now);
        }
    }
    // A new reading of the gyroscope (rad/s, device frame); usable false: none, or not in flight.
    void addGyroNoise(const Vector3d& reading, bool usable, double now) { gyroNoise_.add(reading, usable, now); }
    // The gyroscope's rate and the calibrated field of a pass (device frame), gyro: the rate is a reading, in
    // flight; fieldNew: the field is a new reading. mountChanged: the device's mounting changes after this pass.
    void addGyroField(const Vector3d& rate, bool gyro, const Vector3d& field, bool fieldNew, bool mountChanged,
                      double now) {
        if (mountChanged || now < refitUntil_) {
            // The field's readings jump as the source takes the new hard-iron centre.
            gyroField_.restart();
        } else {
            gyroField_.add(rate, gyro, field, fieldNew && field_.trusted(), now);
        }
    }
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
    // Whether the fixes' track turns otherwise than the gyroscope by more than a receiver's noise over the last few
    // fixes: the track is then no heading.
    bool trackNoisy() const;
    bool clipped(double now) const { return now < clippedUntil_; }
    // The turn rate's error bound (deg/s): the smoothing's held error and, with fresh fixes, the largest bias the
    // yaw check could not tell.
    double turnRateBound() const;
    // Whether the turn rate's bound has kept it within its goal for a while.
    bool turnRateWithinGoal(double now) const { return now >= turnRateWideUntil_; }
    // The verdict of the pass; fixesFresh: the checks that need fixes can run.
    IntegrityVerdict verdict(bool fixesFresh, bool windKnown, double now);

private:
    // The attitude's heading error bound (degrees) for the tilt it hides in a turn.
    double headingBound(bool windKnown, double now) const;
    // The roll's RMS in a turn from the tilt's (degrees): with what the heading hides where no span vouched for it.
    double turnRollRms(double tiltRms, bool turning, bool windKnown, double now);

    ConsistencyCheck yaw_;      // deg/s: the gyro's turn less the track's
    ConsistencyCheck bank_;     // deg: the bank less that of the fixes' turn
    ConsistencyCheck heading_;  // deg: the heading less the track less the wind
    ConsistencyCheck pitch_;    // deg: the pitch less the flight path less the learned angle of attack
    double angleOfAttack_;      // deg
    // The tilt residuals' squares and the measurement's own variances over the last spans (deg^2).
    static constexpr int kTiltRuns = 10;
    std::array<double, kTiltRuns> tiltSquares_{};
    std::array<double, kTiltRuns> tiltVariances_{};
    int tiltCount_ = 0;
    int tiltNext_ = 0;
    double turnShare_ = 0.0;       // of the newest tilt measurement
    double filterNoiseDeg_ = 0.0;  // the tilt's scatter from the measurements' noise
    // Below this turn share (about 6 degrees of bank) the tilt's bound holds the whole of its error.
    static constexpr double kLevelTurnShare = 0.1;
    // Tilt spans since the turn changed: a roll-in or roll-out, or the turn's share by kLevelTurnShare.
    int spansSinceTurnChange_ = 0;
    // The field's disagreement (degrees) at the newest tilt span and the one before: the crab's change since.
    std::array<double, 2> crabAtSpans_{};
    bool wasTurning_ = false;
    HeadingCheck fieldHeading_;
    SlipCheck slip_;
    LoadCheck load_;
    GyroNoiseCheck gyroNoise_;
    GyroFieldCheck gyroField_;
    // s after a new hard-iron fit within which the field's readings may still be about the old centre.
    static constexpr double kRefitS = 0.25;
    double refitUntil_ = -1.0;
    double climb_ = 0.0;  // m/s: the newest fix's, not finite without one
    double noseHeadingWideUntil_ = -1.0;
    bool fieldHeadingWind_ = false;     // the wind was known while the check learned
    bool fieldVouched_ = false;         // the field found the nose's heading within its goal with the wind known
    bool fieldHeadingSteered_ = false;  // the attitude has come to the heading it is steered to
    double steeredSince_ = -1.0;        // s: since it keeps near it; below 0: it does not
    // The gyroscope's turn rate lightly smoothed, and the published one's largest recent gap from it (deg/s).
    double measuredTurnRate_ = 0.0;
    double turnRateGap_ = 0.0;
    static constexpr int kTrackNoiseSpans = 5;
    std::array<double, kTrackNoiseSpans> trackOff_{};  // squared degrees
    int trackOffNext_ = 0;
    int trackOffCount_ = 0;
    // The yaw residuals beyond what known effects allow, averaged over up to kYawLongSpans spans since the check
    // last started: the gyroscope's bias about the vertical, known to a fraction of one span's scatter.
    double yawLongMean_ = 0.0;
    int yawLongCount_ = 0;
    double lastTurnRate_ = -1.0;
    bool yawChecked_ = false;  // the fixes are fresh: the yaw check's bound counts
    // A bound beyond its goal leaves its value below GOOD until this time (s).
    double turnRateWideUntil_ = -1.0;
    double tiltWideUntil_ = -1.0;
    double turnHiddenUntil_ = -1.0;  // the crab may hide the roll's RMS goal in a turn (the field learns meanwhile)
    bool pitchPending_ = true;       // since a start or restart the pitch has not agreed yet
    // The span since the previous fix.
    double gyroTurn_ = 0.0;  // rad about the vertical
    double bankSum_ = 0.0;   // rad s
    double bankNow_ = 0.0;   // rad: the newest pass's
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
    ClipDetector gyroClip_;
    double clippedUntil_ = -1.0;
};

}  // namespace altivue
