#pragma once
// Why a value is below GOOD: every rule that lowers the attitude, the heading or the turn rate names itself here,
// so that a replay can print, per row, the checks that held a value amber.

#include <cstdint>
#include <string>

namespace altivue {

enum class Doubt : int {
    Estimator,        // the estimators or the selector rated it so (no fix, slow, no reference)
    MissingSensor,    // a sensor it needs is missing, stopped or frozen
    NoAttitude,       // the attitude was not finite
    YawCheck,         // the gyroscope's turn off the track's
    BankCheck,        // the bank off the fixes' turn
    PitchCheck,       // the pitch off the flight path
    Clipped,          // the gyroscope held at its range
    TiltBound,        // the tilt's bound beyond its goal
    TurnRollHidden,   // the roll's RMS in a turn may hide beyond its goal
    FieldDirection,   // the field's direction as the attitude turns it
    FieldTilt,        // the field about the vertical off while the track vouches for the heading
    Slip,             // the force across the wings held beyond coordinated flight
    Load,             // the mean load off one g
    GyroNoise,        // the gyroscope's noise walks the attitude
    GyroField,        // the field turned by the gyroscope does not keep still
    HeadingOff,       // the heading off the track less the wind
    HeadingScatter,   // the heading's scatter about the track less the wind beyond its goal
    FixTiming,        // fixes late beyond their usual lag or a clock step
    BiasDrift,        // the learned gyroscope bias moves fast
    Pulls,            // the filter's pulls drift
    AccelCheck,       // the accelerometer off the fixes, or clipped
    InertialCheck,    // off the inertial reference
    TurnWhileOff,     // heading or turn rate doubted in a turn: the tilt reads the heading's error
    FieldUntrusted,   // heading from a field off its strength or dip
    NotAgreed,        // the attitude has not come to its references (start, gyroscope back, tilt lost)
    BiasMoved,        // the learned bias jumped after a loss
    FixesTooNoisy,    // fixes too noisy for the tilt
    NotConverged,     // the heading has not come to the track yet
    NoseHeading,      // the nose's heading is not within its goal by the magnetometer
    TurnRateBound,    // the turn rate's bound beyond its goal
    AttitudeNotGood,  // the nose's heading follows the attitude
    TrackToNose,      // marked as the track while it comes over to the nose's heading
    TrackNoisy,       // marked as the track while the track turns otherwise than the gyroscope (a receiver's bad spell)
    HeldAfterDoubt,   // GOOD again only after a while without a doubt
    Count
};

constexpr int kDoubtCount = static_cast<int>(Doubt::Count);
using DoubtSet = std::uint64_t;
static_assert(kDoubtCount <= 64, "a DoubtSet holds one bit per doubt");

constexpr DoubtSet doubtBit(Doubt d) {
    return DoubtSet{1} << static_cast<int>(d);
}

// The reasons each value is below GOOD in a pass; empty while it is GOOD.
struct LevelReasons {
    DoubtSet attitude = 0;
    DoubtSet heading = 0;
    DoubtSet turnRate = 0;
};

const char* doubtName(Doubt d);
// The names of the set's doubts, separated by spaces ("" when empty).
std::string describeDoubts(DoubtSet set);

}  // namespace altivue
