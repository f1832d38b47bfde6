#pragma once
// Location and motion backends fed by hand, for tests. Any thread may push values; the next poll delivers
// everything pushed since the previous one, in push order (the locations as one batch, and only while the
// location backend is set available).

#include <cstddef>
#include <mutex>
#include <vector>

#include "sensors/DeviceBackends.h"

namespace altivue {

class FakeLocationBackend : public ILocationBackend {
public:
    explicit FakeLocationBackend(bool available = true) : available(available) {}

    bool start() override;
    void poll(IDeviceSampleSink& sink) override;
    void stop() override;
    bool isAvailable() const override;

    void push(const DeviceLocation& location);
    void setAvailable(bool value);
    bool isRunning() const;
    // Locations handed to a sink so far.
    std::size_t deliveredCount() const;

private:
    mutable std::mutex lock;
    bool available;
    bool running = false;
    std::vector<DeviceLocation> pending;
    std::size_t delivered = 0;
};

class FakeMotionBackend : public IMotionBackend {
public:
    explicit FakeMotionBackend(MotionAvailability sensors = {true, true, true}) : sensors(sensors) {}

    MotionAvailability start() override;
    void poll(IDeviceSampleSink& sink) override;
    void stop() override;

    void pushRotationRate(const MotionSample& sample);
    void pushAcceleration(const MotionSample& sample);
    void pushMagneticField(const MotionSample& sample);
    bool isRunning() const;
    // Samples handed to a sink so far.
    std::size_t deliveredCount() const;

private:
    enum class Kind { RotationRate, Acceleration, MagneticField };
    struct Entry {
        Kind kind;
        MotionSample sample;
    };
    void push(Kind kind, const MotionSample& sample);

    mutable std::mutex lock;
    MotionAvailability sensors;
    bool running = false;
    std::vector<Entry> pending;
    std::size_t delivered = 0;
};

}  // namespace altivue
