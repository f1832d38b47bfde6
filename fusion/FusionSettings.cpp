#include "fusion/FusionSettings.h"

#include <algorithm>
#include <cmath>

#include "core/IniFile.h"
#include "core/Text.h"

namespace altivue {
namespace {

constexpr std::int32_t kEstimatorCount = 9;

void clamp(double& value, double low, double high, double fallback) {
    if (!std::isfinite(value)) {
        value = fallback;
    }
    value = std::min(high, std::max(low, value));
}

}  // namespace

void FusionSettings::load(IniFile& ini, const std::string& section) {
    const auto number = [&](const char* key) { return toDouble(ini.getValue(section, key)); };
    timeout = toInt(ini.getValue(section, "timeout"));
    useGpsFilter = toInt(ini.getValue(section, "UseGPSFilter")) != 0;
    slerpPerSecond = number("slerpPerSecond");
    rollContribution = number("RollContribution");
    // A missing speed is not 0 kt: it keeps the default.
    const std::string fallback = ini.getValue(section, "FallbackSpeed");
    fallbackSpeed = fallback.empty() ? FusionSettings().fallbackSpeed : toDouble(fallback);
    accSigma = number("AccSigma");
    magSigma = number("MagSigma");
    angularSigma = number("AngularSigma");
    maxAcc = number("MaxAcc");
    gpsK = number("gpsK");
    lmodeSelected = toInt(ini.getValue(section, "lmodeSelected"));
    autoCalibFactor = number("autoCalibFactor");
    restAccThreshhold = number("restAccThreshhold");
    restGyrThreshhold = number("restGyrThreshhold");
    autoCalibRecoveryTime = number("autoCalibRecoveryTime");
    // Read without creating the key: sections written before the box was configurable stay as they are.
    radioBoxAddress = ini.hasKey(section, "RadioBoxAddress") ? ini.getValue(section, "RadioBoxAddress") : "";
    clampToWorkingRanges();
}

void FusionSettings::clampToWorkingRanges() {
    const FusionSettings defaults;
    // The low-pass widths: below a few samples of the 1 ms pass the filters hold no window.
    clamp(accSigma, 0.005, 60.0, defaults.accSigma);
    clamp(magSigma, 0.005, 60.0, defaults.magSigma);
    clamp(angularSigma, 0.005, 60.0, defaults.angularSigma);
    // 0 and 1 make the reference blend and the estimators' quality divide by zero.
    clamp(slerpPerSecond, 0.01, 0.99, defaults.slerpPerSecond);
    // 0 refuses every fix.
    clamp(maxAcc, 0.05, 100.0, defaults.maxAcc);
    // The auto-calibration ramps divide by it.
    clamp(autoCalibRecoveryTime, 1.0, 1.0e9, defaults.autoCalibRecoveryTime);
    clamp(rollContribution, 0.0, 1.0, defaults.rollContribution);
    clamp(fallbackSpeed, 0.0, 2000.0, defaults.fallbackSpeed);
    clamp(gpsK, 0.01, 100.0, defaults.gpsK);
    clamp(autoCalibFactor, 0.0, 10.0, defaults.autoCalibFactor);
    clamp(restAccThreshhold, 0.0, 1.0e6, defaults.restAccThreshhold);
    clamp(restGyrThreshhold, 0.0, 1.0e6, defaults.restGyrThreshhold);
    // A fix older than three time-outs is bad: 0 would make every fix bad.
    timeout = std::min<std::int32_t>(600000, std::max<std::int32_t>(100, timeout));
}

std::int32_t FusionSettings::fusionModeFor(std::int32_t l) {
    if (l == 0) return 0;
    if (l <= kEstimatorCount) return 1;
    if (l <= 2 * kEstimatorCount) return 2;
    if (l == 2 * kEstimatorCount + 1) return 3;
    return 4;
}

std::int32_t FusionSettings::estimatorPositionFor(std::int32_t l) {
    const std::uint64_t position = static_cast<std::uint64_t>(static_cast<std::int64_t>(l) - 1) % kEstimatorCount;
    const std::int32_t p = static_cast<std::int32_t>(position);
    return p < 0 ? 0 : p;
}

}  // namespace altivue
