/*
 * Checks the byte layout of Raw_Data and how it round-trips, copies and refuses payloads. Most
 * tests start from one filled record, turn it into bytes with serialized and hand those bytes,
 * intact or altered, to deserializeExactly. A refused payload must leave the record unchanged,
 * which is seen by serializing it before and after. The text sits in the middle, so a text of n
 * bytes shifts what follows it and gives 372 + n bytes in total.
 */
#include "core/Logger.h"
#include "sensors/RawData.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

#include "RecordBytes.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// The axes of each sensor differ and magAvail is the one cleared flag, so swapped axes would
// change the bytes. Fields not set here keep their constructed values, such as the 1.0 the layout
// test expects at orientation (0, 0).
Raw_Data sample(const std::string& text) {
    Raw_Data raw;
    raw.fix.latitude = 49.3046;
    raw.fix.hasPosition = 1;
    raw.sourceText = text;
    raw.accelerometer = {1.0, -1.0, 12.5};
    raw.gyroscope = {0.5, 0.25, -3.25};
    raw.magnetometer = {20.0, 30.0, 40.0};
    raw.accAvail = 1;
    raw.gyrAvail = 1;
    raw.magAvail = 0;
    raw.gpsAvail = 1;
    raw.orientation.m[2] = 1.0;
    raw.delta.m[6] = -1.0;
    raw.deltaT0 = 12.5;
    raw.deltaT1 = 1013.25;
    return raw;
}

// Of the fix, only latitude and hasPosition are compared; the round-trip test covers its other
// fields by comparing serialized bytes too.
bool sameFields(const Raw_Data& a, const Raw_Data& b) {
    for (int i = 0; i < 9; ++i) {
        if (a.orientation.m[i] != b.orientation.m[i] || a.delta.m[i] != b.delta.m[i]) return false;
    }
    return a.fix.latitude == b.fix.latitude && a.fix.hasPosition == b.fix.hasPosition && a.sourceText == b.sourceText &&
           a.accelerometer == b.accelerometer && a.gyroscope == b.gyroscope && a.magnetometer == b.magnetometer &&
           a.accAvail == b.accAvail && a.gyrAvail == b.gyrAvail && a.magAvail == b.magAvail &&
           a.gpsAvail == b.gpsAvail && a.deltaT0 == b.deltaT0 && a.deltaT1 == b.deltaT1;
}

}  // namespace

TEST(RawData, LayoutAroundTheSourceText) {
    Raw_Data raw = sample("GPS");
    const Bytes bytes = serialized(raw);
    // Must stop the test on failure, because the slices below run to the last byte: deltaT1 starts
    // at 364 + 3 = 367 and ends at 375.
    ASSERT_EQ(bytes.size(), 375u);
    const std::size_t n = 3;
    const struct {
        std::size_t offset;
        Bytes bytes;
    } fields[] = {
        {0, {128, 0, 0, 0}},
        {4 + 20, {0x49, 0x2e, 0xff, 0x21, 0xfd, 0xa6, 0x48, 0x40}},  // fix latitude 49.3046
        {132, {3, 0, 0, 0, 'G', 'P', 'S'}},
        {136 + n, kF64One},                              // accelerometer x
        {136 + n + 16, {0, 0, 0, 0, 0, 0, 0x29, 0x40}},  // accelerometer z = 12.5
        {160 + n + 16, {0, 0, 0, 0, 0, 0, 0x0a, 0xc0}},  // gyroscope z = -3.25
        {208 + n, {1, 1, 0, 1}},                         // the four flags
        {212 + n, kF64One},                              // orientation (0, 0)
        {212 + n + 16, kF64One},                         // orientation (0, 2)
        {284 + n + 48, kF64MinusOne},                    // delta (2, 0)
        {356 + n, {0, 0, 0, 0, 0, 0, 0x29, 0x40}},       // deltaT0 = 12.5
        {364 + n, {0, 0, 0, 0, 0, 0xaa, 0x8f, 0x40}},    // deltaT1 = 1013.25
    };
    for (const auto& f : fields) {
        EXPECT_EQ(Bytes(bytes.begin() + f.offset, bytes.begin() + f.offset + f.bytes.size()), f.bytes)
            << "offset " << f.offset;
    }
}

TEST(RawData, RoundTripWithAndWithoutText) {
    // The 700 characters need 372 + 700 = 1072 bytes, more than the initial 1024, so this case
    // also covers growth of the buffer.
    for (const std::string& text : {std::string(), std::string("GPS"), std::string(700, 'x')}) {
        Raw_Data raw = sample(text);
        const Bytes bytes = serialized(raw);
        EXPECT_EQ(bytes.size(), 372 + text.size());
        Raw_Data back;
        ASSERT_TRUE(deserializeExactly(back, bytes)) << text.size();
        EXPECT_TRUE(sameFields(raw, back)) << text.size();
        EXPECT_EQ(serialized(back), bytes);
    }
}

TEST(RawData, BufferGrowsToTheExactSizeAndCopiesKeepTheirCapacity) {
    Raw_Data raw;
    EXPECT_EQ(raw.bufferCapacity(), 1024u);
    raw.sourceText = std::string(700, 'x');
    std::int32_t length = 0;
    raw.serialize(length);
    EXPECT_EQ(length, 1072);
    EXPECT_EQ(raw.bufferCapacity(), 1072u);

    Raw_Data copy(raw);
    EXPECT_EQ(copy.bufferCapacity(), 1072u);
    EXPECT_EQ(copy.sourceText, raw.sourceText);
    Raw_Data assigned;
    assigned = raw;
    EXPECT_EQ(assigned.sourceText, raw.sourceText);
    EXPECT_GE(assigned.bufferCapacity(), 1072u);
}

TEST(RawData, FixLengthBeyondThePayloadIsReportedAndChangesNothing) {
    Raw_Data raw = sample("abc");
    const Bytes before = serialized(raw);
    Bytes payload(150, 0);
    // Little-endian 200 as the fix length, while only 146 bytes follow the length field.
    payload[0] = 200;
    testing_files::TempFolder folder;
    Logger logger(folder.path());
    EXPECT_FALSE(deserializeExactly(raw, payload));
    EXPECT_NE(
        testing_files::readFile(logger.getFilePath()).find("Error: raw data of 150 bytes gives a fix of 200 bytes.\n"),
        std::string::npos);
    EXPECT_EQ(serialized(raw), before);
}

TEST(RawData, MalformedPayloadsAreRefusedWithoutReadingPastThem) {
    // serialized takes a non-const reference, which cannot bind to the temporary from sample; the
    // dereferenced unique_ptr is an lvalue that lives until the end of the statement.
    const Bytes good = serialized(*std::make_unique<Raw_Data>(sample("abc")));
    auto withInt = [&](std::size_t offset, std::uint32_t value) {
        Bytes b = good;
        const Bytes v = le32(value);
        std::copy(v.begin(), v.end(), b.begin() + offset);
        return b;
    };
    // The text has 3 bytes, so a length of 4 pushes the tail one byte past the 375 present.
    // 0xffffffff is -1 as a signed value, and adding an offset to 0x7fffffff would overflow 32
    // signed bits.
    const struct {
        const char* what;
        Bytes payload;
    } cases[] = {
        {"empty", {}},
        {"only a fix length", {128, 0, 0}},
        {"negative fix length", withInt(0, 0xffffffffu)},
        {"fix part shorter than a fix", withInt(0, 100)},
        {"text running past the end", withInt(132, 4)},
        {"huge text length", withInt(132, 0x7fffffffu)},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"one byte too many", concat({good, {0}})},
    };
    for (const auto& c : cases) {
        Raw_Data raw = sample("before");
        const Bytes before = serialized(raw);
        // GoogleTest allows one stdout capture at a time, so each case has to end its own before
        // the next begins.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(deserializeExactly(raw, c.payload)) << c.what;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(serialized(raw), before) << c.what;
    }
}

TEST(RawData, NegativeTextLengthMeansNoText) {
    Raw_Data raw = sample("");
    Bytes bytes = serialized(raw);
    const Bytes minusTwo = le32(0xfffffffeu);
    std::copy(minusTwo.begin(), minusTwo.end(), bytes.begin() + 132);
    Raw_Data back;
    // Leftover text would show up in sameFields, so the negative length has to clear the field and
    // not merely skip it.
    back.sourceText = "old";
    ASSERT_TRUE(deserializeExactly(back, bytes));
    EXPECT_TRUE(sameFields(raw, back));
}
