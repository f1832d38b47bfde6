#pragma once
// The client of the external sensor and radio box. Commands go to the box over one TCP connection that a
// SimpleTCPClient keeps alive on its worker thread; the box sends its channel list and each channel's data
// as UDP datagrams, read here without blocking on the main thread. Each channel's data is one sensor record,
// kept until 2 s pass without news.
//
// The box's address is a setting: an empty address (the default) keeps the client idle, so it binds and
// contacts nothing until the user names the box.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sensors/IRadioManager.h"
#include "sensors/SFPacket.h"
#include "sensors/SensorPacket.h"
#include "sensors/SimpleTCPClient.h"
#include "sensors/Socket.h"

namespace altivue {

class SensorContext;

constexpr std::int32_t kRadioBoxTcpPort = 18723;
constexpr std::int32_t kRadioBoxUdpPort = 47352;
// Key of the box's IPv4 address in the fusion sensor's section; empty or absent keeps the client idle.
constexpr const char* kRadioBoxAddressKey = "RadioBoxAddress";

// What the client needs of the program around it.
struct RadioClientServices {
    // A new default record of a data type, owned by the caller; null for a type that no factory serves.
    std::function<ISensorData*(std::int32_t type)> createSensorData;
    // Posts a timed message under a key with a level and a duration in milliseconds.
    std::function<void(const void* key, const std::string& text, std::int32_t level, std::int32_t durationMs)>
        setMessage;
};

class RadioClient : public IRadioManager, public ISimpleTCPCallback {
public:
    // Message types on the wire.
    enum MessageType : std::uint8_t {
        kCommand = 0,
        kChannelData = 1,
        kDataRequest = 2,  // to the box
        kChannelList = 2,  // from the box
        kClosing = 3,
        kKeepAlive = 4,
    };

    static constexpr std::uint32_t kReceiveBufferSize = 1048576;
    static constexpr double kChannelTimeoutS = 2.0;
    static constexpr double kUdpRetryS = 3.0;
    // Value of a channel that the box has not described yet.
    static constexpr std::uint64_t kDefaultChannelValue = 10950000;

    // Records come from the context's sensor manager, messages go to its screen manager.
    RadioClient(SensorContext* context, const std::string& host, std::int32_t tcpPort, std::int32_t udpPort);
    // startWorker false leaves the TCP client's passes to the caller (getTcpClient().runPass()).
    RadioClient(RadioClientServices services, const std::string& host, std::int32_t tcpPort, std::int32_t udpPort,
                bool startWorker = true);
    // Sends the closing message (waiting up to 1 s for it to leave), then stops the TCP worker.
    ~RadioClient() override;
    RadioClient(const RadioClient&) = delete;
    RadioClient& operator=(const RadioClient&) = delete;

    std::uint32_t getChannelCount() const override { return static_cast<std::uint32_t>(channels_.size()); }
    std::uint64_t getChannelId(std::uint32_t i) const override;
    void sendCommand(std::uint8_t channel, std::uint8_t mode, std::uint64_t value) override;
    std::uint32_t getChannelType(std::uint32_t i) const override;
    std::uint64_t getChannelValue(std::uint32_t i) const override;
    ISensorData* getChannelData(std::uint32_t i) const override;
    void update() override;
    void requestData() override;
    // Frames the bytes of one datagram from the box and takes over the packets it completes; update's step for
    // every datagram it reads.
    void receive(const std::uint8_t* bytes, std::uint32_t n, double now);

    // Worker thread: every new connection asks for the box's data.
    void onConnected() override;
    void onDisconnected() override {}

    SimpleTCPClient& getTcpClient() { return tcp_; }

private:
    struct Channel {
        std::unique_ptr<ISensorData> record;  // null when none is current
        double lastSeen = 0.0;
        std::uint64_t id = 0;
        std::uint32_t type = 0;
        std::uint64_t value = kDefaultChannelValue;
    };

    void openUdpSocket(double now);
    void handlePacket(const ByteArray& packet, double now);
    void handleChannelData(const ByteArray& packet, double now);
    void handleChannelList(const ByteArray& packet, double now);
    void resizeChannels(std::size_t n, double now);
    void warnOfBadSignal(const ISensorData& record);
    void queue(const ByteArray& message, bool keepWhenDisconnected, float waitS);

    SFPacketStream udpStream_;
    std::string host_;
    std::int32_t tcpPort_;
    std::int32_t udpPort_;
    PortMessageRepeat portMessage_;  // of a failed bind of the UDP port
    SocketPtr udpSocket_;
    std::vector<std::uint8_t> receiveBuffer_;
    bool udpSocketTried_ = false;
    double lastSocketAttempt_ = 0.0;
    std::vector<Channel> channels_;
    RadioClientServices services_;
    // Distinct addresses that key the two bad-signal messages, so both can stand at once.
    const char localizerMessageKey_ = 0;
    const char glideslopeMessageKey_ = 0;
    // Last: its worker calls back into this object, so it is stopped before anything else is torn down.
    SimpleTCPClient tcp_;
};

}  // namespace altivue
