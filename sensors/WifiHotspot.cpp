/*
 * Supplies the fixed limited-broadcast address for UDP and answers both hotspot requests with
 * failure, keeping no state.
 */
#include "sensors/WifiHotspot.h"

namespace altivue {

namespace {
constexpr const char* kBroadcastAddress = "255.255.255.255";
}

std::string WifiHotspot::getBroadcastAddress() const {
    return kBroadcastAddress;
}

bool WifiHotspot::createHotspot() {
    return false;
}

bool WifiHotspot::joinHotspot() {
    return false;
}

}  // namespace altivue
