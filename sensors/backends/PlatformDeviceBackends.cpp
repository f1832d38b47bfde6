// The device's location and motion services on Linux: gpsd and the IIO sensors.

#include "sensors/DeviceBackends.h"
#include "sensors/backends/GpsdLocationBackend.h"
#include "sensors/backends/IioMotionBackend.h"

namespace altivue {

DeviceBackends createPlatformDeviceBackends() {
    DeviceBackends backends;
    backends.location = std::make_unique<GpsdLocationBackend>();
    backends.motion = std::make_unique<IioMotionBackend>();
    return backends;
}

}  // namespace altivue
