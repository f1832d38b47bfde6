#pragma once
// The fusion sensor and its factory, registered first ("Official SensorFusion", factory index 0). The
// fusion worker is not part of the program yet: the sensor serves no data type.

#include "sensors/IdleSensor.h"

namespace altivue {

class FlightStateIMU : public IdleSensor {
public:
    explicit FlightStateIMU(SensorContext* context) : IdleSensor("Official SensorFusion"), context_(context) {}

private:
    SensorContext* context_;
};

class FlightStateIMUFactory : public IdleSensorFactory {
public:
    explicit FlightStateIMUFactory(SensorContext* context)
        : IdleSensorFactory(context, "Official SensorFusion", "Official SensorFusion")
    {
    }
    ISensor* createSensor() override { return new FlightStateIMU(context_); }
};

}  // namespace altivue
