/*
 * Turns gpsd's report stream into batches of locations for a sink. A poll reads the waiting
 * reports, keeps those that toLocation() accepts and hands them over in one call. The connection
 * pointer carries the state: non-null means open and streaming, null makes poll() retry at the set
 * interval. Nothing is locked, so start(), poll() and stop() must not overlap. Without libgps the
 * same methods form a backend that never connects.
 */
#include "sensors/backends/GpsdLocationBackend.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/Clock.h"

#if ALTIVUE_HAVE_GPSD
#include <gps.h>
#endif

namespace altivue {

#if ALTIVUE_HAVE_GPSD

namespace {

// Reports handled in one poll at most, so that a flood from gpsd cannot hold the source's thread.
constexpr int kMaxReadsPerPoll = 32;

// Maps NaN, which gpsd uses for an unknown value, and infinities to -1, the mark for unknown here.
double orUnknown(double value) {
    return std::isfinite(value) ? value : -1.0;
}

// The location of a report that carries a position; false for every other report. satellitesUsed: the count
// of the last sky report (negative before one).
bool toLocation(const gps_data_t& data, double now, int satellitesUsed, DeviceLocation& location) {
    const gps_fix_t& fix = data.fix;
    if (!(data.set & LATLON_SET) || fix.mode < MODE_2D) return false;
    if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude)) return false;
    location.time = now;
    location.latitude = fix.latitude;
    location.longitude = fix.longitude;
    // A 2D fix has no altitude of its own, so a finite altMSL counts only from a 3D fix on.
    const bool hasAltitude = fix.mode >= MODE_3D && std::isfinite(fix.altMSL);
    location.hasAltitude = hasAltitude;
    location.altitude = hasAltitude ? fix.altMSL : 0.0;
    location.verticalAccuracy = hasAltitude ? orUnknown(fix.epv) : -1.0;
    if (std::isfinite(fix.eph)) {
        location.horizontalAccuracy = fix.eph;
    } else if (std::isfinite(fix.epx) && std::isfinite(fix.epy)) {
        // Without a combined error the two horizontal ones are joined: 3 m and 4 m give 5 m.
        location.horizontalAccuracy = std::hypot(fix.epx, fix.epy);
    } else {
        location.horizontalAccuracy = -1.0;
    }
    location.satellitesUsed = satellitesUsed;
    location.speed = orUnknown(fix.speed);
    location.course = orUnknown(fix.track);
    if ((data.set & TIME_SET) && fix.time.tv_sec > 0) {
        location.fixTime = static_cast<double>(fix.time.tv_sec) + static_cast<double>(fix.time.tv_nsec) * 1e-9;
    }
    return true;
}

}  // namespace

struct GpsdLocationBackend::Connection {
    gps_data_t data{};
    std::vector<DeviceLocation> batch;
    int satellitesUsed = -1;  // from the sky reports, which come apart from the positions
};

bool GpsdLocationBackend::connect() {
    auto fresh = std::make_unique<Connection>();
    if (gps_open(host.c_str(), port.c_str(), &fresh->data) != 0) return false;
    // The session is already open here, so a refused stream must close it before the object is
    // dropped.
    if (gps_stream(&fresh->data, WATCH_ENABLE | WATCH_JSON, nullptr) != 0) {
        gps_close(&fresh->data);
        return false;
    }
    fresh->batch.reserve(kMaxReadsPerPoll);
    // Stored only after both steps succeeded, so disconnect() can rely on a non-null connection
    // having an open session.
    connection = std::move(fresh);
    return true;
}

void GpsdLocationBackend::disconnect() {
    if (!connection) return;
    gps_close(&connection->data);
    connection.reset();
}

void GpsdLocationBackend::poll(IDeviceSampleSink& sink) {
    if (!running) return;
    if (!connection) {
        const double now = getSeconds();
        if (now - lastAttempt < retryInterval) return;
        lastAttempt = now;
        if (!connect()) return;
    }
    gps_data_t& data = connection->data;
    std::vector<DeviceLocation>& batch = connection->batch;
    batch.clear();
    for (int i = 0; i < kMaxReadsPerPoll && gps_waiting(&data, 0); ++i) {
        // Cleared before each read, so that toLocation() does not take flags left by an earlier
        // report for new data.
        data.set = 0;
        if (gps_read(&data, nullptr, 0) < 0) {
            // gpsd went away: deliver what came before, then try again after the retry interval.
            if (!batch.empty()) sink.onLocations(batch.data(), static_cast<int>(batch.size()));
            // The batch lives inside the connection, so it had to be delivered before disconnect()
            // destroys it. Restarting the interval here keeps the next poll from reconnecting at
            // once.
            lastAttempt = getSeconds();
            disconnect();
            return;
        }
        // Updated before the conversion and kept between polls, so a position report without sky
        // data carries the latest count.
        if (data.set & SATELLITE_SET) connection->satellitesUsed = data.satellites_used;
        DeviceLocation location;
        if (toLocation(data, getSeconds(), connection->satellitesUsed, location)) batch.push_back(location);
    }
    if (!batch.empty()) sink.onLocations(batch.data(), static_cast<int>(batch.size()));
}

#else  // built without libgps: the location service is never there

struct GpsdLocationBackend::Connection {};

bool GpsdLocationBackend::connect() {
    return false;
}
void GpsdLocationBackend::disconnect() {
    connection.reset();
}
void GpsdLocationBackend::poll(IDeviceSampleSink& sink) {
    (void)sink;
}

#endif

GpsdLocationBackend::GpsdLocationBackend(std::string host, std::string port, double retryInterval)
    : host(std::move(host)), port(std::move(port)), retryInterval(retryInterval) {}

GpsdLocationBackend::~GpsdLocationBackend() {
    disconnect();
}

bool GpsdLocationBackend::start() {
    // Set before connecting and kept on failure, so that poll() goes on trying; the first retry
    // comes one interval after this attempt.
    running = true;
    lastAttempt = getSeconds();
    return connection || connect();
}

void GpsdLocationBackend::stop() {
    running = false;
    disconnect();
}

bool GpsdLocationBackend::isAvailable() const {
    return connection != nullptr;
}

}  // namespace altivue
