#pragma once
// Each fix on its own time: the receiver's time of the fix placed on the worker's clock, and checked against
// when the fix arrived. Two faults look alike in the arrival's lag behind the fix's time and are told apart by
// the fix's own motion: a receiver clock that steps moves the fix's time but not the distance flown between two
// fixes (the distance over the ground speed is the true interval); a delivery that lags keeps the intervals and
// the distances and only lags. A stepped clock is placed again; a lag beyond the scatter the arrivals showed
// before is a delay, and what is measured from fixes cannot be trusted while it changes; one that holds steady for
// half a minute is the receiver's latency from then on.
// Belongs to the fusion worker's thread.

namespace altivue {

class FixTiming {
public:
    // One fix: its arrival on the worker's clock (s), the receiver's time of it (s of its own clock; a time of
    // day), its position (degrees) and ground speed (m/s; negative: not known). Returns the fix's time on the
    // worker's clock. The same fix again (the same arrival) is not judged again.
    double add(double arrival, double receiverTime, double latitude, double longitude, double speed);
    // A fix without a time of its own: the next one places the receiver's clock again.
    void forget();

    // Whether the fixes' timing is in doubt at time now (s): they lag by more than their arrivals' scatter
    // allows, or the receiver's clock stepped a moment ago.
    bool doubted(double now) const;
    // Whether the newest fix's timing changed (a step, or a delay began): what was measured over the span
    // before it is not comparable with what follows.
    bool changed() const { return changed_; }
    // How much later (s) the newest fix arrived than the least lag seen, and that lag's learned scatter.
    double lag() const { return lag_; }
    double lagScatter() const;

private:
    bool placed_ = false;
    double offset_ = 0.0;  // worker clock less the receiver's
    bool hasPrevious_ = false;
    double previousArrival_ = 0.0;
    double previousTime_ = 0.0;  // the previous fix's time on the worker's clock
    double previousLatitude_ = 0.0, previousLongitude_ = 0.0, previousSpeed_ = -1.0;
    double leastLag_ = 0.0;  // of arrival less placed time
    double lagVariance_ = 0.0;
    double lag_ = 0.0;
    bool delayed_ = false;
    double delayedSince_ = 0.0;  // arrival at which the delay, as it stands, began
    double delayBegan_ = 0.0;    // its lag then
    bool changed_ = false;
    double steppedAt_ = -1e9;
};

}  // namespace altivue
