// The instruments as drawn, read back under Xvfb with the OpenGL driver: the attitude picture at chosen
// attitudes, the altimeter's hands, the compass card, and every round gauge inside its centred square.

#include "InstrumentTestSupport.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "core/Clock.h"
#include "instruments/Altimeter.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/Compass.h"
#include "instruments/GMeter.h"
#include "instruments/GaugeScales.h"
#include "instruments/InstrumentFactory.h"
#include "instruments/SlipIndicator.h"
#include "instruments/SpeedIndicator.h"
#include "instruments/TurnRateIndicator.h"
#include "instruments/VerticalSpeedIndicator.h"
#include "procedures/DirectProcedure.h"
#include "procedures/ProcedureManager.h"
#include "tests/support/DrawingSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace altivue {
namespace {

using test::Pixels;

constexpr double kPi = 3.14159265358979323846;
const irr::video::SColor kClear(0xff202020);

bool isSky(irr::video::SColor c) {
    return c.getBlue() > c.getRed() + 60;
}
bool isGround(irr::video::SColor c) {
    return c.getRed() > c.getBlue() + 40 && c.getGreen() < 140;
}
bool isWhite(irr::video::SColor c) {
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

class InstrumentDrawing : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (!device) return;
        context = std::make_unique<AppContext>(device);
        sensor = test::routeToFakeSensor(
            *context->sensorManager,
            {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Altitude, SensorDataType::VerticalSpeed,
             SensorDataType::TurnRate, SensorDataType::Acceleration, SensorDataType::AirSpeed,
             SensorDataType::GroundSpeed, SensorDataType::Position});
        ASSERT_NE(sensor, nullptr);
        sensor->reportsNewData = true;
    }
    void TearDown() override {
        context.reset();
        test::GlTest::TearDown();
    }
    // The panel drawn into the viewport on the whole screen; the viewport becomes what render made of it.
    // The sensor's data counts as new at each drawing (unless the test stops it).
    Pixels draw(IPanel& panel, irr::core::recti& viewport) {
        context->sensorManager->update();
        return render(1024, 768, kClear, [&] { panel.render(viewport); });
    }
    void setAttitude(double pitch, double bank) {
        test::recordOf<Attitude_Data>(*sensor, SensorDataType::Attitude).rotation = test::attitudeMatrix(pitch, bank);
    }

    test::ScopedDataFolders folders;
    std::unique_ptr<AppContext> context;
    test::FakeSensor* sensor = nullptr;
};

// The pixel at distance r from the centre in the direction of a needle turned `rotation` degrees
// counter-clockwise from up.
irr::core::vector2di polar(const irr::core::vector2di& centre, double rotation, double r) {
    const double a = rotation * kPi / 180.0;
    return {static_cast<irr::s32>(std::lround(centre.X - r * std::sin(a))),
            static_cast<irr::s32>(std::lround(centre.Y - r * std::cos(a)))};
}

// Pixels of a small square around the point for which the predicate holds.
int countAround(const Pixels& pixels, const irr::core::vector2di& p, int half,
                const std::function<bool(irr::video::SColor)>& predicate) {
    return pixels.count(irr::core::recti(p.X - half, p.Y - half, p.X + half + 1, p.Y + half + 1), predicate);
}

TEST_F(InstrumentDrawing, AttitudeLevelThirtyNoseUpAndUpsideDown) {
    AttitudeIndicator attitude(context.get());
    irr::core::recti viewport(100, 100, 500, 500);
    // Face 335 pixels, pitch image 254 high: 30 degrees moves the horizon 84.7 pixels.
    const irr::core::vector2di centre(300, 300);
    // The first row from `from` down where sky meets ground; columns and rows keep clear of the aircraft
    // symbol's wings (33 to 104 pixels either side of the centre, rows 297 to 316).
    const auto horizonRow = [&](const Pixels& pixels, int x, int from) {
        for (int y = from; y < 420; ++y)
            if (isSky(pixels.at(x, y)) && isGround(pixels.at(x, y + 3))) return y + 1;
        return -1;
    };

    setAttitude(0, 0);
    Pixels pixels = draw(attitude, viewport);
    EXPECT_EQ(viewport, irr::core::recti(100, 100, 500, 500));
    EXPECT_NEAR(horizonRow(pixels, 280, 200), 300, 2);
    EXPECT_NEAR(horizonRow(pixels, 320, 200), 300, 2);
    EXPECT_TRUE(isSky(pixels.at(390, 260))) << std::hex << pixels.at(390, 260).color;
    EXPECT_TRUE(isGround(pixels.at(390, 340))) << std::hex << pixels.at(390, 340).color;
    // The corners show the page colour mask, not the picture.
    EXPECT_FALSE(isSky(pixels.at(105, 105)) || isGround(pixels.at(105, 495)));

    setAttitude(30, 0);
    pixels = draw(attitude, viewport);
    EXPECT_NEAR(horizonRow(pixels, 240, 320), 300 + 85, 3);
    EXPECT_TRUE(isSky(pixels.at(390, 340)));

    setAttitude(-30, 0);
    pixels = draw(attitude, viewport);
    EXPECT_NEAR(horizonRow(pixels, 240, 150), 300 - 85, 3);

    setAttitude(0, 180);
    pixels = draw(attitude, viewport);
    EXPECT_TRUE(isGround(pixels.at(390, 260)));
    EXPECT_TRUE(isSky(pixels.at(390, 340)));
}

TEST_F(InstrumentDrawing, AttitudeBankRingTurnsWithTheBank) {
    AttitudeIndicator attitude(context.get());
    irr::core::recti viewport(100, 100, 500, 500);
    const irr::core::vector2di centre(300, 300);
    // The ring's marks lie from 121 to 164 pixels out; its zero triangle from 123 to 143.
    setAttitude(0, 0);
    Pixels pixels = draw(attitude, viewport);
    for (double mark : {30.0, -30.0, 60.0, -60.0})
        EXPECT_GT(countAround(pixels, polar(centre, mark, 150), 2, isWhite), 3) << mark;
    EXPECT_EQ(countAround(pixels, polar(centre, 38, 150), 2, isWhite), 0);
    EXPECT_GT(countAround(pixels, polar(centre, 0, 134), 2, isWhite), 3);

    // Banked 15 degrees right the picture turns counter-clockwise: the zero mark stands 15 degrees left of
    // the fixed pointer.
    setAttitude(0, 15);
    pixels = draw(attitude, viewport);
    EXPECT_GT(countAround(pixels, polar(centre, 15, 134), 2, isWhite), 3);
    EXPECT_EQ(countAround(pixels, polar(centre, 0, 134), 2, isWhite), 0);
    EXPECT_GT(countAround(pixels, polar(centre, 45, 150), 2, isWhite), 3);
}

TEST_F(InstrumentDrawing, AltimeterHandsAtFifteenHundredFeet) {
    Altimeter altimeter(context.get());
    irr::core::recti viewport(100, 100, 500, 500);
    const irr::core::vector2di centre(300, 300);
    const double face = 400 * gauge::kFaceScale;
    auto& altitude = test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude;

    altitude = 0;
    const Pixels zero = draw(altimeter, viewport);
    altitude = 1500 * gauge::kMetresPerFoot;
    const Pixels high = draw(altimeter, viewport);
    // Hundreds hand: up at 0, down at 1,500 ft.
    EXPECT_GT(countAround(zero, polar(centre, 0, 0.26 * face), 2, isWhite), 5);
    EXPECT_EQ(countAround(zero, polar(centre, 180, 0.26 * face), 2, isWhite), 0);
    EXPECT_GT(countAround(high, polar(centre, 180, 0.26 * face), 2, isWhite), 5);
    // Thousands hand 54 degrees clockwise of up.
    EXPECT_GT(countAround(high, polar(centre, -54, 0.15 * face), 2, isWhite), 5);
    EXPECT_EQ(countAround(zero, polar(centre, -54, 0.15 * face), 2, isWhite), 0);
}

TEST_F(InstrumentDrawing, CompassCardAtZeroNinetyAndTwoHundredSeventyOne) {
    Compass compass(context.get());
    const auto northLabel = [](irr::video::SColor c) {
        return c.getRed() > 200 && c.getGreen() > 110 && c.getGreen() < 180 && c.getBlue() < 110;
    };
    const double face = 400 * gauge::kFaceScale;
    for (const double heading : {0.0, 90.0, 271.0}) {
        test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = heading;
        irr::core::recti viewport(100, 100, 500, 500);
        const Pixels pixels = draw(compass, viewport);
        const irr::core::vector2di centre(300, 300);
        // North stands turned counter-clockwise by the heading; nowhere else.
        for (const double at : {0.0, 90.0, 180.0, 271.0}) {
            const int count = countAround(pixels, polar(centre, at, 0.33 * face), 12, northLabel);
            if (at == heading)
                EXPECT_GT(count, 20) << heading;
            else
                EXPECT_EQ(count, 0) << heading << " at " << at;
        }
    }
}

// The course of the current procedure (guided from a usable position): a magenta bug, turned with the card;
// none without a procedure.
TEST_F(InstrumentDrawing, CompassMarksTheProcedureCourse) {
    Compass compass(context.get());
    const auto magenta = [](irr::video::SColor c) {
        return c.getRed() > 180 && c.getBlue() > 180 && c.getGreen() + 60 < c.getRed();
    };
    // Angle of the magenta pixels' centroid, counter-clockwise from the top; false when there are none.
    const auto bugAngle = [&](const Pixels& pixels, double& angle) {
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (int y = 100; y < 500; ++y)
            for (int x = 100; x < 500; ++x)
                if (magenta(pixels.at(x, y))) {
                    sx += x - 300;
                    sy += y - 300;
                    ++n;
                }
        if (n < 20) return false;
        angle = std::atan2(-sx, -sy) * 180.0 / 3.14159265358979;
        return true;
    };
    test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading).heading = 90.0;
    irr::core::recti viewport(100, 100, 500, 500);
    double angle = 0.0;
    EXPECT_FALSE(bugAngle(draw(compass, viewport), angle)) << "no procedure, no course bug";

    ProcedureManager& procedures = *context->procedureManager;
    auto* direct = new DirectProcedure(8.0, 49.0);
    procedures.insertProcedure(direct);
    direct->course = 120.0;  // what the last guidance update put out
    viewport = irr::core::recti(100, 100, 500, 500);
    ASSERT_TRUE(bugAngle(draw(compass, viewport), angle));
    EXPECT_NEAR(angle, -30.0, 3.0);  // 30 degrees clockwise of the top
    direct->course = 45.0;
    viewport = irr::core::recti(100, 100, 500, 500);
    ASSERT_TRUE(bugAngle(draw(compass, viewport), angle));
    EXPECT_NEAR(angle, 45.0, 3.0);
    direct->course = -1.0;  // finished: no course
    viewport = irr::core::recti(100, 100, 500, 500);
    EXPECT_FALSE(bugAngle(draw(compass, viewport), angle));
}

TEST_F(InstrumentDrawing, RoundGaugesDrawInTheCentredSquareOnly) {
    test::recordOf<TurnRate_Data>(*sensor, SensorDataType::TurnRate).turnRate = 3;
    test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = 5;
    test::recordOf<AirSpeed_Data>(*sensor, SensorDataType::AirSpeed).airSpeed = 100;
    auto& acceleration = test::recordOf<Acceleration_Data>(*sensor, SensorDataType::Acceleration);
    acceleration.y = -9.81;
    SpeedSettings settings;
    std::unique_ptr<IPanel> panels[] = {
        std::make_unique<AttitudeIndicator>(context.get()),
        std::make_unique<Altimeter>(context.get()),
        std::make_unique<VerticalSpeedIndicator>(context.get()),
        std::make_unique<TurnRateIndicator>(context.get(), true),
        std::make_unique<Compass>(context.get()),
        std::make_unique<GMeter>(context.get()),
        std::make_unique<SpeedIndicator>(context.get(), settings, SpeedScale::fromProfile(nullptr)),
    };
    for (auto& panel : panels) {
        irr::core::recti viewport(100, 200, 700, 500);
        const Pixels pixels = draw(*panel, viewport);
        EXPECT_EQ(viewport, irr::core::recti(250, 200, 550, 500)) << panel->getName();
        const auto notClear = [](irr::video::SColor c) { return !test::near(c, kClear); };
        EXPECT_EQ(pixels.count(irr::core::recti(100, 200, 240, 500), notClear), 0) << panel->getName();
        EXPECT_EQ(pixels.count(irr::core::recti(560, 200, 700, 500), notClear), 0) << panel->getName();
        // The face is drawn: a good part of its middle is not the clear colour.
        EXPECT_GT(pixels.count(irr::core::recti(330, 280, 470, 420), notClear), 140 * 140 / 2) << panel->getName();
    }
}

TEST_F(InstrumentDrawing, VerticalSpeedNeedleAndSpeedArcs) {
    VerticalSpeedIndicator vsi(context.get());
    const irr::core::vector2di centre(300, 300);
    const double face = 400 * gauge::kFaceScale;
    test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = 7.62;  // 1,500 ft/min
    irr::core::recti viewport(100, 100, 500, 500);
    Pixels pixels = draw(vsi, viewport);
    EXPECT_GT(countAround(pixels, polar(centre, 0, 0.25 * face), 2, isWhite), 5);
    EXPECT_EQ(countAround(pixels, polar(centre, 90, 0.25 * face), 2, isWhite), 0);

    // The speed scale's green arc runs from Vs to Vno along the face's edge; Vne has its red tick.
    SpeedIndicator speed(context.get(), SpeedSettings{}, SpeedScale::fromProfile(nullptr));
    viewport = irr::core::recti(100, 100, 500, 500);
    pixels = draw(speed, viewport);
    const auto green = [](irr::video::SColor c) { return c.getGreen() > 90 && c.getRed() < 60 && c.getBlue() < 90; };
    const auto yellow = [](irr::video::SColor c) { return c.getRed() > 200 && c.getGreen() > 180 && c.getBlue() < 80; };
    const auto red = [](irr::video::SColor c) { return c.getRed() > 150 && c.getGreen() < 40 && c.getBlue() < 80; };
    const double edge = face / 2 - 0.03 * face;
    // Dial angles are clockwise: a needle rotation of minus the angle.
    EXPECT_GT(countAround(pixels, polar(centre, -speed.dialAngle(100), edge), 2, green), 3);
    EXPECT_EQ(countAround(pixels, polar(centre, -speed.dialAngle(170), edge), 2, green), 0);
    EXPECT_GT(countAround(pixels, polar(centre, -speed.dialAngle(170), edge), 2, yellow), 3);
    EXPECT_GT(countAround(pixels, polar(centre, -speed.dialAngle(200), 0.85 * face / 2), 2, red), 2);
}

// Pixels that differ between two drawings inside the area.
int differing(const Pixels& a, const Pixels& b, const irr::core::recti& area) {
    int n = 0;
    for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y)
        for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x)
            if (!test::near(a.at(x, y), b.at(x, y), 40)) ++n;
    return n;
}

TEST_F(InstrumentDrawing, DialsNameTheirUnitAndKeepCaptionsOffTheHub) {
    const auto light = [](irr::video::SColor c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 150; };
    const auto red = [](irr::video::SColor c) { return c.getRed() > 150 && c.getGreen() < 60 && c.getBlue() < 60; };
    const double face = 400 * gauge::kFaceScale;
    const irr::core::vector2di centre(300, 300);
    const auto around = [&](double below, int halfWidth, int halfHeight) {
        const irr::s32 y = centre.Y + static_cast<irr::s32>(below * face);
        return irr::core::recti(centre.X - halfWidth, y - halfHeight, centre.X + halfWidth, y + halfHeight);
    };
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 0;
    test::recordOf<AirSpeed_Data>(*sensor, SensorDataType::AirSpeed).airSpeed = 0;
    test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 0;
    SpeedSettings settings;
    settings.useGroundSpeed = true;
    Pixels altimeter[2], speed[2];
    for (int metric = 0; metric < 2; ++metric) {
        context->screenManager->metricUnits = metric == 1;
        Altimeter alt(context.get());
        irr::core::recti viewport(100, 100, 500, 500);
        altimeter[metric] = draw(alt, viewport);
        SpeedIndicator asi(context.get(), settings, SpeedScale::fromProfile(nullptr));
        viewport = irr::core::recti(100, 100, 500, 500);
        speed[metric] = draw(asi, viewport);
    }
    // Under the hub (all hands and the needle point up): a unit in each mode, and not the same one.
    const irr::core::recti altimeterUnit = around(0.12, 30, 10);
    const irr::core::recti speedUnit = around(0.13, 40, 10);
    for (int metric = 0; metric < 2; ++metric) {
        EXPECT_GT(altimeter[metric].count(altimeterUnit, light), 4) << metric;
        EXPECT_GT(speed[metric].count(speedUnit, light), 4) << metric;
    }
    EXPECT_GT(differing(altimeter[0], altimeter[1], altimeterUnit), 4);
    EXPECT_GT(differing(speed[0], speed[1], speedUnit), 4);
    // The red ground-speed caption stands above the hub, not across it.
    EXPECT_EQ(speed[0].count(around(0, 20, 20), red), 0);
    EXPECT_GT(speed[0].count(around(-0.13, 60, 10), red), 10);
}

// A card turned by the ground track says so below the aircraft symbol; one turned by the heading does not.
TEST_F(InstrumentDrawing, CompassSaysTrackWhileItsValueIsTheTrack) {
    Compass compass(context.get());
    const auto cyan = [](irr::video::SColor c) { return c.getBlue() > 200 && c.getGreen() > 170 && c.getRed() < 120; };
    const double face = 400 * gauge::kFaceScale;
    const irr::s32 y = 300 + static_cast<irr::s32>(0.2 * face);
    const irr::core::recti caption(300 - 40, y - 12, 300 + 40, y + 12);
    auto& record = test::recordOf<Heading_Data>(*sensor, SensorDataType::Heading);
    record.heading = 30.0;
    Pixels drawn[2];
    for (int track = 0; track < 2; ++track) {
        record.isTrack = track == 1;
        irr::core::recti viewport(100, 100, 500, 500);
        drawn[track] = draw(compass, viewport);
    }
    EXPECT_EQ(drawn[0].count(caption, cyan), 0);
    EXPECT_GT(drawn[1].count(caption, cyan), 10);
    EXPECT_GT(differing(drawn[0], drawn[1], caption), 10);
}

TEST_F(InstrumentDrawing, SlipIndicatorBallFollowsTheSidewaysAcceleration) {
    SlipIndicator slip(context.get(), true, 0xffffffff, 0x40808080);
    auto& acceleration = test::recordOf<Acceleration_Data>(*sensor, SensorDataType::Acceleration);
    irr::core::recti viewport(112, 300, 859, 442);  // exactly 747:142
    const auto ballAt = [&](const Pixels& pixels) {
        // The brightest column along the top row band: the ball's centre.
        int best = -1, bestCount = 0;
        for (int x = 112; x < 859; ++x) {
            const int count = pixels.count(irr::core::recti(x, 300, x + 1, 360), isWhite);
            if (count > bestCount) {
                bestCount = count;
                best = x;
            }
        }
        return best;
    };
    acceleration.x = 0;
    acceleration.y = -9.81;
    const Pixels middle = draw(slip, viewport);
    acceleration.x = 9.81;
    acceleration.y = 0;
    const Pixels right = draw(slip, viewport);
    EXPECT_NEAR(ballAt(middle), 485, 8);
    EXPECT_GT(ballAt(right), 800);
}

}  // namespace
}  // namespace altivue

namespace altivue {
namespace {

bool isFlagRed(irr::video::SColor c) {
    return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
}

// Red pixels at four points along the diagonals of the square, where the failure flag's cross runs.
std::vector<int> crossProbes(const Pixels& pixels, const irr::core::recti& square) {
    std::vector<int> counts;
    const irr::s32 w = square.getWidth();
    for (const double f : {0.3, 0.7}) {
        const irr::s32 d = static_cast<irr::s32>(f * w);
        const irr::core::vector2di onFirst = square.UpperLeftCorner + irr::core::vector2di(d, d);
        const irr::core::vector2di onSecond = square.UpperLeftCorner + irr::core::vector2di(w - d, d);
        counts.push_back(countAround(pixels, onFirst, 2, isFlagRed));
        counts.push_back(countAround(pixels, onSecond, 2, isFlagRed));
    }
    return counts;
}

// Data that is not vouched for (any level but GOOD) or that stopped coming puts the red failure flag over
// every round instrument; data that is good again takes it away.
TEST_F(InstrumentDrawing, FailureFlagsOverTheRoundInstrumentsWhenDataIsNotGood) {
    test::recordOf<TurnRate_Data>(*sensor, SensorDataType::TurnRate).turnRate = 3;
    test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = 5;
    test::recordOf<AirSpeed_Data>(*sensor, SensorDataType::AirSpeed).airSpeed = 100;
    test::recordOf<Acceleration_Data>(*sensor, SensorDataType::Acceleration).y = -9.81;
    std::unique_ptr<IPanel> panels[] = {
        std::make_unique<AttitudeIndicator>(context.get()),
        std::make_unique<Altimeter>(context.get()),
        std::make_unique<VerticalSpeedIndicator>(context.get()),
        std::make_unique<TurnRateIndicator>(context.get(), true),
        std::make_unique<Compass>(context.get()),
        std::make_unique<GMeter>(context.get()),
        std::make_unique<SpeedIndicator>(context.get(), SpeedSettings{}, SpeedScale::fromProfile(nullptr)),
    };
    const irr::core::recti square(100, 100, 500, 500);
    const auto flagged = [&](IPanel& panel) {
        irr::core::recti viewport = square;
        const std::vector<int> probes = crossProbes(draw(panel, viewport), square);
        const bool all = std::all_of(probes.begin(), probes.end(), [](int n) { return n >= 15; });
        const bool none = std::all_of(probes.begin(), probes.end(), [](int n) { return n < 15; });
        EXPECT_TRUE(all || none) << panel.getName() << " " << testing::PrintToString(probes);
        return all;
    };
    for (auto& panel : panels) {
        SCOPED_TRACE(panel->getName());
        sensor->warningLevel = GOOD;
        EXPECT_FALSE(flagged(*panel));
        sensor->warningLevel = MAYBE_WRONG;
        EXPECT_TRUE(flagged(*panel));
        sensor->warningLevel = WRONG;
        EXPECT_TRUE(flagged(*panel));
        sensor->warningLevel = GOOD;
        EXPECT_FALSE(flagged(*panel));
    }
    // Data that stops: past the staleness bound every instrument is flagged, until its sensor delivers again.
    {
        sensor->reportsNewData = false;
        ManualClock clock(getMilliseconds() + SensorManager::kStaleDataMs + 1000);
        ScopedManualClock scoped(clock);
        for (auto& panel : panels) EXPECT_TRUE(flagged(*panel)) << panel->getName();
        sensor->reportsNewData = true;
        context->sensorManager->update();
        for (auto& panel : panels) EXPECT_FALSE(flagged(*panel)) << panel->getName();
    }
}

// Under the flag the attitude picture is level whatever the last record said; the vertical speed needle
// parks at zero and its value reads as dashes.
TEST_F(InstrumentDrawing, FlaggedAttitudeIsLevelAndTheVerticalSpeedNeedleParks) {
    AttitudeIndicator attitude(context.get());
    setAttitude(20, 40);
    sensor->warningLevel = WRONG;
    irr::core::recti viewport(100, 100, 500, 500);
    Pixels pixels = draw(attitude, viewport);
    // Level: sky above the centre, ground below it, on both sides.
    for (const int x : {210, 390}) {
        EXPECT_TRUE(isSky(pixels.at(x, 260))) << x;
        EXPECT_TRUE(isGround(pixels.at(x, 340))) << x;
    }

    VerticalSpeedIndicator vsi(context.get());
    test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = 7.62;  // 1,500 ft/min
    const irr::core::vector2di centre(300, 300);
    const double face = 400 * gauge::kFaceScale;
    viewport = irr::core::recti(100, 100, 500, 500);
    pixels = draw(vsi, viewport);
    // The needle lies along zero (pointing left), not at 1,500 ft/min (straight up).
    EXPECT_EQ(countAround(pixels, polar(centre, 0, 0.25 * face), 2, isWhite), 0);
    EXPECT_GT(countAround(pixels, polar(centre, 90, 0.25 * face), 2, isWhite), 5);
}

}  // namespace
}  // namespace altivue
