// What the instrument panels read from the routed sensors, and how they turn it into their angles, on the
// null driver.

#include "InstrumentTestSupport.h"

#include "core/Clock.h"

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "core/Geo.h"
#include "instruments/Altimeter.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/Compass.h"
#include "instruments/GMeter.h"
#include "instruments/SpeedIndicator.h"
#include "instruments/TurnRateIndicator.h"
#include "instruments/VerticalSpeedIndicator.h"
#include "sensors/GPSData.h"

#include <gtest/gtest.h>

namespace altivue {
namespace {

using test::FakeSensor;
using test::recordOf;

TEST(AttitudeAngles, FromTheRotationMatrix) {
    const struct {
        double f[3];  // third column
        double s[3];  // second column
        float pitch, bank;
    } cases[] = {
        {{0, 0, 1}, {0, 1, 0}, 0, 0},
        {{0, 0, 1}, {0, -1, 0}, 0, 180},
        {{0, 0.5, 0.8660254}, {0, 0.8660254, -0.5}, 30, 0},
        {{0, -0.5, 0.8660254}, {0, 0.8660254, 0.5}, -30, 0},
        {{0, 0, 1}, {0.5, 0.8660254, 0}, 0, 30},
        {{0, 0, 1}, {-0.5, 0.8660254, 0}, 0, -30},
    };
    for (const auto& c : cases) {
        Matrix3x3 m;
        for (int row = 0; row < 3; ++row) {
            m(row, 1) = c.s[row];
            m(row, 2) = c.f[row];
        }
        const AttitudeAngles angles = attitudeAngles(m);
        EXPECT_NEAR(angles.pitch, c.pitch, 1e-3) << c.pitch << " " << c.bank;
        EXPECT_NEAR(angles.bank, c.bank, 1e-3) << c.pitch << " " << c.bank;
    }
    const AttitudeAngles identity = attitudeAngles(Matrix3x3{});
    EXPECT_NEAR(identity.pitch, 0, 1e-6);
    EXPECT_NEAR(identity.bank, 0, 1e-6);
}

TEST(AttitudeAngles, TestMatrixGivesItsOwnPitchAndBank) {
    for (const double pitch : {-60.0, -10.0, 0.0, 25.0, 80.0})
        for (const double bank : {-120.0, -45.0, 0.0, 30.0, 170.0}) {
            const AttitudeAngles angles = attitudeAngles(test::attitudeMatrix(pitch, bank));
            EXPECT_NEAR(angles.pitch, pitch, 1e-3) << pitch << " " << bank;
            // The bank comes within one turn of the true one.
            EXPECT_NEAR(wrap180(angles.bank - bank), 0, 1e-3) << pitch << " " << bank << " " << angles.bank;
        }
}

TEST(AttitudeAngles, PitchImageMovesAlongItsOwnVertical) {
    const irr::core::vector2di centre(200, 200);
    // 30 degrees nose up, wings level: a third of the image height below the centre.
    // Positions are truncated, so a shift of a third of the image may land one pixel short.
    const auto expectAt = [&](const AttitudeAngles& angles, int x, int y) {
        const irr::core::vector2di at = pitchImageCentre(centre, 270, angles);
        EXPECT_NEAR(at.X, x, 1) << angles.pitch << " " << angles.bank;
        EXPECT_NEAR(at.Y, y, 1) << angles.pitch << " " << angles.bank;
    };
    expectAt({30, 0}, 200, 290);
    expectAt({-30, 0}, 200, 110);
    expectAt({0, 75}, 200, 200);
    // Upside down the same pitch moves the image up the screen.
    expectAt({30, 180}, 200, 110);
    // Banked 90 degrees right (the picture turned a quarter counter-clockwise) the shift goes to the right.
    expectAt({30, 90}, 290, 200);
}

// An application on the null driver whose sensors are one fake sensor serving the listed types.
class Readings : public ::testing::Test {
protected:
    void route(const std::vector<std::int32_t>& types) {
        sensor = test::routeToFakeSensor(*app.context->sensorManager, types);
        ASSERT_NE(sensor, nullptr);
    }
    SensorManager* sensors() { return app.context->sensorManager.get(); }

    test::AppFixture app;
    FakeSensor* sensor = nullptr;
};

TEST_F(Readings, NoConfigurationReadsNothing) {
    EXPECT_FALSE(readAltitude(sensors()));
    EXPECT_FALSE(readVerticalSpeed(sensors()));
    EXPECT_FALSE(readTurnRate(sensors()));
    EXPECT_FALSE(readSidewaysAcceleration(sensors()));
    EXPECT_FALSE(readLoadFactor(sensors()));
    EXPECT_FALSE(readSpeed(sensors(), false));
    EXPECT_FALSE(readHeading(sensors()));
    EXPECT_FALSE(readAttitude(sensors()));
}

// Every instrument reading is refused when its record is not GOOD, or when its sensor has delivered nothing
// new for longer than the staleness bound; a record that arrives again is read again.
TEST_F(Readings, RecordsNotGoodOrStaleReadAsNothing) {
    ManualClock clock(10000);
    ScopedManualClock scoped(clock);
    route({SensorDataType::Attitude, SensorDataType::Altitude, SensorDataType::VerticalSpeed, SensorDataType::TurnRate,
           SensorDataType::Acceleration, SensorDataType::AirSpeed, SensorDataType::GroundSpeed,
           SensorDataType::Heading});
    recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 500;
    recordOf<AirSpeed_Data>(*sensor, SensorDataType::AirSpeed).airSpeed = 90;
    recordOf<Acceleration_Data>(*sensor, SensorDataType::Acceleration).y = -9.81;
    const auto readAll = [&] {
        return std::vector<bool>{
            readAttitude(sensors()).has_value(),      readAltitude(sensors()).has_value(),
            readVerticalSpeed(sensors()).has_value(), readTurnRate(sensors()).has_value(),
            readLoadFactor(sensors()).has_value(),    readSidewaysAcceleration(sensors()).has_value(),
            readSpeed(sensors(), false).has_value(),  readSpeed(sensors(), true).has_value(),
            readHeading(sensors()).has_value()};
    };
    const std::vector<bool> all(9, true);
    const std::vector<bool> none(9, false);
    EXPECT_EQ(readAll(), all);
    // Each change reaches the readings with the next frame's update.
    sensor->warningLevel = MAYBE_WRONG;
    sensors()->update();
    EXPECT_EQ(readAll(), none);
    sensor->warningLevel = WRONG;
    sensors()->update();
    EXPECT_EQ(readAll(), none);
    sensor->warningLevel = GOOD;
    // Data that stops: within the bound the last values still read, past it nothing.
    clock.advance(SensorManager::kStaleDataMs);
    sensors()->update();
    EXPECT_EQ(readAll(), all);
    clock.advance(1);
    sensors()->update();
    EXPECT_EQ(readAll(), none);
    sensor->reportsNewData = true;
    sensors()->update();
    EXPECT_EQ(readAll(), all);
    // A ground speed of -1 is the producer's "not known", not a reading.
    recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = -1;
    EXPECT_FALSE(readSpeed(sensors(), true));
}

TEST_F(Readings, AltitudeFallsBackToGpsOnlyWhenTheSensorServesNoAltitude) {
    route({SensorDataType::Altitude, SensorDataType::GPS});
    recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1234.5;
    recordOf<GPS_Data>(*sensor, SensorDataType::GPS).altitude = 99;
    EXPECT_EQ(readAltitude(sensors()), 1234.5);
}

TEST_F(Readings, AltitudeFromGpsWhenTheAltitudeSensorServesOnlyGps) {
    // Altitude routed to a sensor that serves GPS but not altitudes.
    SensorManager& manager = *sensors();
    test::registerRecordFactories(manager);
    auto* factory = new test::FakeSensorFactory(manager, "gps", {SensorDataType::GPS});
    manager.addSensorFactory(factory);
    IniFile ini;
    ini.parseText("SensorCount = 2\nD0 = 1\nD5 = 1\n[S1]\nFactoryIndex = 0\n");
    manager.loadConfiguration(ini);
    ASSERT_EQ(factory->created.size(), 1u);
    auto& fix = recordOf<GPS_Data>(*factory->created[0], SensorDataType::GPS);
    fix.altitude = 812;
    EXPECT_FALSE(readAltitude(sensors()));
    fix.hasAltitude = 1;
    EXPECT_EQ(readAltitude(sensors()), 812);
}

TEST_F(Readings, HeadingFromTheHeadingRecordOrTheGroundTrack) {
    route({SensorDataType::Heading});
    auto& heading = recordOf<Heading_Data>(*sensor, SensorDataType::Heading);
    heading.heading = 90;
    bool track = true;
    EXPECT_EQ(readHeading(sensors(), &track), 90);
    EXPECT_FALSE(track);
    // A heading record marked as the track is read as one.
    heading.isTrack = true;
    EXPECT_EQ(readHeading(sensors(), &track), 90);
    EXPECT_TRUE(track);

    SensorManager& manager = *sensors();
    auto* factory = new test::FakeSensorFactory(manager, "gps", {SensorDataType::GPS});
    manager.addSensorFactory(factory);
    IniFile ini;
    ini.parseText(("SensorCount = 2\nD0 = 1\nD2 = 1\n[S1]\nFactoryIndex = " +
                   std::to_string(manager.getSensorFactoryCount() - 1) + "\n")
                      .c_str());
    manager.clearSensors();
    manager.loadConfiguration(ini);
    auto& fix = recordOf<GPS_Data>(*factory->created[0], SensorDataType::GPS);
    fix.groundTrack = 271;
    // A fix without a track (-1 in its field) gives no heading.
    EXPECT_FALSE(readHeading(sensors()));
    fix.hasGroundTrack = 1;
    track = false;
    EXPECT_EQ(readHeading(sensors(), &track), 271);
    EXPECT_TRUE(track);
}

TEST_F(Readings, ValuesOfTheOtherRecords) {
    route({SensorDataType::VerticalSpeed, SensorDataType::TurnRate, SensorDataType::Acceleration,
           SensorDataType::AirSpeed, SensorDataType::GroundSpeed});
    recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = -2.5;
    recordOf<TurnRate_Data>(*sensor, SensorDataType::TurnRate).turnRate = 3;
    auto& acceleration = recordOf<Acceleration_Data>(*sensor, SensorDataType::Acceleration);
    acceleration.x = 0;
    acceleration.y = -9.81;
    acceleration.z = 0;
    recordOf<AirSpeed_Data>(*sensor, SensorDataType::AirSpeed).airSpeed = 95;
    recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 110;
    EXPECT_EQ(readVerticalSpeed(sensors()), -2.5);
    EXPECT_EQ(readTurnRate(sensors()), 3);
    EXPECT_NEAR(readLoadFactor(sensors()).value_or(0), 1.0, 1e-12);
    EXPECT_EQ(readSidewaysAcceleration(sensors()).value_or(9), 0);
    EXPECT_EQ(readSpeed(sensors(), false), 95);
    EXPECT_EQ(readSpeed(sensors(), true), 110);
}

TEST(PanelTexts, VerticalSpeedAndTurnRate) {
    EXPECT_EQ(verticalSpeedText(1500, false), L"1500");
    EXPECT_EQ(verticalSpeedText(-149.5, false), L"-150");
    EXPECT_EQ(verticalSpeedText(1500, true), L"7.6");
    EXPECT_EQ(verticalSpeedText(0, true), L"0.0");
    EXPECT_EQ(turnRateText(3), L"3.0 \xb0/s");
    EXPECT_EQ(turnRateText(-0.25), L"-0.3 \xb0/s");
}

TEST(CompassTouch, BugOffsetPointsTheBugAtTheTouch) {
    const irr::core::recti rect(100, 100, 301, 301);  // centre (200, 200)
    EXPECT_NEAR(bugOffsetForTouch(rect, 200, 120, 30), -30, 1e-9);
    EXPECT_NEAR(bugOffsetForTouch(rect, 280, 200, 0), -90, 1e-9);
    EXPECT_NEAR(bugOffsetForTouch(rect, 200, 200, 0), -90, 1e-9);
}

TEST_F(Readings, CompassTakesTouchesOnlyFromTheLeftButtonInsideItsViewport) {
    route({SensorDataType::Heading});
    recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = 30;
    Compass compass(app.context.get());
    irr::core::recti viewport(100, 100, 301, 401);
    compass.render(viewport);
    EXPECT_EQ(viewport, irr::core::recti(100, 150, 301, 351));
    EXPECT_EQ(compass.getHeading(), 30);

    const auto mouse = [](irr::EMOUSE_INPUT_EVENT kind, irr::s32 x, irr::s32 y, irr::u32 buttons) {
        irr::SEvent event{};
        event.EventType = irr::EET_MOUSE_INPUT_EVENT;
        event.MouseInput.Event = kind;
        event.MouseInput.X = x;
        event.MouseInput.Y = y;
        event.MouseInput.ButtonStates = buttons;
        return event;
    };
    // The touch rectangle is the viewport before it was made square: centre (200, 250).
    EXPECT_TRUE(compass.onEvent(mouse(irr::EMIE_RMOUSE_LEFT_UP, 200, 120, 0)));
    EXPECT_TRUE(compass.onEvent(mouse(irr::EMIE_MOUSE_MOVED, 200, 120, 0)));
    EXPECT_TRUE(compass.onEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, 50, 120, 0)));
    EXPECT_EQ(compass.getBugOffset(), 0);
    EXPECT_FALSE(compass.onEvent(mouse(irr::EMIE_LMOUSE_LEFT_UP, 200, 100, 0)));
    EXPECT_NEAR(compass.getBugOffset(), -30, 1e-9);
    EXPECT_FALSE(compass.onEvent(mouse(irr::EMIE_MOUSE_MOVED, 301, 250, irr::EMBSM_LEFT)));
    EXPECT_NEAR(compass.getBugOffset(), -120, 1e-9);
}

TEST_F(Readings, FrameColorsOfTheOverlayInstruments) {
    AttitudeIndicator attitude(app.context.get());
    EXPECT_FALSE(attitude.hasOutline());
    const irr::video::SColor outline(0xff112233);
    attitude.setFrameColors(0xff445566, &outline);
    EXPECT_TRUE(attitude.hasOutline());
    EXPECT_EQ(attitude.getOutlineColor(), outline);
    attitude.setFrameColors(0xff778899, nullptr);
    EXPECT_FALSE(attitude.hasOutline());
    EXPECT_EQ(attitude.getBackgroundColor(), irr::video::SColor(0xff778899));
    EXPECT_EQ(attitude.getName(), "Attitude Indicator");
}

}  // namespace
}  // namespace altivue
