/*
 * Queues hand-pushed locations and motion samples and replays them to a sink when polled. In each
 * backend one mutex guards the queue, the running flag and the delivered count, so a test thread
 * can push and query while another polls. Delivery needs start() first; values pushed earlier wait
 * in the queue.
 */
#include "sensors/backends/FakeDeviceBackends.h"

#include <utility>

namespace altivue {

bool FakeLocationBackend::start() {
    std::lock_guard<std::mutex> guard(lock);
    // Set even when unavailable, so a later setAvailable(true) lets poll() deliver without another
    // start().
    running = true;
    return available;
}

// Delivers under the backend's own lock, so that deliveredCount tells a waiting test that the sink has seen
// the values. The sink never calls back into the backend, so no lock order arises.
void FakeLocationBackend::poll(IDeviceSampleSink& sink) {
    std::lock_guard<std::mutex> guard(lock);
    // Returning here keeps the queue: locations pushed while stopped or unavailable go out with
    // the first poll that may deliver.
    if (!running || !available || pending.empty()) return;
    sink.onLocations(pending.data(), static_cast<int>(pending.size()));
    delivered += pending.size();
    pending.clear();
}

void FakeLocationBackend::stop() {
    std::lock_guard<std::mutex> guard(lock);
    // The queue and the count survive a stop, so a restart continues from both.
    running = false;
}

bool FakeLocationBackend::isAvailable() const {
    std::lock_guard<std::mutex> guard(lock);
    return available;
}

void FakeLocationBackend::push(const DeviceLocation& location) {
    std::lock_guard<std::mutex> guard(lock);
    pending.push_back(location);
}

void FakeLocationBackend::setAvailable(bool value) {
    std::lock_guard<std::mutex> guard(lock);
    available = value;
}

bool FakeLocationBackend::isRunning() const {
    std::lock_guard<std::mutex> guard(lock);
    return running;
}

std::size_t FakeLocationBackend::deliveredCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return delivered;
}

MotionAvailability FakeMotionBackend::start() {
    std::lock_guard<std::mutex> guard(lock);
    running = true;
    return sensors;
}

void FakeMotionBackend::poll(IDeviceSampleSink& sink) {
    std::lock_guard<std::mutex> guard(lock);
    if (!running) return;
    // One queue holds all three kinds, which keeps the push order between them: a rotation rate
    // pushed before an acceleration arrives first.
    for (const Entry& entry : pending) {
        switch (entry.kind) {
            case Kind::RotationRate:
                sink.onRotationRate(entry.sample);
                break;
            case Kind::Acceleration:
                sink.onAcceleration(entry.sample);
                break;
            case Kind::MagneticField:
                sink.onMagneticField(entry.sample);
                break;
        }
    }
    // Counted after the sink calls and under the same lock, so deliveredCount() never shows a
    // half-delivered batch.
    delivered += pending.size();
    pending.clear();
}

void FakeMotionBackend::stop() {
    std::lock_guard<std::mutex> guard(lock);
    running = false;
}

void FakeMotionBackend::pushRotationRate(const MotionSample& sample) {
    push(Kind::RotationRate, sample);
}
void FakeMotionBackend::pushAcceleration(const MotionSample& sample) {
    push(Kind::Acceleration, sample);
}
void FakeMotionBackend::pushMagneticField(const MotionSample& sample) {
    push(Kind::MagneticField, sample);
}

void FakeMotionBackend::push(Kind kind, const MotionSample& sample) {
    std::lock_guard<std::mutex> guard(lock);
    pending.push_back(Entry{kind, sample});
}

bool FakeMotionBackend::isRunning() const {
    std::lock_guard<std::mutex> guard(lock);
    return running;
}

std::size_t FakeMotionBackend::deliveredCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return delivered;
}

}  // namespace altivue
