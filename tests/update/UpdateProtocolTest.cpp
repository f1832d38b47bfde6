/*
 * Checks the byte layout of the update protocol from both sides. Requests are built and compared
 * with frames put together by the helper frame(), whose extra arguments damage a check or announce
 * a false length. In the other direction, frames are fed to a MessageBuffer whole, split, damaged
 * or one behind the other, and its result codes and payloads are compared. The remaining tests
 * cover reading single fields, splitting the account text and judging names that go into paths or
 * host fields.
 */
#include "update/UpdateProtocol.h"

#include <gtest/gtest.h>

#include "FakePeers.h"

namespace altivue {
namespace {

using test::frame;

std::string bytesOf(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// Appends the text in one piece (or none) and returns the result.
int feed(MessageBuffer& buffer, const std::string& bytes) {
    return buffer.append(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
}

// The length is passed explicitly because a payload may contain zero bytes, which would end a C
// string early.
std::string payloadOf(const MessageBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.getPayload()), buffer.getPayloadLength());
}

TEST(UpdateProtocol, CatalogueRequestIsPaddedToSixteenBytes) {
    // The payload is type 0, the count 2 as two bytes with the low one first, then ab: 5 bytes, so
    // 11 zeros fill it to 16. The literal is split because \x00ab would be read as a single hex
    // escape, and the length 5 is given because the text starts with a zero byte.
    const std::string expected = frame(std::string("\x00\x02\x00"
                                                   "ab",
                                                   5) +
                                       std::string(11, '\0'));
    EXPECT_EQ(bytesOf(buildCatalogueRequest("ab")), expected);
}

TEST(UpdateProtocol, RequestFillingSixteenBytesGetsNoPadding) {
    // 1 type + 2 count + 13 account bytes = 16.
    const std::string account = "abcdefghijklm";
    const std::vector<std::uint8_t> request = buildCatalogueRequest(account);
    // The frame adds 10 bytes around the 16 of the payload. A padding rule that always adds
    // something would give 42 here.
    EXPECT_EQ(request.size(), 26u);
    EXPECT_EQ(bytesOf(request), frame(std::string(1, '\0') + test::str16(account)));
}

TEST(UpdateProtocol, DescriptionRequestListsTheNames) {
    const std::string payload =
        std::string(1, '\x01') + test::str16("acct") + test::le32(2) + test::str16("Data_A") + test::str16("Terrain_T");
    // The payload has 1 + 6 + 4 + 8 + 11 = 30 bytes, so 2 zeros are added. The outer % 16 turns a
    // padding of 16 into 0 when the length already fits.
    const std::string padded = payload + std::string((16 - payload.size() % 16) % 16, '\0');
    EXPECT_EQ(bytesOf(buildInfoFilesRequest("acct", {"Data_A", "Terrain_T"})), frame(padded));
    // The account length is sent in two bytes, so 65535 is the largest possible; for a longer
    // account the builder returns an empty request.
    EXPECT_TRUE(buildCatalogueRequest(std::string(65536, 'x')).empty());
}

TEST(UpdateProtocol, ReadStringAndPackageEntryStayInsideThePayload) {
    // The record is 2 + 6 bytes of name, 4 of version, 1 of flag and 8 of size, 21 in all. The
    // size is chosen above the 32-bit range to show that all 8 bytes are read.
    const std::string record =
        test::str16("Data_X") + test::le32(7) + std::string(1, '\x05') + test::le64(123456789012ull);
    const auto* p = reinterpret_cast<const std::uint8_t*>(record.data());
    PackageEntry entry;
    std::uint32_t position = 0;
    ASSERT_TRUE(entry.read(p, static_cast<std::uint32_t>(record.size()), position));
    EXPECT_EQ(entry.name, "Data_X");
    EXPECT_EQ(entry.version, 7u);
    EXPECT_EQ(entry.flag, 1);  // any nonzero flag reads as 1
    EXPECT_EQ(entry.size, 123456789012ull);
    EXPECT_EQ(position, record.size());
    // Every shorter length from 0 to 20 must be refused, wherever in a field the data ends.
    for (std::uint32_t cut = 0; cut < record.size(); ++cut) {
        position = 0;
        EXPECT_FALSE(entry.read(p, cut, position)) << cut;
    }
    std::string text;
    position = 0;
    // The count announces 65535 bytes while only 3 follow, so the read has to be refused instead
    // of running past the end.
    const std::string longCount = std::string("\xFF\xFF", 2) + "abc";
    EXPECT_FALSE(readString(reinterpret_cast<const std::uint8_t*>(longCount.data()), 5, position, text));
}

TEST(MessageBuffer, FrameSplitAnywhereComesOutWhole) {
    const std::string payload = test::catalogue({{"Data_A", 3, 0, 1000}});
    const std::string bytes = frame(payload);
    // The cuts run from 1 to size - 1, so both pieces hold at least one byte and each position
    // inside the header, payload and checks is tried.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        MessageBuffer buffer;
        EXPECT_EQ(feed(buffer, bytes.substr(0, cut)), MessageBuffer::kNeedMore) << cut;
        ASSERT_EQ(feed(buffer, bytes.substr(cut)), MessageBuffer::kPayloadReady) << cut;
        EXPECT_EQ(payloadOf(buffer), payload);
    }
    MessageBuffer dripped;
    int result = MessageBuffer::kNeedMore;
    for (char c : bytes) result = feed(dripped, std::string(1, c));
    EXPECT_EQ(result, MessageBuffer::kPayloadReady);
    EXPECT_EQ(payloadOf(dripped), payload);
}

// One append hands out at most one payload. The second frame stays in the buffer and is fetched by
// an append without data, so a reader has to repeat that call until it returns kNeedMore, or a
// message already received would be left lying.
TEST(MessageBuffer, TwoFramesInOneReadComeOutOfTwoCalls) {
    MessageBuffer buffer;
    ASSERT_EQ(feed(buffer, frame("\x04one") + frame("\x05")), MessageBuffer::kPayloadReady);
    EXPECT_EQ(payloadOf(buffer), "\x04one");
    ASSERT_EQ(buffer.append(nullptr, 0), MessageBuffer::kPayloadReady);
    EXPECT_EQ(payloadOf(buffer), "\x05");
    EXPECT_EQ(buffer.append(nullptr, 0), MessageBuffer::kNeedMore);
    EXPECT_EQ(buffer.getRawLength(), 0u);
}

TEST(MessageBuffer, GarbageAndBadChecksAreSkipped) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case ends with the same good frame. One append has to get past the damaged part and
    // return that frame, without reporting the damage as a result of its own.
    const Case cases[] = {
        {"garbage before", std::string("xyz\x66\xF6\x01", 6) + frame("\x05")},
        {"wrong length check is no frame start", frame("\x04zz", 1) + frame("\x05")},
        {"wrong payload check skipped", frame("\x04zz", 0, 1) + frame("\x05")},
    };
    for (const Case& c : cases) {
        MessageBuffer buffer;
        ASSERT_EQ(feed(buffer, c.bytes), MessageBuffer::kPayloadReady) << c.what;
        EXPECT_EQ(payloadOf(buffer), "\x05") << c.what;
    }
}

TEST(MessageBuffer, LargestPayloadIsAcceptedAndLargerIsOversize) {
    MessageBuffer buffer;
    const std::string big(kMaxPayload, 'a');
    ASSERT_EQ(feed(buffer, frame(big)), MessageBuffer::kPayloadReady);
    EXPECT_EQ(buffer.getPayloadLength(), kMaxPayload);

    MessageBuffer over;
    // Only one payload byte is present, so the announced length alone decides. The buffer is
    // emptied as well, since nothing in it can be used any more.
    EXPECT_EQ(feed(over, frame("x", 0, 0, kMaxPayload + 1)), MessageBuffer::kOversize);
    EXPECT_EQ(over.getRawLength(), 0u);
}

// A false header can look valid and announce a length within the limit. Waiting for its bytes
// would block every later message, so a complete frame found behind it is handed out instead.
TEST(MessageBuffer, FalseFrameStartDoesNotHoldBackAFrameBehindIt) {
    // A header announcing 100000 bytes that never come, then a real frame.
    MessageBuffer buffer;
    EXPECT_EQ(feed(buffer, frame("", 0, 0, 100000)), MessageBuffer::kNeedMore);
    ASSERT_EQ(feed(buffer, frame("\x05")), MessageBuffer::kPayloadReady);
    EXPECT_EQ(payloadOf(buffer), "\x05");
    // A real frame that is incomplete still waits for its bytes.
    MessageBuffer waiting;
    // The payload of 3001 bytes arrives in three pieces; the search for later frames must not
    // throw away the beginning while the rest is on its way.
    const std::string whole = frame("\x04" + std::string(3000, 'q'));
    EXPECT_EQ(feed(waiting, whole.substr(0, 1000)), MessageBuffer::kNeedMore);
    EXPECT_EQ(feed(waiting, whole.substr(1000, 1000)), MessageBuffer::kNeedMore);
    EXPECT_EQ(feed(waiting, whole.substr(2000)), MessageBuffer::kPayloadReady);
    EXPECT_EQ(payloadOf(waiting), "\x04" + std::string(3000, 'q'));
}

// The host ends at the first slash, so source:host.example/a/b gives the account a/b. Without a
// slash the whole text stays the account, but the host is still taken from it. Without the prefix
// the built-in host is used.
TEST(UpdateProtocol, ServerAccountSplitsTheSourcePrefix) {
    struct Case {
        std::string text, account, host;
    };
    const Case cases[] = {
        {"source:127.0.0.1/pilot", "pilot", "127.0.0.1"},
        {"source:host.example/a/b", "a/b", "host.example"},
        {"source:127.0.0.1", "source:127.0.0.1", "127.0.0.1"},
        {"pilot", "pilot", "builtin"},
        {"", "", "builtin"},
    };
    for (const Case& c : cases) {
        const ServerAccount result = splitServerAccount(c.text, "builtin");
        EXPECT_EQ(result.account, c.account) << c.text;
        EXPECT_EQ(result.host, c.host) << c.text;
    }
}

TEST(UpdateProtocol, SafePathComponents) {
    for (const char* good : {"Data_Europe", "Terrain-2.1", "a", "1042.terr"})
        EXPECT_TRUE(isSafePathComponent(good)) << good;
    // The length 3 keeps the zero byte inside the text; without it the string would end after a
    // and be a good name. The last two entries are too long and not plain ASCII.
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "../x", "a/b", "a\\b", "/abs", "a b", "a\nb",
                                                           std::string("a\0b", 3), std::string(256, 'a'), "\xE9t\xE9"})
        EXPECT_FALSE(isSafePathComponent(bad)) << bad;
    EXPECT_TRUE(isSafeHostName("mirror.example.org"));
    // Colons are allowed in a host because IPv6 addresses contain them.
    EXPECT_TRUE(isSafeHostName("::1"));
    EXPECT_FALSE(isSafeHostName("a b"));
    // A line break in a host name would start a new header line when the name is written into an
    // HTTP request.
    EXPECT_FALSE(isSafeHostName("host\r\nX: y"));
}

}  // namespace
}  // namespace altivue
