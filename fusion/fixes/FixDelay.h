#pragma once
// A fix arrives after it was made: the least delay seen so far places the fixes on the passes' clock, and may grow
// again slowly (kFixDelayCreep seconds per second of fixes), so that a receiver whose lag lengthens is followed.

#include <algorithm>

namespace altivue {

constexpr double kFixDelayCreep = 0.001;

// The delay after a fix of the given age (s: now less the fix's time), span (s) after the previous fix; known:
// whether previous holds a delay already.
inline double leastFixDelay(double previous, bool known, double age, double span) {
    return known ? std::min(age, previous + kFixDelayCreep * std::max(0.0, span)) : age;
}

}  // namespace altivue
