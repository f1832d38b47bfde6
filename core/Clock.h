#pragma once
// Time since program start on the monotonic clock (wall clock steps do not move it), with a seam for tests.

#include <atomic>
#include <cstdint>
#include <thread>

namespace altivue {

// Milliseconds since the start second (the monotonic clock's whole second read before main runs).
std::int64_t getMilliseconds();
// Its low 32 bits: the wrapping millisecond stamps records and sensors keep.
inline std::uint32_t getMilliseconds32() {
    return static_cast<std::uint32_t>(getMilliseconds());
}
// Seconds since the start second, with the fraction.
double getSeconds();
// Suspends the calling thread; on the thread that installed a manual clock it advances that clock instead.
void sleepMs(std::int32_t ms);
// True on the thread that installed a manual clock: its sleeps advance that clock.
bool isManualClockThread();
// |sin| pulse in [0, 1] that repeats every 900 ms, for flashing display elements.
double getBlinkPulse();

// A clock that tests set by hand. While installed, getMilliseconds, getSeconds and sleepMs use it.
class ManualClock {
public:
    explicit ManualClock(std::int64_t startMs = 0) : nowMs_(startMs) {}
    std::int64_t now() const { return nowMs_.load(); }
    void set(std::int64_t ms) { nowMs_.store(ms); }
    void advance(std::int64_t ms) { nowMs_.fetch_add(ms); }

private:
    std::atomic<std::int64_t> nowMs_;
};

// Installs a manual clock for the current scope and removes it again.
class ScopedManualClock {
public:
    explicit ScopedManualClock(ManualClock& clock);
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

private:
    ManualClock* previous_;
    std::thread::id previousOwner_;
};

}  // namespace altivue
