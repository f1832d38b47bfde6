#pragma once
// Stand-in until the sensor manager lands: it keeps the registered factories, builds no sensor from the
// configuration and updates nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sensors/ISensor.h"

namespace altivue {

class AppContext;
class IniFile;

class SensorManager {
public:
    explicit SensorManager(AppContext* context) : context_(context) {}
    SensorManager(const SensorManager&) = delete;
    SensorManager& operator=(const SensorManager&) = delete;

    void addSensorFactory(ISensorFactory* factory) { sensorFactories_.emplace_back(factory); }
    void addForwarderFactory(ISensorForwarderFactory* factory) { forwarderFactories_.emplace_back(factory); }
    void setSensorDataFactory(std::int32_t type, ISensorDataFactory* factory) { dataFactories_[type].reset(factory); }
    ISensorData* createSensorData(std::int32_t type) const;
    std::int32_t getSensorFactoryCount() const { return static_cast<std::int32_t>(sensorFactories_.size()); }
    ISensorFactory* getSensorFactory(std::int32_t index) const;
    ISensorDataFactory* getSensorDataFactory(std::int32_t type) const;
    std::int32_t getForwarderFactoryCount() const { return static_cast<std::int32_t>(forwarderFactories_.size()); }
    ISensorForwarderFactory* getForwarderFactory(std::int32_t index) const;

    void loadConfiguration(IniFile&) {}
    void update() {}

private:
    AppContext* context_;
    std::vector<std::unique_ptr<ISensorFactory>> sensorFactories_;
    std::vector<std::unique_ptr<ISensorForwarderFactory>> forwarderFactories_;
    std::map<std::int32_t, std::unique_ptr<ISensorDataFactory>> dataFactories_;
};

}  // namespace altivue
