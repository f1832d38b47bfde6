#include "sensors/RadioClient.h"

#include <cerrno>
#include <utility>

#include "core/ByteStream.h"
#include "core/Clock.h"
#include "core/Logger.h"
#include "sensors/SensorContext.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "sensors/SensorPacket.h"
#include "ui/IScreen.h"

namespace altivue {
namespace {

constexpr float kConnectTimeoutS = 1.0f;
constexpr float kRetryIntervalS = 1.0f;
constexpr float kSilenceTimeoutS = 2.0f;
constexpr float kKeepAliveIntervalS = 1.0f;
constexpr float kClosingWaitS = 1.0f;

// Bytes of a channel data packet around the record: framing, type, channel index and data type id.
constexpr std::uint32_t kChannelDataOverhead = kSFPacketOverhead + 3;
// Bytes of a channel list packet around its entries, and the bytes of one entry (id, type, value).
constexpr std::uint32_t kChannelListOverhead = kSFPacketOverhead + 2;
constexpr std::uint32_t kChannelListEntry = 17;

// Tone amplitudes that add up to less than this mean no usable signal.
constexpr float kBadSignalAmplitude = 0.01f;
constexpr std::int32_t kBadSignalLevel = 3;
constexpr std::int32_t kBadSignalMs = 1000;

// The managers are looked up at each call: the client may be made while the context is still being built.
RadioClientServices contextServices(SensorContext* context) {
    RadioClientServices services;
    services.createSensorData = [context](std::int32_t type) -> ISensorData* {
        return context && context->sensorManager ? context->sensorManager->createSensorData(type) : nullptr;
    };
    services.setMessage = [context](const void* key, const std::string& text, std::int32_t level,
                                    std::int32_t durationMs) {
        if (context && context->screen) context->screen->setMessage(key, text, level, durationMs);
    };
    return services;
}

}  // namespace

RadioClient::RadioClient(SensorContext* context, const std::string& host, std::int32_t tcpPort, std::int32_t udpPort)
    : RadioClient(contextServices(context), host, tcpPort, udpPort) {}

RadioClient::RadioClient(RadioClientServices services, const std::string& host, std::int32_t tcpPort,
                         std::int32_t udpPort, bool startWorker)
    : host_(host), tcpPort_(tcpPort), udpPort_(udpPort), services_(std::move(services)), tcp_(startWorker) {
    // The worker is already running: the target comes last, so that the first connection has the keep-alive
    // and this listener (its data request).
    const ByteArray keepAlive = makeSFPacket(kKeepAlive);
    tcp_.setRepeatedMessage(keepAlive.data(), static_cast<std::uint32_t>(keepAlive.size()), kKeepAliveIntervalS);
    tcp_.addListener(this);
    tcp_.setTarget(host_, tcpPort_, kConnectTimeoutS, kRetryIntervalS, kSilenceTimeoutS);
}

RadioClient::~RadioClient() {
    // Without a box there is no one to tell, and no reason to wait.
    if (!host_.empty()) queue(makeSFPacket(kClosing), true, kClosingWaitS);
    tcp_.stop();
}

std::uint64_t RadioClient::getChannelId(std::uint32_t i) const {
    return i < channels_.size() ? channels_[i].id : 0;
}

std::uint32_t RadioClient::getChannelType(std::uint32_t i) const {
    return i < channels_.size() ? channels_[i].type : 0;
}

std::uint64_t RadioClient::getChannelValue(std::uint32_t i) const {
    return i < channels_.size() ? channels_[i].value : 0;
}

ISensorData* RadioClient::getChannelData(std::uint32_t i) const {
    return i < channels_.size() ? channels_[i].record.get() : nullptr;
}

void RadioClient::sendCommand(std::uint8_t channel, std::uint8_t mode, std::uint64_t value) {
    ByteWriter payload;
    payload.u8(kCommand);
    payload.u8(channel);
    payload.u8(mode);
    payload.u64(value);
    queue(makeSFPacket(payload.data().data(), static_cast<std::uint32_t>(payload.size())), false, 0.0f);
}

void RadioClient::requestData() {
    queue(makeSFPacket(kDataRequest), true, 0.0f);
}

void RadioClient::onConnected() {
    requestData();
}

void RadioClient::queue(const ByteArray& message, bool keepWhenDisconnected, float waitS) {
    tcp_.queueMessage(message.data(), static_cast<std::uint32_t>(message.size()), keepWhenDisconnected, waitS);
}

void RadioClient::update() {
    if (host_.empty()) return;
    const double now = getSeconds();
    if (!udpSocket_) {
        openUdpSocket(now);
        return;
    }
    for (;;) {
        const std::int64_t n = udpSocket_->receive(receiveBuffer_.data(), kReceiveBufferSize, 0);
        if (n <= 0) break;
        receive(receiveBuffer_.data(), static_cast<std::uint32_t>(n), now);
    }
    for (Channel& channel : channels_) {
        if (channel.record && now - channel.lastSeen > kChannelTimeoutS) channel.record.reset();
    }
    // The box's TCP bytes carry nothing the client uses.
    tcp_.takeReceived();
}

void RadioClient::receive(const std::uint8_t* bytes, std::uint32_t n, double now) {
    udpStream_.append(bytes, n);
    for (const ByteArray& packet : udpStream_.packets) handlePacket(packet, now);
    udpStream_.packets.clear();
}

void RadioClient::openUdpSocket(double now) {
    // The first update tries at once, later ones at most every 3 s.
    if (udpSocketTried_ && now - lastSocketAttempt_ <= kUdpRetryS) return;
    udpSocketTried_ = true;
    lastSocketAttempt_ = now;
    SocketPtr socket(Ipv4UDPSocket::create(true));
    if (!socket) return;
    if (socket->bind(udpPort_) != 0) {
        const int error = errno;
        logMessage("RadioClient: Bind UDP Socket failed.\n");
        if (services_.setMessage && portMessage_.due(static_cast<std::int64_t>(now * 1000.0)))
            services_.setMessage(&udpPort_, portUnavailableText(udpPort_, error, "The radio box"), kPortMessageLevel,
                                 kPortMessageMs);
        return;
    }
    portMessage_.reset();
    socket->setBufferSizes(kReceiveBufferSize, kReceiveBufferSize);
    // The megabyte comes with the socket: a client without a box does not hold it.
    receiveBuffer_.resize(kReceiveBufferSize);
    udpSocket_ = std::move(socket);
}

void RadioClient::handlePacket(const ByteArray& packet, double now) {
    switch (packet[kSFPacketTypeOffset]) {
        case kChannelData:
            handleChannelData(packet, now);
            break;
        case kChannelList:
            handleChannelList(packet, now);
            break;
        default:
            break;
    }
}

void RadioClient::handleChannelData(const ByteArray& packet, double now) {
    if (packet.size() < kChannelDataOverhead) return;
    const std::size_t index = packet[kSFPacketTypeOffset + 1];
    const std::int32_t type = packet[kSFPacketTypeOffset + 2];
    const std::uint8_t* payload = packet.data() + kSFPacketTypeOffset + 3;
    const auto length = static_cast<std::uint32_t>(packet.size() - kChannelDataOverhead);

    // A packet that names no known type or carries a payload its record refuses changes nothing.
    ISensorData* current = index < channels_.size() ? channels_[index].record.get() : nullptr;
    std::unique_ptr<ISensorData> fresh;
    if (!current || current->getType() != type) {
        if (services_.createSensorData) fresh.reset(services_.createSensorData(type));
        if (!fresh) return;
        current = fresh.get();
    }
    if (!current->deserialize(payload, length)) return;

    if (index >= channels_.size()) resizeChannels(index + 1, now);
    Channel& channel = channels_[index];
    if (fresh) channel.record = std::move(fresh);
    channel.lastSeen = now;
    warnOfBadSignal(*channel.record);
}

void RadioClient::warnOfBadSignal(const ISensorData& record) {
    const auto* locGs = dynamic_cast<const LocGs_Data*>(&record);
    if (!locGs || !services_.setMessage) return;
    if (locGs->amplitude90Hz + locGs->amplitude150Hz >= kBadSignalAmplitude) return;
    const bool localizer = locGs->getType() == SensorDataType::Localizer;
    services_.setMessage(localizer ? &localizerMessageKey_ : &glideslopeMessageKey_,
                         std::string("Bad ") + (localizer ? "LOC" : "GS") + " signal!", kBadSignalLevel, kBadSignalMs);
}

void RadioClient::handleChannelList(const ByteArray& packet, double now) {
    if (packet.size() < kChannelListOverhead) return;
    const std::size_t n = packet[kSFPacketTypeOffset + 1];
    if (packet.size() < kChannelListOverhead + kChannelListEntry * n) return;
    if (n != channels_.size()) resizeChannels(n, now);
    ByteReader reader(packet.data() + kSFPacketTypeOffset + 2, kChannelListEntry * n);
    for (Channel& channel : channels_) channel.id = reader.u64();
    for (Channel& channel : channels_) channel.type = reader.u8();
    for (Channel& channel : channels_) channel.value = reader.u64();
}

void RadioClient::resizeChannels(std::size_t n, double now) {
    const std::size_t old = channels_.size();
    channels_.resize(n);
    for (std::size_t i = old; i < n; ++i) channels_[i].lastSeen = now;
}

}  // namespace altivue
