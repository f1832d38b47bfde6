#pragma once
// The sensor and forwarder factories of the kinds that the program cannot read or write yet (log replay
// and recording, UDP packets, the flight simulator). They register under their names, so that the indices
// stored in data/config.ini keep their meaning; their sensors serve no data type, and they make no
// forwarder (no stored forwarder section loads, no settings dialog is accepted).

#include "sensors/ISensor.h"

#include <string>
#include <utility>
#include <vector>

namespace altivue {

class AppContext;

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
    IdleSensorFactory(AppContext* context, std::string name, std::string sensorName)
        : context_(context), name_(std::move(name)), sensorName_(std::move(sensorName))
    {
    }
    void loadSettings(IniFile&, const std::string&) override {}
    bool settingsDialog(IniFile&, const std::string&) override { return false; }
    ISensor* createSensor() override { return new IdleSensor(sensorName_); }
    std::string getName() const override { return name_; }
    std::vector<std::int32_t> getTypes() const override { return {}; }
    bool supportsType(std::int32_t) const override { return false; }

protected:
    AppContext* context_;

private:
    std::string name_;
    std::string sensorName_;
};

class LogFileSensorFactory : public IdleSensorFactory {
public:
    explicit LogFileSensorFactory(AppContext* context) : IdleSensorFactory(context, "LogFile", "LogFile") {}
};

class UDPSensorFactory : public IdleSensorFactory {
public:
    explicit UDPSensorFactory(AppContext* context)
        : IdleSensorFactory(context, "UDP (forwarded data)", "UDPSensor")
    {
    }
};

class FlightGearSensorFactory : public IdleSensorFactory {
public:
    explicit FlightGearSensorFactory(AppContext* context)
        : IdleSensorFactory(context, "FlightGear Flight Simulator", "FlightGearSensor")
    {
    }
};

// A forwarder factory that knows its name and makes no forwarder.
class IdleForwarderFactory : public ISensorForwarderFactory {
public:
    IdleForwarderFactory(AppContext* context, std::string name) : context_(context), name_(std::move(name)) {}
    bool settingsDialog() override { return false; }
    bool loadSettings(IniFile&, const std::string&) override { return false; }
    bool saveSettings(IniFile&, const std::string&) override { return false; }
    ISensorForwarder* createForwarder() override { return nullptr; }
    std::string getName() const override { return name_; }

protected:
    AppContext* context_;

private:
    std::string name_;
};

class LogFileForwarderFactory : public IdleForwarderFactory {
public:
    explicit LogFileForwarderFactory(AppContext* context) : IdleForwarderFactory(context, "LogFile") {}
};

class UDPForwarderFactory : public IdleForwarderFactory {
public:
    explicit UDPForwarderFactory(AppContext* context) : IdleForwarderFactory(context, "UDP") {}
};

}  // namespace altivue
