#pragma once
// The seam between the device source and the platform's location and motion services. A backend is polled
// from the source's thread and hands what arrived since the previous poll to a sink, each value with its
// own time. Values arrive in the platform's device frame and units: x to the right of the screen, y to its
// top, z out of the screen (right-handed); rotation rate in rad/s (right-hand rule), acceleration in g as a
// device accelerometer reports it (pointing towards gravity: a device lying face up at rest reads
// (0, 0, -1)), magnetic field in microtesla.

#include <functional>
#include <memory>

#include "core/Geo.h"

namespace altivue {

// One location of the location service. Accuracies, speed and course are negative when not known.
struct DeviceLocation {
    double time = 0.0;                 // seconds of the program clock (getSeconds) when it was determined
    double latitude = 0.0;             // degrees, negative south
    double longitude = 0.0;            // degrees, negative west
    double altitude = 0.0;             // metres above mean sea level
    bool hasAltitude = true;           // false for a fix in two dimensions, whose altitude is not measured
    double horizontalAccuracy = -1.0;  // metres
    double verticalAccuracy = -1.0;    // metres; negative when not known or the altitude is not valid
    double speed = -1.0;               // m/s over ground
    double course = -1.0;              // degrees true
    double fixTime = -1.0;             // the receiver's time of the fix, seconds since 1970 UTC; negative: none
    int satellitesUsed = -1;           // satellites in the receiver's solution; negative: not reported
};

// One sample of a motion sensor, in the frame and units above.
struct MotionSample {
    double time = 0.0;  // seconds of the program clock when it was measured
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Which motion sensors the device has; the updates of the missing ones are not started.
struct MotionAvailability {
    bool accelerometer = false;
    bool gyroscope = false;
    bool magnetometer = false;
    // The samples are measured by physical sensors, whose noise changes every reading: one value repeated
    // exactly for seconds comes from a frozen driver. Replayed or synthetic samples may repeat.
    bool measured = false;
};

class IDeviceSampleSink {
public:
    // A batch of locations, oldest first; count is at least 1.
    virtual void onLocations(const DeviceLocation* locations, int count) = 0;
    virtual void onRotationRate(const MotionSample& sample) = 0;
    virtual void onAcceleration(const MotionSample& sample) = 0;
    virtual void onMagneticField(const MotionSample& sample) = 0;

protected:
    ~IDeviceSampleSink() = default;
};

class ILocationBackend {
public:
    virtual ~ILocationBackend() = default;
    // Starts the location updates; false when the location service cannot be reached now (the backend
    // keeps trying while it is polled).
    virtual bool start() = 0;
    // Delivers the locations that arrived since the previous poll; never blocks.
    virtual void poll(IDeviceSampleSink& sink) = 0;
    virtual void stop() = 0;
    // The location service is reachable and updating.
    virtual bool isAvailable() const = 0;
};

class IMotionBackend {
public:
    virtual ~IMotionBackend() = default;
    // Starts the updates of the sensors the device has and tells which those are.
    virtual MotionAvailability start() = 0;
    // Delivers the samples taken since the previous poll; never blocks.
    virtual void poll(IDeviceSampleSink& sink) = 0;
    virtual void stop() = 0;
};

struct DeviceBackends {
    std::unique_ptr<ILocationBackend> location;
    std::unique_ptr<IMotionBackend> motion;
};

// The backends of this platform (gpsd and the Linux IIO sensors).
DeviceBackends createPlatformDeviceBackends();

using DeviceBackendFactory = std::function<DeviceBackends()>;

// The backends from the installed factory, else the platform's.
DeviceBackends createDeviceBackends();

// Installs a factory for the current scope, so that sources created meanwhile (by the fusion, say) use the
// backends a test gives them.
class ScopedDeviceBackendFactory {
public:
    explicit ScopedDeviceBackendFactory(DeviceBackendFactory factory);
    ~ScopedDeviceBackendFactory();
    ScopedDeviceBackendFactory(const ScopedDeviceBackendFactory&) = delete;
    ScopedDeviceBackendFactory& operator=(const ScopedDeviceBackendFactory&) = delete;

private:
    DeviceBackendFactory previous;
};

}  // namespace altivue
