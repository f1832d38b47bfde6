/*
 * Frames payloads as packets and cuts an incoming byte stream back into packets.
 * SFPacketStream::append stores the bytes and runs parse, which switches between seeking a start
 * mark and waiting for the end mark behind it. State, offset and fill count persist between calls,
 * so once its start mark is found, a packet can be completed by later appends.
 */
#include "sensors/SFPacket.h"

#include <cstring>

#include "core/Logger.h"

namespace altivue {
namespace {

const std::uint8_t kStartMark[4] = {'P', 'R', 'E', 'A'};
const std::uint8_t kEndMark[4] = {'P', 'O', 'S', 'T'};

// Index of the first mark at or after from whose four bytes lie within n, or -1.
std::int64_t findMark(const std::uint8_t* data, std::uint32_t n, std::uint32_t from, const std::uint8_t* mark) {
    for (std::uint32_t i = from; i + 4 <= n; ++i) {
        if (std::memcmp(data + i, mark, 4) == 0) return i;
    }
    return -1;
}

}  // namespace

std::uint8_t sfPacketChecksum(const std::uint8_t* packet, std::uint32_t length) {
    if (length < kSFPacketMinLength) {
        logMessage("Error: No valid SF packet.\n");
        return 0;
    }
    std::uint8_t sum = 0;
    // Skips the start mark and stops before the checksum byte, which sits at length - 5. With
    // length 10 only offset 4 is summed.
    for (std::uint32_t i = kSFPacketTypeOffset; i + 5 < length; ++i) sum = static_cast<std::uint8_t>(sum + packet[i]);
    return sum;
}

ByteArray makeSFPacket(const std::uint8_t* payload, std::uint32_t length) {
    ByteArray packet(kStartMark, kStartMark + 4);
    packet.insert(packet.end(), payload, payload + length);
    packet.push_back(0);
    packet.insert(packet.end(), kEndMark, kEndMark + 4);
    // The checksum leaves out its own slot, so the placeholder 0 does not affect the sum.
    packet[packet.size() - 5] = sfPacketChecksum(packet.data(), static_cast<std::uint32_t>(packet.size()));
    return packet;
}

ByteArray makeSFPacket(std::uint8_t type) {
    return makeSFPacket(&type, 1);
}

void SFPacketStream::append(const std::uint8_t* bytes, std::uint32_t n) {
    // Widened to 64 bits so that the sum cannot wrap. On overflow the old bytes go, and the new
    // ones are still stored.
    if (static_cast<std::uint64_t>(filled_) + n > kMaxBuffered) {
        discardAll();
        state_ = kSeekingStart;
    }
    if (buffer_.size() < static_cast<std::size_t>(begin_) + filled_ + n) buffer_.resize(begin_ + filled_ + n);
    if (n) std::memcpy(buffer_.data() + begin_ + filled_, bytes, n);
    filled_ += n;
    parse();
}

void SFPacketStream::parse() {
    for (;;) {
        if (state_ == kSeekingStart) {
            const std::int64_t start = findMark(valid(), filled_, 0, kStartMark);
            if (start < 0) {
                discardAll();
                break;
            }
            drop(static_cast<std::uint32_t>(start));
            state_ = kStartAtFront;
            continue;
        }
        if (filled_ < 8) break;
        // Starts behind the start mark. An end mark at offset 6 gives length 10: type at 4,
        // checksum at 5.
        const std::int64_t end = findMark(valid(), filled_, 4, kEndMark);
        if (end < 0) break;
        const auto length = static_cast<std::uint32_t>(end + 4);
        // A short packet has no type byte: the checksum call reports it and it is dropped like a wrong one.
        const std::uint8_t sum = sfPacketChecksum(valid(), length);
        if (length >= kSFPacketMinLength) {
            if (sum == valid()[length - 5]) {
                packets.emplace_back(valid(), valid() + length);
            } else {
                logMessage("Wrong checksum.\n");
            }
        }
        drop(length);
        state_ = kSeekingStart;
    }
    // Moving the rest once per parse, not once per packet, keeps a long run of packets cheap.
    // memmove is needed because the ranges can overlap.
    if (begin_ != 0) {
        if (filled_) std::memmove(buffer_.data(), buffer_.data() + begin_, filled_);
        begin_ = 0;
    }
}

}  // namespace altivue
