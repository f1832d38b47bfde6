/*
 * Fixes the byte format of the traffic record: one version byte, then 53 bytes for each target in
 * ascending address order, with numbers in little-endian form. Tests fill a Traffic_Data through
 * add, serialize it, and compare the bytes or read them into a second record. Further cases cover
 * damaged, empty and duplicate input, the growth of the buffer and the independence of copies.
 */
#include "core/Logger.h"
#include "sensors/TrafficData.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

#include "RecordBytes.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// Files the target under its own address, as the map key and icaoAddress have to agree. The map
// owns the target on the heap, so the returned reference survives further additions, but not
// another add with the same address.
TrafficTarget& add(Traffic_Data& traffic, std::uint32_t icao, const std::string& name = "") {
    auto target = std::make_unique<TrafficTarget>();
    target->icaoAddress = icao;
    target->name = name;
    TrafficTarget& ref = *target;
    traffic.targets[icao] = std::move(target);
    return ref;
}

}  // namespace

TEST(TrafficData, OneTargetLayout) {
    Traffic_Data traffic;
    traffic.version = 2;
    TrafficTarget& t = add(traffic, 0x3c6544, "D-EFGH");
    t.longitude = 8.3582;
    t.latitude = 49.3046;
    t.altitude = 400;
    t.velocity = 120;
    t.climbRate = -500;
    t.squawk = 7000;
    t.capabilityIndex = 3;
    t.track = 90.0f;
    // One target takes 4 bytes of address, 16 of position, 24 for six four-byte values and 9 of
    // name, which is 53; the version byte makes 54. Negative numbers are two's complement, so -500
    // is 0xfffffe0c, written lowest byte first.
    const Bytes expected = concat({
        {2},
        {0x44, 0x65, 0x3c, 0x00},
        {0xba, 0xda, 0x8a, 0xfd, 0x65, 0xb7, 0x20, 0x40},  // 8.3582
        {0x49, 0x2e, 0xff, 0x21, 0xfd, 0xa6, 0x48, 0x40},  // 49.3046
        {0x90, 0x01, 0, 0},                                // 400
        {120, 0, 0, 0},
        {0x0c, 0xfe, 0xff, 0xff},  // -500
        {0x58, 0x1b, 0, 0},        // 7000
        {3, 0, 0, 0},
        {0x00, 0x00, 0xb4, 0x42},  // 90.0f
        {'D', '-', 'E', 'F', 'G', 'H', 0, 0, 0},
    });
    ASSERT_EQ(expected.size(), 54u);
    const Bytes bytes = serialized(traffic);
    EXPECT_EQ(bytes, expected);

    Traffic_Data back;
    ASSERT_TRUE(deserializeExactly(back, bytes));
    EXPECT_EQ(back.version, 2);
    ASSERT_EQ(back.targets.size(), 1u);
    EXPECT_EQ(back.targets.at(0x3c6544)->name, "D-EFGH");
    // Serializing the copy again also covers the fields that are not compared one by one.
    EXPECT_EQ(serialized(back), expected);
}

TEST(TrafficData, TargetsFollowInAscendingAddress) {
    Traffic_Data traffic;
    EXPECT_EQ(serialized(traffic), Bytes({0}));
    // Added out of order on purpose; the addresses must come out as 3, 5, 7 at offsets 1, 54 and
    // 107, which are 53 bytes apart.
    for (std::uint32_t icao : {7u, 3u, 5u}) add(traffic, icao);
    const Bytes bytes = serialized(traffic);
    ASSERT_EQ(bytes.size(), 1 + 3 * 53u);
    EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.begin() + 5), le32(3));
    EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.begin() + 58), le32(5));
    EXPECT_EQ(Bytes(bytes.begin() + 107, bytes.begin() + 111), le32(7));
}

TEST(TrafficData, NamesAreCutToNineBytes) {
    // The name field needs no terminator when it is full: 123456789 comes back whole, while the
    // twelve letters lose JKL.
    const struct {
        std::string sent;
        std::string received;
    } cases[] = {
        {"D-EFGH", "D-EFGH"}, {"ABCDEFGHIJKL", "ABCDEFGHI"}, {"N100", "N100"}, {"", ""}, {"123456789", "123456789"},
    };
    for (const auto& c : cases) {
        Traffic_Data traffic;
        add(traffic, 1, c.sent);
        const Bytes bytes = serialized(traffic);
        Traffic_Data back;
        ASSERT_TRUE(deserializeExactly(back, bytes));
        EXPECT_EQ(back.targets.at(1)->name, c.received) << c.sent;
    }
}

TEST(TrafficData, TrailingFragmentGivesAPlaceholderTargetAndIsReported) {
    Traffic_Data source;
    add(source, 42, "ONE").altitude = 1000;
    Bytes payload = serialized(source);
    // The complete record is 54 bytes long, so growing it to 61 leaves 7 bytes that cannot form a
    // target.
    payload.resize(1 + 60, 0xee);  // the version, one target and seven stray bytes

    Traffic_Data traffic;
    {
        testing_files::TempFolder folder;
        Logger logger(folder.path());
        // The result is false although the complete target before the fragment is kept, so a
        // caller cannot take false to mean an unchanged record.
        EXPECT_FALSE(deserializeExactly(traffic, payload));
        EXPECT_NE(testing_files::readFile(logger.getFilePath()).find("Error: Wrong traffic format.\n"),
                  std::string::npos);
    }
    ASSERT_EQ(traffic.targets.size(), 2u);
    EXPECT_EQ(traffic.targets.at(42)->altitude, 1000);
    // The placeholder is filed under address 0 and holds fixed out-of-range values; none of the
    // 0xee bytes may show up in it.
    const TrafficTarget& placeholder = *traffic.targets.at(0);
    EXPECT_EQ(placeholder.longitude, -360.0);
    EXPECT_EQ(placeholder.latitude, -360.0);
    EXPECT_EQ(placeholder.altitude, -100000);
    EXPECT_EQ(placeholder.velocity, -100000);
    EXPECT_EQ(placeholder.climbRate, -100000);
    EXPECT_EQ(placeholder.squawk, 0);
    EXPECT_EQ(placeholder.capabilityIndex, 100000);
    EXPECT_EQ(placeholder.track, -360.0f);
    EXPECT_EQ(placeholder.name, "");
}

TEST(TrafficData, ReceivingReplacesTheTargetsAndTheLaterDuplicateWins) {
    Traffic_Data first;
    add(first, 9, "FIRST");
    Traffic_Data second;
    add(second, 9, "SECOND");
    Bytes payload = serialized(first);
    const Bytes more = serialized(second);
    // Skipping the second version byte joins the two records into one payload with two targets,
    // both under address 9.
    payload.insert(payload.end(), more.begin() + 1, more.end());

    Traffic_Data traffic;
    // This target is not in the payload, so it must be gone afterwards.
    add(traffic, 77, "OLD");
    ASSERT_TRUE(deserializeExactly(traffic, payload));
    ASSERT_EQ(traffic.targets.size(), 1u);
    EXPECT_EQ(traffic.targets.at(9)->name, "SECOND");
}

TEST(TrafficData, EmptyPayloadIsRefusedAndKeepsTheRecord) {
    Traffic_Data traffic;
    traffic.version = 4;
    add(traffic, 5);
    // Without even a version byte the payload is refused before the old targets are cleared.
    EXPECT_FALSE(deserializeExactly(traffic, {}));
    EXPECT_EQ(traffic.version, 4);
    EXPECT_EQ(traffic.targets.size(), 1u);
}

TEST(TrafficData, BufferAtLeastDoublesAndCopiesAreDeep) {
    Traffic_Data traffic;
    EXPECT_EQ(traffic.bufferCapacity(), 1024u);
    for (std::uint32_t i = 0; i < 25; ++i) add(traffic, i);
    // 25 targets need 1 + 25 * 53 = 1326 bytes, which exceeds the initial 1024, and doubling once
    // to 2048 is enough.
    EXPECT_EQ(serialized(traffic).size(), 1326u);
    EXPECT_EQ(traffic.bufferCapacity(), 2048u);

    Traffic_Data copy(traffic);
    // The targets are held by pointer, so a copy that shared them would show this change in the
    // original too.
    copy.targets.at(3)->name = "CHANGED";
    EXPECT_EQ(traffic.targets.at(3)->name, "");
    EXPECT_EQ(serialized(copy).size(), 1326u);
}
