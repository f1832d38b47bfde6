/*
 * Checks how SFPacketStream cuts datagrams into packets and how makeSFPacket and sfPacketChecksum
 * build them. A packet is "PREA", the payload, one checksum byte holding the payload sum modulo
 * 256, and "POST". The stream cases append datagrams in order and compare the collected packets
 * with the expected list, so a missing, extra or reordered packet fails.
 */
#include "sensors/SFPacket.h"

#include <gtest/gtest.h>

#include "tests/sensors/FakeRadioBox.h"

using namespace altivue;
using fakebox::Bytes;
using fakebox::concat;
using fakebox::frame;

namespace {

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Half-open range: the byte at to is left out, so slices that share a bound join without overlap.
Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + from, b.begin() + to);
}

const Bytes kChannelList = frame({2, 1, 7, 0, 0, 0, 0, 0, 0, 0, 1, 0x90, 0x41, 0x9c, 0x40, 0, 0, 0, 0});
const Bytes kKeepAliveLike = frame({4});
// Payload bytes summing past 255: 1 + 199 + 100 + 250 = 550, checksum 38.
const Bytes kWrapping = frame({1, 199, 100, 250});

// The checksum is the byte just before the four of "POST", hence size - 5. XOR with a non-zero
// value is certain to change it, and the by-value parameter leaves the shared constant intact.
Bytes packetWithWrongChecksum(Bytes packet) {
    packet[packet.size() - 5] ^= 0x55;
    return packet;
}

struct StreamCase {
    const char* name;
    std::vector<Bytes> datagrams;
    std::vector<Bytes> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StreamCase; failures then show the case name.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class RadioFramingStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(RadioFramingStream, YieldsTheCompletePacketsWithCorrectChecksums) {
    const StreamCase& c = GetParam();
    SFPacketStream stream;
    for (const Bytes& d : c.datagrams) stream.append(d.data(), static_cast<std::uint32_t>(d.size()));
    std::vector<Bytes> got(stream.packets.begin(), stream.packets.end());
    EXPECT_EQ(got, c.expected);
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadioFramingStream,
    ::testing::Values(
        StreamCase{"one", {kChannelList}, {kChannelList}},
        StreamCase{"two_in_one_datagram", {concat({kChannelList, kKeepAliveLike})}, {kChannelList, kKeepAliveLike}},
        StreamCase{"split_after_start_mark",
                   {slice(kChannelList, 0, 6), slice(kChannelList, 6, kChannelList.size())},
                   {kChannelList}},
        StreamCase{"split_inside_end_mark",
                   {slice(kChannelList, 0, kChannelList.size() - 2),
                    slice(kChannelList, kChannelList.size() - 2, kChannelList.size())},
                   {kChannelList}},
        StreamCase{"garbage_before_start", {concat({text("xyPREPOSTzz"), kWrapping})}, {kWrapping}},
        StreamCase{
            "wrong_checksum_then_good", {concat({packetWithWrongChecksum(kChannelList), kWrapping})}, {kWrapping}},
        StreamCase{"short_datagram_discarded", {text("PRE"), slice(kWrapping, 3, kWrapping.size())}, {}},
        StreamCase{"start_mark_split_between_datagrams_is_lost",
                   {concat({text("zz"), slice(kWrapping, 0, 2)}), slice(kWrapping, 2, kWrapping.size())},
                   {}},
        StreamCase{"no_start_mark", {text("POSTPOSTPOST and more")}, {}},
        // Too short to hold a type byte: dropped even where the byte before "POST" matches an empty sum.
        StreamCase{"empty_frame", {concat({text("PREAPOST"), kWrapping})}, {kWrapping}},
        StreamCase{"frame_without_type", {concat({text("PREA"), Bytes{0}, text("POST"), kWrapping})}, {kWrapping}}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(RadioFraming, BufferWithoutCompletePacketIsDiscardedBeyondTwoMebibytes) {
    SFPacketStream stream;
    Bytes open = text("PREA");
    // Fills the buffer exactly to the limit with a packet that never ends. Reaching the limit
    // keeps the bytes; the next append goes over it, drops them and still yields its own packet.
    open.resize(SFPacketStream::kMaxBuffered, 'x');
    stream.append(open.data(), static_cast<std::uint32_t>(open.size()));
    EXPECT_EQ(stream.getFilled(), SFPacketStream::kMaxBuffered);
    // Were the open packet kept, this packet's "POST" would close it with a wrong checksum.
    stream.append(kWrapping.data(), static_cast<std::uint32_t>(kWrapping.size()));
    ASSERT_EQ(stream.packets.size(), 1u);
    EXPECT_EQ(stream.packets.front(), kWrapping);
}

TEST(RadioFraming, BuildsTheFixedMessagesAndChecksums) {
    EXPECT_EQ(makeSFPacket(4), text("PREA\x04\x04POST"));
    EXPECT_EQ(makeSFPacket(2), text("PREA\x02\x02POST"));
    const Bytes payload = {1, 199, 100, 250};
    EXPECT_EQ(makeSFPacket(payload.data(), 4), kWrapping);
    EXPECT_EQ(sfPacketChecksum(kWrapping.data(), static_cast<std::uint32_t>(kWrapping.size())), 38);
    // The literal has ten bytes, the size of a packet with a one-byte payload. Passing 9 makes it
    // one too short, and the checksum is then 0.
    const Bytes nine = text("PREA\x05xPOST");
    EXPECT_EQ(sfPacketChecksum(nine.data(), 9), 0);
}

}  // namespace
