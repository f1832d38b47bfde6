#pragma once
// The contracts between data sources and their consumers: sensors and their factories, forwarders that pass
// new records on, and their factories. Everything here runs on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "sensors/ISensorData.h"

namespace altivue {

class IniFile;

// Quality of one type's current record; levels combine by taking the maximum.
enum SensorWarningLevel : std::int32_t {
    GOOD = 0,
    MAYBE_WRONG = 1,
    WRONG = 2,
};

class ISensor {
public:
    virtual std::string getName() const = 0;
    // Once per frame: reads the input and refreshes the records; true when at least one record changed.
    virtual bool update() = 0;
    // The record of this type changed in the most recent update.
    virtual bool hasNewData(std::int32_t type) const = 0;
    // The sensor's own record of this type, read in place and never freed by the caller; null when the type
    // is not served now.
    virtual ISensorData* getData(std::int32_t type) = 0;
    virtual bool supportsType(std::int32_t type) const = 0;
    virtual std::vector<std::int32_t> getTypes() const = 0;
    virtual SensorWarningLevel getWarningLevel(std::int32_t type) const = 0;
    // The sensor-setup dialog opens and closes.
    virtual void beginSetup() {}
    virtual void endSetup() {}
    // False when an interactive calibration is needed before use.
    virtual bool isCalibrated() const { return true; }
    virtual void runCalibration() {}
    virtual std::string getStatusText() const { return "-"; }
    // Deletes the records and closes the inputs.
    virtual ~ISensor() = default;
};

// A replay sensor whose position in the recording can be read and moved.
class ISeekableSensor : public ISensor {
public:
    // The replay position as a fraction 0..1 of the recorded span.
    virtual float getPosition() const = 0;
    virtual void setPosition(float fraction) = 0;
};

class ISensorFactory {
public:
    // Reads the factory's keys from the section into its current settings.
    virtual void loadSettings(IniFile& ini, const std::string& section) = 0;
    // Runs the modal settings dialog over the section, which it updates; true on Ok.
    virtual bool settingsDialog(IniFile& ini, const std::string& section) = 0;
    // A new sensor built from the current settings; the caller owns it.
    virtual ISensor* createSensor() = 0;
    // Shown in lists and stored as FactoryName.
    virtual std::string getName() const = 0;
    virtual std::vector<std::int32_t> getTypes() const = 0;
    virtual bool supportsType(std::int32_t type) const = 0;
    virtual ~ISensorFactory() = default;
};

class ISensorForwarder {
public:
    // Takes the new records of a sensor that has just reported new data.
    virtual void forward(ISensor* sensor) = 0;
    // The least time between two outputs for one sensor.
    virtual void setInterval(std::int32_t milliseconds) = 0;
    virtual std::string getName() const = 0;
    virtual void setPaused(bool paused) = 0;
    // Finishes and closes the output.
    virtual ~ISensorForwarder() = default;
};

class ISensorForwarderFactory {
public:
    // Modal dialog for the next forwarder's settings; true on Ok.
    virtual bool settingsDialog() = 0;
    // True when a forwarder can be made from the stored settings.
    virtual bool loadSettings(IniFile& ini, const std::string& section) = 0;
    // Writes the current settings into the section; true when the forwarder is to be stored at all.
    virtual bool saveSettings(IniFile& ini, const std::string& section) = 0;
    // A new forwarder; the caller owns it.
    virtual ISensorForwarder* createForwarder() = 0;
    virtual std::string getName() const = 0;
    virtual ~ISensorForwarderFactory() = default;
};

}  // namespace altivue
