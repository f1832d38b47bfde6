/*
 * Keeps a short history of position fixes and turns it into one averaged fix. A new fix is
 * appended, a completed one overwrites the newest entry and a refused one is taken out; recompute
 * then trims the history and rewrites the averaged fields of result_. The entries stay in
 * ascending time order, and the stamp of result_ follows the newest entry, which is how a repeated
 * fix is recognised.
 */
#include "fusion/fixes/GpsLowPass.h"

#include <cmath>

#include "core/Geo.h"
#include "core/Logger.h"

namespace altivue {

GpsLowPass::GpsLowPass(double tau) : tau_(tau) {
    const double window = tau * 3.0 * 1000.0;
    // Converting a double outside the target's range is undefined, so such a window, or a NaN,
    // becomes 0, which keeps only the newest entry. A tau of 2 gives 6000 ms.
    window_ = window > 0.0 && window < 4.0e9 ? static_cast<std::uint32_t>(window) : 0;
}

GPS_Data GpsLowPass::filter(const GPS_Data& fix) {
    if (result_.timeStamp == fix.timeStamp) {
        return result_;
    }
    result_ = fix;
    const std::uint32_t stamp = static_cast<std::uint32_t>(fix.timeStamp);
    if (!entries_.empty()) {
        if (stamp < entries_.back().timeStamp) {
            logMessage("GPS Lowpass filter cleared.", kLogToBoth, 0);
            entries_.clear();
        } else if (stamp == entries_.back().timeStamp) {
            recompute();
            return result_;
        }
    }
    entries_.push_back(entryOf(fix));
    recompute();
    return result_;
}

GPS_Data GpsLowPass::complete(const GPS_Data& fix) {
    if (entries_.empty() || entries_.back().timeStamp != static_cast<std::uint32_t>(fix.timeStamp)) {
        return filter(fix);
    }
    result_ = fix;
    entries_.back() = entryOf(fix);
    recompute();
    return result_;
}

// Speed and track become east and north parts because directions cannot be averaged as numbers:
// tracks of 350 and 10 degrees at equal speed must give 0, not 180.
GpsLowPass::Entry GpsLowPass::entryOf(const GPS_Data& fix) {
    const double course = toRadians(fix.groundTrack);
    return {static_cast<std::uint32_t>(fix.timeStamp),
            fix.longitude,
            fix.latitude,
            fix.altitude,
            fix.groundSpeed * std::sin(course),
            fix.groundSpeed * std::cos(course),
            fix.groundSpeed >= 0.0 && fix.groundTrack >= 0.0};
}

GPS_Data GpsLowPass::dropNewest() {
    if (!entries_.empty()) {
        entries_.pop_back();
    }
    if (!entries_.empty()) {
        // With the stamp set back, filter does not take the removed fix for a repeat if it is
        // offered again.
        result_.timeStamp = static_cast<std::int32_t>(entries_.back().timeStamp);
        recompute();
    } else {
        result_.timeStamp = 0;
    }
    return result_;
}

void GpsLowPass::recompute() {
    if (entries_.empty()) {
        return;
    }
    const std::uint32_t newest = entries_.back().timeStamp;
    // A newest stamp of 10000 with a window of 6000 keeps entries from 4000 on; a newest of 3000
    // gives 0, as the unsigned subtraction would wrap. The newest entry is never below this limit,
    // so the loop cannot empty the deque.
    const std::uint32_t lowest = newest > window_ ? newest - window_ : 0;
    while (entries_.front().timeStamp < lowest) {
        entries_.pop_front();
    }
    double weights = 0.0;
    double velocityWeights = 0.0;
    Vector3d unit;
    double altitude = 0.0;
    double east = 0.0;
    double north = 0.0;
    for (const Entry& e : entries_) {
        const double w = gaussian(static_cast<double>(newest - e.timeStamp) / 1000.0, tau_);
        weights += w;
        // Summing unit vectors keeps the date line harmless: longitudes 179 and -179 average to
        // 180, not 0.
        unit += toUnitVector(e.longitude, e.latitude) * w;
        altitude += e.altitude * w;
        if (!e.velocity) continue;
        velocityWeights += w;
        east += e.east * w;
        north += e.north * w;
    }
    double azimuth = 0.0;
    double elevation = 0.0;
    toElevationAzimuth(unit / weights, azimuth, elevation);
    // The azimuth lies in [0, 360); positions are published west-negative.
    result_.longitude = wrap180(azimuth);
    result_.latitude = elevation;
    result_.altitude = altitude / weights;
    if (velocityWeights <= 0.0) return;
    east /= velocityWeights;
    north /= velocityWeights;
    result_.groundSpeed = std::sqrt(east * east + north * north);
    result_.groundTrack = wrap360(toDegrees(std::atan2(east, north)));
}

}  // namespace altivue
