// A recorded flight (FlightGear's Cessna 172 with its true attitude, tests' outside data) fed into the sensor
// records moves every instrument of the first-start configuration's instrument page, drawn under Xvfb.

#include "InstrumentTestSupport.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/ScreenManager.h"
#include "core/Geo.h"
#include "tests/support/DrawingSupport.h"
#include "ui/IPanel.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace altivue {
namespace {

constexpr double kKnotsPerMetrePerSecond = 1.9438444924406;
// The page of the six classic instruments in the first-start configuration.
constexpr int kInstrumentPage = 3;

// One row of the recording: time, fix altitude and ground speed (when a fix arrived), the accelerometer's
// specific force (body x forward, y right, z down) and the true roll, pitch and heading.
struct FlightRow {
    double t = 0;
    bool fix = false;
    double altitude = 0, groundSpeed = 0;
    double fx = 0, fy = 0, fz = 0;
    double roll = 0, pitch = 0, heading = 0;
};

std::vector<FlightRow> readFlight(const std::string& path) {
    std::vector<FlightRow> rows;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return rows;
    char line[1024];
    std::map<std::string, int> column;
    bool header = true;
    while (gzgets(file, line, sizeof line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        std::string field;
        while (std::getline(stream, field, ',')) fields.push_back(field);
        if (header) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                column[fields[i].substr(0, fields[i].find_last_not_of("\r\n") + 1)] = static_cast<int>(i);
            header = false;
            continue;
        }
        const auto value = [&](const char* name) {
            const std::size_t i = static_cast<std::size_t>(column[name]);
            return i < fields.size() && !fields[i].empty() ? std::atof(fields[i].c_str()) : 0.0;
        };
        FlightRow row;
        row.t = value("t");
        row.fix = static_cast<std::size_t>(column["gps_t"]) < fields.size() && !fields[column["gps_t"]].empty();
        row.altitude = value("alt");
        row.groundSpeed = value("gs");
        row.fx = value("fx");
        row.fy = value("fy");
        row.fz = value("fz");
        row.roll = value("roll");
        row.pitch = value("pitch");
        row.heading = value("heading");
        rows.push_back(row);
    }
    gzclose(file);
    return rows;
}

// The sensor records at time t as a flight instrument source would give them: the last fix's altitude and
// speed, the vertical speed between the last two fixes, the turn rate over the last second.
void feed(test::FakeSensor& sensor, const std::vector<FlightRow>& rows, double t) {
    std::size_t now = 0;
    while (now + 1 < rows.size() && rows[now + 1].t <= t) ++now;
    std::vector<const FlightRow*> fixes;
    for (std::size_t i = 0; i <= now; ++i)
        if (rows[i].fix) fixes.push_back(&rows[i]);
    ASSERT_GE(fixes.size(), 2u);
    const FlightRow& last = *fixes.back();
    const FlightRow& before = *fixes[fixes.size() - 2];
    std::size_t secondAgo = now;
    while (secondAgo > 0 && rows[secondAgo].t > rows[now].t - 1.0) --secondAgo;
    const FlightRow& row = rows[now];

    test::recordOf<Attitude_Data>(sensor, SensorDataType::Attitude).rotation =
        test::attitudeMatrix(row.pitch, row.roll);
    test::recordOf<Heading_Data>(sensor, SensorDataType::Heading).heading = row.heading;
    test::recordOf<Altitude_Data>(sensor, SensorDataType::Altitude).altitude = last.altitude;
    test::recordOf<VerticalSpeed_Data>(sensor, SensorDataType::VerticalSpeed).verticalSpeed =
        (last.altitude - before.altitude) / (last.t - before.t);
    test::recordOf<TurnRate_Data>(sensor, SensorDataType::TurnRate).turnRate =
        wrap180(row.heading - rows[secondAgo].heading) / (row.t - rows[secondAgo].t);
    test::recordOf<AirSpeed_Data>(sensor, SensorDataType::AirSpeed).airSpeed =
        last.groundSpeed * kKnotsPerMetrePerSecond;
    test::recordOf<GroundSpeed_Data>(sensor, SensorDataType::GroundSpeed).groundSpeed =
        last.groundSpeed * kKnotsPerMetrePerSecond;
    // Device axes: x lateral, y up (reading -9.81 at rest), z forward.
    auto& acceleration = test::recordOf<Acceleration_Data>(sensor, SensorDataType::Acceleration);
    acceleration.x = row.fy;
    acceleration.y = row.fz;
    acceleration.z = row.fx;
}

class RecordedFlight : public test::GlTest {
protected:
    void TearDown() override {
        context.reset();
        test::GlTest::TearDown();
    }

    test::ScopedDataFolders folders;
    std::unique_ptr<AppContext> context;
};

TEST_F(RecordedFlight, MovesEveryInstrumentOfTheInstrumentPage) {
    if (!device) return;
    const std::vector<FlightRow> rows = readFlight(std::string(ALTIVUE_TESTDATA_DIR) + "/imu/fg-c172-pattern.csv.gz");
    ASSERT_FALSE(rows.empty()) << "recorded flight not found";
    context = std::make_unique<AppContext>(device);
    registerFactories(*context);
    loadConfiguration(*context, nullptr);
    std::vector<std::int32_t> types;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) types.push_back(type);
    test::FakeSensor* sensor = test::routeToFakeSensor(*context->sensorManager, types);
    ASSERT_NE(sensor, nullptr);
    sensor->reportsNewData = true;
    ScreenManager& screen = *context->screenManager;
    while (static_cast<int>(screen.getCurrentPage()) != kInstrumentPage) screen.nextPage();

    // Level cruise, a 30 degree right turn, a climb.
    const double moments[] = {80.0, 280.0, 320.0};
    std::vector<test::Pixels> frames;
    for (const double t : moments) {
        feed(*sensor, rows, t);
        context->sensorManager->update();
        frames.push_back(render(1024, 768, 0xff000000, [&] { screen.drawPanels(); }));
    }
    int instruments = 0;
    for (int i = 0; i < screen.getPanelCount(); ++i) {
        IPanel* panel = screen.getPanel(i);
        // The round gauges; the value panels beside them need not change between these moments.
        const std::string name = panel->getName();
        if (screen.getPanelPage(i) != kInstrumentPage || name == "WarningLamp" || name == "BatteryPanel" ||
            name == "OneSegmentPanel" || name == "GlideInfo" || name == "GliderPanel")
            continue;
        ++instruments;
        irr::core::recti square = screen.getPanelViewport(i);
        toCenteredSquare(square);
        int changed = 0;
        for (std::size_t f = 1; f < frames.size(); ++f)
            for (int y = square.UpperLeftCorner.Y; y < square.LowerRightCorner.Y; ++y)
                for (int x = square.UpperLeftCorner.X; x < square.LowerRightCorner.X; ++x)
                    changed += frames[f].at(x, y) != frames[0].at(x, y);
        EXPECT_GT(changed, 200) << panel->getName();
    }
    EXPECT_EQ(instruments, 6);

    // With ALTIVUE_SHOT_DIR set, the turn's frame is kept as a picture.
    if (const char* folder = std::getenv("ALTIVUE_SHOT_DIR")) {
        const test::Pixels& turn = frames[1];
        irr::video::IImage* image =
            driver->createImageFromData(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(turn.width, turn.height),
                                        const_cast<std::uint32_t*>(turn.argb.data()), false, false);
        driver->writeImageToFile(image, (std::string(folder) + "/instrument-page.png").c_str());
        image->drop();
    }
}

}  // namespace
}  // namespace altivue
