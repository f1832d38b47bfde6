/*
 * Turns a set of doubts into readable text by testing its bits one at a time and looking each name
 * up in a fixed table.
 */
#include "fusion/worker/LevelReasons.h"

namespace altivue {

const char* doubtName(Doubt d) {
    // Indexed by the enum's value, so the order must match Doubt; a doubt added without a name
    // here leaves a null pointer at the end.
    static const char* const names[kDoubtCount] = {
        "estimator",
        "missing-sensor",
        "no-attitude",
        "yaw-check",
        "bank-check",
        "pitch-check",
        "clipped",
        "tilt-bound",
        "turn-roll-hidden",
        "field-direction",
        "field-tilt",
        "slip",
        "load",
        "gyro-noise",
        "gyro-field",
        "heading-off",
        "heading-scatter",
        "fix-timing",
        "bias-drift",
        "pulls",
        "accel-check",
        "inertial-check",
        "turn-while-off",
        "field-untrusted",
        "not-agreed",
        "bias-moved",
        "fixes-too-noisy",
        "not-converged",
        "nose-heading",
        "turn-rate-bound",
        "attitude-not-good",
        "track-to-nose",
        "track-noisy",
        "held-after-doubt",
    };
    const int i = static_cast<int>(d);
    return i >= 0 && i < kDoubtCount ? names[i] : "?";
}

std::string describeDoubts(DoubtSet set) {
    std::string text;
    // Names come out in enum order: 0x9 has bits 0 and 3 and gives "estimator yaw-check".
    for (int i = 0; i < kDoubtCount; ++i) {
        if (!(set & doubtBit(static_cast<Doubt>(i)))) continue;
        if (!text.empty()) text += ' ';
        text += doubtName(static_cast<Doubt>(i));
    }
    return text;
}

}  // namespace altivue
