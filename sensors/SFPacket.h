#pragma once
// The radio box's packet framing: "PREA", the payload (its first byte is the message type), one checksum byte
// (the payload's byte sum modulo 256) and "POST". There is no length field and no escaping: a packet ends at
// the first "POST" after its "PREA".

#include <cstdint>
#include <deque>
#include <vector>

namespace altivue {

using ByteArray = std::vector<std::uint8_t>;

// "PREA" + checksum + "POST" around an empty payload would be 9 bytes; every real packet has a type byte.
constexpr std::uint32_t kSFPacketMinLength = 10;
// Framing bytes around the payload: "PREA" before, checksum and "POST" after.
constexpr std::uint32_t kSFPacketOverhead = 9;
// Offset of the message type in a packet.
constexpr std::uint32_t kSFPacketTypeOffset = 4;

// The checksum of a whole packet: the byte sum of offsets 4 to length - 6 modulo 256. A packet shorter than
// the minimum prints "Error: No valid SF packet." and gives 0.
std::uint8_t sfPacketChecksum(const std::uint8_t* packet, std::uint32_t length);

// Frames a payload (type byte first) as a packet.
ByteArray makeSFPacket(const std::uint8_t* payload, std::uint32_t length);
// The fixed 10-byte message that carries only a type.
ByteArray makeSFPacket(std::uint8_t type);

// Cuts a byte stream into packets with a correct checksum.
class SFPacketStream {
public:
    // More than this many buffered bytes without a complete packet are discarded.
    static constexpr std::uint32_t kMaxBuffered = 2097152;

    // Stores the bytes after those already buffered and frames what it can.
    void append(const std::uint8_t* bytes, std::uint32_t n);

    // Complete packets, oldest first; the owner empties the list after use.
    std::deque<ByteArray> packets;

    std::uint32_t getFilled() const { return filled_; }

private:
    enum State : std::int32_t { kSeekingStart = 0, kStartAtFront = 1 };

    void parse();
    const std::uint8_t* valid() const { return buffer_.data() + begin_; }
    void drop(std::uint32_t n) {
        begin_ += n;
        filled_ -= n;
    }
    void discardAll() {
        begin_ = 0;
        filled_ = 0;
    }

    std::int32_t state_ = kSeekingStart;
    // The valid bytes are buffer_[begin_, begin_ + filled_); parse moves them to the front when it stops, so
    // dropping a framed packet costs nothing per byte.
    ByteArray buffer_;
    std::uint32_t begin_ = 0;
    std::uint32_t filled_ = 0;
};

}  // namespace altivue
