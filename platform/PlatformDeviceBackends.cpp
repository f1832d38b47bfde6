// The device's location and motion services on Linux: gpsd and the IIO sensors.

#include "platform/GpsdLocationBackend.h"
#include "platform/IioMotionBackend.h"
#include "sensors/DeviceBackends.h"

namespace altivue {

DeviceBackends createPlatformDeviceBackends() {
    DeviceBackends backends;
    backends.location = std::make_unique<GpsdLocationBackend>();
    backends.motion = std::make_unique<IioMotionBackend>();
    return backends;
}

}  // namespace altivue
