// The single-value, warning lamp, battery, glide information and glider panels on the null driver: what they
// read and the texts they make of it, checked against formulas written out here.

#include "InstrumentTestSupport.h"
#include "PanelTestChart.h"

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "charts/AirportElement.h"
#include "charts/VORElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "instruments/AircraftData.h"
#include "instruments/AircraftManager.h"
#include "instruments/BatteryPanel.h"
#include "instruments/GlideInfoPanel.h"
#include "instruments/GliderPanel.h"
#include "instruments/InstrumentFactory.h"
#include "instruments/OneSegmentPanel.h"
#include "instruments/SegmentFrame.h"
#include "instruments/WarningLamp.h"
#include "procedures/ProcedureManager.h"
#include "sensors/GPSData.h"
#include "tests/platform/FakePowerSupply.h"
#include "ui/Contrast.h"
#include "ui/FailureFlag.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>

namespace altivue {
namespace {

using test::FakeSensor;
using test::recordOf;

// The fixture routes these types to one fake sensor, so a single warningLevel or reportsNewData
// setting affects the flight data, the GPS record and the cabin values together.
const std::vector<std::int32_t> kAllTypes = {SensorDataType::GPS,
                                             SensorDataType::Heading,
                                             SensorDataType::Position,
                                             SensorDataType::Altitude,
                                             SensorDataType::GroundSpeed,
                                             SensorDataType::VerticalSpeed,
                                             SensorDataType::InsidePressure,
                                             SensorDataType::InsideTemperature};

// Base of the panel fixtures: one application context, one fake sensor behind its sensor manager
// and one fake chart. A test writes into the sensor's records or the current procedure, runs the
// sensor manager's update() where a change of state or time has to be noticed, and then asks a
// panel function for its text.
class ValuePanels : public ::testing::Test {
protected:
    // The screen manager takes over the new chart through reset(); the raw pointer is kept so that
    // tests can put elements into it. It must not be deleted here, and it dangles once the screen
    // manager's chart is replaced.
    void SetUp() override {
        route(kAllTypes);
        chart = new test::ElementChart;
        app.context->screenManager->chart.reset(chart);
    }
    // Returns void because ASSERT_NE leaves the function with a plain return. On failure only
    // route() ends early, so SetUp() still goes on to create the chart.
    void route(const std::vector<std::int32_t>& types) {
        sensor = test::routeToFakeSensor(*app.context->sensorManager, types);
        ASSERT_NE(sensor, nullptr);
    }
    // Sets the global unit choice, which value() and GlideInfoPanel follow at their next call.
    // GliderPanel is given its units in its constructor instead.
    void setMetric(bool metric) { app.context->screenManager->metricUnits = metric; }
    // A procedure to the position, made current; owned by the procedure manager.
    test::SetProcedure* fly(double longitude, double latitude) {
        auto* procedure = new test::SetProcedure;
        // A user position is a bare coordinate, so the next waypoint reads "-". Tests that need a
        // named destination switch destinationType to kChartElement afterwards and set
        // destinationIndex.
        procedure->destinationType = kUserPosition;
        procedure->destinationLongitude = longitude;
        procedure->destinationLatitude = latitude;
        app.context->procedureManager->insertProcedure(procedure);
        return procedure;
    }
    // Adds a default aircraft when the current index has none, so repeated calls in a test edit
    // the same record instead of piling up aircraft.
    AircraftData& aircraft() {
        AircraftManager& manager = *app.context->aircraftManager;
        if (!manager.getAircraft(manager.getCurrentIndex())) manager.addAircraft(new AircraftData);
        return *manager.getAircraft(manager.getCurrentIndex());
    }
    // Reads the unit flag at each call, so a setMetric() between two calls changes the second text
    // without any other step.
    std::wstring value(int type) {
        return segmentValue(app.context.get(), type, app.context->screenManager->metricUnits);
    }
    // Gives write access to the sensor's own GPS record. PositionAndNextWaypoint relies on this:
    // it changes fields and reads the new text without an update() in between.
    GPS_Data& gps() { return recordOf<GPS_Data>(*sensor, SensorDataType::GPS); }

    test::AppFixture app;
    // Both pointers only observe: their objects are reached through app, which is declared first
    // and so is destroyed after them.
    FakeSensor* sensor = nullptr;
    test::ElementChart* chart = nullptr;
};

// ---- Single-value panel ----

TEST_F(ValuePanels, SingleValueTexts) {
    // One step of the table: set() changes the shared state, then the text of the segment type is
    // compared with expected. The label in what identifies the step when it fails.
    struct Case {
        const char* what;
        int type;
        bool metric;
        std::function<void()> set;
        std::wstring expected;
    };
    // The cases write the guidance fields of this procedure directly, so the expected texts follow
    // from those numbers and not from the coordinates given here.
    test::SetProcedure* procedure = fly(8.5, 49.5);
    // The order of the cases matters, because each starts from the state the earlier ones left.
    // Those with an empty set() depend on it: "altitude metres" reads the 1000 m written for the
    // feet case. Rounding is applied after the unit conversion: 12.5 NM is 23.15 km and shows 23,
    // and 900 hPa shows 989 m but 3244 ft, whereas converting the rounded 989 m would give 3245.
    const Case cases[] = {
        {"ETE hours", kSegmentEte, false, [&] { procedure->timeToGo = 3725; }, L"01:02:05"},
        {"ETE two digits", kSegmentEte, false, [&] { procedure->timeToGo = 40000; }, L"11:06:40"},
        {"ETE 100 hours", kSegmentEte, false, [&] { procedure->timeToGo = 360000; }, L"100:00:00"},
        {"ETE unknown", kSegmentEte, false, [&] { procedure->timeToGo = -1; }, L"n/A"},
        {"ETA past midnight", kSegmentEta, false,
         [&] {
             // 5400 s are 1 h 30 min; added to 23:30:00 they pass midnight, so the time has to
             // wrap at 24 hours to give 01:00:00 and not 25:00:00.
             procedure->timeToGo = 5400;
             gps().hasTime = 1;
             gps().hour = 23, gps().minute = 30, gps().second = 0;
         },
         L"01:00:00"},
        {"ETA without time", kSegmentEta, false, [&] { gps().hasTime = 0; }, L"n/A"},
        {"UTC without time", kSegmentUtc, false, [&] { gps().hasTime = 0; }, L"---"},
        {"satellites without time", kSegmentSatellites, false, [&] { gps().satellites = 7; }, L"7"},
        // The count shows while the receiver has no fix, not once its stream is lost (a stopped simulator).
        {"satellites, fix not GOOD", kSegmentSatellites, false, [&] { sensor->warningLevel = MAYBE_WRONG; }, L"7"},
        {"satellites, stream lost", kSegmentSatellites, false, [&] { sensor->warningLevel = WRONG; }, L"---"},
        {"satellites, stream back", kSegmentSatellites, false, [&] { sensor->warningLevel = GOOD; }, L"7"},
        {"UTC", kSegmentUtc, false,
         [&] {
             // One-digit values in all three fields show that each is padded to two digits.
             gps().hasTime = 1;
             gps().hour = 9, gps().minute = 5, gps().second = 3;
         },
         L"09:05:03"},
        {"date", kSegmentDate, false,
         [&] {
             // Month and day differ, so the expected text also fixes their order: month, day,
             // year.
             gps().hasDate = 1;
             gps().month = 3, gps().day = 7, gps().year = 2026;
         },
         L"03/07/2026"},
        {"distance NM", kSegmentDistance, false, [&] { procedure->remainingDistance = 12.5; }, L"13"},
        {"distance km", kSegmentDistance, true, [&] { procedure->remainingDistance = 12.5; }, L"23"},
        {"distance zero", kSegmentDistance, false, [&] { procedure->remainingDistance = 0; }, L"0"},
        {"bearing", kSegmentBearing, false, [&] { procedure->course = 271.6; }, L"272\xb0"},
        {"bearing none", kSegmentBearing, false, [&] { procedure->course = -1; }, L"n/A"},
        // Guidance tracked from a position that is not usable is stale: dashes, not the last values.
        {"bearing, position not GOOD", kSegmentBearing, false,
         [&] {
             // All three guidance values are valid numbers here, so the dashes can only come from
             // the sensor's level. The two cases that follow set nothing and rely on both these
             // values and the lowered level; the one after them restores GOOD and gets the 149
             // back.
             procedure->course = 149;
             procedure->timeToGo = 265;
             procedure->remainingDistance = 8.8;
             sensor->warningLevel = MAYBE_WRONG;
         },
         L"---"},
        {"ETE, position not GOOD", kSegmentEte, false, [] {}, L"---"},
        {"distance, position not GOOD", kSegmentDistance, false, [] {}, L"---"},
        {"bearing, position GOOD again", kSegmentBearing, false, [&] { sensor->warningLevel = GOOD; }, L"149\xb0"},
        {"heading", kSegmentHeading, false,
         [&] { recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = 89.5; }, L"90\xb0"},
        {"altitude feet", kSegmentAltitude, false,
         [&] { recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1000; }, L"3281"},
        {"altitude metres", kSegmentAltitude, true, [] {}, L"1000"},
        // Below sea level: rounds to the nearest metre, not toward zero.
        {"altitude below sea level", kSegmentAltitude, true,
         [&] { recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = -10.6; }, L"-11"},
        {"ground speed knots", kSegmentGroundSpeed, false,
         [&] { recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 100; }, L"100"},
        {"ground speed km/h", kSegmentGroundSpeed, true, [] {}, L"185"},
        {"pressure", kSegmentPressureInside, false,
         [&] { recordOf<Pressure_Data>(*sensor, SensorDataType::InsidePressure).value = 1013.25; }, L"1013"},
        {"pressure altitude zero", kSegmentPressureAltitudeInside, false, [] {}, L"0"},
        {"pressure altitude m", kSegmentPressureAltitudeInside, true,
         [&] { recordOf<Pressure_Data>(*sensor, SensorDataType::InsidePressure).value = 900; }, L"989"},
        {"pressure altitude ft", kSegmentPressureAltitudeInside, false, [] {}, L"3244"},
        // A pressure of 0 (a simulator without weather) is no reading, not 145,440 ft.
        {"pressure altitude of no pressure", kSegmentPressureAltitudeInside, false,
         [&] { recordOf<Pressure_Data>(*sensor, SensorDataType::InsidePressure).value = 0.0; }, L"---"},
        {"pressure missing", kSegmentPressureInside, false,
         [&] { recordOf<Pressure_Data>(*sensor, SensorDataType::InsidePressure).value = kMissingValue; }, L"---"},
        // A cabin below freezing is a measurement, not a missing value.
        {"temperature below zero", kSegmentTemperatureInside, false,
         [&] { recordOf<Temperature_Data>(*sensor, SensorDataType::InsideTemperature).value = -2.7; }, L"-3"},
        {"temperature half below", kSegmentTemperatureInside, false,
         [&] { recordOf<Temperature_Data>(*sensor, SensorDataType::InsideTemperature).value = -0.4; }, L"0"},
        {"temperature", kSegmentTemperatureInside, false,
         [&] { recordOf<Temperature_Data>(*sensor, SensorDataType::InsideTemperature).value = 21.5; }, L"22"},
        {"temperature missing", kSegmentTemperatureInside, false,
         [&] { recordOf<Temperature_Data>(*sensor, SensorDataType::InsideTemperature).value = kMissingValue; }, L"---"},
        {"next waypoint is a user position", kSegmentNextWaypoint, false, [] {}, L"-"},
        // Flight data its sensor does not vouch for, and the producer's "not known", show dashes.
        {"altitude not GOOD", kSegmentAltitude, false, [&] { sensor->warningLevel = MAYBE_WRONG; }, L"---"},
        {"heading not GOOD", kSegmentHeading, false, [] {}, L"---"},
        {"UTC of a fix not GOOD", kSegmentUtc, false, [&] { gps().hasTime = 1; }, L"---"},
        {"altitude GOOD again", kSegmentAltitude, false,
         [&] {
             // GOOD has to be restored because the three cases before ran with MAYBE_WRONG. The
             // altitude is written again since the below-sea-level case left -10.6 in the record;
             // 1000 / 0.3048 = 3280.8 shows as 3281.
             sensor->warningLevel = GOOD;
             recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1000;
         },
         L"3281"},
        {"ground speed not known", kSegmentGroundSpeed, false,
         [&] { recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = -1; }, L"---"},
    };
    // Units are set first, then the case's change, then update(), then the read. The sensor
    // manager would otherwise still hold the warning level of the previous case when the text is
    // made.
    for (const Case& c : cases) {
        setMetric(c.metric);
        c.set();
        app.context->sensorManager->update();  // the frame that reads the change
        EXPECT_EQ(value(c.type), c.expected) << c.what;
    }
}

TEST_F(ValuePanels, PositionAndNextWaypoint) {
    gps().hasPosition = 1;
    gps().latitude = 49.5;
    gps().longitude = -8.25;
    // The expected text is built from the record's own coordinate texts, so this checks which
    // texts are joined and in what order, not how a coordinate is written.
    EXPECT_EQ(value(kSegmentPosition), gps().latitudeText() + L"\n" + gps().longitudeText());
    // A fix without a position is missing flight data: dashes, as every missing reading.
    gps().hasPosition = 0;
    EXPECT_EQ(value(kSegmentPosition), L"---");

    // No procedure: the null procedure's values are all unknown.
    EXPECT_EQ(value(kSegmentNextWaypoint), L"-");
    // "n/A" stands for guidance that does not exist, here because there is no procedure. Dashes,
    // as in the position check above, stand for a reading that is missing.
    EXPECT_EQ(value(kSegmentBearing), L"n/A");
    EXPECT_EQ(value(kSegmentDistance), L"n/A");

    auto* vor = new VORElement;
    vor->ident = "KRH";
    vor->name = "KARLSRUHE";
    // 42 is the key under which the chart finds the element; destinationIndex below must carry the
    // same number for the lookup to succeed.
    chart->put(42, vor);
    test::SetProcedure* procedure = fly(8.5, 49.0);
    // fly() made this a user position, for which the waypoint text is "-" whatever the index says.
    // Both the type and the index have to change before the chart is asked.
    procedure->destinationType = kChartElement;
    procedure->destinationIndex = 42;
    // Comparing with the element's own display name keeps this check valid if the naming format
    // changes; only the choice of element and of the two flags is tested.
    EXPECT_EQ(value(kSegmentNextWaypoint), toWide(vor->getDisplayName(false, false)));
    procedure->destinationIndex = 43;  // not in the database
    EXPECT_EQ(value(kSegmentNextWaypoint), L"-");
}

TEST(PressureAltitude, FollowsTheStandardAtmosphere) {
    // Troposphere of the standard atmosphere: h = T0 / L * (1 - (p / p0)^(R L / (g M))).
    const double T0 = 288.15, L = 0.0065, R = 8.314462618, g = 9.80665, M = 0.0289644, p0 = 1013.25;
    // The range goes past p0 on purpose. At 1050 hPa the height is about -301 m, below the
    // reference level, which is why the tolerance uses the absolute height: a negative one would
    // shrink it.
    for (double p = 250; p <= 1050; p += 25) {
        const double h = T0 / L * (1 - std::pow(p / p0, R * L / (g * M)));
        // The panel's constants are rounded; they stay within 0.05 % plus a metre of the textbook.
        EXPECT_NEAR(pressureAltitude(p, true), h, std::fabs(h) * 5e-4 + 1) << p;
        // The tolerance is converted together with the height, so both units are held to the same
        // physical error. At 250 hPa, about 10,363 m, that is some 6 m or 20 ft.
        EXPECT_NEAR(pressureAltitude(p, false), h / 0.3048, (std::fabs(h) * 5e-4 + 1) / 0.3048) << p;
    }
}

TEST_F(ValuePanels, SharedFrameLivesWhileAnyPanelHoldsIt) {
    // The panels are held by pointer so that each can be destroyed at a chosen moment, in an order
    // different from their creation.
    auto first = std::make_unique<OneSegmentPanel>(app.context.get(), 0xff000080, kSegmentAltitude);
    // Stops the test when the image is missing, as every count below assumes that a living panel
    // is counted as a user of the frame.
    ASSERT_GT(segmentFrameUsers(), 0) << "the frame image did not load";
    auto second = std::make_unique<OneSegmentPanel>(app.context.get(), 0xff800000, kSegmentHeading);
    auto glide = std::make_unique<GlideInfoPanel>(app.context.get(), 0xff008000);
    EXPECT_EQ(segmentFrameUsers(), 3);
    // Destroying one panel leaves the frame to the others.
    first.reset();
    EXPECT_EQ(segmentFrameUsers(), 2);
    // Drawing after the first panel is gone shows that the remaining two still have a frame to
    // draw with, which the count alone would not prove.
    irr::core::recti viewport(0, 0, 200, 100);
    second->render(viewport);
    glide->render(viewport);
    glide.reset();
    EXPECT_EQ(segmentFrameUsers(), 1);
    second.reset();
    // The last holder releases the frame. Going back to zero matters because a count left over
    // here would hide that the next panel has to load it afresh.
    EXPECT_EQ(segmentFrameUsers(), 0);
    // A new panel makes the frame again.
    OneSegmentPanel again(app.context.get(), 0xff000080, kSegmentUtc);
    EXPECT_EQ(segmentFrameUsers(), 1);
}

// Loads two sections into the same factory: the first sets every key, the second has a type text
// that is not known and must leave the type from the first in place.
TEST_F(ValuePanels, SingleValueFactoryKeepsTypeOnUnknownName) {
    OneSegmentPanelFactory factory(app.context.get());
    IniFile ini;
    ini.parseText("[P0]\nColor.R = 10\nColor.G = 20\nColor.B = 300\nType = SATCOUNT\n[P1]\nType = NONSENSE\n");
    factory.load(ini, "P0");
    EXPECT_EQ(factory.getType(), kSegmentSatellites);
    // A colour component above 255 keeps its low eight bits: 300 & 0xff = 44.
    EXPECT_EQ(factory.getColor(), irr::video::SColor(255, 10, 20, 300 & 0xff));
    factory.load(ini, "P1");
    EXPECT_EQ(factory.getType(), kSegmentSatellites);
    // createPanel() returns a raw pointer that the caller owns, hence the unique_ptr. The panel
    // refers back to its factory, a local declared earlier and therefore destroyed later.
    std::unique_ptr<IPanel> panel(factory.createPanel());
    EXPECT_EQ(panel->factory, &factory);
    EXPECT_EQ(static_cast<OneSegmentPanel*>(panel.get())->getType(), kSegmentSatellites);
    // The third argument selects the track caption for the same segment type, so the type alone
    // does not decide what the heading panel is called.
    EXPECT_EQ(segmentCaption(kSegmentHeading, false, true), "Track");
    EXPECT_EQ(segmentCaption(kSegmentHeading, false, false), "Hdg");
    // Every value that changes with the units names its unit in both.
    const struct {
        int type;
        const char* feet;
        const char* metric;
    } units[] = {
        {kSegmentGroundSpeed, "GS:(Kts)", "GS:(km/h)"},
        {kSegmentDistance, "Dist:(NM)", "Dist:(km)"},
        {kSegmentAltitude, "Alt:(ft MSL)", "Alt:(m MSL)"},
        {kSegmentPressureAltitudeInside, "P.Alt:(ft)", "P.Alt:(m)"},
    };
    // The captions are asked for without the third argument, which must therefore have a default;
    // the unit in the caption comes from the metric flag passed here, not from the screen manager.
    for (const auto& u : units) {
        EXPECT_EQ(segmentCaption(u.type, false), u.feet);
        EXPECT_EQ(segmentCaption(u.type, true), u.metric);
    }
}

// ---- Warning lamp ----

TEST_F(ValuePanels, SensorLampFollowsTheWarningLevel) {
    // The colours are ARGB with full alpha: green, yellow and red for falling confidence in the
    // sensor.
    const struct {
        SensorWarningLevel level;
        irr::u32 color;
    } cases[] = {{GOOD, 0xff00ff00}, {MAYBE_WRONG, 0xffffff00}, {WRONG, 0xffff0000}};
    for (const auto& c : cases) {
        sensor->warningLevel = c.level;
        // The level is set on the sensor, while the lamp is coloured from the context, so an
        // update() comes between the two as it would in a frame.
        app.context->sensorManager->update();
        EXPECT_EQ(lampColor(app.context.get(), kLampDefaultSensors).color, c.color) << c.level;
    }
}

// White means that there is nothing to watch, either no procedure or an alarm that is switched
// off. Green is an alarm that is enabled and quiet, yellow one that has been raised. The test
// walks one procedure through these states and checks that no lamp reacts to another's flags.
TEST_F(ValuePanels, ProcedureLampsShowTheirOwnAlarm) {
    for (int type : {kLampAltitude, kLampCourse, kLampSpeed})
        EXPECT_EQ(lampColor(app.context.get(), type).color, 0xffffffffu) << "no procedure " << type;
    test::SetProcedure* procedure = fly(8, 49);
    // A procedure alone is not enough for a green lamp: green claims that the value is being
    // watched, which holds only once the matching enabled flag is set.
    EXPECT_EQ(lampColor(app.context.get(), kLampCourse).color, 0xffffffffu) << "alarm switched off";
    procedure->lateralAlarmEnabled = 1;
    EXPECT_EQ(lampColor(app.context.get(), kLampCourse).color, 0xff00ff00u);
    procedure->lateralAlarm = 1;
    EXPECT_EQ(lampColor(app.context.get(), kLampCourse).color, 0xffffff00u);
    // The other lamps watch their own alarms only.
    procedure->verticalAlarm = 1;
    // The vertical alarm is raised but not enabled, so the lamp stays white. The enabled flag is
    // decisive, and the alarm flag counts only together with it.
    EXPECT_EQ(lampColor(app.context.get(), kLampAltitude).color, 0xffffffffu);
    procedure->verticalAlarmEnabled = 1;
    EXPECT_EQ(lampColor(app.context.get(), kLampAltitude).color, 0xffffff00u);
    // By now the course and altitude lamps are yellow; the speed lamp still being white shows that
    // it follows its own pair of flags.
    EXPECT_EQ(lampColor(app.context.get(), kLampSpeed).color, 0xffffffffu);
    procedure->speedAlarmEnabled = 1;
    EXPECT_EQ(lampColor(app.context.get(), kLampSpeed).color, 0xff00ff00u);
}

TEST_F(ValuePanels, SensorListNamesEachSensorOnce) {
    // The fake sensor serves eight data types here, so a list built per type without removing
    // duplicates would name it eight times.
    const std::string text = sensorDetailsText(app.context.get());
    EXPECT_EQ(text.rfind("Sensor Details:\n\n", 0), 0u);
    const std::string entry = "Sensor: " + sensor->getName() + "\n";
    const std::size_t at = text.find(entry);
    ASSERT_NE(at, std::string::npos) << text;
    // Searching again from one character past the first hit finds any second entry; npos proves
    // that there is none.
    EXPECT_EQ(text.find(entry, at + 1), std::string::npos) << text;
    // The null sensor is never listed.
    EXPECT_EQ(text.find(app.context->sensorManager->getSensorAt(0)->getName()), std::string::npos) << text;

    // One left press at (150, 50) is reused for both lamps; only X is moved later.
    irr::SEvent press{};
    press.EventType = irr::EET_MOUSE_INPUT_EVENT;
    press.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    press.MouseInput.X = 150;
    press.MouseInput.Y = 50;
    WarningLamp course(app.context.get(), kLampCourse);
    WarningLamp sensors(app.context.get(), kLampDefaultSensors);
    // The viewport is 200 by 100. The lamp is a square of the smaller side, centred at x = 200, so
    // it covers 150 to 250. render() writes that rectangle back into its argument, which is why
    // the second lamp gets a fresh one.
    irr::core::recti viewport(100, 0, 300, 100);
    course.render(viewport);
    EXPECT_EQ(viewport, irr::core::recti(150, 0, 250, 100));
    // In this convention true means that the press was not used and goes on to others. The point
    // lies on the course lamp and is still passed on, as that lamp has nothing to open.
    EXPECT_TRUE(course.onEvent(press)) << "a course lamp passes touches on";
    irr::core::recti again(100, 0, 300, 100);
    sensors.render(again);
    // x = 150 is the first column of the square, so the sensor lamp uses the press. One pixel to
    // the left, at 149, the same press is passed on.
    EXPECT_FALSE(sensors.onEvent(press));
    press.MouseInput.X = 149;
    EXPECT_TRUE(sensors.onEvent(press)) << "beside the square";
}

// The type texts are case-sensitive: "speed" is not "SPEED". Checking the default first makes sure
// that kLampSpeed really comes from the first section.
TEST_F(ValuePanels, LampFactoryKeepsTypeOnUnknownText) {
    WarningLampFactory factory(app.context.get());
    IniFile ini;
    ini.parseText("[P0]\nType = SPEED\n[P1]\nType = speed\n");
    EXPECT_EQ(factory.getType(), kLampDefaultSensors);
    factory.load(ini, "P0");
    EXPECT_EQ(factory.getType(), kLampSpeed);
    factory.load(ini, "P1");
    EXPECT_EQ(factory.getType(), kLampSpeed);
}

// ---- Battery panel ----

TEST(BatteryPanelTexts, FillColourRunsFromRedOverYellowToGreen) {
    // Pure red and pure green are already reached at 0.1 and 0.9, not only at the ends. At 0.35
    // the green part is 0x80, half way from red to yellow; a straight ramp from 0 to 0.5 would
    // give 178 there.
    const struct {
        double level;
        irr::u32 color;
    } cases[] = {{0.5, 0xffffff00}, {0.9, 0xff00ff00}, {0.1, 0xffff0000},
                 {0.0, 0xffff0000}, {1.0, 0xff00ff00}, {0.35, 0xffff8000}};
    for (const auto& c : cases) {
        const irr::video::SColor color = batteryFillColor(c.level);
        // Red must match exactly, while green may differ by one to allow for rounding on the ramp.
        // The casts to int keep the difference signed.
        EXPECT_EQ(color.getRed(), irr::video::SColor(c.color).getRed()) << c.level;
        EXPECT_NEAR(static_cast<int>(color.getGreen()), static_cast<int>(irr::video::SColor(c.color).getGreen()), 1)
            << c.level;
        EXPECT_EQ(color.getBlue(), 0u);
        EXPECT_EQ(color.getAlpha(), 255u);
    }
}

TEST(BatteryPanelTexts, StatusMessage) {
    // With state 0 the level is ignored: 0.7 is passed and no percentage appears.
    EXPECT_EQ(batteryStatusText(0, 0.7, false, 0, 100, 0), L"Battery Status: unknown");
    EXPECT_EQ(batteryStatusText(1, 0.5, false, 0, 100, 0), L"Battery Status: 50%\nno external power connected\n");
    // The rate is a fraction per second, and the last two arguments are the present time and the
    // time of the measurement in seconds. 190 - 10 = 180 s is 3.00 minutes, 0.0001 * 3600 * 100 is
    // 36 % per hour, and 0.5 / 0.0001 = 5000 s is 1 hour 23 min, with the rest cut off.
    EXPECT_EQ(batteryStatusText(1, 0.5, true, -0.0001, 190, 10),
              L"Battery Status: 50%\nno external power connected\n\nLast measurement (3.00 minutes ago):\n"
              L"Discharging with: 36.00 % per hour\nTime remaining: 1 hours 23 min");
    // While charging, the rate is given per second, not per hour: 0.0005 is 0.05 %. The time
    // counts up to full: (1 - 0.25) / 0.0005 = 1500 s, which is 25 min.
    EXPECT_EQ(batteryStatusText(2, 0.25, true, 0.0005, 70, 40),
              L"Battery Status: 25%\nexternal power connected\n\nLast measurement (0.50 minutes ago):\n"
              L"Charging with: 0.05 % per second\nTime until fully charged: 0 hours 25 min");
    // Steady: only the measurement line.
    EXPECT_EQ(batteryStatusText(2, 1.0, true, 0, 60, 0),
              L"Battery Status: 100%\nexternal power connected\n\nLast measurement (1.00 minutes ago):\n");
}

TEST_F(ValuePanels, BatteryReadsThePowerSupplyTree) {
    // A battery that discharges next to a mains supply that is offline gives state 1, a known
    // level without external power.
    test::FakePowerSupply supply({{"BAT0", {{"type", "Battery"}, {"capacity", "42"}, {"status", "Discharging"}}},
                                  {"AC", {{"type", "Mains"}, {"online", "0"}}}});
    SensorManager& sensors = *app.context->sensorManager;
    // The root must be changed before update(), which reads the tree; otherwise the level would
    // come from the machine running the test.
    sensors.getBattery().setRoot(supply.root());
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    sensors.update();
    EXPECT_EQ(sensors.getBatteryState(), 1);
    // The capacity file holds whole percent, so 42 becomes 0.42; the small tolerance covers the
    // division and its storage.
    EXPECT_NEAR(sensors.getBatteryLevel(), 0.42, 1e-6);
    // The battery as drawn: the 4:1 viewport shrinks to the battery's ratio at full height, centred.
    BatteryPanel panel(app.context.get());
    // At the full height of 100 the battery is about 215 wide, so centred in 400 it spans roughly
    // x = 92 to 307. That puts the press at x = 20 beside it and the one at x = 200 on it.
    irr::core::recti viewport(0, 0, 400, 100);
    panel.render(viewport);
    EXPECT_EQ(viewport.getHeight(), 100);
    EXPECT_NEAR(viewport.getWidth(), 215, 1);
    EXPECT_NEAR(viewport.getCenter().X, 200, 1);
    irr::SEvent press{};
    press.EventType = irr::EET_MOUSE_INPUT_EVENT;
    press.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    press.MouseInput.X = 20;
    press.MouseInput.Y = 50;
    EXPECT_TRUE(panel.onEvent(press)) << "beside the battery";
    press.MouseInput.X = 200;
    // The press on the battery is used up and opens the status message, which is then looked up in
    // the GUI tree by its exact text. The text has no measurement part, since no change of level
    // has been seen yet.
    EXPECT_FALSE(panel.onEvent(press));
    EXPECT_NE(test::findByText(app.device->getGUIEnvironment()->getRootGUIElement(),
                               L"Battery Status: 42%\nno external power connected\n"),
              nullptr);
}

TEST_F(ValuePanels, RealPowerSupplyGivesAConsistentReading) {
    // Whatever this machine has: a level in range with a known state, or unknown.
    SensorManager& sensors = *app.context->sensorManager;
    // Switches to the system's own power supply directory, so the outcome depends on the machine
    // and only properties that hold for any reading are checked.
    sensors.getBattery().setRoot(Battery::kDefaultRoot);
    sensors.update();
    const std::int32_t state = sensors.getBatteryState();
    EXPECT_TRUE(state == 0 || state == 1 || state == 2);
    // An unknown state makes no promise about the level, so its range is checked only for a known
    // one.
    if (state != 0) {
        EXPECT_GE(sensors.getBatteryLevel(), 0.0);
        EXPECT_LE(sensors.getBatteryLevel(), 1.0);
    }
    const std::wstring text = batteryStatusText(state, sensors.getBatteryLevel(), false, 0, 0, 0);
    // Checks both directions at once: the word appears for state 0 and must not appear for any
    // other.
    EXPECT_EQ(text.find(L"unknown") != std::wstring::npos, state == 0);
}

// ---- Glide information ----

class GlideInfo : public ValuePanels {
protected:
    void SetUp() override {
        // The base has to run first, as it creates the sensor that is configured below. With
        // reportsNewData set, each update() counts as a fresh delivery, so moving the clock does
        // not make the records stale.
        ValuePanels::SetUp();
        setMetric(true);
        sensor->reportsNewData = true;
    }
    // Time passes and the sensor delivers.
    void advance(std::int64_t ms) {
        // The clock moves before the sensor delivers, so the new records carry the new time. This
        // has an effect on the panels only while a test holds a ScopedManualClock on this clock.
        clock.advance(ms);
        app.context->sensorManager->update();
    }
    // Ground speed is in knots but vertical speed in metres per second, negative for sinking, as
    // the sensor records hold them.
    void setSpeeds(double knots, double metresPerSecond) {
        recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = knots;
        recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = metresPerSecond;
    }
    ManualClock clock{100000};
};

TEST_F(GlideInfo, SteadyDescentGivesTheRatioFlown) {
    // Installed before the first update() and before the panel exists, so every time stamp comes
    // from the manual clock and none from the real one.
    ScopedManualClock scoped(clock);
    app.context->sensorManager->update();
    GlideInfoPanel panel(app.context.get(), 0xff000080);
    setSpeeds(50, -1.0);
    GlideInfoTexts texts;
    // The panel reads first and the clock moves afterwards, in the loop's last expression. That
    // makes 301 readings 100 ms apart, which fill a whole 30 s average with the same speeds.
    for (int i = 0; i <= 300; ++i, advance(100)) texts = panel.update();
    // 50 kt = 25.72 m/s over 1 m/s.
    EXPECT_EQ(texts.flownRatio, L"+1:26");
    EXPECT_EQ(texts.verticalSpeed, L"-1.0");
    setMetric(false);
    // The same averaged -1 m/s in feet per minute: -60 / 0.3048 = -196.9. Only the text follows
    // the units, so no new samples are needed.
    EXPECT_EQ(panel.update().verticalSpeed, L"-197");

    // Climbing: the ratio gets a minus sign and no glide altitude.
    setSpeeds(50, 2.0);
    // Another 30 s of climbing push the descent out of the average; with fewer steps the old sink
    // rate would still weigh on the sign.
    for (int i = 0; i <= 300; ++i, advance(100)) texts = panel.update();
    EXPECT_EQ(texts.flownRatio.substr(0, 3), L"-1:");
    EXPECT_EQ(texts.flownAltitude, L"n/A");
}

TEST_F(GlideInfo, ThirtySecondRatioMatchesTheTrapezoidRule) {
    ScopedManualClock scoped(clock);
    app.context->sensorManager->update();
    GlideInfoPanel panel(app.context.get(), 0xff000080);
    // Speeds that change every frame for 80 s at 15 frames a second; only the last 30 s count.
    std::vector<std::pair<double, double>> samples;  // (t, ground speed m/s), vertical speed alike below
    std::vector<std::pair<double, double>> sinks;
    GlideInfoTexts texts;
    // 1200 steps of 66 ms are about 79 s, well over the 30 s window, so the panel has to drop old
    // samples. Sink varies between 0.7 and 1.7 m/s and never reaches zero, which keeps the ratio
    // finite and its sign fixed.
    for (int i = 0; i < 1200; ++i) {
        // The time is taken before the panel's update and the clock does not move in between, so
        // the sample kept here has the same time stamp as the panel's.
        const double t = getSeconds();
        const double knots = 60 + 15 * std::sin(i * 0.01);
        const double vs = -1.2 + 0.5 * std::cos(i * 0.013);
        setSpeeds(knots, vs);
        texts = panel.update();
        // Stored in metres per second, the unit of the sink rate, so that the quotient of the two
        // means is a plain ratio.
        samples.emplace_back(t, knots * 0.514444444);
        sinks.emplace_back(t, vs);
        advance(66);
    }
    // The mean over the last 30 s by the trapezoid rule, the value before the first sample held.
    const auto mean = [](const std::vector<std::pair<double, double>>& s, double to) {
        const double from = to - 30;
        double integral = 0;
        for (std::size_t i = 1; i < s.size(); ++i) {
            // Cuts the segment between two samples to the window. The one that straddles the start
            // is counted from there on, and those wholly before it give b <= a and are skipped.
            const double a = std::max(from, s[i - 1].first), b = std::min(to, s[i].first);
            if (b <= a) continue;
            // Linear between the two samples.
            const auto at = [&](double t) {
                return s[i - 1].second +
                       (s[i].second - s[i - 1].second) * (t - s[i - 1].first) / (s[i].first - s[i - 1].first);
            };
            // The values at the cut ends are interpolated, so a partly covered segment adds just
            // its share of the area.
            integral += (b - a) * (at(a) + at(b)) / 2;
        }
        // Dividing by the full 30 s is right because the samples reach back further than the
        // window and leave no gap in it.
        return integral / 30;
    };
    // The window ends at the last sample, not at the present time: the loop has advanced the clock
    // by 66 ms since the panel made its text.
    const double to = samples.back().first;
    // The sink mean is negative, so the minus sign makes the ratio of a descent positive. That
    // also lets the next line round by adding 0.5 and cutting off.
    const double ratio = -mean(samples, to) / mean(sinks, to);
    EXPECT_EQ(texts.flownRatio, L"+1:" + std::to_wstring(static_cast<int>(ratio + 0.5))) << ratio;
    // The glide altitude over a destination with that ratio: the altitude less the distance over the ratio.
    recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 2000;
    Position_Data& position = recordOf<Position_Data>(*sensor, SensorDataType::Position);
    position.longitude = 8.0;
    position.latitude = 49.0;
    // Turns 15,000 m along a meridian into about 0.135 degrees of latitude, so the distance to the
    // destination is known without a distance function.
    fly(8.0, 49.0 + 15000.0 / 6371000.0 * 180.0 / 3.14159265358979);
    texts = panel.update();
    const double expected = 2000 - 15000 / ratio;
    // substr(1) removes the sign, which is checked on the next line, and stod stops at the unit
    // after the number. The 2 m margin covers rounding and the slightly later average: the panel
    // updates once more here, 66 ms after the last sample.
    EXPECT_NEAR(std::stod(texts.flownAltitude.substr(1)), std::fabs(expected), 2.0) << expected;
    EXPECT_EQ(texts.flownAltitude[0], expected < 0 ? L'-' : L'+');
}

TEST_F(GlideInfo, AssumedRatioGlideAltitude) {
    ScopedManualClock scoped(clock);
    app.context->sensorManager->update();
    // The inverse glide ratio is the distance flown per unit of height, so 40 is shown as 1:40.
    aircraft().inverseGlideRatio = 40;
    recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1000;
    Position_Data& position = recordOf<Position_Data>(*sensor, SensorDataType::Position);
    position.longitude = 10.0;
    position.latitude = 50.0;
    GlideInfoPanel panel(app.context.get(), 0xff000080);
    EXPECT_EQ(panel.update().assumedAltitude, L"n/A") << "no destination";
    // 20 km north.
    const double north = 50.0 + 20000.0 / 6371000.0 * 180.0 / 3.14159265358979;
    fly(10.0, north);
    // The expected heights use the program's own distance; the check against 20,000 m after it
    // catches a wrong coordinate before it can spoil them.
    const double d = getDistance(10.0, 50.0, 10.0, north);
    ASSERT_NEAR(d, 20000, 50);
    GlideInfoTexts texts = panel.update();
    EXPECT_EQ(texts.ratioButton, L"1:40");
    // 20,000 m at 1:40 cost 500 m, so from 1000 m about +500 m remain.
    EXPECT_EQ(texts.assumedAltitude, L"+" + std::to_wstring(std::lround(1000 - d / 40)) + L" m");
    setMetric(false);
    // Conversion comes before rounding, so the feet are not derived from the rounded metres.
    EXPECT_EQ(panel.update().assumedAltitude, L"+" + std::to_wstring(std::lround((1000 - d / 40) / 0.3048)) + L" ft");

    // The pilot's entry replaces the aircraft's ratio; 0 returns to it.
    const auto enter = [&](const wchar_t* text) {
        irr::SEvent click{};
        click.EventType = irr::EET_GUI_EVENT;
        click.GUIEvent.EventType = irr::gui::EGET_BUTTON_CLICKED;
        click.GUIEvent.Caller = panel.getRatioButton();
        EXPECT_TRUE(panel.onEvent(click));
        EXPECT_TRUE(panel.getEntryWindow()->isVisible());
        // The second argument makes Irrlicht search nested children too, not only the window's
        // direct ones.
        panel.getEntryWindow()->getElementFromId(panel.getEntryEditId(), true)->setText(text);
        click.GUIEvent.Caller = panel.getEntryWindow()->getElementFromId(panel.getEntryOkId(), true);
        EXPECT_TRUE(panel.onEvent(click));
        EXPECT_FALSE(panel.getEntryWindow()->isVisible());
    };
    enter(L"33");
    EXPECT_EQ(panel.update().ratioButton, L"1:33");
    enter(L"0");
    EXPECT_EQ(panel.update().ratioButton, L"1:40");
    // An aircraft without a glide ratio and no entry: no assumed altitude.
    aircraft().inverseGlideRatio = -1;
    EXPECT_EQ(panel.update().assumedAltitude, L"n/A");
}

TEST_F(GlideInfo, AverageVerticalSpeedTexts) {
    ScopedManualClock scoped(clock);
    app.context->sensorManager->update();
    GlideInfoPanel panel(app.context.get(), 0xff000080);
    setSpeeds(60, -0.75);
    // Two updates one second apart give the average a span of time to work on; the text checked is
    // that of the second.
    panel.update();
    advance(1000);
    EXPECT_EQ(panel.update().verticalSpeed, L"-0.8");
    setMetric(false);
    // 0.75 * 60 / 0.3048 = 147.6, shown as 148. Starting from the rounded 0.8 m/s would give 157,
    // so the feet come from the unrounded average.
    EXPECT_EQ(panel.update().verticalSpeed, L"-148");
}

// Speeds, position or altitude whose record is not GOOD, has stopped coming or is the producer's "not known"
// show dashes, never a reading; usable ones again show values. Without a destination the glide altitudes stay
// "n/A".
TEST_F(GlideInfo, ValuesWithoutUsableRecordsShowDashes) {
    ScopedManualClock scoped(clock);
    app.context->sensorManager->update();
    aircraft().inverseGlideRatio = 40;
    recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1500;
    Position_Data& position = recordOf<Position_Data>(*sensor, SensorDataType::Position);
    position.longitude = 10.0;
    position.latitude = 50.0;
    // A tenth of a degree north is about 11.1 km, which costs some 280 m at 1:40. From 1500 m the
    // assumed altitude stays well above zero, as the '+' check below requires.
    fly(10.0, 50.1);
    GlideInfoPanel panel(app.context.get(), 0xff000080);
    const std::wstring dashes = kNoValueText;
    // The two flags tell which inputs are usable after set(): speeds for ground and vertical
    // speed, located for position and altitude. Each case starts from the state left by the one
    // before.
    const struct {
        const char* what;
        std::function<void()> set;
        bool speeds, located;
    } cases[] = {
        {"good", [] {}, true, true},
        {"not GOOD", [&] { sensor->warningLevel = MAYBE_WRONG; }, false, false},
        {"wrong", [&] { sensor->warningLevel = WRONG; }, false, false},
        {"good again", [&] { sensor->warningLevel = GOOD; }, true, true},
        {"ground speed not known",
         [&] { recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = -1; }, false, true},
        {"stopped",
         [&] {
             setSpeeds(50, -1.0);
             sensor->reportsNewData = false;
             // One millisecond past the limit, with no new deliveries, is enough to make the
             // records stale although their values and the warning level are still fine.
             clock.advance(SensorManager::kStaleDataMs + 1);
         },
         false, false},
        {"delivering again", [&] { sensor->reportsNewData = true; }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written before set(), so that a case can overwrite it: the "not known" case needs its -1
        // to survive, and the next case gets a proper speed again.
        setSpeeds(50, -1.0);
        c.set();
        GlideInfoTexts texts;
        // Twenty frames of 100 ms give the averages two seconds of data after an interruption; a
        // single frame would not have a span to average.
        for (int i = 0; i < 20; ++i) {
            app.context->sensorManager->update();
            texts = panel.update();
            clock.advance(100);
        }
        EXPECT_EQ(texts.flownRatio == dashes, !c.speeds) << texts.flownRatio;
        EXPECT_EQ(texts.verticalSpeed == dashes, !c.speeds) << texts.verticalSpeed;
        // The altitude from the flown ratio needs both groups of inputs, the assumed one below
        // only position and altitude, since its ratio comes from the aircraft.
        EXPECT_EQ(texts.flownAltitude == dashes, !c.speeds || !c.located) << texts.flownAltitude;
        EXPECT_EQ(texts.assumedAltitude == dashes, !c.located) << texts.assumedAltitude;
        if (c.speeds) {
            EXPECT_EQ(texts.flownRatio, L"+1:26");
            EXPECT_EQ(texts.verticalSpeed, L"-1.0");
        }
        if (c.located) {
            EXPECT_EQ(texts.assumedAltitude[0], L'+');
        }
    }
    // No destination: nothing to glide to, whatever the sensors say.
    app.context->procedureManager->clearProcedures();
    // Even with the sensor at WRONG the text is "n/A" and not dashes: the missing destination is
    // considered before the quality of the data.
    sensor->warningLevel = WRONG;
    EXPECT_EQ(panel.update().assumedAltitude, L"n/A");
}

TEST(SampleHistoryAverage, WeightsByTime) {
    SampleHistory history;
    history.add(0, 0);
    // If this sample were kept, the value would be 10 almost from the start and the mean near 10
    // instead of 7.5.
    history.add(10, 0.05);  // closer than 0.1 s: dropped
    history.add(10, 10);
    double mean = 0;
    // Integral over [0, 20]: 0.5 * 10 * 10 (ramp) + 10 * 10 (held) = 150.
    ASSERT_TRUE(history.average(0, 20, 0, 0.01, mean));
    // 150 spread over the 20 s of the span gives 7.5. The last value is held from 10 to 20 because
    // no later sample exists.
    EXPECT_NEAR(mean, 7.5, 1e-9);
    EXPECT_FALSE(history.average(5, 5.005, 0, 0.01, mean)) << "span too short";
    // Holding the last value is not enough by itself: the newest sample, at 10, lies before the
    // start at 30, so no mean is given.
    EXPECT_FALSE(history.average(30, 40, 0, 0.01, mean)) << "no sample at or after the start";
    // Adding a sample is also what clears out old ones; at time 100 those at 0 and 10 are beyond
    // the 60 s.
    history.add(0, 100);
    EXPECT_EQ(history.size(), 1u) << "older than 60 s";
}

// ---- Glider panel ----

class Glider : public ValuePanels {
protected:
    // An airport at the elevation (feet), `nm` nautical miles away, as the destination.
    void airportAhead(double nm, std::int32_t elevation) {
        // The elevation is given in feet although altitudes in the sensor records are in metres,
        // so the expected heights have to convert it.
        auto* airport = new AirportElement;
        airport->ident = "EDXY";
        airport->name = "TESTFIELD";
        airport->elevation = elevation;
        // The key matches destinationIndex below. A second call puts a new airport under the same
        // key and makes a new procedure current.
        chart->put(7, airport);
        test::SetProcedure* procedure = fly(9, 50);
        procedure->destinationType = kChartElement;
        procedure->destinationIndex = 7;
        // The remaining distance is set by hand, so the arrival heights follow from it and not
        // from the coordinates passed to fly().
        procedure->remainingDistance = nm;
    }
    // Altitude in metres, ground speed in knots and vertical speed in metres per second, negative
    // for sinking.
    void setFlight(double altitude, double knots, double vs) {
        recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = altitude;
        recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = knots;
        recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = vs;
    }
    void SetUp() override {
        ValuePanels::SetUp();
        sensor->reportsNewData = true;
    }
    ManualClock clock{50000};
};

TEST_F(Glider, ArrivalHeightsMatchTheGlideFormula) {
    ScopedManualClock scoped(clock);
    app.context->sensorManager->update();
    aircraft().inverseGlideRatio = 40;
    aircraft().Vbe = 48;
    aircraft().Vbg = 55;
    airportAhead(10, 1000);
    setFlight(1500, 60, -1.2);
    // The second argument chooses the units, 1 for metric and 0 for feet and knots; the third is
    // the span of the average in milliseconds.
    GliderPanel panel(app.context.get(), 1, 60000);
    const GliderPanel::Table table = panel.update();
    // 10 NM are 18,520 m. At 1:40 they cost 463 m, and the field lies at 304.8 m: 1500 - 463 -
    // 304.8 = 732.2.
    EXPECT_EQ(table[5][3], L"732");
    // Two rows down only half of the ratio is counted on: 18,520 / 20 = 926 m are lost, which
    // leaves 269.2 m.
    EXPECT_EQ(table[7][3], L"269");
    // The profile's knots and the arrival heights in the panel's metric units.
    EXPECT_EQ(table[2][0], L"MinSinkSpeed: 89 km/h");
    EXPECT_EQ(table[2][2], L"BestGlideSpeed: 102 km/h");
    EXPECT_EQ(table[3][0], L"Altitude above destination EDXY [m]");
    // Every arrival height: altitude - distance / (L/D * safety) - elevation, with L/D the flown or best ratio.
    const double distance = 10 * 1852.0, elevation = 1000 * 0.3048;
    const double flownLD = 60 * 1852.0 / 3600 / 1.2;
    // Columns one to three use the current, the average and the best ratio. The first two agree
    // because the panel has had a single update, so the average consists of that one value.
    const double ld[3] = {flownLD, flownLD, 40};
    const double safety[4] = {1.0, 0.75, 0.5, 0.25};
    for (int f = 0; f < 4; ++f)
        for (int q = 0; q < 3; ++q) {
            // The result may be negative and is still shown: with the flown 25.7 at a factor of
            // 0.25 the aircraft loses 2880 m and would be about 1685 m too low.
            const double expected = 1500 - distance / (ld[q] * safety[f]) - elevation;
            EXPECT_NEAR(std::stod(table[5 + f][1 + q]), expected, 0.5) << f << " " << q;
        }
    EXPECT_EQ(table[1][0], L"current GR: 1 : " + std::to_wstring(std::lround(flownLD)));

    // A second panel is needed for the other units, as they belong to the panel; the context and
    // the flight data are shared.
    GliderPanel feet(app.context.get(), 0, 60000);
    const GliderPanel::Table inFeet = feet.update();
    EXPECT_EQ(inFeet[2][0], L"MinSinkSpeed: 48 kts");
    EXPECT_EQ(inFeet[3][0], L"Altitude above destination EDXY [ft]");
    EXPECT_NEAR(std::stod(inFeet[5][3]), (1500 - distance / 40 - elevation) / 0.3048, 0.5);
    // -1.2 m/s are -1.2 * 60 / 0.3048 = -236.2 feet per minute.
    EXPECT_EQ(inFeet[0][0], L"VSpeed: -236");
}

// When the position stream stops, the remaining distance is the last one known: no arrival heights from it.
TEST_F(Glider, ArrivalHeightsOfStaleGuidanceShowDashes) {
    ScopedManualClock scoped(clock);
    app.context->sensorManager->update();
    aircraft().inverseGlideRatio = 40;
    airportAhead(10, 1000);
    setFlight(1500, 60, -1.2);
    GliderPanel panel(app.context.get(), 1, 60000);
    EXPECT_EQ(panel.update()[5][3], L"732");
    // Only these three types are still delivered as new. Position is left out, so it alone runs
    // past the limit while altitude and speeds stay fresh.
    sensor->newTypes =
        std::vector<std::int32_t>{SensorDataType::Altitude, SensorDataType::GroundSpeed, SensorDataType::VerticalSpeed};
    clock.advance(SensorManager::kStaleDataMs + 500);
    app.context->sensorManager->update();
    const GliderPanel::Table table = panel.update();
    // A vertical speed that still shows proves that the dashes below come from the position and
    // not from a sensor that stopped altogether.
    EXPECT_EQ(table[0][0], L"VSpeed: -1.2");
    for (int row = 5; row < 9; ++row)
        for (int column = 1; column < 4; ++column) EXPECT_EQ(table[row][column], kNoValueText) << row << column;
}

TEST(GliderColours, EveryCellsTextReadsOnItsCell) {
    // Goes through the whole table, so a new row or a changed colour pair has to keep a contrast
    // of at least 4.5 as well.
    for (int row = 0; row < GliderPanel::kRows; ++row)
        for (int column = 0; column < GliderPanel::kColumns; ++column)
            EXPECT_GE(contrastRatio(GliderPanel::textColor(row, column), GliderPanel::cellColor(row, column)), 4.5)
                << row << " " << column;
}

TEST_F(Glider, SlowClimbingOrUnknownGiveNoValues) {
    ScopedManualClock scoped(clock);
    app.context->sensorManager->update();
    aircraft().inverseGlideRatio = 40;
    airportAhead(10, 1000);
    GliderPanel panel(app.context.get(), 1, 60000);
    // Sinking, but at only 4 knots: too slow for a meaningful ratio, so both flown ratios are
    // unknown.
    setFlight(1500, 4, -1);
    GliderPanel::Table table = panel.update();
    EXPECT_EQ(table[1][0], L"current GR: n/A");
    EXPECT_EQ(table[1][2], L"average GR: n/A");
    for (int row = 5; row < 9; ++row) {
        EXPECT_EQ(table[row][1], L"n/A");
        EXPECT_EQ(table[row][2], L"n/A");
        // The third column uses the aircraft's best ratio, which does not depend on the present
        // speed, and therefore keeps its values.
        EXPECT_NE(table[row][3], L"n/A");
    }
    // A new panel starts with an empty average, so the slow flight before has no influence on the
    // climb.
    GliderPanel climbing(app.context.get(), 1, 60000);
    setFlight(1500, 60, 1);
    table = climbing.update();
    // 60 knots are 30.87 m/s; over a climb of 1 m/s that is 31, with the minus sign marking the
    // climb. The ratio is shown but gives no arrival height.
    EXPECT_EQ(table[1][0], L"current GR: -1 : 31");
    for (int row = 5; row < 9; ++row) EXPECT_EQ(table[row][1], L"n/A");

    // An airport of unknown elevation: no arrival heights at all.
    airportAhead(10, -6000);
    // Without an elevation even the column of the best ratio has nothing to subtract, unlike in
    // the slow flight above.
    table = climbing.update();
    for (int row = 5; row < 9; ++row)
        for (int column = 1; column < 4; ++column) EXPECT_EQ(table[row][column], L"n/A");
}

// Flight data whose record is not GOOD or has stopped coming shows dashes in the speed, ratio and arrival
// cells, never a reading; a destination that is not a known airport stays "n/A".
TEST_F(Glider, ValuesWithoutUsableRecordsShowDashes) {
    ScopedManualClock scoped(clock);
    app.context->sensorManager->update();
    aircraft().inverseGlideRatio = 40;
    airportAhead(10, 1000);
    setFlight(1500, 60, -1.2);
    GliderPanel panel(app.context.get(), 1, 60000);
    const std::wstring dashes = kNoValueText;
    // Runs one frame and collects the 16 cells that depend on flight data: vertical speed, its
    // average, both flown ratios and the twelve arrival heights.
    const auto shown = [&] {
        app.context->sensorManager->update();  // the frame that reads a change
        const GliderPanel::Table table = panel.update();
        std::vector<std::wstring> cells = {table[0][0], table[0][2], table[1][0], table[1][2]};
        for (int row = 5; row < 9; ++row)
            for (int column = 1; column < 4; ++column) cells.push_back(table[row][column]);
        return cells;
    };
    // Some cells carry a caption before the value, so the dashes are looked for at the end. The
    // length check comes first, because the subtraction would wrap around on a shorter cell and
    // compare() would throw.
    const auto dashed = [&](const std::vector<std::wstring>& cells) {
        return std::all_of(cells.begin(), cells.end(), [&](const std::wstring& cell) {
            return cell.size() >= dashes.size() &&
                   cell.compare(cell.size() - dashes.size(), dashes.size(), dashes) == 0;
        });
    };
    // Not the opposite of dashed(): a table with some dashes fails both checks, so the tests can
    // tell a partial result from a complete one.
    const auto anyDashes = [&](const std::vector<std::wstring>& cells) {
        return std::any_of(cells.begin(), cells.end(),
                           [&](const std::wstring& cell) { return cell.find(dashes) != std::wstring::npos; });
    };
    EXPECT_FALSE(anyDashes(shown()));
    sensor->warningLevel = MAYBE_WRONG;
    EXPECT_TRUE(dashed(shown()));
    sensor->warningLevel = GOOD;
    const std::vector<std::wstring> good = shown();
    EXPECT_FALSE(anyDashes(good));
    EXPECT_EQ(good[0], L"VSpeed: -1.2");
    // Data that stops: past the staleness bound, dashes.
    sensor->reportsNewData = false;
    // The level is GOOD again here, so age alone is what makes the values unusable.
    clock.advance(SensorManager::kStaleDataMs + 1);
    app.context->sensorManager->update();
    EXPECT_TRUE(dashed(shown()));
    sensor->reportsNewData = true;
    app.context->sensorManager->update();
    EXPECT_FALSE(anyDashes(shown()));
}

TEST_F(Glider, AveragesTakeOneSamplePerSecondOverTheSpan) {
    ScopedManualClock scoped(clock);
    MovingAverage average(5000);
    double mean = 0;
    for (int i = 0; i < 100; ++i) {
        // i / 10 is an integer division: the values run from 0 to 9, each offered ten times at 100
        // ms intervals. The average is expected to keep about one of the ten.
        mean = average.add(i / 10, clock.now());  // a new value every second, sampled every 100 ms
        clock.advance(100);
    }
    // A span of 5 s at one sample per second holds five samples, or six when both ends of the span
    // count.
    EXPECT_LE(average.size(), 6u);
    // The mean of the last five values is 7. The margin of 1.01 allows for one more old sample: 4
    // to 9 would give 6.5.
    EXPECT_NEAR(mean, (5 + 6 + 7 + 8 + 9) / 5.0, 1.01);
    MovingAverage latest(0);
    latest.add(3, 0);
    EXPECT_EQ(latest.add(8, 1500), 8) << "a span of 0 keeps only the latest value";
}

TEST_F(Glider, FactoryUnitsAndRemovedColours) {
    GliderPanelFactory factory(app.context.get());
    for (const SettingRow& row : factory.getRows()) {
        EXPECT_NE(row.key, "color1");
        EXPECT_NE(row.key, "color2");
    }
    IniFile ini;
    // The second section has neither a known units text nor a time span, so it shows how each of
    // the two keys falls back.
    ini.parseText("[P0]\nunits = km|m|m/s\naverageTimeSpan = 5000\n[P1]\nunits = miles\n");
    factory.load(ini, "P0");
    EXPECT_EQ(factory.getUnits(), 1);
    EXPECT_EQ(factory.getAverageTimeSpan(), 5000);
    factory.load(ini, "P1");
    EXPECT_EQ(factory.getUnits(), 1) << "an unknown units text keeps the units";
    // Unlike the units, a missing time span does not keep the 5000 loaded before but becomes 0.
    EXPECT_EQ(factory.getAverageTimeSpan(), 0);
}

}  // namespace
}  // namespace altivue
