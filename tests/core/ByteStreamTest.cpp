/*
 * Pins the exact bytes ByteWriter lays down in both byte orders and how ByteReader behaves once
 * its buffer runs out.
 */
#include "core/ByteStream.h"

#include <gtest/gtest.h>

using namespace altivue;

TEST(ByteStream, LittleAndBigEndianLayouts) {
    ByteWriter le;
    le.s32(-2);
    le.u16(0x1234);
    le.f64(1.5);
    // As a double, 1.5 is 0x3ff8000000000000, so six zero bytes come before f8 3f.
    const std::vector<std::uint8_t> expectLe = {0xfe, 0xff, 0xff, 0xff, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f};
    EXPECT_EQ(le.data(), expectLe);

    ByteWriter be(Endian::Big);
    be.u32(0x01020304);
    be.f32(1.0f);
    const std::vector<std::uint8_t> expectBe = {1, 2, 3, 4, 0x3f, 0x80, 0, 0};
    EXPECT_EQ(be.data(), expectBe);

    ByteReader r(expectBe.data(), expectBe.size(), Endian::Big);
    EXPECT_EQ(r.u32(), 0x01020304u);
    EXPECT_EQ(r.f32(), 1.0f);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteStream, ReadPastEndYieldsZeroAndClearsOk) {
    const std::uint8_t buf[3] = {1, 2, 3};
    ByteReader r(buf, sizeof buf);
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.s32(), 0);  // only two bytes left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
    std::uint8_t out[2] = {9, 9};
    // A failed read must leave the caller's buffer untouched, so the 9 survives.
    EXPECT_FALSE(r.bytes(out, 2));
    EXPECT_EQ(out[0], 9);
}
