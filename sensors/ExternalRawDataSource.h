#pragma once
// The raw data source of an external satellite receiver on a serial line or Bluetooth serial link: reads
// NMEA sentences without blocking (the link opens on a thread of its own), offers the latest fix, drops a
// silent device and reopens it. It delivers no motion data.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sensors/ComSocket.h"
#include "sensors/ConcurrentComSocket.h"
#include "sensors/DeviceDescriptor.h"
#include "sensors/IRawSource.h"
#include "sensors/NmeaParser.h"

namespace altivue {

class ExternalRawDataSource : public IRawSource {
public:
    enum Connection : int { NotTried = 0, Connected = 1, Waiting = 2 };
    enum Delivery : int { FixReceived = 0, GaveUp = 1, NothingYet = 2 };
    static constexpr int kRetryIntervalMs = 1000;
    // A link is kept at least this long beyond timeoutMs after it opened, so a receiver can start up.
    static constexpr int kStartupGraceMs = 10000;

    // timeoutMs: silence after which the link is dropped; parserTimeoutMs: silence after which sentences
    // without a fix are taken over.
    ExternalRawDataSource(const IDeviceDescriptor& device, PointerHolder* context, int bufferSize, int timeoutMs,
                          int parserTimeoutMs);
    ~ExternalRawDataSource() override;
    ExternalRawDataSource(const ExternalRawDataSource&) = delete;
    ExternalRawDataSource& operator=(const ExternalRawDataSource&) = delete;

    bool hasMotionSensors() override { return false; }
    // Opens or reads the device (see the .cpp), then takes the consumer lock.
    void lockAndRead(PointerHolder* context, int nowMs) override;
    void unlock() override { consumerLock.unlock(); }
    // False only when the link was dropped before any sentence was ever accepted.
    bool isUsable() override { return delivery != GaveUp; }
    bool getAcceleration(Vector3d&) override { return false; }
    bool getGyro(Vector3d&) override { return false; }
    bool getMagneticField(Vector3d&) override { return false; }
    bool getRawMagneticField(Vector3d&) override { return false; }
    bool getGPS(GPS_Data& out) override;
    bool getRotation(Matrix3x3&) override { return false; }
    bool getDeltaRotation(Matrix3x3&, double&, double&) override { return false; }
    // The bytes of the last read.
    std::string getLastText() override { return lastText; }
    void setRotation(PointerHolder*, const Matrix3x3&) override {}
    void setGyroOffsets(PointerHolder*, double, double, double, double) override {}
    void setMagneticOffsets(PointerHolder*, double, double, double) override {}
    void setInstallationMatrix(PointerHolder*, const Matrix3x3&) override {}
    bool getExtraVector(PointerHolder*, Vector3d&) override { return false; }
    bool isConnected() override { return connection == Connected; }
    // "RS232 device: <path>" or "Bluetooth device: <name> | <address>".
    std::string getName() override { return description; }

    // What the link opens: "<path>:<baud>" for a serial device, the address for Bluetooth.
    const std::string& getDeviceName() const { return deviceName; }

private:
    std::unique_ptr<IComSocket> device;
    std::unique_ptr<ConcurrentComSocket> link;  // wraps device; destroyed first
    int timeoutMs;
    std::vector<std::uint8_t> buffer;
    int connection = NotTried;
    int connectedTime = 0;
    int lastDataTime = 0;
    int lastAttemptTime;
    std::string deviceName;
    std::string description;
    std::unique_ptr<NmeaParser> parser;
    std::mutex consumerLock;
    int delivery = NothingYet;
    std::string lastText;
    GPS_Data gps;
    bool gpsAvailable = false;
};

}  // namespace altivue
