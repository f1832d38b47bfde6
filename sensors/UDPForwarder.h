#pragma once
// Sends the new records of the routed sensors to other instances as "SDat" packets over UDP: by default to the
// IPv4 broadcast address (or the IPv6 all-nodes group), otherwise to a configured address. Each sensor's
// records are batched into as few datagrams as the buffer allows, at most one batch per interval.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sensors/FactorySettings.h"
#include "sensors/ISensor.h"
#include "sensors/Socket.h"

namespace altivue {

class SensorContext;
class SensorManager;

struct UDPForwarderSettings {
    bool ipv6 = false;
    bool broadcast = true;
    std::string targetAddress = "255.255.255.255";  // used when broadcast is off
    std::int32_t targetPort = 1991;
};

// The settings keys of a forwarder section with the dialog's labels and defaults.
extern const std::vector<SettingRow> kUDPForwarderRows;

class UDPForwarder : public ISensorForwarder {
public:
    static constexpr std::int32_t kDefaultIntervalMs = 37;
    static constexpr std::size_t kBufferStep = 1024;

    // routing: the sensor that serves each type; only types routed to a sensor are sent for it.
    UDPForwarder(SensorContext* context, const UDPForwarderSettings& settings,
                 const std::map<std::int32_t, ISensor*>& routing);
    ~UDPForwarder() override;
    UDPForwarder(const UDPForwarder&) = delete;
    UDPForwarder& operator=(const UDPForwarder&) = delete;

    // The first call creates the socket and sends nothing. A record that is new stays due until it has been
    // sent, so a frame skipped by the interval loses nothing.
    void forward(ISensor* sensor) override;
    void setInterval(std::int32_t milliseconds) override { interval_ = milliseconds; }
    std::string getName() const override { return "UDPForwarder"; }
    // Pausing also drops what is due, so nothing stale goes out on resume.
    void setPaused(bool paused) override;

    // True when this forwarder sent a datagram of exactly these bytes among its most recent ones: the UDP
    // sensor of the same instance skips such a datagram, which is its own data coming back.
    bool sentRecently(std::uint64_t fingerprint) const;
    static std::uint64_t fingerprint(const std::uint8_t* data, std::size_t size);

    // The address the datagrams go to, once the socket exists: FF02::1, the IPv4 broadcast address or the
    // configured one.
    const std::string& getDestination() const { return destination_; }
    std::size_t getBufferSize() const { return buffer_.size(); }

private:
    enum class State { SocketNotCreated, Sending };

    void createSocket();
    void send(std::size_t used);

    SensorContext* context_;  // not owned
    UDPForwarderSettings settings_;
    SocketPtr socket_;
    std::int32_t interval_ = kDefaultIntervalMs;
    bool paused_ = false;
    std::map<ISensor*, std::vector<std::int32_t>> typesBySensor_;
    std::map<ISensor*, std::int32_t> lastSendBySensor_;
    std::map<ISensor*, std::uint32_t> dueBySensor_;  // bit t: type t is new and not yet sent
    std::vector<std::uint8_t> buffer_;
    State state_ = State::SocketNotCreated;
    std::string destination_;
    // Fingerprints of the last datagrams sent, oldest overwritten first.
    std::array<std::uint64_t, 64> sent_{};
    std::size_t sentCount_ = 0;
    const char invalidAddressKey_ = 0;  // its address keys the timed message about a refused address
};

class UDPForwarderFactory : public ISensorForwarderFactory {
public:
    explicit UDPForwarderFactory(SensorManager& manager);

    // The settings dialog always starts from the defaults; on Ok the factory takes the entered values. Sensors
    // keep updating while it is open. A target address of the wrong family is refused with a message box and
    // the dialog shows again with what was entered. Without a context the defaults are taken as entered.
    bool settingsDialog() override;
    // Refreshes the routing, then reads the keys; a missing or empty key takes the dialog's default. False,
    // with a log line, when broadcast is off and the target address is no address of the chosen family.
    bool loadSettings(IniFile& ini, const std::string& section) override;
    bool saveSettings(IniFile& ini, const std::string& section) override;
    ISensorForwarder* createForwarder() override;
    std::string getName() const override { return "UDP"; }

    const UDPForwarderSettings& getSettings() const { return settings_; }
    const std::map<std::int32_t, ISensor*>& getRouting() const { return routing_; }

private:
    void refreshRouting();

    SensorManager& manager_;
    std::map<std::int32_t, ISensor*> routing_;
    UDPForwarderSettings settings_;
};

// True when text is an address of the family (dotted IPv4, or IPv6 groups).
bool isAddressOfFamily(const std::string& text, bool ipv6);
// The message for a target address that is no address of the family.
std::string invalidTargetAddressText(const std::string& text, bool ipv6);

}  // namespace altivue
