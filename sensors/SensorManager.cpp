#include "sensors/SensorManager.h"

namespace altivue {

ISensorData* SensorManager::createSensorData(std::int32_t type) const
{
    ISensorDataFactory* factory = getSensorDataFactory(type);
    return factory ? factory->create() : nullptr;
}

ISensorFactory* SensorManager::getSensorFactory(std::int32_t index) const
{
    return index >= 0 && index < getSensorFactoryCount() ? sensorFactories_[static_cast<std::size_t>(index)].get()
                                                         : nullptr;
}

ISensorDataFactory* SensorManager::getSensorDataFactory(std::int32_t type) const
{
    const auto found = dataFactories_.find(type);
    return found == dataFactories_.end() ? nullptr : found->second.get();
}

ISensorForwarderFactory* SensorManager::getForwarderFactory(std::int32_t index) const
{
    return index >= 0 && index < getForwarderFactoryCount()
               ? forwarderFactories_[static_cast<std::size_t>(index)].get()
               : nullptr;
}

}  // namespace altivue
