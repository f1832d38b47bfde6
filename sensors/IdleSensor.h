#pragma once
// A sensor that serves no data type and its factory, for sensor kinds whose data the program cannot
// produce yet; they register under their names so that the indices stored in data/config.ini keep
// their meaning.

#include "sensors/ISensor.h"

#include <string>
#include <utility>
#include <vector>

namespace altivue {

class SensorContext;

// A sensor that serves no data type.
class IdleSensor : public ISensor {
public:
    explicit IdleSensor(std::string name) : name_(std::move(name)) {}
    std::string getName() const override { return name_; }
    bool update() override { return false; }
    bool hasNewData(std::int32_t) const override { return false; }
    ISensorData* getData(std::int32_t) override { return nullptr; }
    bool supportsType(std::int32_t) const override { return false; }
    std::vector<std::int32_t> getTypes() const override { return {}; }
    SensorWarningLevel getWarningLevel(std::int32_t) const override { return SensorWarningLevel::GOOD; }

private:
    std::string name_;
};

// A sensor factory that knows its name and makes idle sensors.
class IdleSensorFactory : public ISensorFactory {
public:
    IdleSensorFactory(SensorContext* context, std::string name, std::string sensorName)
        : context_(context), name_(std::move(name)), sensorName_(std::move(sensorName)) {}
    void loadSettings(IniFile&, const std::string&) override {}
    bool settingsDialog(IniFile&, const std::string&) override { return false; }
    ISensor* createSensor() override { return new IdleSensor(sensorName_); }
    std::string getName() const override { return name_; }
    std::vector<std::int32_t> getTypes() const override { return {}; }
    bool supportsType(std::int32_t) const override { return false; }

protected:
    SensorContext* context_;

private:
    std::string name_;
    std::string sensorName_;
};

}  // namespace altivue
