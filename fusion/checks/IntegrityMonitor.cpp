#include "fusion/checks/IntegrityMonitor.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// A mean residual further from zero than this many of its standard deviations disagrees.
constexpr double kSigmas = 4.0;
// Residuals that agreed over which the scatter is averaged.
constexpr double kScatterRuns = 30.0;
// A span between fixes is measured when the gyro delivered through at least this share of it.
constexpr double kSpanCovered = 0.5;
// Fixes further apart than this (s) start the checks anew: the attitude may have drifted meanwhile.
constexpr double kFixGapS = 5.0;
// Passes further apart than this (s) break the gyro's span.
constexpr double kPassGapS = 0.25;
// Until the wind is known the track turns faster or slower than the nose by up to the wind over the ground
// speed: this share of the track's turn is allowed.
constexpr double kUnknownWindShare = 0.35;
// The bank against the fixes' turn: this share of a roll within the span and of the bank is allowed for.
constexpr double kRollAllowed = 1.0;
constexpr double kBankShare = 0.1;
// Spans in a row of a yaw residual beyond its bound after which its mean is taken as a bias of the gyroscope.
constexpr int kYawBiasSpans = 3;
constexpr double kYawBiasPendingGain = 0.5;
// The angle of attack (deg) assumed at first, the range it is learned within, and the share of a span's residual
// it learns.
constexpr double kAttackStartDeg = 3.0;
constexpr double kAttackMinDeg = -2.0;
constexpr double kAttackMaxDeg = 8.0;
constexpr double kAttackGain = 0.02;
constexpr double kPitchFloorDeg = 4.0;
// Residuals in a row that must agree after a start, an outage or a gap.
constexpr int kAgreeSpans = 5;
// The published values' error bounds must lie within this share of their goals: the tilt's, this many sigmas of
// its residuals' scatter beyond the measurement's own, within 5 deg; the heading's scatter, an RMS, within its
// RMS goal of 3 deg; the turn rate's (its smoothing's gap, the yaw check's bound) within 1 deg/s. Chosen on the
// tuning flights (pattern, moderate, crosswind) with a panel receiver.
constexpr double kTiltBoundSigmas = 3.0;
// An attitude error whose square is within this many of the tilt check's chance margins hides in its residuals.
constexpr double kHiddenChances = 2.0;
constexpr double kYawBoundSigmas = 2.0;
// Spans over which the yaw residuals' mean bounds the turn rate's bias (a bias learned over 4 spans is known to half
// a span's scatter, which in turbulence or with a receiver's course noise is a deg/s: wider than the goal).
constexpr int kYawLongSpans = 9;
constexpr double kGoalMargin = 0.8;
// The tilt's bound is already three of its sigmas: a calm flight's swings reach 0.8 of the goal now and then.
constexpr double kTiltGoalMargin = 0.9;
constexpr double kTiltGoalDeg = 5.0;
constexpr double kHeadingRmsGoalDeg = 3.0;
constexpr double kRollTurnRmsGoalDeg = 2.0;
constexpr double kTurnRateGoalDegS = 1.0;
// A value whose bound left its goal is GOOD again only after the bound kept within it this long (s): the bounds
// swing about the goal in turbulence.
constexpr double kWithinGoalAgainS = 3.0;
// The tilt's bounds are taken anew only at each tilt span (a second or two) over the last ten spans, so that they
// already swing no faster than that: each time they left the goal, held for three seconds more, they kept the
// attitude amber 2 to 5 % of a flight longer, while the errors that slipped past a second's hold stayed within the
// sweep's goals.
constexpr double kTiltWithinGoalAgainS = 1.0;
// The gyroscope's turn rate is smoothed over this (s) against its noise; the published one's gap from it decays
// over kTurnRateHoldS.
constexpr double kTurnRateNoiseS = 0.25;
constexpr double kTurnRateHoldS = 2.0;
// Least bounds: the gyro's turn against the track's (deg/s), the bank against the fixes' turn (deg), the heading
// against the track less the wind (deg).
constexpr double kYawFloorDegS = 0.6;
constexpr double kBankFloorDeg = 4.0;
constexpr double kHeadingFloorDeg = 5.0;
// The track is noisy (a receiver's bad spell) while its turn between fixes keeps off the gyroscope's by more than
// this RMS (degrees) over the last kTrackNoiseSpans spans, beyond what an unknown wind allows: a typical receiver's
// course noise of 0.3 to 1 degree makes 0.4 to 1.4.
constexpr double kTrackNoisyDeg = 3.0;
// s of the track's turn allowed between a fix's track and the heading of the pass that takes it.
constexpr double kHeadingLagS = 1.0;
// A gyroscope axis held at one magnitude at least this large (deg/s) for this many readings in a row is
// clipped at its range; the attitude is doubted for kAfterClipS after it. A gyroscope of a smaller range clips in
// a turn: one axis held beyond kClipLowDegS for a tenth of a second.
constexpr double kClipMinDegS = 100.0;
constexpr int kClipHeldReadings = 2;
constexpr double kClipLowDegS = 5.0;
constexpr int kClipLowHeldReadings = 10;
constexpr double kAfterClipS = 10.0;
// The attitude's heading has come to the one it is steered to once within this (degrees) for this long (s): until
// then it is still swinging in.
constexpr double kSteeredWithinDeg = 5.0;
constexpr double kSteeredForS = 10.0;
// The field's horizontal part must be at least this share of it to point (a dip up to 81 degrees).
constexpr double kLeastHorizontalField = 0.15;
// The heading as the nose's: the magnetometer's disagreement within half of the goal of 10 degrees (its
// lasting part is not seen), its RMS within the RMS goal (it holds the tilt's error times the dip's tangent and
// the field's noise besides the heading's: no margin on top). Chosen on the tuning flights.
constexpr double kHeadingDisagreesDeg = 5.0;
// The attitude's heading while the wind is not known is the track's: off the nose's by the crab angle, which a
// wind of a quarter of the airspeed makes 15 degrees (where the field does not show how it changes).
constexpr double kUnknownCrabDeg = 15.0;

double headingOf(const Matrix3x3& attitude) {
    return std::atan2(attitude(0, 2), attitude(2, 2));
}

double bankOf(const Matrix3x3& attitude) {
    return std::atan2(-attitude(1, 0), attitude(1, 1));
}

double wrapPi(double angle) {
    return std::remainder(angle, 360.0 / kDegreesPerRadian);
}

}  // namespace

ConsistencyCheck::ConsistencyCheck(double floor, double initialSigma, int agreeRuns, bool cumulative)
    : floor_(floor), sigma_(initialSigma), agreeRuns_(agreeRuns), cumulativeTested_(cumulative) {}

void ConsistencyCheck::add(double residual, double allowance) {
    if (!std::isfinite(residual) || !std::isfinite(allowance)) return;
    residuals_[next_] = residual;
    allowances_[next_] = allowance;
    next_ = (next_ + 1) % kWindow;
    count_ = std::min(count_ + 1, kWindow);
    double sum = 0.0, allowed = 0.0;
    for (int i = 0; i < count_; ++i) {
        const int k = (next_ - 1 - i + kWindow) % kWindow;
        sum += residuals_[k];
        allowed += allowances_[k];
    }
    mean_ = sum / count_;
    excess_ = std::max(0.0, std::fabs(mean_) - allowed / count_);
    const double bound = allowed / count_ + std::max(floor_, kSigmas * sigma_ / std::sqrt(double(count_)));
    disagrees_ = std::fabs(mean_) > bound;
    // A residual that drifts slowly once the check agreed: its sum against the scatter learned before (at least
    // the floor's share).
    if (cumulativeTested_ && (agreed_ || cumulative_.accumulating())) {
        cumulative_.add(std::copysign(std::max(0.0, std::fabs(residual) - allowance), residual),
                        std::max(sigma_, floor_ / 2.0));
    }
    disagrees_ = disagrees_ || cumulative_.alarm();
    // The scatter learns from residuals that agree, beyond what known effects allow.
    const double excess = std::max(0.0, std::fabs(residual) - allowance);
    if (!disagrees_ && excess <= kSigmas * std::max(sigma_, floor_)) {
        sigma_ = std::sqrt(sigma_ * sigma_ + (excess * excess - sigma_ * sigma_) / kScatterRuns);
    }
    agreeRun_ = disagrees_ ? 0 : agreeRun_ + 1;
    agreed_ = agreeRun_ >= agreeRuns_;
}

void ConsistencyCheck::restart() {
    count_ = 0;
    next_ = 0;
    agreeRun_ = 0;
    agreed_ = false;
    disagrees_ = false;
    excess_ = 0.0;
    cumulative_.restart();
}

IntegrityMonitor::IntegrityMonitor()
    : yaw_(kYawFloorDegS, 1.0, kAgreeSpans, true),
      bank_(kBankFloorDeg, 2.0, kAgreeSpans),
      heading_(kHeadingFloorDeg, 2.0, kAgreeSpans),
      pitch_(kPitchFloorDeg, 2.0, kAgreeSpans),
      angleOfAttack_(kAttackStartDeg),
      gyroClip_(toRadians(kClipLowDegS), kClipLowHeldReadings, toRadians(kClipMinDegS), kClipHeldReadings) {}

void IntegrityMonitor::addPass(const Matrix3x3& orientation, const Vector3d& rate, bool gyro, double now) {
    const double dt = now - lastPass_;
    lastPass_ = now;
    if (!gyro || !(dt > 0.0 && dt <= kPassGapS)) {
        spanBroken_ = spanBroken_ || !gyro;
        return;
    }
    gyroTurn_ += Matrix3x3::transform(orientation, rate).Y * dt;
    bankNow_ = bankOf(orientation);
    bankSum_ += bankNow_ * dt;
    pitchSum_ += std::asin(std::clamp(orientation(1, 2), -1.0, 1.0)) * dt;
    spanTime_ += dt;
}

void IntegrityMonitor::addFix(double time, double east, double north, double climb, const Matrix3x3& attitude,
                              bool windKnown, double windEast, double windNorth) {
    climb_ = climb;
    const double dt = time - fixTime_;
    if (hasFix_ && dt > kFixGapS) restartChecks();
    if (hasFix_ && !spanBroken_ && dt > 0.0 && spanTime_ >= kSpanCovered * dt) {
        const double before = std::atan2(fixEast_, fixNorth_);
        const double trackTurn = wrapPi(std::atan2(east, north) - before);
        // The gyro's turn of the nose, as a turn of the track: with the wind known the air velocity turns by
        // it; without, the difference may be a share of the turn.
        double predicted = gyroTurn_;
        double allowance = 0.0;
        if (windKnown) {
            const double airEast = fixEast_ - windEast, airNorth = fixNorth_ - windNorth;
            const double c = std::cos(gyroTurn_), s = std::sin(gyroTurn_);
            predicted = wrapPi(
                std::atan2(airEast * c + airNorth * s + windEast, -airEast * s + airNorth * c + windNorth) - before);
        } else {
            allowance = kUnknownWindShare * std::fabs(trackTurn);
        }
        const double yawResidual = toDegrees(predicted - trackTurn) / dt;
        yaw_.add(yawResidual, toDegrees(allowance) / dt);
        // The track's own noise: what of the span's residual the wind does not allow, over the last few spans.
        const double trackOff = std::max(0.0, std::fabs(toDegrees(predicted - trackTurn)) - toDegrees(allowance));
        if (std::isfinite(trackOff)) {
            trackOff_[trackOffNext_] = trackOff * trackOff;
            trackOffNext_ = (trackOffNext_ + 1) % kTrackNoiseSpans;
            trackOffCount_ = std::min(trackOffCount_ + 1, kTrackNoiseSpans);
        }
        if (std::isfinite(yawResidual)) {
            const double beyond = std::max(0.0, std::fabs(yawResidual) - toDegrees(allowance) / dt);
            yawLongCount_ = std::min(yawLongCount_ + 1, kYawLongSpans);
            yawLongMean_ += (std::copysign(beyond, yawResidual) - yawLongMean_) / yawLongCount_;
        }
        trackRateDegS_ = toDegrees(trackTurn) / dt;
        // A gyroscope whose turn keeps off the track's by more than the wind allows has a bias about the
        // vertical that its filter does not know: the mean residual is that bias.
        yawOffSpans_ = yaw_.disagrees() ? yawOffSpans_ + 1 : 0;
        if (yawOffSpans_ >= kYawBiasSpans) {
            yawBiasDegS_ += yaw_.mean();
            yawOffSpans_ = 0;
            yaw_.restart();
            yawLongMean_ = 0.0;
            yawLongCount_ = 0;
            biasTakenOut_ = true;
        } else if (biasTakenOut_ && windKnown && !yaw_.disagrees()) {
            // The bias taken out of the first spans of a fault is short by what they held before it: until
            // the check agrees again, half of each residual follows.
            yawBiasDegS_ += kYawBiasPendingGain * toDegrees(predicted - trackTurn) / dt;
        }
        if (yaw_.agrees()) biasTakenOut_ = false;
        // A coordinated turn banks by the sideways acceleration of the ground path (the wind, steady, adds none).
        // The fixes' span and the passes' are apart by the fixes' delay: a roll within the span is allowed for,
        // as is a share of the bank (slip, load factor).
        const double h = headingOf(attitude);
        const double sideways = ((east - fixEast_) * std::cos(h) - (north - fixNorth_) * std::sin(h)) / dt;
        const double fixBank = std::atan2(sideways, kGravity);
        const double bank = bankSum_ / spanTime_;
        const double rolled = std::fabs(wrapPi(bankOf(attitude) - spanStartBank_));
        bank_.add(toDegrees(bank - fixBank), toDegrees(kRollAllowed * rolled + kBankShare * std::fabs(fixBank)));
        // The nose is above the flight path by the angle of attack, which a light aircraft holds within a few
        // degrees: learned slowly while the pitch agrees, within what it can be.
        const double attack = toDegrees(pitchSum_ / spanTime_ - std::atan2(climb, std::hypot(east, north)));
        pitch_.add(attack - angleOfAttack_);
        if (std::isfinite(attack) && !pitch_.disagrees() && !pitchPending_) {
            angleOfAttack_ =
                std::clamp(angleOfAttack_ + (attack - angleOfAttack_) * kAttackGain, kAttackMinDeg, kAttackMaxDeg);
        }
        if (pitch_.agrees()) pitchPending_ = false;
    }
    hasFix_ = true;
    fixTime_ = time;
    fixEast_ = east;
    fixNorth_ = north;
    gyroTurn_ = bankSum_ = pitchSum_ = spanTime_ = 0.0;
    spanStartBank_ = bankOf(attitude);
    spanBroken_ = false;
}

void IntegrityMonitor::addTiltResidual(double errorDeg, double sigmaDeg, double turnShare) {
    if (!std::isfinite(errorDeg) || !std::isfinite(sigmaDeg)) return;
    const double share = std::isfinite(turnShare) ? std::fabs(turnShare) : 0.0;
    spansSinceTurnChange_ = std::fabs(share - turnShare_) >= kLevelTurnShare ? 0 : spansSinceTurnChange_ + 1;
    crabAtSpans_[1] = crabAtSpans_[0];
    crabAtSpans_[0] = fieldHeading_.disagreement();
    turnShare_ = share;
    tiltSquares_[tiltNext_] = errorDeg * errorDeg;
    tiltVariances_[tiltNext_] = sigmaDeg * sigmaDeg;
    tiltNext_ = (tiltNext_ + 1) % kTiltRuns;
    tiltCount_ = std::min(tiltCount_ + 1, kTiltRuns);
}

void IntegrityMonitor::setFilterNoise(const Vector3d& variances, const Matrix3x3& axes) {
    // A device axis tilts the up axis by its horizontal share; the axes' errors are independent.
    const double v[3] = {variances.X, variances.Y, variances.Z};
    double tilt = 0.0;
    for (int i = 0; i < 3; ++i) tilt += v[i] * (1.0 - axes(1, i) * axes(1, i));
    filterNoiseDeg_ = std::isfinite(tilt) ? toDegrees(std::sqrt(std::max(0.0, tilt))) : 0.0;
}

void IntegrityMonitor::addTurnRate(double published, double measured, double now) {
    const double dt = now - lastTurnRate_;
    lastTurnRate_ = now;
    if (!std::isfinite(published) || !std::isfinite(measured)) return;
    // After a gap the smoothing starts anew from the reading.
    const bool joined = dt > 0.0 && dt <= kPassGapS;
    measuredTurnRate_ =
        joined ? measuredTurnRate_ + (measured - measuredTurnRate_) * std::min(1.0, dt / kTurnRateNoiseS) : measured;
    const double held = joined ? turnRateGap_ * std::exp(-dt / kTurnRateHoldS) : 0.0;
    turnRateGap_ = std::max(std::fabs(measuredTurnRate_ - published), held);
    if (turnRateBound() > kGoalMargin * kTurnRateGoalDegS) turnRateWideUntil_ = now + kWithinGoalAgainS;
}

double IntegrityMonitor::turnRateBound() const {
    // The bias about the vertical that the yaw check cannot rule out: the larger of what the mean of its newest
    // kWindow residuals and the mean over up to kYawLongSpans show beyond known effects (the newest follow a
    // change, and their own scatter only adds to what they show), with a few of the longer mean's sigmas on top.
    const double shown = std::max(yaw_.excess(), std::fabs(yawLongMean_));
    const double yaw =
        yawLongCount_ > 0 ? shown + kYawBoundSigmas * yaw_.scatter() / std::sqrt(double(yawLongCount_)) : HUGE_VAL;
    return std::max(turnRateGap_, yawChecked_ ? yaw : 0.0);
}

void IntegrityMonitor::addHeadingResidual(double degrees) {
    // The heading of the pass is later than the fix's track by the fix's delay: in a turn it has turned on.
    heading_.add(degrees, kHeadingLagS * std::fabs(trackRateDegS_));
}

void IntegrityMonitor::addFieldHeading(const Matrix3x3& attitude, const Vector3d& field, bool usable, double steeredTo,
                                       bool windKnown, double now) {
    const double heading = toDegrees(headingOf(attitude));
    if (windKnown != fieldHeadingWind_) fieldVouched_ = false;
    if (!std::isfinite(steeredTo) || windKnown != fieldHeadingWind_) {
        fieldHeading_.restart();
        fieldHeadingSteered_ = false;
        steeredSince_ = -1.0;
    }
    fieldHeadingWind_ = windKnown;
    // Come there: within kSteeredWithinDeg for kSteeredForS in a row.
    if (!(std::fabs(std::remainder(heading - steeredTo, 360.0)) <= kSteeredWithinDeg)) {
        steeredSince_ = -1.0;
    } else if (steeredSince_ < 0.0) {
        steeredSince_ = now;
    }
    if (steeredSince_ >= 0.0 && now - steeredSince_ >= kSteeredForS) fieldHeadingSteered_ = true;
    const bool steered = fieldHeadingSteered_;
    const Vector3d world = Matrix3x3::transform(attitude, field);
    const double horizontal = std::hypot(world.X, world.Z);
    usable = usable && steered && horizontal > kLeastHorizontalField * field.getLength();
    fieldHeading_.add(toDegrees(std::atan2(world.X, world.Z)), heading, usable, now);
    const bool within = fieldHeading_.runs(now) && fieldHeading_.scatter() <= kHeadingRmsGoalDeg &&
                        std::fabs(fieldHeading_.disagreement()) <= kHeadingDisagreesDeg;
    if (within && windKnown) fieldVouched_ = true;
    // A field that is no longer trusted (iron or a magnet brought near the device) checks nothing: the heading it
    // vouched for with this wind is then held by the track less the wind alone.
    if (field_.trusted() ? !within : !fieldVouched_) noseHeadingWideUntil_ = now + kWithinGoalAgainS;
}

bool IntegrityMonitor::noseHeadingWithinGoal(double now) const {
    // Gusts that move the crab faster than the attitude, steered to the track less the wind, follows scatter the
    // heading about it: the nose's heading is then off by a few times that scatter for seconds, which the field,
    // smoothed and turned by the tilt's error in turns, does not show.
    const bool checked = fieldHeading_.runs(now) || (!field_.trusted() && fieldVouched_ && heading_.agrees());
    return checked && now >= noseHeadingWideUntil_ && kTiltBoundSigmas * heading_.scatter() <= kHeadingRmsGoalDeg;
}

double IntegrityMonitor::headingBound(bool windKnown, double now) const {
    // Until the wind is known the heading is the track's, off the nose's by a crab angle that the field shows
    // only as far as it changed since it was learned; without the field nothing bounds it.
    if (!windKnown) return fieldHeading_.learned(now) ? fieldHeading_.bound() : kUnknownCrabDeg;
    return fieldHeading_.runs(now) ? fieldHeading_.bound() : kTiltBoundSigmas * heading_.scatter();
}

double IntegrityMonitor::turnRollRms(double tiltRms, bool turning, bool windKnown, double now) {
    if (turning != wasTurning_) spansSinceTurnChange_ = 0;
    wasTurning_ = turning;
    // Until the wind is known the heading is the track's, off the nose's by a crab that changes as the track turns
    // through the wind. The tilt that it hides in a turn is vouched for by no span that flew another turn, nor while
    // only a guess bounds the crab (the field not yet learned).
    if (windKnown) return tiltRms;
    const double share = std::max(turnShare_, std::fabs(std::tan(bankNow_)));
    // A span vouches for the crab it flew: what the field shows it has turned by since the span before is not.
    if (spansSinceTurnChange_ >= 1 && fieldHeading_.learned(now)) {
        return std::hypot(tiltRms, share * std::fabs(fieldHeading_.disagreement() - crabAtSpans_[1]));
    }
    return std::hypot(tiltRms, share * headingBound(windKnown, now));
}

void IntegrityMonitor::addGyroReading(const Vector3d& reading, bool available, double now) {
    if (gyroClip_.add(reading, available)) {
        clippedUntil_ = now + kAfterClipS;
        restartChecks();
    }
}

bool IntegrityMonitor::trackNoisy() const {
    if (trackOffCount_ == 0) return false;
    double sum = 0.0;
    for (int i = 0; i < trackOffCount_; ++i) sum += trackOff_[i];
    return std::sqrt(sum / trackOffCount_) > kTrackNoisyDeg;
}

void IntegrityMonitor::restartChecks() {
    trackOffCount_ = trackOffNext_ = 0;
    trackRateDegS_ = 0.0;
    yaw_.restart();
    yawLongMean_ = 0.0;
    yawLongCount_ = 0;
    bank_.restart();
    heading_.restart();
    pitch_.restart();
    pitchPending_ = true;
}

IntegrityVerdict IntegrityMonitor::verdict(bool fixesFresh, bool windKnown, double now) {
    IntegrityVerdict v;
    yawChecked_ = fixesFresh;
    const bool clip = clipped(now);
    const bool yaw = fixesFresh && !yaw_.agrees();
    const bool bank = fixesFresh && !bank_.agrees();
    // The pitch against the path is coarse (the angle of attack changes with speed and gusts): its floor is wide.
    const bool pitch = fixesFresh && !pitch_.agrees();
    const bool heading = fixesFresh && windKnown && heading_.disagrees();
    // Bounds from the checks' measured scatter. The tilt's: the tilt from the fixes beyond the measurement's own
    // error, whose mean square exceeds that variance by chance by about sqrt(2 / runs) of it (the pitch against
    // the path scatters by the angle of attack's changes, not by the pitch's error). The heading's: its scatter
    // about the track less the wind.
    double square = 0.0, variance = 0.0;
    for (int i = 0; i < tiltCount_; ++i) {
        square += tiltSquares_[i] / tiltCount_;
        variance += tiltVariances_[i] / tiltCount_;
    }
    const double chance = variance * std::sqrt(2.0 / kTiltRuns);
    // The tilt's own scatter: what the residuals show beyond the measurement's error, and at least what that
    // error put into the attitude through the filter's gains (hidden in the residuals below the chance margin).
    const double tiltExcess = std::max(std::sqrt(std::max(0.0, square - variance - chance)), filterNoiseDeg_);
    // A turn of the attitude about the apparent vertical (a heading error with a pitch error) reads the same as
    // none in the tilt measured from the fixes: the heading's bound, by the turn's share of gravity, is unseen.
    const double unseen = turnShare_ * headingBound(windKnown, now);
    // A tilt error the residuals cannot tell from the measurement's noise: the check sees a steady one once its
    // square exceeds the chance margin (an RMS that large hides), and the mean square may fall short of its own
    // by as much again (a maximum that large hides). Never more than the residuals hold (a measurement's error may
    // be stated wider than it is).
    const double hidden = std::sqrt(std::min(kHiddenChances * chance, square * (1.0 + std::sqrt(2.0 / kTiltRuns))));
    // An error either shows in the residuals or hides in them: the larger of the two bounds holds it.
    const double tiltRms = std::max(tiltExcess, std::sqrt(std::min(chance, square)));
    const double tiltBound = std::hypot(std::max(kTiltBoundSigmas * tiltExcess, hidden), unseen);
    // In a turn the roll's RMS has its own goal: what the residuals show and what may hide in them must keep within.
    // The fixes' span shows a roll-in a span late; the attitude's own bank shows it at once.
    const bool turning = turnShare_ >= kLevelTurnShare || std::fabs(std::tan(bankNow_)) >= kLevelTurnShare;
    if (fixesFresh && (tiltBound > kTiltGoalMargin * kTiltGoalDeg || (turning && tiltRms > kRollTurnRmsGoalDeg))) {
        tiltWideUntil_ = now + kTiltWithinGoalAgainS;
    }
    const double rollTurnRms = turnRollRms(tiltRms, turning, windKnown, now);
    if (fixesFresh && turning && rollTurnRms > kRollTurnRmsGoalDeg) {
        turnHiddenUntil_ = now + kTiltWithinGoalAgainS;
    }
    const bool tiltWide = now < tiltWideUntil_;
    const bool turnHidden = now < turnHiddenUntil_;
    const bool headingWide = fixesFresh && windKnown && heading_.scatter() > kGoalMargin * kHeadingRmsGoalDeg;
    // The field's direction as the attitude turns it: the one check fast enough for a gyroscope gone wrong.
    const bool field = field_.doubtsAttitude(now);
    // The field's direction about the vertical off its mean by the heading's own bound while the track less the
    // wind vouches for the heading: the attitude that turns the field into the world is off, in heading or in tilt
    // (a tilt along the magnetic meridian turns the direction by the dip's tangent; one across it moves the dip,
    // which the field's own check sees).
    const bool fieldTilt = fixesFresh && windKnown && heading_.agrees() && fieldHeading_.learned(now) &&
                           std::fabs(fieldHeading_.disagreement()) > kHeadingDisagreesDeg;
    // The force across the wings held beyond what coordinated flight feels: the bank the fixes steer to is off by it.
    const bool slip = slip_.doubts(now);
    // The mean load off one g: the accelerometer's scale or its bias along the vertical is off.
    const bool load = load_.doubts(now);
    // The gyroscope's noise walks the attitude faster than the references pull it back.
    const bool noisy = gyroNoise_.doubts(now);
    // The field turned by the gyroscope alone does not keep still: the gyroscope is off.
    const bool gyroOff = gyroField_.doubts(now);
    // Each check doubts what it can see wrong; the turn rate is the gyroscope's, so whatever shows the gyroscope off
    // doubts it.
    v.doubt(Doubt::YawCheck, yaw, yaw, yaw);
    v.doubt(Doubt::BankCheck, bank, bank, false);
    v.doubt(Doubt::PitchCheck, pitch, pitch, false);
    v.doubt(Doubt::Clipped, clip, clip, clip);
    v.doubt(Doubt::TiltBound, tiltWide, tiltWide, false);
    v.doubt(Doubt::TurnRollHidden, turnHidden, turnHidden, false);
    v.doubt(Doubt::FieldDirection, field, field, false);
    v.doubt(Doubt::FieldTilt, fieldTilt, false, false);
    v.doubt(Doubt::Slip, slip, false, false);
    v.doubt(Doubt::Load, load, false, false);
    v.doubt(Doubt::GyroNoise, noisy, false, noisy);
    v.doubt(Doubt::GyroField, gyroOff, false, gyroOff);
    v.doubt(Doubt::HeadingOff, false, heading, false);
    v.doubt(Doubt::HeadingScatter, false, headingWide, false);
    v.headingOff = yaw || heading;
    v.yawLost = yaw_.disagrees() && !yawWasDoubted_;
    yawWasDoubted_ = yaw_.disagrees();
    v.yawBiasDegS = yawBiasDegS_;
    yawBiasDegS_ = 0.0;
    return v;
}

}  // namespace altivue
