/*
 * Polls a serial or Bluetooth link for NMEA text and keeps the latest fix. lockAndRead takes the
 * connection from NotTried through Waiting to Connected, feeds what was read to the parser and
 * drops a link that stays silent. Consumers read the fix while holding consumerLock, which
 * lockAndRead takes and unlock releases.
 */
#include "sensors/ExternalRawDataSource.h"

#include "core/Clock.h"
#include "core/Geo.h"

namespace altivue {

namespace {

// Elapsed milliseconds on the wrapping 32-bit clock.
std::uint32_t elapsed(int now, int then) {
    return getTimeDiff(static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(then));
}

}  // namespace

ExternalRawDataSource::ExternalRawDataSource(const IDeviceDescriptor& descriptor, PointerHolder*, int bufferSize,
                                             int timeoutMs, int parserTimeoutMs)
    : timeoutMs(timeoutMs),
      buffer(static_cast<std::size_t>(bufferSize > 0 ? bufferSize : 1)),
      lastAttemptTime(static_cast<int>(getMilliseconds())),
      parser(std::make_unique<NmeaParser>(0, parserTimeoutMs)) {
    const auto* serial = descriptor.isSerial() ? dynamic_cast<const RS232Device*>(&descriptor) : nullptr;
    if (serial) {
        device = std::make_unique<RS232Socket>();
        deviceName = serial->path + ":" + std::to_string(serial->baud);
        description = "RS232 device: " + serial->path;
    } else {
        device = std::make_unique<RFCommSocket>();
        const auto* bluetooth = dynamic_cast<const BluetoothDevice*>(&descriptor);
        const std::string name = bluetooth ? bluetooth->name : std::string();
        deviceName = bluetooth ? bluetooth->address : std::string();
        description = "Bluetooth device: " + name + " | " + deviceName;
    }
    link = std::make_unique<ConcurrentComSocket>(device.get());
}

ExternalRawDataSource::~ExternalRawDataSource() {
    link->close();
    link.reset();  // joins the opener thread before the device goes
    device.reset();
}

void ExternalRawDataSource::lockAndRead(PointerHolder*, int nowMs) {
    // The device is read without blocking, so the lock is taken first: any consumer sees whole updates.
    consumerLock.lock();
    if (connection == NotTried ||
        (connection == Waiting && elapsed(nowMs, lastAttemptTime) > static_cast<std::uint32_t>(kRetryIntervalMs))) {
        lastAttemptTime = nowMs;
        // The first request only starts the opener thread's work and returns OpenRequested; a
        // later poll, more than 1000 ms on, picks up Opened. With the first call at 0 ms, the
        // connection is made at 1001 ms at the earliest.
        if (link->requestOpen(deviceName) == ConcurrentComSocket::Opened) {
            connection = Connected;
            connectedTime = lastDataTime = nowMs;
        } else {
            connection = Waiting;
            // The lock stays held on the early returns too, so the caller owes one unlock for each
            // call.
            return;
        }
    }
    if (connection != Connected) return;

    const std::int64_t n = link->read(buffer.data(), static_cast<int>(buffer.size()));
    lastText.assign(reinterpret_cast<const char*>(buffer.data()), n > 0 ? static_cast<std::size_t>(n) : 0);
    for (char c : lastText) {
        if (!parser->feed(c)) continue;
        gps = parser->getGPS();
        gpsAvailable = true;
        delivery = FixReceived;
    }
    if (n > 0) lastDataTime = nowMs;

    const auto timeout = static_cast<std::uint32_t>(timeoutMs);
    // Both limits must pass. With timeoutMs 5000, a link opened at 0 ms that sends nothing is
    // dropped after 15000 ms, while one that has run for a minute is dropped after 5000 ms of
    // silence.
    if (elapsed(nowMs, lastDataTime) > timeout && elapsed(nowMs, connectedTime) > timeout + kStartupGraceMs) {
        // A source that once delivered keeps FixReceived and so stays usable through later drops
        // and retries.
        if (delivery == NothingYet) delivery = GaveUp;
        connection = Waiting;
        link->close();
        lastAttemptTime = nowMs;
        // A silent receiver's last fix is no longer current: the fusion falls back to another source.
        gpsAvailable = false;
    }
}

bool ExternalRawDataSource::getGPS(GPS_Data& out) {
    out = gps;
    return gpsAvailable;
}

}  // namespace altivue
