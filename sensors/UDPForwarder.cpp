/*
 * Collects which records of each routed sensor are new, packs them into datagrams and sends them
 * once the interval has passed. The factory turns settings and the current sensor routing into a
 * forwarder, which works on its own copies of both. Each forward call first notes new records as
 * due bits and only then decides whether it may send, so the socket set-up and the interval delay
 * records without losing them. Every datagram sent leaves a fingerprint, by which the UDP sensor
 * recognises data that comes back to its own instance.
 */
#include "sensors/UDPForwarder.h"

#include <algorithm>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/SensorContext.h"
#include "sensors/SensorManager.h"
#include "sensors/SensorPacket.h"
#include "sensors/WifiHotspot.h"
#include "ui/CMBox.h"
#include "ui/SettingsDialog.h"

namespace altivue {

namespace {

const char* const kIpv6AllNodes = "FF02::1";
constexpr std::int32_t kForwarderNoticeLevel = 1;
constexpr std::int32_t kForwarderNoticeMs = 40000;
constexpr std::int32_t kAlarmLevel = 3;
constexpr std::int32_t kInvalidAddressMessageMs = 20000;

// These values index kUDPForwarderRows, so both must keep the same order.
enum ForwarderRow { kForwarderIpv6Row, kBroadcastRow, kAddressRow, kForwarderPortRow };

// Sensors keep receiving and forwarding while the dialog is open.
const SettingsLoopStyle kForwarderDialogStyle{irr::video::SColor(0xff7f7f7f), true};

bool isSet(const std::string& text) {
    return toInt(text) != 0;
}

}  // namespace

const std::vector<SettingRow> kUDPForwarderRows = {
    {"Ipv6", "Use Ipv6", "0", kCheckBoxRow},
    {"Broadcast", "Use broadcast address", "1", kCheckBoxRow},
    {"TargetAddress", "Target address (if no broadcast): ", "255.255.255.255", kTextRow},
    {"TargetPort", "Target port: ", "1991", kIntegerRow},
};

// For IPv4 only the success of the parse counts; the parsed number is discarded.
bool isAddressOfFamily(const std::string& text, bool ipv6) {
    if (ipv6) return isIpv6Text(text);
    std::uint32_t address = 0;
    return parseIpv4Text(text, address);
}

std::string invalidTargetAddressText(const std::string& text, bool ipv6) {
    return std::string("UDP forwarding is off: the target address \"") + text + "\" is not an " +
           (ipv6 ? "IPv6" : "IPv4") + " address.";
}

UDPForwarder::UDPForwarder(SensorContext* context, const UDPForwarderSettings& settings,
                           const std::map<std::int32_t, ISensor*>& routing)
    : context_(context), settings_(settings), buffer_(kBufferStep) {
    // Turns the routing round, from a sensor per type to a list of types per sensor: {1: A, 2: B,
    // 5: A} becomes A: 1, 5 and B: 2. A sensor missing from the result is ignored by forward.
    for (const auto& route : routing) {  // ascending type order
        if (!route.second) continue;
        typesBySensor_[route.second].push_back(route.first);
        lastSendBySensor_[route.second] = 0;
    }
    postTimedMessage(context_, this, kNetworkRequiredText, kForwarderNoticeLevel, kForwarderNoticeMs);
}

UDPForwarder::~UDPForwarder() = default;

void UDPForwarder::setPaused(bool paused) {
    paused_ = paused;
    if (paused_) dueBySensor_.clear();
}

void UDPForwarder::createSocket() {
    // The state changes before anything can fail, so set-up is tried once per forwarder. After a
    // failure socket_ stays null and forward returns without sending.
    state_ = State::Sending;
    logMessage("Creating server socket...\n");
    if (settings_.broadcast) {
        // The addresses chosen for broadcast pass through the same family check below as a
        // configured one.
        destination_ = settings_.ipv6 ? kIpv6AllNodes : WifiHotspot(context_).getBroadcastAddress();
    } else {
        destination_ = settings_.targetAddress;
    }
    logMessage("finalTargetAddress: " + destination_ + "\n");
    // A mistyped address must never turn into a broadcast: refuse it before a socket exists.
    if (!isAddressOfFamily(destination_, settings_.ipv6)) {
        const std::string text = invalidTargetAddressText(destination_, settings_.ipv6);
        logMessage(text + "\n");
        postTimedMessage(context_, &invalidAddressKey_, text, kAlarmLevel, kInvalidAddressMessageMs);
        return;
    }
    if (settings_.ipv6) {
        socket_.reset(Ipv6UDPSocket::create(true));
    } else {
        socket_.reset(Ipv4UDPSocket::create(true));
    }
    if (!socket_) {
        logMessage("Socket creation failed.\n");
        return;
    }
    // A socket without a usable destination is dropped, which leaves forward in the same silent
    // state as a failed creation.
    if (!socket_->setDestination(destination_, settings_.targetPort)) socket_.reset();
}

void UDPForwarder::forward(ISensor* sensor) {
    const auto types = typesBySensor_.find(sensor);
    // New data is noted before any of the early returns below, since a sensor may report a record
    // as new for one frame only. While paused nothing is noted.
    if (types != typesBySensor_.end() && !paused_) {
        std::uint32_t& due = dueBySensor_[sensor];
        for (std::int32_t type : types->second) {
            // Type 5 sets bit 5, value 32. The mask has 32 bits, so a type must lie in 0..31; the
            // factory's routing holds only types below kSensorDataTypeCount.
            if (sensor->hasNewData(type)) due |= 1u << type;
        }
    }

    if (state_ == State::SocketNotCreated) {
        createSocket();
        return;
    }
    if (!socket_ || paused_ || types == typesBySensor_.end()) return;
    std::uint32_t& due = dueBySensor_[sensor];
    if (due == 0) return;

    const std::int64_t now = getMilliseconds();
    std::int32_t& lastSend = lastSendBySensor_[sensor];
    // Both times are cut to 32 bits in the same way, so the stored value can be compared with the
    // current one although the clock itself is wider.
    const irr::u32 elapsed = getTimeDiff(static_cast<irr::u32>(now), static_cast<irr::u32>(lastSend));
    // The comparison is strict: with an interval of 37, a call after 37 ms still waits and one
    // after 38 ms sends. The due bits stay set meanwhile.
    if (static_cast<std::int64_t>(elapsed) <= interval_) return;
    lastSend = static_cast<std::int32_t>(now);

    // One sequence value for the whole batch.
    const std::uint8_t sequence = sensorPacketSequence(now, interval_);
    std::size_t used = 0;
    for (std::int32_t type : types->second) {
        const std::uint32_t bit = 1u << type;
        if ((due & bit) == 0) continue;
        due &= ~bit;
        ISensorData* record = sensor->getData(type);
        if (!record) continue;
        std::int32_t n = 0;
        const std::uint8_t* payload = record->serialize(n);
        if (n < 0) continue;
        const std::size_t packetSize = kSensorPacketHeaderSize + static_cast<std::size_t>(n);
        // The batch goes out first if this packet would fill the buffer: with 600 bytes used, a
        // 500-byte packet makes 1100, which is not below 1024, so the 600 are sent and the packet
        // starts a new datagram.
        if (used > 0 && used + packetSize >= buffer_.size()) {
            send(used);
            used = 0;
        }
        // A datagram always stays smaller than the buffer.
        while (packetSize >= buffer_.size()) buffer_.assign(buffer_.size() + kBufferStep, 0);
        const auto level = static_cast<std::int8_t>(sensor->getWarningLevel(type) & 0xff);
        used += writeSensorPacket(buffer_.data() + used, type, level, sequence, payload, n);
    }
    // Sends the last, partly filled datagram; used is 0 when no due type gave a packet.
    if (used > 0) send(used);
}

void UDPForwarder::send(std::size_t used) {
    socket_->send(buffer_.data(), static_cast<int>(used));
    // The array works as a ring of 64: the 65th datagram overwrites slot 0. The fingerprint must
    // cover exactly the bytes sent, or the returning datagram would not match.
    sent_[sentCount_ % sent_.size()] = fingerprint(buffer_.data(), used);
    ++sentCount_;
}

std::uint64_t UDPForwarder::fingerprint(const std::uint8_t* data, std::size_t size) {
    // FNV-1a over the bytes, then the size.
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        // Overflow is intended, as the hash is defined modulo 2^64.
        hash *= 1099511628211ull;
    }
    hash ^= static_cast<std::uint64_t>(size);
    hash *= 1099511628211ull;
    return hash;
}

bool UDPForwarder::sentRecently(std::uint64_t fingerprintValue) const {
    // Only slots already written are searched, so the zeros of a fresh array cannot match: 3 slots
    // after 3 sends, all 64 after 100.
    const std::size_t count = std::min(sentCount_, sent_.size());
    return std::find(sent_.begin(), sent_.begin() + static_cast<std::ptrdiff_t>(count), fingerprintValue) !=
           sent_.begin() + static_cast<std::ptrdiff_t>(count);
}

UDPForwarderFactory::UDPForwarderFactory(SensorManager& manager) : manager_(manager) {}

void UDPForwarderFactory::refreshRouting() {
    routing_.clear();
    // The sensor at index 0 stands for "no sensor", so types it serves stay out of the routing and
    // are never forwarded.
    const ISensor* nullSensor = manager_.getSensorAt(0);
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        ISensor* sensor = manager_.getSensor(type);
        if (sensor && sensor != nullSensor) routing_[type] = sensor;
    }
}

bool UDPForwarderFactory::settingsDialog() {
    refreshRouting();
    // The dialog always starts from the defaults and writes what is entered into its own store.
    IniFile entered;
    SensorContext* context = manager_.getContext();
    if (!context) {
        // Without a context (tests) there is no GUI to ask: the defaults count as entered and accepted.
        writeSettingRows(entered, "", kUDPForwarderRows);
        return loadSettings(entered, "");
    }
    SettingsDialog dialog(context, "", kUDPForwarderRows, kForwardingHelpPage);
    dialog.loadValues(entered);
    while (runSettingsDialog(context, dialog, kForwarderDialogStyle)) {
        // loadSettings overwrites settings_ even when it refuses, so the old values are kept
        // aside. The reason has to be built before they are restored, because it quotes the
        // refused address.
        const UDPForwarderSettings before = settings_;
        if (loadSettings(entered, "")) return true;
        // A refused address is not taken: the dialog shows again with what was entered, under the reason.
        const std::string reason = invalidTargetAddressText(settings_.targetAddress, settings_.ipv6);
        settings_ = before;
        dialog.loadValues(entered);
        new CMBox(context->device, toWide(reason).c_str(), L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
    }
    // On cancel the earlier settings remain; only the routing has been refreshed.
    return false;
}

bool UDPForwarderFactory::loadSettings(IniFile& ini, const std::string& section) {
    refreshRouting();
    settings_.ipv6 = isSet(settingOrDefault(ini, section, kUDPForwarderRows[kForwarderIpv6Row]));
    settings_.broadcast = isSet(settingOrDefault(ini, section, kUDPForwarderRows[kBroadcastRow]));
    settings_.targetAddress = settingOrDefault(ini, section, kUDPForwarderRows[kAddressRow]);
    settings_.targetPort = toInt(settingOrDefault(ini, section, kUDPForwarderRows[kForwarderPortRow]));
    if (!settings_.broadcast && !isAddressOfFamily(settings_.targetAddress, settings_.ipv6)) {
        logMessage(invalidTargetAddressText(settings_.targetAddress, settings_.ipv6) + "\n");
        return false;
    }
    return true;
}

// Uses the same row keys as loadSettings, so a saved section reads back to the same settings.
bool UDPForwarderFactory::saveSettings(IniFile& ini, const std::string& section) {
    ini.setValue(section, kUDPForwarderRows[kForwarderIpv6Row].key, boolToString(settings_.ipv6));
    ini.setValue(section, kUDPForwarderRows[kBroadcastRow].key, boolToString(settings_.broadcast));
    ini.setValue(section, kUDPForwarderRows[kAddressRow].key, settings_.targetAddress);
    ini.setValue(section, kUDPForwarderRows[kForwarderPortRow].key, intToString(settings_.targetPort));
    return true;
}

ISensorForwarder* UDPForwarderFactory::createForwarder() {
    // The routing is the one found by the last loadSettings or settingsDialog; before either has
    // run it is empty and the forwarder would send nothing.
    return new UDPForwarder(manager_.getContext(), settings_, routing_);
}

}  // namespace altivue
