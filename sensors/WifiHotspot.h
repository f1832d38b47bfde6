#pragma once
// Network help for UDP forwarding: the IPv4 broadcast address, and creating or joining a wifi hotspot,
// which this platform does not offer (the user connects through the system's own network settings).

#include <string>

namespace altivue {

class SensorContext;

class WifiHotspot {
public:
    explicit WifiHotspot(SensorContext* context) : context(context) {}

    // The destination of the UDP forwarder's IPv4 broadcasts.
    std::string getBroadcastAddress() const;
    // Not available on this platform: both report failure and change nothing.
    bool createHotspot();
    bool joinHotspot();

private:
    [[maybe_unused]] SensorContext* context;  // not owned
};

}  // namespace altivue
