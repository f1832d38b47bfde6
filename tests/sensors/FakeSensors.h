#pragma once
// Sensors, forwarders and their factories whose behaviour a test sets and whose calls it reads back.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "sensors/ISensor.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"

namespace altivue::test {

// The record factories of every type, registered as start-up does.
inline void registerRecordFactories(SensorManager& manager) {
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        manager.setSensorDataFactory(type, createSensorDataFactory(type));
    }
}

class FakeSensor : public ISensor {
public:
    FakeSensor(SensorManager& manager, std::string name, std::vector<std::int32_t> types)
        : name_(std::move(name)), types_(std::move(types)) {
        for (std::int32_t type : types_) records_.emplace_back(manager.createSensorData(type));
    }

    std::string getName() const override { return name_; }
    bool update() override {
        ++updates;
        return reportsNewData;
    }
    bool hasNewData(std::int32_t type) const override {
        // reportsNewData is the master switch and update() never resets it, so data stays new
        // until the test clears it. With types 1 and 2 served and newTypes holding just 2, only
        // type 2 is new; an empty list makes none new, while an unset one makes both new.
        if (!reportsNewData || !supportsType(type)) return false;
        return !newTypes || std::find(newTypes->begin(), newTypes->end(), type) != newTypes->end();
    }
    ISensorData* getData(std::int32_t type) override {
        for (auto& record : records_) {
            // A null record is passed over. The returned pointer stays owned by the sensor, and
            // with a type listed twice the first record wins.
            if (record && record->getType() == type) return record.get();
        }
        return nullptr;
    }
    bool supportsType(std::int32_t type) const override {
        return std::find(types_.begin(), types_.end(), type) != types_.end();
    }
    std::vector<std::int32_t> getTypes() const override { return types_; }
    SensorWarningLevel getWarningLevel(std::int32_t) const override { return warningLevel; }
    bool isCalibrated() const override { return calibrated; }
    void runCalibration() override { ++calibrations; }

    bool reportsNewData = false;
    // When set, only these types are new in an update that reports new data; otherwise every served type.
    std::optional<std::vector<std::int32_t>> newTypes;
    SensorWarningLevel warningLevel = GOOD;
    bool calibrated = true;
    int updates = 0;
    int calibrations = 0;

private:
    std::string name_;
    std::vector<std::int32_t> types_;
    std::vector<std::unique_ptr<ISensorData>> records_;
};

class FakeSensorFactory : public ISensorFactory {
public:
    FakeSensorFactory(SensorManager& manager, std::string name, std::vector<std::int32_t> types)
        : manager_(manager), name_(std::move(name)), types_(std::move(types)) {}

    void loadSettings(IniFile&, const std::string& section) override { loadedSections.push_back(section); }
    bool settingsDialog(IniFile&, const std::string&) override { return true; }
    ISensor* createSensor() override {
        auto* sensor = new FakeSensor(manager_, name_, types_);
        // A plain second pointer: it dangles once the manager has deleted the sensor.
        created.push_back(sensor);
        return sensor;
    }
    std::string getName() const override { return name_; }
    std::vector<std::int32_t> getTypes() const override { return types_; }
    bool supportsType(std::int32_t type) const override {
        return std::find(types_.begin(), types_.end(), type) != types_.end();
    }

    std::vector<std::string> loadedSections;
    std::vector<FakeSensor*> created;  // owned by the manager

private:
    SensorManager& manager_;
    std::string name_;
    std::vector<std::int32_t> types_;
};

// Appends the name of every forwarded sensor to a log that the test shares between forwarders.
class FakeForwarder : public ISensorForwarder {
public:
    FakeForwarder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    ~FakeForwarder() override {
        // Logged on destruction, so a test can check when a forwarder is closed; the log must
        // outlive the forwarder, and a null log records nothing.
        if (log_) log_->push_back(name_ + " closed");
    }
    void forward(ISensor* sensor) override {
        if (log_) log_->push_back(name_ + " <- " + sensor->getName());
    }
    void setInterval(std::int32_t) override {}
    std::string getName() const override { return name_; }
    void setPaused(bool) override {}

private:
    std::string name_;
    std::vector<std::string>* log_;
};

class FakeForwarderFactory : public ISensorForwarderFactory {
public:
    FakeForwarderFactory(std::string name, bool stored, std::vector<std::string>* log = nullptr)
        : name_(std::move(name)), stored_(stored), log_(log) {}

    bool settingsDialog() override { return true; }
    bool loadSettings(IniFile& ini, const std::string& section) override {
        // Overwrites target even when the value is empty, in which case false is returned.
        target = ini.getValue(section, "Target");
        return !target.empty();
    }
    bool saveSettings(IniFile& ini, const std::string& section) override {
        // With stored_ false the factory plays one whose settings are not saved, and the ini stays
        // untouched.
        if (!stored_) return false;
        ini.setValue(section, "Target", target);
        return true;
    }
    // The forwarder's name is fixed here: name F and target x give "F:x", and a later loadSettings
    // does not rename it.
    ISensorForwarder* createForwarder() override { return new FakeForwarder(name_ + ":" + target, log_); }
    std::string getName() const override { return name_; }

    std::string target;  // the setting the factory keeps between loadSettings or the dialog and createForwarder

private:
    std::string name_;
    bool stored_;
    std::vector<std::string>* log_;
};

}  // namespace altivue::test
