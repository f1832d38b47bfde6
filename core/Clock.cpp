#include "core/Clock.h"

#include <cmath>
#include <ctime>
#include <thread>

namespace altivue {
namespace {

// Intervals are measured on the monotonic clock: a step of the wall clock (NTP, a time set from a receiver)
// must not shorten or stretch them. Time of day is read from the wall clock where it is shown.
std::int64_t monotonicSeconds(long* nanos) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (nanos) *nanos = ts.tv_nsec;
    return static_cast<std::int64_t>(ts.tv_sec);
}

// Read during static initialisation, before main.
const std::int64_t startSecond = monotonicSeconds(nullptr);
std::atomic<ManualClock*> manualClock{nullptr};
// Only the thread that installed the manual clock moves it by sleeping; worker threads keep sleeping for
// real, so they cannot push a test's time forward behind its back.
std::atomic<std::thread::id> manualClockOwner{};

}  // namespace

std::int64_t getMilliseconds() {
    if (ManualClock* c = manualClock.load()) return c->now();
    long nanos = 0;
    std::int64_t s = monotonicSeconds(&nanos);
    return (s - startSecond) * 1000 + nanos / 1000000;
}

double getSeconds() {
    if (ManualClock* c = manualClock.load()) return static_cast<double>(c->now()) / 1000.0;
    long nanos = 0;
    std::int64_t s = monotonicSeconds(&nanos);
    return static_cast<double>(s - startSecond) + static_cast<double>(nanos) / 1e9;
}

void sleepMs(std::int32_t ms) {
    if (ms <= 0) return;
    if (isManualClockThread()) {
        manualClock.load()->advance(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool isManualClockThread() {
    return manualClock.load() && manualClockOwner.load() == std::this_thread::get_id();
}

double getBlinkPulse() {
    const auto m = static_cast<std::uint64_t>(getMilliseconds());
    const double a = static_cast<double>((m / 5) % 360);
    return std::fabs(std::sin(a * 3.14 / 180.0));
}

ScopedManualClock::ScopedManualClock(ManualClock& clock)
    : previous_(manualClock.exchange(&clock)), previousOwner_(manualClockOwner.exchange(std::this_thread::get_id())) {}

ScopedManualClock::~ScopedManualClock() {
    manualClockOwner.store(previousOwner_);
    manualClock.store(previous_);
}

}  // namespace altivue
