#include "core/Clock.h"

#include <cmath>
#include <ctime>
#include <thread>

namespace altivue {
namespace {

std::int64_t wallSeconds(long* nanos) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (nanos) *nanos = ts.tv_nsec;
    return static_cast<std::int64_t>(ts.tv_sec);
}

// Read during static initialisation, before main.
const std::int64_t startSecond = wallSeconds(nullptr);
std::atomic<ManualClock*> manualClock{nullptr};

}  // namespace

std::int64_t getMilliseconds() {
    if (ManualClock* c = manualClock.load()) return c->now();
    long nanos = 0;
    std::int64_t s = wallSeconds(&nanos);
    return (s - startSecond) * 1000 + nanos / 1000000;
}

double getSeconds() {
    if (ManualClock* c = manualClock.load()) return static_cast<double>(c->now()) / 1000.0;
    long nanos = 0;
    std::int64_t s = wallSeconds(&nanos);
    return static_cast<double>(s - startSecond) + static_cast<double>(nanos) / 1e9;
}

void sleepMs(std::int32_t ms) {
    if (ms <= 0) return;
    if (ManualClock* c = manualClock.load()) {
        c->advance(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double getBlinkPulse() {
    const auto m = static_cast<std::uint64_t>(getMilliseconds());
    const double a = static_cast<double>((m / 5) % 360);
    return std::fabs(std::sin(a * 3.14 / 180.0));
}

ScopedManualClock::ScopedManualClock(ManualClock& clock) : previous_(manualClock.exchange(&clock)) {}

ScopedManualClock::~ScopedManualClock() { manualClock.store(previous_); }

}  // namespace altivue
