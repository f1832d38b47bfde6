#pragma once
// The "SDat" sensor packet that carries one serialized record between instances over UDP. All integers are
// little-endian:
//
//   offset 0  "SDat"            offset 12  checksum (u8)
//   offset 4  type (s32)        offset 13  warning level at the sender (s8)
//   offset 8  payload size n    offset 14  sequence (u8)
//                               offset 15  n payload bytes
//
// The checksum is the sum modulo 256 of all n + 15 bytes except the checksum byte itself. Several packets may
// follow each other in one datagram with no gap.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace altivue {

class SensorContext;

constexpr char kSensorPacketMagic[4] = {'S', 'D', 'a', 't'};
constexpr std::size_t kSensorPacketHeaderSize = 15;
constexpr std::size_t kSensorPacketChecksumOffset = 12;

struct SensorPacketHeader {
    std::int32_t type = 0;
    std::int32_t payloadSize = 0;
    std::uint8_t checksum = 0;
    std::int8_t warningLevel = 0;
    std::uint8_t sequence = 0;
};

// True when the four bytes at data are the magic; the caller guarantees four readable bytes.
bool isSensorPacketMagic(const std::uint8_t* data);

// Reads the header of the packet whose magic starts at offset. False when the header or the payload it
// announces does not lie wholly within size, when the type is no data type id or the payload size is negative:
// such a header cannot be trusted, not even its length.
bool readSensorPacketHeader(const std::uint8_t* data, std::size_t size, std::size_t offset, SensorPacketHeader& header);

// The checksum of the packet of `size` bytes at data (header included, its checksum byte left out).
std::uint8_t sensorPacketChecksum(const std::uint8_t* packet, std::size_t size);

// Writes one whole packet at out, which has room for payloadSize + 15 bytes; returns the bytes written.
std::size_t writeSensorPacket(std::uint8_t* out, std::int32_t type, std::int8_t warningLevel, std::uint8_t sequence,
                              const std::uint8_t* payload, std::int32_t payloadSize);

// The sequence byte of packets sent now: the millisecond clock divided by the send interval, modulo 256;
// 0 when the interval is not positive.
std::uint8_t sensorPacketSequence(std::int64_t nowMs, std::int32_t intervalMs);

// Posted by the UDP sensor and the UDP forwarder when they are made.
extern const char* const kNetworkRequiredText;
// Posts a timed message through the context's screen manager; nothing without one (tests).
void postTimedMessage(SensorContext* context, const void* key, const std::string& text, std::int32_t level,
                      std::int32_t durationMs);

// Posts a timed message under a key with a level and a duration in milliseconds.
using TimedMessageSink =
    std::function<void(const void* key, const std::string& text, std::int32_t level, std::int32_t durationMs)>;
// A sink that posts through the context's screen manager (postTimedMessage).
TimedMessageSink timedMessageSink(SensorContext* context);

// A socket that cannot take its UDP port tells so on screen, at this level and for this long.
constexpr std::int32_t kPortMessageLevel = 3;
constexpr std::int32_t kPortMessageMs = 30000;
// When that message is due: at the first failure and again each time the last one has run out while the port
// stays unbound, so that it shows even when the first came while the screen was still loading.
class PortMessageRepeat {
public:
    bool due(std::int64_t nowMs) {
        if (told_ && nowMs - toldAtMs_ < kPortMessageMs) return false;
        told_ = true;
        toldAtMs_ = nowMs;
        return true;
    }
    void reset() { told_ = false; }

private:
    bool told_ = false;
    std::int64_t toldAtMs_ = 0;
};
// Records a receiver refuses (damaged, not finite or out of range) are told in the log and on screen: the
// first at once, later ones at most once per interval, with the count refused since the last telling.
class RefusalNotice {
public:
    static constexpr std::int64_t kIntervalMs = 10000;
    static constexpr std::int32_t kLevel = 2;
    static constexpr std::int32_t kShownMs = 8000;
    // Counts one refusal at nowMs and tells it when due: "<receiver> refused <n> record(s): <why>".
    void refuse(std::int64_t nowMs, const std::string& receiver, const std::string& why, const void* key,
                const TimedMessageSink& tell);

private:
    bool told_ = false;
    std::int64_t toldAtMs_ = 0;
    std::uint64_t pending_ = 0;
};
// That message: the port, why (bindError: the failed bind's errno; EADDRINUSE names another program) and who
// receives nothing.
std::string portUnavailableText(int port, int bindError, const std::string& receiver);

}  // namespace altivue
