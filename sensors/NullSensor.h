#pragma once
// The sensor behind every data type that nothing else serves (always active sensor 0), and the simulator
// sensor whose records are written from outside while a simulation overrides all data. Neither reads input.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "sensors/ISensor.h"

namespace altivue {

class SensorManager;

class NullSensor : public ISensor {
public:
    // Makes one record of every type id 0..17 through the manager's data factories.
    explicit NullSensor(SensorManager* manager);

    std::string getName() const override { return "NullSensor"; }
    bool update() override { return false; }
    bool hasNewData(std::int32_t) const override { return false; }
    ISensorData* getData(std::int32_t type) override;
    bool supportsType(std::int32_t type) const override { return isSensorDataType(type); }
    std::vector<std::int32_t> getTypes() const override { return types_; }
    SensorWarningLevel getWarningLevel(std::int32_t) const override { return WRONG; }

protected:
    SensorManager* manager_;

private:
    std::map<std::int32_t, std::unique_ptr<ISensorData>> records_;
    std::vector<std::int32_t> types_;
};

class SimulatorSensor : public NullSensor {
public:
    explicit SimulatorSensor(SensorManager* manager) : NullSensor(manager) {}

    // Writes a simulated position (longitude X, latitude Y in degrees), heading (degrees) and altitude
    // (metres) into the position, heading, altitude, GPS and attitude records; writes nothing when one of
    // them is missing. Nothing is marked as new.
    void setSimulationData(const Vector2d& position, std::int32_t heading, std::int32_t altitude);
};

}  // namespace altivue
