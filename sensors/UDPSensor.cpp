/*
 * Receives forwarded sensor records over UDP and offers them as if the sensors were local. Each
 * update drains the socket, and every datagram that is not this instance's own is scanned for
 * packets, which are checked and then read into one long-lived record per type. Acceptance moves
 * the sequence reference, the new-data flag, the warning level and the time stamps together, and
 * the query methods judge freshness from those. The factory must load its settings before it
 * creates a sensor, because the sensor copies them.
 */
#include "sensors/UDPSensor.h"
#include "sensors/SensorContext.h"

#include <algorithm>
#include <cerrno>

#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/SensorManager.h"
#include "sensors/SensorPacket.h"
#include "sensors/UDPForwarder.h"
#include "ui/SettingsDialog.h"

namespace altivue {

namespace {

// The IPv6 receiver joins the all-routers group besides the all-nodes group its socket joins.
const char* const kIpv6AllRouters = "FF02::2";
constexpr std::int32_t kSensorNoticeLevel = 1;
constexpr std::int32_t kSensorNoticeMs = 40000;

// These values index kUDPSensorRows, so both must keep the same order.
enum SensorRow { kSensorIpv6Row, kSensorPortRow, kBufferRow, kTimeOutRow };

// The flag is off here, whereas the forwarder's dialog sets it to keep sensors running.
const SettingsLoopStyle kSensorDialogStyle{irr::video::SColor(0xff7f7f7f), false};

std::vector<std::int32_t> allTypes() {
    std::vector<std::int32_t> types;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) types.push_back(type);
    return types;
}

// A level the sender should not have sent vouches for nothing.
SensorWarningLevel toWarningLevel(std::int8_t level) {
    // The level arrives as a signed byte, so 0xff reads as -1 and becomes WRONG. The test relies
    // on GOOD and WRONG being the ends of the range.
    return level >= GOOD && level <= WRONG ? static_cast<SensorWarningLevel>(level) : WRONG;
}

}  // namespace

// The default port equals the forwarder's default target port, so two instances left at their
// defaults meet.
const std::vector<SettingRow> kUDPSensorRows = {
    {"ipv6", "Use Ipv6", "0", kCheckBoxRow},
    {"bindPort", "Bind to port: ", "1991", kIntegerRow},
    {"bufferSize", "Buffer Size: ", "1048576", kIntegerRow},
    {"timeOut", "Timeout (milliseconds): ", "500", kIntegerRow},
};

UDPSensor::UDPSensor(SensorManager& manager, const UDPSensorSettings& settings, const std::vector<std::int32_t>& types)
    : manager_(manager),
      settings_(settings),
      types_(types),
      lastUpdate_(static_cast<std::uint64_t>(getMilliseconds())),
      tell_(timedMessageSink(manager.getContext())) {
    // Records exist for every type, not just those in types_, because a packet's type is used
    // directly as the index. A slot left null makes handlePacket refuse packets of that type.
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        records_[static_cast<std::size_t>(type)].reset(manager_.createSensorData(type));
    }
    // Starting from the creation time gives every type one full time-out to receive its first
    // packet before it counts as stale.
    typeUpdate_.fill(lastUpdate_);
    postTimedMessage(manager_.getContext(), this, kNetworkRequiredText, kSensorNoticeLevel, kSensorNoticeMs);
}

UDPSensor::~UDPSensor() = default;

void UDPSensor::createSocket() {
    // Set before anything can fail, so creating and binding are tried only once; later updates see
    // the missing socket or bound_ and return.
    state_ = State::Receiving;
    logMessage("Creating server socket...\n");
    // socket_ owns the object; this second pointer keeps the IPv6 type, which is needed to join
    // the group below.
    Ipv6UDPSocket* ipv6Socket = nullptr;
    if (settings_.ipv6) {
        ipv6Socket = Ipv6UDPSocket::create(true);
        socket_.reset(ipv6Socket);
    } else {
        socket_.reset(Ipv4UDPSocket::create(true));
    }
    if (!socket_) {
        logMessage("Socket creation failed.\n");
        return;
    }
    bound_ = socket_->bind(settings_.bindPort) != -1;
    if (!bound_) {
        // errno is saved before logging, since a later library call may overwrite it.
        bindError_ = errno;
        logMessage("Socket bind failed.\n");
    }
    // The megabyte comes with the socket: a sensor that never receives does not hold it.
    receiveBuffer_.resize(kReceiveBufferSize);
    socket_->setBufferSizes(settings_.bufferSize, settings_.bufferSize);
    if (ipv6Socket) ipv6Socket->joinMulticastGroup(kIpv6AllRouters);
}

bool UDPSensor::update() {
    if (state_ == State::SocketNotCreated) {
        createSocket();
        return false;
    }
    if (!socket_) return false;
    // New-data flags last for one update: each call clears them, so a reader that skips a frame
    // misses the flag but still finds the record.
    newData_.fill(false);
    if (!bound_) {
        // The unbound socket stays as it is and nothing is received; the message is repeated
        // whenever portMessage_ says it is due.
        if (bindError_ != 0 && portMessage_.due(getMilliseconds()))
            postTimedMessage(manager_.getContext(), &bound_,
                             portUnavailableText(settings_.bindPort, bindError_, "The UDP sensor"), kPortMessageLevel,
                             kPortMessageMs);
        return false;
    }

    bool accepted = false;
    std::int64_t received = 0;
    // A result of zero or less ends the loop. When several packets of one type are waiting, each
    // is read into the same record and the last accepted one remains.
    while ((received = socket_->receive(receiveBuffer_.data(), static_cast<int>(receiveBuffer_.size()), 0)) > 0) {
        ++receivedDatagrams_;
        if (handleDatagram(receiveBuffer_.data(), static_cast<std::size_t>(received))) accepted = true;
    }
    return accepted;
}

bool UDPSensor::handleDatagram(const std::uint8_t* data, std::size_t size) {
    // Own data is dropped before the scan, so it can touch neither the records nor the sequence
    // reference.
    if (size <= sizeof kSensorPacketMagic || isOwnDatagram(data, size)) return false;
    bool accepted = false;
    std::size_t p = 0;
    // A magic with less than a header behind it cannot start a packet.
    while (p + kSensorPacketHeaderSize <= size) {
        if (isSensorPacketMagic(data + p)) {
            p = handlePacket(data, size, p, accepted);
        } else {
            // Searching byte by byte finds the next packet behind garbage. The loop must end,
            // because handlePacket returns at least the position past the magic.
            ++p;
        }
    }
    return accepted;
}

std::size_t UDPSensor::handlePacket(const std::uint8_t* data, std::size_t size, std::size_t offset, bool& accepted) {
    // A packet that fails a check is skipped past its magic only: its length field is not trusted, so
    // packets behind it are still found, and it never becomes the sequence reference.
    const std::size_t pastMagic = offset + sizeof kSensorPacketMagic;
    SensorPacketHeader header;
    // Nothing below checks the type or the payload size again before they are used as index and
    // length, so this call has to refuse values outside the records or the datagram.
    if (!readSensorPacketHeader(data, size, offset, header)) return pastMagic;
    const std::size_t packetSize = kSensorPacketHeaderSize + static_cast<std::size_t>(header.payloadSize);
    if (sensorPacketChecksum(data + offset, packetSize) != header.checksum) {
        logMessage("Wrong checksum\n");
        return pastMagic;
    }

    if (haveSequence_) {
        // The difference modulo 256: a packet up to 128 sequences behind is older than the data it would replace.
        const auto diff = static_cast<std::int8_t>(static_cast<std::uint8_t>(header.sequence - oldSequence_));
        // With 250 as reference, sequence 4 gives 10 and is newer across the wrap; with 10 as
        // reference, 5 gives -5 and is dropped. A difference of 0 passes, which is needed because
        // all packets of a batch share one sequence. After 27 drops in a row the 28th packet goes
        // on to the record check whatever its sequence.
        if (diff < 0 && outOfOrderCount_ < kMaxOutOfOrder) {
            ++outOfOrderCount_;
            logMessage("outOfOrder: seqNr=" + intToString(header.sequence) + " oldSeqNr=" + intToString(oldSequence_) +
                       " Diff=" + intToString(diff) + " Counter=" + intToString(outOfOrderCount_) + "\n");
            // The checksum has confirmed the length by now, so the whole packet can be skipped.
            return offset + packetSize;
        }
    }

    const auto type = static_cast<std::size_t>(header.type);
    ISensorData* record = records_[type].get();
    if (!record ||
        !record->deserialize(data + offset + kSensorPacketHeaderSize, static_cast<std::uint32_t>(header.payloadSize))) {
        // A damaged or implausible record: the last good one stays, flagged until a good one arrives.
        ++badRecords_;
        // The notice goes through tell_, which setMessageSink can replace.
        refusals_.refuse(getMilliseconds(), "The UDP sensor",
                         "data type " + intToString(header.type) + " damaged or out of range.", &refusals_, tell_);
        // Only the level changes: the time stamps and the sequence reference stay, so refused
        // records cannot keep a type looking fresh.
        warningLevels_[type] = WRONG;
        return offset + packetSize;
    }
    // Reached only after the record was read, so this packet becomes the reference for those after
    // it and the count of drops starts again.
    haveSequence_ = true;
    oldSequence_ = header.sequence;
    outOfOrderCount_ = 0;
    warningLevels_[type] = toWarningLevel(header.warningLevel);
    newData_[type] = true;
    lastUpdate_ = static_cast<std::uint64_t>(getMilliseconds());
    typeUpdate_[type] = lastUpdate_;
    accepted = true;
    return offset + packetSize;
}

// Compares the datagram with what every UDP forwarder of the manager sent lately. The hash runs
// over all bytes, so it is computed once at most and not at all without such a forwarder.
bool UDPSensor::isOwnDatagram(const std::uint8_t* data, std::size_t size) const {
    bool fingerprinted = false;
    std::uint64_t fingerprint = 0;
    for (std::int32_t i = 0; i < manager_.getForwarderCount(); ++i) {
        const auto* forwarder = dynamic_cast<const UDPForwarder*>(manager_.getForwarder(i));
        if (!forwarder) continue;
        if (!fingerprinted) {
            fingerprint = UDPForwarder::fingerprint(data, size);
            fingerprinted = true;
        }
        if (forwarder->sentRecently(fingerprint)) return true;
    }
    return false;
}

bool UDPSensor::hasNewData(std::int32_t type) const {
    return isSensorDataType(type) && newData_[static_cast<std::size_t>(type)];
}

// The record stays owned by the sensor and is refilled in place, so a held pointer remains valid
// as long as the sensor but its contents change with later updates.
ISensorData* UDPSensor::getData(std::int32_t type) {
    return isSensorDataType(type) ? records_[static_cast<std::size_t>(type)].get() : nullptr;
}

std::uint64_t UDPSensor::millisecondsSinceUpdate() const {
    return static_cast<std::uint64_t>(getMilliseconds()) - lastUpdate_;
}

SensorWarningLevel UDPSensor::getWarningLevel(std::int32_t type) const {
    const bool served = std::find(types_.begin(), types_.end(), type) != types_.end();
    if (!bound_ || !served || !isSensorDataType(type)) return WRONG;
    const auto slot = static_cast<std::size_t>(type);
    const std::uint64_t sinceType = static_cast<std::uint64_t>(getMilliseconds()) - typeUpdate_[slot];
    // At a time-out of 500, an age of 499 ms still gives the stored level and 500 gives WRONG. A
    // negative time-out is tested first, because the cast would turn it into a huge limit that is
    // never reached; zero makes every type WRONG.
    if (settings_.timeOut < 0 || sinceType >= static_cast<std::uint64_t>(settings_.timeOut)) return WRONG;
    return warningLevels_[slot];
}

std::string UDPSensor::getStatusText() const {
    // This is the age of the last packet of any type, so the text can say "Last Update" while a
    // single type has already timed out.
    const std::uint64_t elapsed = millisecondsSinceUpdate();
    const bool timedOut = settings_.timeOut < 0 || elapsed >= static_cast<std::uint64_t>(settings_.timeOut);
    return (timedOut ? "Timeout: " : "Last Update: ") + ulongToString(elapsed) + " ms";
}

int UDPSensor::getLocalPort() const {
    // The address is asked from the socket each time, because with bindPort 0 the chosen port is
    // not in the settings.
    if (!socket_ || !bound_ || socket_->updateLocalAddress() != 0) return 0;
    return socket_->localPort;
}

UDPSensorFactory::UDPSensorFactory(SensorManager& manager) : manager_(manager), types_(allTypes()) {}

// Changes affect only sensors created afterwards.
void UDPSensorFactory::loadSettings(IniFile& ini, const std::string& section) {
    settings_.ipv6 = toInt(settingOrDefault(ini, section, kUDPSensorRows[kSensorIpv6Row])) != 0;
    settings_.bindPort = toInt(settingOrDefault(ini, section, kUDPSensorRows[kSensorPortRow]));
    settings_.bufferSize = toInt(settingOrDefault(ini, section, kUDPSensorRows[kBufferRow]));
    settings_.timeOut = toInt(settingOrDefault(ini, section, kUDPSensorRows[kTimeOutRow]));
}

bool UDPSensorFactory::settingsDialog(IniFile& ini, const std::string& section) {
    SensorContext* context = manager_.getContext();
    if (!context) {
        // Without a context (tests) there is no GUI to ask: the rows count as filled and accepted unchanged.
        writeSettingRows(ini, section, kUDPSensorRows);
        return true;
    }
    // The dialog writes to the section, not to settings_, so loadSettings must follow before
    // createSensor uses the new values.
    return runSettingsDialog(context, ini, section, kUDPSensorRows, kForwardingHelpPage, kSensorDialogStyle);
}

ISensor* UDPSensorFactory::createSensor() {
    return new UDPSensor(manager_, settings_, types_);
}

}  // namespace altivue
