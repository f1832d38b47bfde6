/*
 * Holds the process-wide factory behind a mutex and creates backends through it, falling back to
 * the platform's.
 */
#include "sensors/DeviceBackends.h"

#include <mutex>
#include <utility>

namespace altivue {
namespace {

std::mutex factoryLock;
DeviceBackendFactory installedFactory;  // guarded by factoryLock

}  // namespace

DeviceBackends createDeviceBackends() {
    DeviceBackendFactory factory;
    {
        std::lock_guard<std::mutex> lock(factoryLock);
        factory = installedFactory;
    }
    // Called on a copy, outside the lock, so a factory may use these functions itself without a
    // deadlock.
    return factory ? factory() : createPlatformDeviceBackends();
}

ScopedDeviceBackendFactory::ScopedDeviceBackendFactory(DeviceBackendFactory factory) {
    std::lock_guard<std::mutex> lock(factoryLock);
    previous = std::exchange(installedFactory, std::move(factory));
}

// Nested scopes must end in reverse order to restore the right factory.
ScopedDeviceBackendFactory::~ScopedDeviceBackendFactory() {
    std::lock_guard<std::mutex> lock(factoryLock);
    installedFactory = std::move(previous);
}

}  // namespace altivue
