#pragma once
// The context of the sensor input and every layer above it: the UI context with the sensor manager and the
// wifi hotspot page.

#include "ui/UiContext.h"

namespace altivue {

class SensorManager;

// Holds one pointer for the sensor fusion; nothing sets or reads it.
struct PointerHolder {
    void* pointer = nullptr;
};
class WifiHotspot;

class SensorContext : public UiContext {
public:
    SensorContext();
    ~SensorContext() override;

    void updateSensors() override;

    std::unique_ptr<SensorManager> sensorManager;
    std::unique_ptr<WifiHotspot> wifiHotspot;
};

}  // namespace altivue
