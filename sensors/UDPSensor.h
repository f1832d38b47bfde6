#pragma once
// Serves the records that another instance's UDP forwarder sends as "SDat" packets: each frame it drains the
// socket without waiting, checks every packet's header, checksum and sequence, and reads the payload into its
// own record of that type, with the sender's warning level.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sensors/FactorySettings.h"
#include "sensors/ISensor.h"
#include "sensors/SensorPacket.h"
#include "sensors/Socket.h"

namespace altivue {

class SensorContext;
class SensorManager;

struct UDPSensorSettings {
    bool ipv6 = false;
    std::int32_t bindPort = 1991;  // 0 lets the system choose a free port
    std::int32_t bufferSize = 1048576;
    std::int32_t timeOut = 500;  // milliseconds without an accepted packet before every type is WRONG
};

// The settings keys of a UDP sensor section with the dialog's labels and defaults.
extern const std::vector<SettingRow> kUDPSensorRows;

class UDPSensor : public ISensor {
public:
    static constexpr std::size_t kReceiveBufferSize = 1048576;
    // Packets behind the last accepted one dropped in a row before the next one is taken whatever its
    // sequence, so a restarted sender is followed again after about a second.
    static constexpr std::int32_t kMaxOutOfOrder = 27;

    // Makes one record of every type 0..17 through the manager's data factories; the socket is created by
    // the first update.
    UDPSensor(SensorManager& manager, const UDPSensorSettings& settings, const std::vector<std::int32_t>& types);
    ~UDPSensor() override;
    UDPSensor(const UDPSensor&) = delete;
    UDPSensor& operator=(const UDPSensor&) = delete;

    std::string getName() const override { return "UDPSensor"; }
    // The first call creates and binds the socket and returns false; later calls read every waiting datagram
    // and return true when at least one packet was accepted.
    bool update() override;
    bool hasNewData(std::int32_t type) const override;
    ISensorData* getData(std::int32_t type) override;
    bool supportsType(std::int32_t type) const override { return isSensorDataType(type); }
    std::vector<std::int32_t> getTypes() const override { return types_; }
    // WRONG when the socket is not bound, after the time-out or for a type not served; otherwise the level
    // of the last packet accepted for the type (GOOD before any: a type the sender never sends is flagged by its
    // staleness; WRONG after a refused record of the type).
    SensorWarningLevel getWarningLevel(std::int32_t type) const override;
    // "Last Update: <ms> ms" within the time-out, "Timeout: <ms> ms" after it.
    std::string getStatusText() const override;

    // Scans one datagram as update does; true when a packet was accepted. A datagram that a UDP forwarder
    // of the same sensor manager has just sent is this instance's own data coming back and is skipped whole.
    bool handleDatagram(const std::uint8_t* data, std::size_t size);
    // The port the socket is bound to; 0 before the first update or when binding failed.
    int getLocalPort() const;
    // Datagrams read from the socket so far, own ones included.
    std::uint64_t getReceivedDatagrams() const { return receivedDatagrams_; }
    // Packets with a correct frame whose record was refused (damaged, not finite or out of range).
    std::uint64_t getBadRecordCount() const { return badRecords_; }
    // Where refusals are told on screen; by default the manager's screen.
    void setMessageSink(TimedMessageSink tell) { tell_ = std::move(tell); }

private:
    enum class State { SocketNotCreated, Receiving };

    void createSocket();
    // Handles the packet whose magic is at offset; returns where the scan goes on.
    std::size_t handlePacket(const std::uint8_t* data, std::size_t size, std::size_t offset, bool& accepted);
    bool isOwnDatagram(const std::uint8_t* data, std::size_t size) const;
    std::uint64_t millisecondsSinceUpdate() const;

    SensorManager& manager_;
    UDPSensorSettings settings_;
    std::vector<std::int32_t> types_;
    SocketPtr socket_;
    bool bound_ = false;
    int bindError_ = 0;  // errno of the failed bind
    PortMessageRepeat portMessage_;
    std::array<bool, kSensorDataTypeCount> newData_{};
    std::array<std::unique_ptr<ISensorData>, kSensorDataTypeCount> records_;
    std::array<SensorWarningLevel, kSensorDataTypeCount> warningLevels_{};
    std::vector<std::uint8_t> receiveBuffer_;
    std::uint64_t lastUpdate_;
    // Per type: when its last packet was taken (at first: the sensor's creation). A type whose packets stop while
    // others go on turns WRONG at the time-out on its own.
    std::array<std::uint64_t, kSensorDataTypeCount> typeUpdate_{};
    // The sequence of the last accepted packet; none before the first, which becomes the reference.
    bool haveSequence_ = false;
    std::uint8_t oldSequence_ = 0;
    std::int32_t outOfOrderCount_ = 0;
    std::uint64_t receivedDatagrams_ = 0;
    std::uint64_t badRecords_ = 0;
    RefusalNotice refusals_;
    TimedMessageSink tell_;
    State state_ = State::SocketNotCreated;
};

class UDPSensorFactory : public ISensorFactory {
public:
    explicit UDPSensorFactory(SensorManager& manager);

    // A missing or empty key takes the dialog's default, so a bare section listens on port 1991.
    void loadSettings(IniFile& ini, const std::string& section) override;
    // Runs the settings dialog over the section (a missing key shows its default) as a modal loop; true when
    // Ok wrote the rows into the section. Without a context there is no GUI: the rows are written as filled.
    bool settingsDialog(IniFile& ini, const std::string& section) override;
    ISensor* createSensor() override;
    std::string getName() const override { return "UDP (forwarded data)"; }
    std::vector<std::int32_t> getTypes() const override { return types_; }
    bool supportsType(std::int32_t type) const override { return isSensorDataType(type); }

    const UDPSensorSettings& getSettings() const { return settings_; }

private:
    SensorManager& manager_;
    UDPSensorSettings settings_;
    std::vector<std::int32_t> types_;
};

}  // namespace altivue
