#pragma once
// The fusion engine as the fusion sensor sees it: records, warning levels and status of the fused data, the
// per-frame update and the installation and calibration operations. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sensors/ISensor.h"
#include "sensors/ISensorData.h"

namespace altivue {

class ISensorFusion {
public:
    virtual ~ISensorFusion() = default;

    // The speed to assume when none is measured, knots; the worker hands it to the estimators.
    virtual void setFallbackSpeed(double knots) = 0;
    // The published record of the type, read in place and owned by the engine; null for types not served now.
    virtual ISensorData* getData(std::int32_t type) = 0;
    virtual bool supportsType(std::int32_t type) = 0;
    virtual std::vector<std::int32_t> getTypes() const = 0;
    virtual SensorWarningLevel getWarningLevel(std::int32_t type) const = 0;
    virtual std::string getStatusText() = 0;
    // Installation offsets (pitch, yaw, roll) in degrees.
    virtual std::array<double, 3> getInstallationOffsets() const = 0;
    // 0 runs the gyro-rate calibration, 1 sets the offsets (pitch, yaw, roll), 2 reverts them to the saved
    // ones, 3 saves them; others do nothing. False when the calibration was refused or a save failed (a
    // message says which).
    virtual bool setInstallation(std::int32_t operation, const std::array<double, 3>& values) = 0;
    // Starts the engine on the first call; later calls publish the worker's latest outputs and hand out a
    // pending message (text, display time in ms, urgent), leaving the outputs untouched without one. True
    // when the outputs were published.
    virtual bool update(std::string& text, std::int32_t& displayMs, bool& urgent) = 0;
    // A gyro-rate calibration has been started in this engine's life.
    virtual bool isCalibrated() const = 0;
};

}  // namespace altivue
