#pragma once
// The device battery's level and state, read from the kernel's power-supply class folder. The folder is
// settable so tests can read a fake tree.

#include <cstdint>
#include <string>

namespace altivue {

enum BatteryState : std::int32_t {
    kBatteryUnknown = 0,
    kBatteryUnplugged = 1,
    kBatteryCharging = 2,  // charging or full: on external power
};

struct BatteryStatus {
    float level = -1.0f;  // 0..1, negative when unknown
    BatteryState state = kBatteryUnknown;
};

class Battery {
public:
    static constexpr const char* kDefaultRoot = "/sys/class/power_supply";

    explicit Battery(std::string root = kDefaultRoot) : root_(std::move(root)) {}

    void setRoot(const std::string& root) { root_ = root; }
    const std::string& getRoot() const { return root_; }

    // The first system battery in name order (batteries of attached devices such as a mouse are skipped);
    // with none, level -1 and state unknown.
    BatteryStatus read() const;

private:
    std::string root_;
};

}  // namespace altivue
