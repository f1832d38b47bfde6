#include "sensors/PositionMotionCheck.h"

#include <cmath>

namespace altivue {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadiusM = 6371000.0;
constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

double radians(double degrees) {
    return degrees * kPi / 180.0;
}

// Longitude difference in (-180, 180], across the date line.
double longitudeDifference(double to, double from) {
    double d = std::fmod(to - from, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return d;
}

}  // namespace

void PositionMotionCheck::reset() {
    samples_.clear();
    velocityKnown_ = false;
    verdict_ = Verdict::Unknown;
    misfit_ = allowance_ = 0.0;
}

void PositionMotionCheck::add(double time, double latitude, double longitude, double knots, double track) {
    if (!std::isfinite(time) || !std::isfinite(latitude) || !std::isfinite(longitude)) return;
    bool repeated = false;
    if (!samples_.empty()) {
        const double since = time - samples_.back().time;
        repeated = since == 0.0;
        if (since < 0.0 || since > kMaxGapS) reset();
    }
    const bool velocityGiven = std::isfinite(knots) && knots >= 0.0 && std::isfinite(track) && track >= 0.0;
    if (velocityGiven) {
        const double speed = knots * kMetresPerSecondPerKnot;
        vEast_ = speed * std::sin(radians(track));
        vNorth_ = speed * std::cos(radians(track));
        velocityKnown_ = true;
    }
    if (!velocityKnown_) return;
    // A report at the time of the newest one is a later part of the same fix (a receiver reporting a fix as it
    // reads each sentence) or the fix delivered again: it completes that sample instead of counting twice.
    // Dropping it instead would keep the velocity of the first part, which in a split fix is the fix before's.
    if (repeated) {
        Sample& newest = samples_.back();
        newest.latitude = latitude;
        newest.longitude = longitude;
        newest.vEast = vEast_;
        newest.vNorth = vNorth_;
        judge();
        return;
    }
    samples_.push_back({time, latitude, longitude, vEast_, vNorth_});
    // Keep the newest sample at or before the window's start, so that the span reaches the whole window.
    while (samples_.size() > 2 && samples_[1].time <= time - kWindowS) samples_.pop_front();
    judge();
}

void PositionMotionCheck::judge() {
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    if (last.time - first.time < kMinSpanS) return;
    // The velocity integrated between the samples (trapezoids), against the displacement.
    double east = 0.0;
    double north = 0.0;
    for (std::size_t i = 1; i < samples_.size(); ++i) {
        const Sample& a = samples_[i - 1];
        const Sample& b = samples_[i];
        const double dt = b.time - a.time;
        east += (a.vEast + b.vEast) * 0.5 * dt;
        north += (a.vNorth + b.vNorth) * 0.5 * dt;
    }
    const double movedNorth = radians(last.latitude - first.latitude) * kEarthRadiusM;
    const double movedEast = radians(longitudeDifference(last.longitude, first.longitude)) * kEarthRadiusM *
                             std::cos(radians((first.latitude + last.latitude) * 0.5));
    misfit_ = std::hypot(movedEast - east, movedNorth - north);
    allowance_ = kPositionNoiseM + kVelocityShare * std::hypot(east, north);
    verdict_ = misfit_ > allowance_ ? Verdict::Disagrees : Verdict::Agrees;
}

}  // namespace altivue
