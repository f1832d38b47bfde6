/*
 * Checks the sensor records made by the factories: their ids and names, default bytes, field
 * offsets, and how they treat payloads that are short, long or hold impossible values. Most tests
 * loop over type ids, make a record through its factory and compare its serialized bytes with a
 * literal or with an earlier copy. Raw and Traffic are skipped in the loops that need a fixed
 * size. A record that refuses a payload must still serialize to the bytes it had before.
 */
#include "sensors/SensorData.h"

#include <gtest/gtest.h>

#include <memory>

#include "RecordBytes.h"
#include "sensors/SensorDataFactory.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// The type must be from 0 to 17, since other ids give a null factory. The factory is destroyed on
// return, so the record has to be usable without it.
std::unique_ptr<ISensorData> make(std::int32_t type) {
    std::unique_ptr<ISensorDataFactory> factory(createSensorDataFactory(type));
    return std::unique_ptr<ISensorData>(factory->create());
}

}  // namespace

TEST(SensorDataFactory, NamesAndTypesOfAllEighteenIds) {
    const char* names[kSensorDataTypeCount] = {"GPS",
                                               "Attitude",
                                               "Heading",
                                               "Acceleration",
                                               "Position",
                                               "Altitude",
                                               "GroundSpeed",
                                               "VerticalSpeed",
                                               "TurnRate",
                                               "AirSpeed",
                                               "InsidePressure",
                                               "OutsidePressure",
                                               "InsideTemperature",
                                               "OutsideTemperature",
                                               "Raw",
                                               "Traffic",
                                               "Localizer",
                                               "Glideslope"};
    // The id doubles as the index into names, so the order of that table is the order of the ids.
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        std::unique_ptr<ISensorDataFactory> factory(createSensorDataFactory(type));
        ASSERT_NE(factory, nullptr) << type;
        EXPECT_EQ(factory->getName(), names[type]);
        std::unique_ptr<ISensorData> record(factory->create());
        EXPECT_EQ(record->getType(), type);
    }
    // -1 and 18 are the nearest ids on either side of the valid range.
    EXPECT_EQ(createSensorDataFactory(-1), nullptr);
    EXPECT_EQ(createSensorDataFactory(18), nullptr);
}

// The construction values of every fixed-layout record, as the factories make them.
TEST(SensorData, DefaultRecordsSerializeToTheirLayouts) {
    // Twelve bytes are one 8-byte double followed by a 4-byte time stamp.
    const Bytes kZeroValueRecord = repeat(0, 12);
    Bytes identity;
    // In a row-major 3 by 3 matrix the diagonal has indexes 0, 4 and 8, the multiples of 4. The
    // result is 72 bytes, and the attitude adds 8 for the reset kind and the time stamp.
    for (int i = 0; i < 9; ++i) identity = concat({identity, i % 4 == 0 ? kF64One : kF64Zero});
    const struct {
        std::int32_t type;
        Bytes bytes;
    } cases[] = {
        {SensorDataType::Attitude, concat({identity, repeat(0, 8)})},
        {SensorDataType::Heading, kZeroValueRecord},
        {SensorDataType::Acceleration, repeat(0, 28)},
        {SensorDataType::Position, {0xba, 0xda, 0x8a, 0xfd, 0x65, 0xb7, 0x20, 0x40,  // 8.3582
                                    0x49, 0x2e, 0xff, 0x21, 0xfd, 0xa6, 0x48, 0x40,  // 49.3046
                                    0,    0,    0,    0}},
        {SensorDataType::Altitude, {0, 0, 0, 0, 0, 0, 0x79, 0x40, 0, 0, 0, 0}},  // 400.0
        {SensorDataType::GroundSpeed, kZeroValueRecord},
        {SensorDataType::VerticalSpeed, kZeroValueRecord},
        {SensorDataType::TurnRate, kZeroValueRecord},
        {SensorDataType::AirSpeed, kZeroValueRecord},
        // The factories make pressure and temperature records with value 0.0.
        {SensorDataType::InsidePressure, kZeroValueRecord},
        {SensorDataType::OutsidePressure, kZeroValueRecord},
        {SensorDataType::InsideTemperature, kZeroValueRecord},
        {SensorDataType::OutsideTemperature, kZeroValueRecord},
        {SensorDataType::Localizer, repeat(0, 8)},
        {SensorDataType::Glideslope, repeat(0, 8)},
    };
    for (const auto& c : cases) {
        auto record = make(c.type);
        EXPECT_EQ(serialized(*record), c.bytes) << "type " << c.type;
    }
}

TEST(SensorData, FieldsLandAtTheirOffsets) {
    Altitude_Data altitude;
    altitude.altitude = 12.5;
    // Four different bytes make the byte order visible: the lowest, 4, must come first.
    altitude.timeStamp = 0x01020304;
    EXPECT_EQ(serialized(altitude), concat({{0, 0, 0, 0, 0, 0, 0x29, 0x40}, {4, 3, 2, 1}}));

    Heading_Data heading;
    heading.heading = -3.25;
    heading.timeStamp = -1;
    EXPECT_EQ(serialized(heading), concat({{0, 0, 0, 0, 0, 0, 0x0a, 0xc0}, repeat(0xff, 4)}));

    Acceleration_Data acc;
    acc.x = 1.0;
    acc.y = -1.0;
    acc.z = 12.5;
    acc.timeStamp = 9;
    EXPECT_EQ(serialized(acc), concat({kF64One, kF64MinusOne, {0, 0, 0, 0, 0, 0, 0x29, 0x40}, {9, 0, 0, 0}}));

    Attitude_Data attitude;
    // Clears the identity matrix a new record starts with, so that the single -1.0 is the only
    // non-zero element.
    for (int i = 0; i < 9; ++i) attitude.rotation.m[i] = 0.0;
    // Index 5 is 1 * 3 + 2, so the value lands at byte 5 * 8 = 40. A matrix written by columns
    // would put it at index 7, byte 56.
    attitude.rotation.m[5] = -1.0;  // row 1, column 2
    attitude.resetKind = kResetOrientationMatrix;
    attitude.timeStamp = 0x0a0b0c0d;
    EXPECT_EQ(serialized(attitude),
              concat({repeat(0, 40), kF64MinusOne, repeat(0, 24), {3, 0, 0, 0}, {0x0d, 0x0c, 0x0b, 0x0a}}));

    // This record has no time stamp: its 8 bytes are two 4-byte floats, the 90 Hz amplitude first.
    LocGs_Data locGs(true);
    locGs.amplitude90Hz = 0.5f;
    locGs.amplitude150Hz = -0.25f;
    EXPECT_EQ(serialized(locGs), Bytes({0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x80, 0xbe}));
}

// Bytes of the right length whose values are finite and possible are a valid fixed record: reading them and
// writing them back must give the same bytes, so reads and writes agree on every offset. The pattern holds
// tiny and huge doubles: a fix, an attitude, an acceleration, a pressure and the tone amplitudes cannot be
// that, and are refused unchanged.
TEST(SensorData, FixedRecordsReadBackWhatTheyWrite) {
    std::vector<std::int32_t> refused;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        if (type == SensorDataType::Raw || type == SensorDataType::Traffic) continue;
        auto record = make(type);
        const Bytes before = serialized(*record);
        const std::size_t size = before.size();
        Bytes pattern(size);
        // The factor 37 is odd, so no value repeats within 256 bytes and a field read from the
        // wrong offset gives different bytes. Byte 23 is 23 * 37 + 11 = 862, or 0x5e after
        // truncation; as the top byte of the acceleration's z it makes a double above 2 to the
        // power of 484.
        for (std::size_t i = 0; i < size; ++i) pattern[i] = std::uint8_t(i * 37 + 11);
        if (!record->deserialize(pattern.data(), std::uint32_t(pattern.size()))) {
            // A refusal must not leave some fields already overwritten.
            EXPECT_EQ(serialized(*record), before) << type;
            refused.push_back(type);
            continue;
        }
        // The second record reads what the first one wrote, so the pattern has to survive two
        // reads and two writes.
        auto fresh = make(type);
        const Bytes once = serialized(*record);
        ASSERT_TRUE(fresh->deserialize(once.data(), std::uint32_t(once.size())));
        EXPECT_EQ(serialized(*fresh), pattern) << "type " << type;
        EXPECT_EQ(fresh->getType(), type);
    }
    // The loop visits ids in ascending order, so this list has to be ascending too. A record that
    // starts or stops checking its values changes the list.
    EXPECT_EQ(refused,
              (std::vector<std::int32_t>{SensorDataType::GPS, SensorDataType::Attitude, SensorDataType::Acceleration,
                                         SensorDataType::InsidePressure, SensorDataType::OutsidePressure,
                                         SensorDataType::Localizer, SensorDataType::Glideslope}));
}

// A shorter payload is refused before a byte is read; a longer one gives its fields and the rest is ignored.
TEST(SensorData, ShortPayloadsAreRefusedAndAppendedFieldsIgnored) {
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        if (type == SensorDataType::Raw || type == SensorDataType::Traffic) continue;
        auto record = make(type);
        const Bytes before = serialized(*record);
        // Length 0 and one byte less than the full size are the two ends of the refused range.
        for (std::size_t length : {std::size_t(0), before.size() - 1}) {
            EXPECT_FALSE(deserializeExactly(*record, Bytes(length, 0x5a))) << type << " " << length;
            EXPECT_EQ(serialized(*record), before) << type;
        }
        // A null pointer is refused even when the length given with it is right.
        EXPECT_FALSE(record->deserialize(nullptr, std::uint32_t(before.size())));

        // The record's own bytes with a field appended.
        Bytes longer = before;
        const Bytes own = longer;
        // These four bytes lie after the last field, so the record accepts the payload and its own
        // bytes come out as before. Raw_Data differs here: it refuses a payload with one byte too
        // many.
        longer.insert(longer.end(), {0xde, 0xad, 0xbe, 0xef});
        EXPECT_TRUE(deserializeExactly(*record, longer)) << type;
        EXPECT_EQ(serialized(*record), own) << type;
    }
}

TEST(SensorData, InsideFlagDecidesPressureAndTemperatureTypes) {
    // Built directly, these records are the inside types and start at -300.0, while the factories
    // start them at 0.0.
    Pressure_Data pressure;
    EXPECT_EQ(pressure.getType(), 10);
    EXPECT_EQ(pressure.value, -300.0);
    Temperature_Data temperature;
    EXPECT_EQ(temperature.getType(), 12);
    EXPECT_EQ(temperature.value, -300.0);

    // A record made for an outside type stays that type whatever payload it receives.
    const Bytes payload = concat({{0, 0, 0, 0, 0, 0, 0x50, 0x40}, {5, 0, 0, 0}});  // 64, 5
    for (std::int32_t type : {SensorDataType::OutsidePressure, SensorDataType::OutsideTemperature}) {
        auto record = make(type);
        ASSERT_TRUE(record->deserialize(payload.data(), std::uint32_t(payload.size())));
        EXPECT_EQ(record->getType(), type);
    }
    auto outside = make(SensorDataType::OutsidePressure);
    // static_cast does no check at run time; it relies on the factory for this id creating a
    // Pressure_Data.
    EXPECT_EQ(static_cast<Pressure_Data&>(*outside).value, 0.0);
    ASSERT_TRUE(outside->deserialize(payload.data(), std::uint32_t(payload.size())));
    EXPECT_EQ(static_cast<Pressure_Data&>(*outside).value, 64.0);
    EXPECT_EQ(static_cast<Pressure_Data&>(*outside).timeStamp, 5);
}

TEST(SensorData, SerializeReusesItsBufferAndShowsTheLatestFields) {
    Altitude_Data altitude;
    std::int32_t length = 0;
    const std::uint8_t* first = altitude.serialize(length);
    altitude.altitude = 12.5;
    const std::uint8_t* second = altitude.serialize(length);
    // Both calls return the same address, so the bytes behind the first pointer change with the
    // second call. A caller that needs the earlier bytes must copy them first, as serialized does.
    EXPECT_EQ(first, second);
    EXPECT_EQ(Bytes(second, second + length), concat({{0, 0, 0, 0, 0, 0, 0x29, 0x40}, repeat(0, 4)}));
}
