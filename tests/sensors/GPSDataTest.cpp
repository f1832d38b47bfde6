/*
 * Pins the byte layout of a GPS fix and the texts made from its position. A fix is serialized to
 * 128 bytes and compared with a table written out by hand, first with its defaults and then with
 * values that show where each field lands. The bytes are then read back into a second fix, which
 * has to serialize to the same bytes again. The text cases cover hemispheres, cut minutes and
 * coordinates that are out of range or not finite.
 */
#include "sensors/GPSData.h"

#include <gtest/gtest.h>

#include <cmath>

#include "RecordBytes.h"

using namespace altivue;
using namespace altivue::test;

TEST(GPSData, DefaultFixSerializesTo128Bytes) {
    const Bytes expected = concat({
        repeat(0xff, 16),  // hour, minute, second, millisecond: -1
        repeat(0, 4),      // timeStamp
        kF64MinusOne,
        kF64MinusOne,  // latitude, longitude
        repeat(0, 8),  // quality, satellites
        kF64MinusOne,  // altitude
        {1, 0, 0, 0},  // fixType
        kF64MinusOne,
        kF64MinusOne,
        kF64MinusOne,      // pdop, hdop, vdop
        repeat(0, 4),      // status
        repeat(0xff, 12),  // day, month, year
        kF64MinusOne,
        kF64MinusOne,
        kF64Zero,      // groundSpeed, groundTrack, magneticVariation
        repeat(0, 8),  // the eight flags
    });
    // Checks the table itself before the fix, so that a slip in the expected bytes is not taken
    // for a layout error.
    ASSERT_EQ(expected.size(), 128u);
    GPS_Data fix;
    EXPECT_EQ(serialized(fix), expected);
}

TEST(GPSData, FieldsAndFlagsLandAtTheirOffsets) {
    GPS_Data fix;
    // Small, mostly distinct numbers make a swapped pair of fields visible in the bytes.
    fix.hour = 1;
    fix.minute = 2;
    fix.second = 3;
    fix.millisecond = 4;
    fix.timeStamp = 5;
    fix.latitude = 49.3046;
    fix.longitude = 8.3582;
    fix.quality = 6;
    fix.satellites = 7;
    fix.altitude = 400.0;
    fix.fixType = 3;
    fix.pdop = 1.0;
    fix.hdop = 12.5;
    fix.vdop = 3.25;
    fix.status = 1;
    fix.day = 8;
    fix.month = 9;
    fix.year = 2024;
    fix.groundSpeed = 513.25;
    fix.groundTrack = -1.0;
    fix.magneticVariation = 1.0;
    fix.hasTime = 1;
    fix.hasPosition = 2;  // each flag its own value, to see where it lands
    fix.hasAltitude = 3;
    fix.hasDilutionOfPrecision = 4;
    fix.hasDate = 5;
    fix.hasSpeed = 6;
    fix.hasGroundTrack = 7;
    fix.hasMagneticVariation = 8;
    // Little-endian and packed: the latitude starts at byte 20 straight after the time stamp,
    // without padding to a multiple of 8, and the flags fill bytes 120 to 127. The year 2024 is
    // 0x07e8 and so appears as e8 07.
    const Bytes expected = concat({
        {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0},
        {0x49, 0x2e, 0xff, 0x21, 0xfd, 0xa6, 0x48, 0x40},  // 49.3046
        {0xba, 0xda, 0x8a, 0xfd, 0x65, 0xb7, 0x20, 0x40},  // 8.3582
        {6, 0, 0, 0, 7, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0x79, 0x40},  // 400.0
        {3, 0, 0, 0},
        kF64One,
        {0, 0, 0, 0, 0, 0, 0x29, 0x40},  // 12.5
        {0, 0, 0, 0, 0, 0, 0x0a, 0x40},  // 3.25
        {1, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 0xe8, 0x07, 0, 0},
        {0, 0, 0, 0, 0, 0x0a, 0x80, 0x40},  // 513.25
        kF64MinusOne,
        kF64One,
        {1, 2, 3, 4, 5, 6, 7, 8},
    });
    const Bytes bytes = serialized(fix);
    EXPECT_EQ(bytes, expected);

    GPS_Data back;
    ASSERT_TRUE(back.deserialize(bytes.data(), std::uint32_t(bytes.size())));
    EXPECT_EQ(back.year, 2024);
    EXPECT_EQ(back.latitude, 49.3046);
    EXPECT_EQ(back.hasMagneticVariation, 8);
    // Serializing the copy again covers the fields that are not compared one by one above.
    EXPECT_EQ(serialized(back), expected);
}

TEST(GPSData, PositionTexts) {
    // The sign becomes the hemisphere letter, so -0.5 gives 0 degrees 30' W, and zero counts as N
    // or E. Minutes are cut, not rounded: 0.3046 * 60 = 18.276 gives 18.27. The limits of 90 and
    // 180 still count as positions, and just beyond them the text is n/A.
    const struct {
        double latitude;
        double longitude;
        const wchar_t* latitudeText;
        const wchar_t* longitudeText;
    } cases[] = {
        {49.3046, 8.3582, L"49\xb0 18.27' N", L"8\xb0 21.49' E"},
        {49.0, -0.5, L"49\xb0 0' N", L"0\xb0 30' W"},
        {-33.925, -151.2, L"33\xb0 55.5' S", L"151\xb0 12' W"},
        // Minutes below 1e-4 come out in scientific notation and are cut like any text.
        {10.000001, 0.0, L"10\xb0 6e-05' N", L"0\xb0 0' E"},
        {90.0, 180.0, L"90\xb0 0' N", L"180\xb0 0' E"},
        // What a damaged or hostile record carries is no position.
        {90.0001, -180.0001, L"n/A", L"n/A"},
        {NAN, INFINITY, L"n/A", L"n/A"},
        {-INFINITY, -NAN, L"n/A", L"n/A"},
        {1e300, -3e9, L"n/A", L"n/A"},
    };
    for (const auto& c : cases) {
        GPS_Data fix;
        fix.latitude = c.latitude;
        fix.longitude = c.longitude;
        EXPECT_EQ(fix.latitudeText(), c.latitudeText) << c.latitude;
        EXPECT_EQ(fix.longitudeText(), c.longitudeText) << c.longitude;
    }
}
