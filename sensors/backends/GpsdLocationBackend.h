#pragma once
// The location service of a Linux machine: gpsd, reached through libgps on the local host. Every position
// report (TPV) with a position becomes one location, stamped with the time it was received, with the count of
// satellites in use from the last sky report (SKY). When gpsd is not running or goes away the backend reports
// itself unavailable and tries again once per retry interval.

#include <memory>
#include <string>

#include "sensors/DeviceBackends.h"

namespace altivue {

class GpsdLocationBackend : public ILocationBackend {
public:
    GpsdLocationBackend(std::string host = "localhost", std::string port = "2947", double retryInterval = 1.0);
    ~GpsdLocationBackend() override;
    GpsdLocationBackend(const GpsdLocationBackend&) = delete;
    GpsdLocationBackend& operator=(const GpsdLocationBackend&) = delete;

    // Connects and asks gpsd to stream its reports; false when gpsd cannot be reached now.
    bool start() override;
    // Reconnects when due, then delivers the reports that are waiting, without blocking.
    void poll(IDeviceSampleSink& sink) override;
    void stop() override;
    bool isAvailable() const override;

private:
    struct Connection;
    bool connect();
    void disconnect();

    std::string host;
    std::string port;
    double retryInterval;
    bool running = false;
    double lastAttempt = 0.0;
    std::unique_ptr<Connection> connection;  // null while not connected
};

}  // namespace altivue
