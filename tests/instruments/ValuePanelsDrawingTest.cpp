// The single-value, warning lamp, battery, glide information and glider panels as drawn, read back under Xvfb
// with the OpenGL driver.

#include "InstrumentTestSupport.h"
#include "PanelTestChart.h"

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "charts/AirportElement.h"
#include "core/Clock.h"
#include "instruments/AircraftData.h"
#include "instruments/AircraftManager.h"
#include "instruments/BatteryPanel.h"
#include "instruments/GlideInfoPanel.h"
#include "instruments/GliderPanel.h"
#include "instruments/OneSegmentPanel.h"
#include "instruments/WarningLamp.h"
#include "procedures/ProcedureManager.h"
#include "tests/platform/FakePowerSupply.h"
#include "tests/support/DrawingSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace altivue {
namespace {

using test::Pixels;

const irr::video::SColor kValueClear(0xff202020);

class ValuePanelDrawing : public test::GlTest {
protected:
    void SetUp() override {
        test::GlTest::SetUp();
        if (!device) return;
        context = std::make_unique<AppContext>(device);
        sensor =
            test::routeToFakeSensor(*context->sensorManager, {SensorDataType::Altitude, SensorDataType::GroundSpeed,
                                                              SensorDataType::VerticalSpeed, SensorDataType::Position});
        ASSERT_NE(sensor, nullptr);
        sensor->reportsNewData = true;
    }
    void TearDown() override {
        context.reset();
        test::GlTest::TearDown();
    }
    // The sensor's data counts as new at each drawing, as in a running program.
    Pixels draw(IPanel& panel, irr::core::recti& viewport) {
        context->sensorManager->update();
        return render(1024, 768, kValueClear, [&] { panel.render(viewport); });
    }

    test::ScopedDataFolders folders;
    std::unique_ptr<AppContext> context;
    test::FakeSensor* sensor = nullptr;
};

bool isValueWhite(irr::video::SColor c) {
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

TEST_F(ValuePanelDrawing, SingleValueTintsTheFrameAndWritesCaptionAndValue) {
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1000;
    OneSegmentPanel panel(context.get(), 0xff000080, kSegmentAltitude);
    irr::core::recti viewport(100, 100, 400, 300);
    const Pixels pixels = draw(panel, viewport);
    // The frame in navy fills the viewport; outside it the clear colour stays.
    EXPECT_TRUE(test::near(pixels.at(110, 200), irr::video::SColor(0xff000080), 30))
        << std::hex << pixels.at(110, 200).color;
    EXPECT_TRUE(test::near(pixels.at(90, 200), kValueClear, 2));
    EXPECT_TRUE(test::near(pixels.at(410, 200), kValueClear, 2));
    // The caption in the inverted colour (255, 255, 127) in the upper half, the value in white in the lower.
    const auto inverted = [](irr::video::SColor c) {
        return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 90 && c.getBlue() < 170;
    };
    EXPECT_GT(pixels.count({100, 100, 400, 200}, inverted), 20);
    EXPECT_EQ(pixels.count({100, 200, 400, 300}, inverted), 0);
    EXPECT_GT(pixels.count({100, 200, 400, 300}, isValueWhite), 20);
    EXPECT_EQ(pixels.count({100, 100, 400, 200}, isValueWhite), 0);
}

TEST_F(ValuePanelDrawing, LampLightsInTheWarningColour) {
    WarningLamp lamp(context.get(), kLampDefaultSensors);
    const struct {
        SensorWarningLevel level;
        irr::video::SColor color;
    } cases[] = {{GOOD, 0xff00ff00}, {MAYBE_WRONG, 0xffffff00}, {WRONG, 0xffff0000}};
    for (const auto& c : cases) {
        sensor->warningLevel = c.level;
        context->sensorManager->update();
        irr::core::recti viewport(0, 0, 300, 200);
        const Pixels pixels = draw(lamp, viewport);
        EXPECT_EQ(viewport, irr::core::recti(50, 0, 250, 200));
        // Below the highlight the glass shows the colour.
        const irr::video::SColor centre = pixels.at(150, 140);
        EXPECT_TRUE(test::near(centre, c.color, 40)) << c.level << " " << std::hex << centre.color;
        EXPECT_TRUE(test::near(pixels.at(20, 100), kValueClear, 2)) << "beside the square";
    }
}

TEST_F(ValuePanelDrawing, BatteryFilledToTheLevel) {
    test::FakePowerSupply supply({{"BAT0", {{"type", "Battery"}, {"capacity", "50"}, {"status", "Discharging"}}}});
    context->sensorManager->getBattery().setRoot(supply.root());
    context->sensorManager->update();
    BatteryPanel panel(context.get());
    irr::core::recti viewport(0, 0, 800, 200);
    const Pixels pixels = draw(panel, viewport);
    const irr::s32 left = viewport.UpperLeftCorner.X, width = viewport.getWidth();
    EXPECT_NEAR(width, 430, 1);
    const irr::s32 y = 140;  // below the top highlight
    const auto yellow = [](irr::video::SColor c) { return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 60; };
    EXPECT_TRUE(yellow(pixels.at(left + width / 4, y))) << std::hex << pixels.at(left + width / 4, y).color;
    EXPECT_TRUE(isValueWhite(pixels.at(left + width * 3 / 4 - 40, y)))
        << std::hex << pixels.at(left + width * 3 / 4 - 40, y).color;
    // No unknown or charging overlay: no red question mark, no bolt.
    EXPECT_EQ(
        pixels.count(viewport,
                     [](irr::video::SColor c) { return c.getRed() > 180 && c.getGreen() < 60 && c.getBlue() < 60; }),
        0);

    // Charging at 90 %: green fill and the bolt's yellow in the middle.
    supply.write("BAT0", "capacity", "90");
    supply.write("BAT0", "status", "Charging");
    context->sensorManager->getBattery().setRoot(supply.root());
    ManualClock clock(1000000);
    ScopedManualClock scoped(clock);
    context->sensorManager->update();
    ASSERT_EQ(context->sensorManager->getBatteryState(), 2);
    irr::core::recti again(0, 0, 800, 200);
    const Pixels charging = draw(panel, again);
    const irr::video::SColor fill = charging.at(left + 30, y);
    EXPECT_TRUE(fill.getGreen() > 200 && fill.getRed() < 60) << std::hex << fill.color;
    EXPECT_GT(
        charging.count({left + width / 3, 40, left + width * 2 / 3, 160},
                       [](irr::video::SColor c) { return c.getRed() > 200 && c.getGreen() > 180 && c.getBlue() < 60; }),
        100);
}

TEST_F(ValuePanelDrawing, GliderTableCellColours) {
    GliderPanel panel(context.get(), 1, 60000);
    irr::core::recti viewport(0, 0, 400, 360);
    const Pixels pixels = draw(panel, viewport);
    for (int row = 0; row < GliderPanel::kRows; ++row)
        for (int column = 0; column < GliderPanel::kColumns; ++column) {
            // A corner of each cell, away from text.
            const irr::video::SColor c = pixels.at(column * 100 + 3, row * 40 + 5 + (row == 3 ? 2 : 0));
            // A cell spanning columns takes its first column's colours.
            const int first = row <= 2 ? column / 2 * 2 : row == 3 ? 0 : column;
            EXPECT_TRUE(test::near(c, GliderPanel::cellColor(row, first), 3))
                << row << " " << column << " " << std::hex << c.color;
        }
    // The black line above row 3.
    EXPECT_TRUE(test::near(pixels.at(200, 120), 0xff000000, 3)) << std::hex << pixels.at(200, 120).color;
}

TEST_F(ValuePanelDrawing, GlideInfoFrameTextsAndDivider) {
    GlideInfoPanel panel(context.get(), 0xff004000);
    irr::core::recti viewport(0, 0, 600, 300);
    const Pixels pixels = draw(panel, viewport);
    EXPECT_TRUE(test::near(pixels.at(300, 20), irr::video::SColor(0xff004000), 30))
        << std::hex << pixels.at(300, 20).color;
    // The divider in the inverted colour (255, 191, 255) at 0.6625 of the width.
    const irr::video::SColor divider = pixels.at(397, 150);
    EXPECT_TRUE(test::near(divider, irr::video::SColor(0xffffbfff), 20)) << std::hex << divider.color;
    EXPECT_TRUE(panel.getRatioButton()->isVisible());
    panel.onPageChanged();
    EXPECT_FALSE(panel.getRatioButton()->isVisible());
}

// On a panel as narrow as the default page's, the headings in the program's fonts keep clear of their cells'
// edges: a heading wider than its cell would be cut there.
TEST_F(ValuePanelDrawing, GlideInfoHeadingsFitTheirCellsOnANarrowPanel) {
    context->screenManager->loadFonts("BPG_ArialBold", 0);
    GlideInfoPanel panel(context.get(), 0xff000080);
    irr::core::recti viewport(105, 72, 510, 205);
    const Pixels pixels = draw(panel, viewport);
    const auto inverted = [](irr::video::SColor c) {
        return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 90 && c.getBlue() < 170;
    };
    const double w = viewport.getWidth(), k = viewport.getHeight();
    const auto column = [&](double fraction, double top, double bottom) {
        const irr::s32 x = viewport.UpperLeftCorner.X + static_cast<irr::s32>(fraction * w);
        return irr::core::recti(x, viewport.UpperLeftCorner.Y + static_cast<irr::s32>(top * k), x + 2,
                                viewport.UpperLeftCorner.Y + static_cast<irr::s32>(bottom * k));
    };
    const struct {
        const char* heading;
        double left, right, top, bottom;
    } cells[] = {{"Glide Ratio / Glide Altitude:", 0.05, 0.65, 0.05, 0.35},
                 {"Average Vert. Speed:", 0.675, 0.95, 0.05, 0.65}};
    for (const auto& cell : cells) {
        const irr::core::recti whole(column(cell.left, cell.top, cell.bottom).UpperLeftCorner,
                                     column(cell.right, cell.top, cell.bottom).LowerRightCorner);
        EXPECT_GT(pixels.count(whole, inverted), 50) << cell.heading;
        EXPECT_EQ(pixels.count(column(cell.left, cell.top, cell.bottom), inverted), 0) << cell.heading << ": cut left";
        EXPECT_EQ(pixels.count(column(cell.right - 2 / w, cell.top, cell.bottom), inverted), 0)
            << cell.heading << ": cut right";
    }
}

// The metric ground speed's caption on a narrow panel takes a smaller font rather than being cut at both sides.
TEST_F(ValuePanelDrawing, SingleValueCaptionFitsANarrowPanel) {
    context->screenManager->loadFonts("BPG_ArialBold", 0);
    context->screenManager->metricUnits = true;
    OneSegmentPanel panel(context.get(), 0xff000080, kSegmentGroundSpeed);
    irr::core::recti viewport(100, 100, 170, 180);
    const Pixels pixels = draw(panel, viewport);
    const auto inverted = [](irr::video::SColor c) {
        return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 90 && c.getBlue() < 170;
    };
    EXPECT_GT(pixels.count({100, 100, 170, 140}, inverted), 30);
    EXPECT_EQ(pixels.count({100, 100, 102, 140}, inverted), 0) << "cut left";
    EXPECT_EQ(pixels.count({168, 100, 170, 140}, inverted), 0) << "cut right";
}

// How many rows of the rectangle hold text: digits reach over several rows, the dashes of a value without a
// usable record over one or two.
int inkRows(const Pixels& pixels, const irr::core::recti& rect, bool (*ink)(irr::video::SColor)) {
    int rows = 0;
    for (int y = rect.UpperLeftCorner.Y; y < rect.LowerRightCorner.Y; ++y)
        if (pixels.count(irr::core::recti(rect.UpperLeftCorner.X, y, rect.LowerRightCorner.X, y + 1), ink) > 0) ++rows;
    return rows;
}

// The glide information's average vertical speed and the glider panel's arrival heights, drawn from records
// that are GOOD, then from records that are not: dashes in place of the values.
TEST_F(ValuePanelDrawing, GlideValuesWithoutUsableRecordsDrawDashes) {
    test::recordOf<VerticalSpeed_Data>(*sensor, SensorDataType::VerticalSpeed).verticalSpeed = -1.5;
    test::recordOf<GroundSpeed_Data>(*sensor, SensorDataType::GroundSpeed).groundSpeed = 60;
    test::recordOf<Altitude_Data>(*sensor, SensorDataType::Altitude).altitude = 1500;
    auto* chart = new test::ElementChart;
    context->screenManager->chart.reset(chart);
    auto* airport = new AirportElement;
    airport->ident = "EDXY";
    airport->elevation = 1000;
    chart->put(7, airport);
    auto* procedure = new test::SetProcedure;
    procedure->destinationType = kChartElement;
    procedure->destinationIndex = 7;
    procedure->remainingDistance = 10;
    context->procedureManager->insertProcedure(procedure);
    AircraftManager& aircraft = *context->aircraftManager;
    if (!aircraft.getAircraft(aircraft.getCurrentIndex())) aircraft.addAircraft(new AircraftData);
    aircraft.getAircraft(aircraft.getCurrentIndex())->inverseGlideRatio = 40;

    GlideInfoPanel glide(context.get(), 0xff004000);
    GliderPanel glider(context.get(), 1, 60000);
    const irr::core::recti verticalSpeed(402, 195, 570, 285);  // the glide panel's lower right cell
    const irr::core::recti arrival(300, 200, 400, 240);        // the glider's best-glide arrival at 100 %
    const auto pinkInk = [](irr::video::SColor c) { return c.getRed() > 150 && c.getBlue() > 150; };
    const auto lightInk = [](irr::video::SColor c) { return c.getRed() > 128; };
    for (const SensorWarningLevel level : {GOOD, WRONG, GOOD}) {
        SCOPED_TRACE(level);
        sensor->warningLevel = level;
        irr::core::recti glideViewport(0, 0, 600, 300), gliderViewport(0, 0, 400, 360);
        const Pixels glidePixels = draw(glide, glideViewport);
        const Pixels gliderPixels = draw(glider, gliderViewport);
        const int glideRows = inkRows(glidePixels, verticalSpeed, pinkInk);
        const int gliderRows = inkRows(gliderPixels, arrival, lightInk);
        if (level == GOOD) {
            EXPECT_GE(glideRows, 5);
            EXPECT_GE(gliderRows, 5);
        } else {
            EXPECT_GT(glideRows, 0);
            EXPECT_LE(glideRows, 3);
            EXPECT_GT(gliderRows, 0);
            EXPECT_LE(gliderRows, 3);
        }
    }
}

}  // namespace
}  // namespace altivue
