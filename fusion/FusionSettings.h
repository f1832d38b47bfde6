#pragma once
// The settings of one fusion sensor section of data/config.ini, as the fusion sensor and its engine use them.

#include <cstdint>
#include <string>

namespace altivue {

class IniFile;

struct FusionSettings {
    std::int32_t timeout = 2000;  // ms
    bool useGpsFilter = true;
    double slerpPerSecond = 0.7;     // fraction of the gap to a reference kept per second
    double rollContribution = 0.25;  // share of the roll rate taken out of the turn rate
    double fallbackSpeed = 120.0;    // knots
    double accSigma = 0.33;          // s
    double magSigma = 0.33;          // s
    double angularSigma = 1.5;       // s
    double maxAcc = 1.0;             // g
    double gpsK = 1.0;
    std::int32_t lmodeSelected = 0;
    double autoCalibFactor = 0.4;
    double restAccThreshhold = 1.0;
    double restGyrThreshhold = 2.5;
    double autoCalibRecoveryTime = 36000.0;  // s
    // The external sensor and radio box; empty keeps its client idle.
    std::string radioBoxAddress;

    // Reads the keys of the section (a missing or empty key reads as 0, as the store creates it empty) and
    // brings every value into its working range.
    void load(IniFile& ini, const std::string& section);
    // Values that would divide by zero, refuse every fix or freeze the filters are moved to the nearest
    // working value; values that are not numbers take the built-in default.
    void clampToWorkingRanges();

    // The fusion mode (0 automatic, 1 gyro with one estimator, 2 one estimator only, 3 particle-like
    // filter, 4 combination) and the estimator position that lmodeSelected stands for.
    static std::int32_t fusionModeFor(std::int32_t lmodeSelected);
    static std::int32_t estimatorPositionFor(std::int32_t lmodeSelected);
};

}  // namespace altivue
