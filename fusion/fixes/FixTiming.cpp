#include "fusion/fixes/FixTiming.h"

#include <algorithm>
#include <cmath>

#include "core/Geo.h"

namespace altivue {
namespace {

// A receiver's time further than this (s) from where its lag puts it is a new clock (midnight, a new
// receiver, a time set): placed again without a verdict.
constexpr double kPlaceAgainS = 2.5;
// Above this ground speed (m/s) the distance between two fixes tells the interval between them, for
// intervals up to kLongestJudgedS; a receiver interval this far (s) from it is a step of the receiver's clock,
// unless the arrivals disagree with the distance as well (a position that jumped).
constexpr double kJudgedSpeed = 15.0;
constexpr double kLongestJudgedS = 5.0;
constexpr double kStepWithinS = 0.4;
// A lag beyond the least by more than this (s), and kLagSigmas of the lag's scatter, is a delay.
constexpr double kLagFloorS = 0.25;
constexpr double kLagSigmas = 4.0;
constexpr double kLagScatterRuns = 30.0;
// The least lag creeps up by this (s per s) towards the lags seen: the device's clock and the receiver's
// drift apart by tens of parts per million, and a delay kept for hours becomes the receiver's own.
constexpr double kLagCreep = 2e-4;
// The fixes' timing stays in doubt this long (s) after a step of the receiver's clock.
constexpr double kDoubtAfterStepS = 5.0;
// A delay held this long (s) within kSteadyWithinS of where it began is the receiver's latency from then on: the
// fixes are placed on their own time, so a steady latency only shifts when they arrive (a receiver or a link
// that settles on a longer lag would otherwise leave the fixes in doubt for the half hour the creep takes).
constexpr double kSteadyDelayS = 30.0;
constexpr double kSteadyWithinS = 0.15;

}  // namespace

double FixTiming::add(double arrival, double receiverTime, double latitude, double longitude, double speed) {
    if (hasPrevious_ && arrival == previousArrival_) {
        changed_ = false;
        return previousTime_;
    }
    double time = receiverTime + offset_;
    changed_ = false;
    if (!placed_ || std::fabs(arrival - time - leastLag_) > kPlaceAgainS) {
        changed_ = placed_;
        placed_ = true;
        offset_ = arrival - receiverTime;
        time = arrival;
        leastLag_ = 0.0;
        hasPrevious_ = false;
    }
    if (hasPrevious_ && speed >= kJudgedSpeed && previousSpeed_ >= kJudgedSpeed) {
        const double interval = time - previousTime_;
        const double arrived = arrival - previousArrival_;
        const double flown =
            getDistance(previousLongitude_, previousLatitude_, longitude, latitude) / ((speed + previousSpeed_) / 2.0);
        const double step = interval - flown;
        if (flown <= kLongestJudgedS && std::fabs(step) > kStepWithinS &&
            std::fabs(arrived - flown) < std::fabs(step)) {
            offset_ -= step;
            time -= step;
            steppedAt_ = arrival;
            changed_ = true;
        }
    }
    const double since = hasPrevious_ ? std::max(0.0, arrival - previousArrival_) : 0.0;
    lag_ = arrival - time - leastLag_;
    if (lag_ < 0.0) {
        leastLag_ += lag_;
        lag_ = 0.0;
    } else {
        const double creep = std::min(lag_, kLagCreep * since);
        leastLag_ += creep;
        lag_ -= creep;
    }
    bool delayed = lag_ > std::max(kLagFloorS, kLagSigmas * lagScatter());
    if (delayed && (!delayed_ || std::fabs(lag_ - delayBegan_) > kSteadyWithinS)) {
        delayedSince_ = arrival;
        delayBegan_ = lag_;
    } else if (delayed && arrival - delayedSince_ >= kSteadyDelayS) {
        leastLag_ += lag_;
        lag_ = 0.0;
        delayed = false;
    }
    if (!delayed) lagVariance_ += (lag_ * lag_ - lagVariance_) / kLagScatterRuns;
    changed_ = changed_ || delayed != delayed_;
    delayed_ = delayed;
    hasPrevious_ = true;
    previousArrival_ = arrival;
    previousTime_ = time;
    previousLatitude_ = latitude;
    previousLongitude_ = longitude;
    previousSpeed_ = speed;
    return time;
}

void FixTiming::forget() {
    placed_ = false;
    hasPrevious_ = false;
    changed_ = false;
}

bool FixTiming::doubted(double now) const {
    return delayed_ || now - steppedAt_ < kDoubtAfterStepS;
}

double FixTiming::lagScatter() const {
    return std::sqrt(lagVariance_);
}

}  // namespace altivue
