#include "platform/Battery.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace altivue {

namespace {

// The first line of a small attribute file, or the empty text when it cannot be read.
std::string readAttribute(const std::filesystem::path& folder, const char* name) {
    std::ifstream in(folder / name);
    std::string line;
    if (!in || !std::getline(in, line)) return std::string();
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    return line;
}

bool readNumber(const std::filesystem::path& folder, const char* name, double& value) {
    const std::string text = readAttribute(folder, name);
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str();
}

// The level from the percentage, or from the energy or charge counters when there is none.
float readLevel(const std::filesystem::path& folder) {
    double level = -1.0;
    double now = 0.0;
    double full = 0.0;
    if (readNumber(folder, "capacity", level)) {
        level /= 100.0;
    } else if ((readNumber(folder, "energy_now", now) && readNumber(folder, "energy_full", full) && full > 0) ||
               (readNumber(folder, "charge_now", now) && readNumber(folder, "charge_full", full) && full > 0)) {
        level = now / full;
    } else {
        return -1.0f;
    }
    return static_cast<float>(std::clamp(level, 0.0, 1.0));
}

BatteryState toState(const std::string& status) {
    if (status == "Discharging") return kBatteryUnplugged;
    // "Not charging" is a battery held below full while on external power.
    if (status == "Charging" || status == "Full" || status == "Not charging") return kBatteryCharging;
    return kBatteryUnknown;
}

}  // namespace

BatteryStatus Battery::read() const {
    std::error_code error;
    std::vector<std::filesystem::path> supplies;
    for (std::filesystem::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        supplies.push_back(it->path());
    }
    std::sort(supplies.begin(), supplies.end());
    for (const auto& supply : supplies) {
        if (readAttribute(supply, "type") != "Battery" || readAttribute(supply, "scope") == "Device") continue;
        BatteryStatus status;
        status.level = readLevel(supply);
        status.state = toState(readAttribute(supply, "status"));
        return status;
    }
    return BatteryStatus();
}

}  // namespace altivue
