#pragma once
// Smooths the satellite fixes of the fusion worker: keeps the fixes of the last three tau and averages
// position (on the unit sphere), altitude and the velocity vector with Gaussian weights by age. The result is
// a whole fix whose other fields are those of the newest one. A fix whose speed or track is not known
// (negative) takes no part in the velocity; while none in the window has one, the newest fix's own stands.
// Used on the fusion worker's thread only.

#include <cstdint>
#include <deque>

#include "sensors/GPSData.h"

namespace altivue {

class GpsLowPass {
public:
    // tau in seconds; the window is three tau.
    explicit GpsLowPass(double tau);

    // Takes a new fix (a fix with the time stamp of the current result is not taken again) and returns the
    // smoothed result. A fix older than the newest one clears the history first.
    GPS_Data filter(const GPS_Data& fix);
    // Replaces the newest fix by a completed one of the same time stamp (a later part of the same fix); a fix of
    // another stamp is taken as filter takes it.
    GPS_Data complete(const GPS_Data& fix);
    // Takes the newest fix out again (the worker does so when the plausibility filter refuses it).
    GPS_Data dropNewest();
    // Rebuilds the averaged fields of the result from the history.
    void recompute();

    int getCount() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry {
        std::uint32_t timeStamp;  // ms
        double longitude;
        double latitude;
        double altitude;
        double east;    // knots
        double north;   // knots
        bool velocity;  // speed and track known
    };

    static Entry entryOf(const GPS_Data& fix);

    double tau_;
    std::uint32_t window_;       // ms
    std::deque<Entry> entries_;  // oldest first
    GPS_Data result_;
};

}  // namespace altivue
