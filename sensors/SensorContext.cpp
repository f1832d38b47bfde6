/*
 * Passes updateSensors on to the sensor manager, and does nothing while none is set.
 */
#include "sensors/SensorContext.h"

#include "sensors/SensorManager.h"
#include "sensors/WifiHotspot.h"

namespace altivue {

SensorContext::SensorContext() = default;
// Defined here because the unique_ptr members need the complete classes to delete them.
SensorContext::~SensorContext() = default;

void SensorContext::updateSensors() {
    if (sensorManager) sensorManager->update();
}

}  // namespace altivue
