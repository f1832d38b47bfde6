/*
 * Decides whether a satellite fix is taken, by passing it through a chain of subfilters and
 * remembering the last accepted one. The subfilter here derives an acceleration from three
 * successive fixes and compares its strength with the measured one, then its direction with that
 * of the fix before. Subfilters keep state between calls, so fixes must come in time order, and a
 * refusal must leave that state as it was. Refusals do not last for ever: after kRefuseWindowMs
 * without an acceptance the chain is reset and the fix taken.
 */
#include "fusion/fixes/GpsFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "sensors/DeviceBackends.h"

namespace altivue {
namespace {

constexpr double kTimeEpsilon = 1e-8;
// GPS accelerations weaker than a quarter g carry no usable direction.
constexpr double kStrongAcceleration = kGravity / 4.0;
// Turn of the derived acceleration between judged fixes: 59 degrees is Good, 80 passes as
// Doubtful, 110 or more is refused.
constexpr double kGoodTurnDegrees = 60.0;
constexpr double kDoubtfulTurnDegrees = 110.0;

}  // namespace

void GpsFilter::addSubfilter(std::unique_ptr<IGPS_Subfilter> subfilter) {
    subfilters_.push_back(std::move(subfilter));
}

void GpsFilter::reset() {
    hasLastFix_ = false;
    lastFix_ = GPS_Data();
    acceptedMs_ = 0;
    refusedTimeStamp_ = 0;
    for (auto& s : subfilters_) {
        s->reset();
    }
}

int GpsFilter::filter(const GPS_Data& fix, double time) {
    // The first fix becomes its own predecessor, so the comparison below accepts it without asking
    // the subfilters.
    if (!hasLastFix_) {
        hasLastFix_ = true;
        lastFix_ = fix;
    }
    // An unmoved position is accepted unchecked, and the subfilters do not see it; only the stored
    // fix is renewed.
    if (fix.latitude == lastFix_.latitude && fix.longitude == lastFix_.longitude && fix.altitude == lastFix_.altitude) {
        lastFix_ = fix;
        return Accepted;
    }
    if (fix.timeStamp == lastFix_.timeStamp) {
        return SameTimeStamp;
    }
    // A refused fix offered again keeps its verdict, so the subfilters do not process it twice.
    if (fix.timeStamp == refusedTimeStamp_) {
        return Refused;
    }
    bool passed = true;
    for (auto& s : subfilters_) {
        if (!s->check(fix, time)) {
            passed = false;
            break;
        }
    }
    const std::uint32_t nowMs = static_cast<std::uint32_t>(getMilliseconds());
    if (!passed) {
        // Once the window has passed, the subfilters' history is taken to be outdated: they start
        // afresh and this fix is accepted despite the refusal.
        if (getTimeDiff(nowMs, acceptedMs_) < kRefuseWindowMs) {
            refusedTimeStamp_ = fix.timeStamp;
            return Refused;
        }
        for (auto& s : subfilters_) {
            s->reset();
        }
    }
    acceptedMs_ = nowMs;
    lastFix_ = fix;
    return Accepted;
}

// The lowest state value among the subfilters wins; without subfilters the result is Good.
int GpsFilter::getQuality() const {
    int quality = IGPS_Subfilter::Good;
    for (const auto& s : subfilters_) {
        quality = std::min(quality, s->getState());
    }
    return quality;
}

Extended_Acceleration_Subfilter::Extended_Acceleration_Subfilter(double allowedDifference)
    : allowed_(allowedDifference),
      gpsAcceleration_(Vector3d(0.0, 0.0, 0.0), nullptr, nullptr, false, 0.0, 0.05, 1.0),
      measured_(0.001, 60.0) {}

// With both stored fixes gone, the next two fixes pass unjudged, since an acceleration needs
// three.
void Extended_Acceleration_Subfilter::reset() {
    newest_ = StoredFix();
    previous_ = StoredFix();
    hasDirection_ = false;
}

void Extended_Acceleration_Subfilter::addAcceleration(const Vector3d& acceleration, double time) {
    measured_.add(acceleration, time);
}

// Takes back the sample that check() has just added, so a refused fix does not weigh on later
// values. Returns false for check() to pass on.
bool Extended_Acceleration_Subfilter::refuse() {
    gpsAcceleration_.dropNewest();
    state_ = Bad;
    return false;
}

bool Extended_Acceleration_Subfilter::check(const GPS_Data& fix, double t) {
    // Time since the last call, refused fixes included, whereas t - t0 below runs from the last
    // fix that passed.
    const double d = t - previousCall_;
    previousCall_ = t;
    if (newest_.present && previous_.present) {
        const double t0 = newest_.time;
        const double t1 = previous_.time;
        // The new fix is the origin of the local projection, with height on the y axis.
        const Vector3d f(0.0, fix.altitude, 0.0);
        const Vector3d p0 = getLocalProjection(fix.longitude, fix.latitude, newest_.longitude, newest_.latitude,
                                               newest_.altitude, kLocalHalfSize);
        const Vector3d p1 = getLocalProjection(fix.longitude, fix.latitude, previous_.longitude, previous_.latitude,
                                               previous_.altitude, kLocalHalfSize);
        // Time between the midpoints of the two legs, which equals (t - t1) / 2. Fixes at 0, 1 and
        // 2 s give 1.5 - 0.5 = 1 s.
        const double tm = (t0 + t) / 2.0 - (t0 + t1) / 2.0;
        // These differences are divisors below. No sample has been added yet, so refuse() would
        // drop an earlier one here.
        if (std::fabs(t - t0) <= kTimeEpsilon || std::fabs(t0 - t1) <= kTimeEpsilon || std::fabs(tm) <= kTimeEpsilon ||
            std::fabs(t - t1) <= kTimeEpsilon) {
            logPrintf("Time invalid: tmt0: %f, t0mt1: %f, tmt: %f, t-t1: %f, t: %f, t0: %f, t1: %f\n", t - t0, t0 - t1,
                      tm, t - t1, t, t0, t1);
            state_ = Bad;
            return false;
        }
        // Change of mean velocity between the legs: 50 m and then 52 m in 1 s each give 2 m/s^2.
        const Vector3d a = ((f - p0) / (t - t0) - (p0 - p1) / (t0 - t1)) / tm;
        gpsAcceleration_.addSample(Vector3d(0.0, -kGravity, 0.0) - a, t);
        const Vector3d g = gpsAcceleration_.getValue();
        Vector3d m(0.0, -kGravity, 0.0);
        // The average spans the same two midpoints as the derived acceleration; without one, plain
        // gravity stands in.
        if (!measured_.getAverage((t1 + t0) / 2.0, (t + t0) / 2.0, (t + t0) / 2.0, 1e-8, m)) {
            m.set(0.0, -kGravity, 0.0);
        }
        // Only lengths are compared, so the two vectors need not share axes.
        const double e = std::fabs(g.getLength() - m.getLength());
        // A position error enters a second difference divided by the time squared, so the limit
        // scales alike: four times allowed_ at 0.5 s, a quarter at 2 s.
        const double allowed = allowed_ / (d * d);
        // A non-finite difference (a broken fix) is refused too.
        if (!(e <= allowed)) {
            std::ostringstream line;
            line << "Acceleration difference too high: " << e << " m/s^2, allowed:" << allowed
                 << " m/s^2 gpsPeriod:" << d << "\n";
            logMessage(line.str(), kLogToBoth, 0);
            return refuse();
        }
        const double length = g.getLength();
        if (length >= kStrongAcceleration) {
            const Vector3d unit = g / length;
            if (hasDirection_) {
                // Rounding can carry the product just past 1, where acos gives NaN and the fix
                // would be refused.
                const double cosine = std::max(-1.0, std::min(1.0, direction_.dotProduct(unit)));
                const double angle = toDegrees(std::acos(cosine));
                if (angle < kGoodTurnDegrees) {
                    state_ = Good;
                } else if (angle < kDoubtfulTurnDegrees) {
                    state_ = Doubtful;
                } else {
                    std::ostringstream line;
                    line << "Rapid angle change: " << angle << "\n";
                    logMessage(line.str(), kLogToBoth, 0);
                    return refuse();
                }
            }
            hasDirection_ = true;
            direction_ = unit;
            directionTime_ = t;
        }
    }
    // Reached only by fixes that pass, so after a refusal the next fix is still measured against
    // the last two good ones. previous_ must be set first, or the older fix is lost.
    previous_ = newest_;
    newest_ = {true, fix.longitude, fix.latitude, fix.altitude, t};
    return true;
}

}  // namespace altivue
