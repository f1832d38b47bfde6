/*
 * Frames sensor records as UDP packets, parses their headers and words the messages about refused
 * records and ports that fail to open. writeSensorPacket lays out header and payload, then stamps
 * the checksum. On the receiving side isSensorPacketMagic recognises a packet start and
 * readSensorPacketHeader bounds it, but neither compares the checksum: that takes a separate call
 * to sensorPacketChecksum. Only RefusalNotice keeps state between calls.
 */
#include "sensors/SensorPacket.h"

#include <cerrno>
#include <cstring>

#include "core/ByteStream.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/ISensorData.h"
#include "sensors/SensorContext.h"
#include "ui/IScreen.h"

namespace altivue {

const char* const kNetworkRequiredText = "A network connection (e.g. via a wifi hotspot) is required for UDP.";

bool isSensorPacketMagic(const std::uint8_t* data) {
    return std::memcmp(data, kSensorPacketMagic, sizeof kSensorPacketMagic) == 0;
}

bool readSensorPacketHeader(const std::uint8_t* data, std::size_t size, std::size_t offset,
                            SensorPacketHeader& header) {
    // Testing offset first keeps the unsigned size - offset from wrapping. With size 20 and offset
    // 5, exactly 15 bytes remain, enough for a packet without payload.
    if (offset > size || size - offset < kSensorPacketHeaderSize) return false;
    // The magic is skipped here without being compared, so the caller has to match it first.
    ByteReader reader(data + offset + sizeof kSensorPacketMagic, kSensorPacketHeaderSize - sizeof kSensorPacketMagic);
    header.type = reader.s32();
    header.payloadSize = reader.s32();
    header.checksum = reader.u8();
    header.warningLevel = reader.s8();
    header.sequence = reader.u8();
    // On a false return from here on, header already holds the rejected values.
    if (!isSensorDataType(header.type) || header.payloadSize < 0) return false;
    return static_cast<std::size_t>(header.payloadSize) <= size - offset - kSensorPacketHeaderSize;
}

std::uint8_t sensorPacketChecksum(const std::uint8_t* packet, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Leaving this byte out gives the same sum before and after the checksum is stored, so
        // sender and receiver can share the function.
        if (i != kSensorPacketChecksumOffset) sum += packet[i];
    }
    return static_cast<std::uint8_t>(sum);
}

std::size_t writeSensorPacket(std::uint8_t* out, std::int32_t type, std::int8_t warningLevel, std::uint8_t sequence,
                              const std::uint8_t* payload, std::int32_t payloadSize) {
    ByteWriter header;
    header.bytes(kSensorPacketMagic, sizeof kSensorPacketMagic);
    header.s32(type);
    header.s32(payloadSize);
    header.u8(0);  // checksum, filled in below
    header.s8(warningLevel);
    header.u8(sequence);
    std::memcpy(out, header.data().data(), kSensorPacketHeaderSize);
    if (payloadSize > 0) std::memcpy(out + kSensorPacketHeaderSize, payload, static_cast<std::size_t>(payloadSize));
    const std::size_t size = kSensorPacketHeaderSize + static_cast<std::size_t>(payloadSize);
    out[kSensorPacketChecksumOffset] = sensorPacketChecksum(out, size);
    return size;
}

std::uint8_t sensorPacketSequence(std::int64_t nowMs, std::int32_t intervalMs) {
    if (intervalMs <= 0) return 0;
    // With a 100 ms interval, 1050 gives 10 and 25600 wraps to 0; packets sent within the same
    // interval share a number.
    return static_cast<std::uint8_t>((nowMs / intervalMs) % 256);
}

void postTimedMessage(SensorContext* context, const void* key, const std::string& text, std::int32_t level,
                      std::int32_t durationMs) {
    if (context && context->screen) context->screen->setMessage(key, text, level, durationMs);
}

TimedMessageSink timedMessageSink(SensorContext* context) {
    // The sink keeps the bare pointer, so a non-null context must outlive it.
    return [context](const void* key, const std::string& text, std::int32_t level, std::int32_t durationMs) {
        postTimedMessage(context, key, text, level, durationMs);
    };
}

void RefusalNotice::refuse(std::int64_t nowMs, const std::string& receiver, const std::string& why, const void* key,
                           const TimedMessageSink& tell) {
    ++pending_;
    // Nothing flushes the count later: it waits for the next refusal that is due. After a telling
    // at 0 ms, refusals at 3000, 6000 and 10000 ms yield one text, "3 records", with only the last
    // one's reason.
    if (told_ && nowMs - toldAtMs_ < kIntervalMs) return;
    told_ = true;
    toldAtMs_ = nowMs;
    const std::string text =
        receiver + " refused " + ulongToString(pending_) + (pending_ == 1 ? " record: " : " records: ") + why;
    pending_ = 0;
    logMessage(text + "\n");
    if (tell) tell(key, text, kLevel, kShownMs);
}

std::string portUnavailableText(int port, int bindError, const std::string& receiver) {
    const std::string why = bindError == EADDRINUSE
                                ? "is in use by another program"
                                : "cannot be opened (" + std::string(std::strerror(bindError)) + ")";
    return "UDP port " + intToString(port) + " " + why + ":\n" + receiver + " receives no data.";
}

}  // namespace altivue
