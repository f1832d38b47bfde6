// The device's own receiver (gpsd, fed by gpsfake) through the fusion engine: what the screen shows of the
// receiver's fixes after a fresh start.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/Geo.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "sensors/InternalRawDataSource.h"
#include "sensors/SensorData.h"
#include "sensors/backends/FakeDeviceBackends.h"
#include "sensors/backends/GpsdLocationBackend.h"
#include "tests/platform/GpsFake.h"
#include "tests/support/TestFiles.h"

using namespace altivue;
using namespace altivue::testing_gpsd;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRadius = 6371000.0;

std::string sentence(const std::string& body) {
    unsigned checksum = 0;
    for (char c : body) checksum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum);
    return "$" + body + tail;
}

std::string angle(double degrees, int degreeDigits, char positive, char negative) {
    const double a = std::fabs(degrees);
    const int whole = static_cast<int>(a);
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%07.4f,%c", degreeDigits, whole, (a - whole) * 60.0,
                  degrees < 0.0 ? negative : positive);
    return text;
}

// A receiver that searches for `searchS` seconds, then reports a circle flown at `knots` and `turnRate`
// (degrees per second, to the right) from 47 N 8 E heading north, one fix a second with `used` satellites,
// in three dimensions at 500 m until `twoDFromS` seconds of fixes (negative: throughout). Each cycle sends RMC
// first, or GGA first (and RMC last) as most receivers do.
struct CircleLog {
    double knots = 100.0;
    double turnRate = 3.0;
    int searchS = 6;
    int fixS = 30;
    int used = 8;
    bool ggaFirst = false;
    int twoDFromS = -1;

    double trackAt(int k) const { return std::fmod(turnRate * k, 360.0); }

    std::string text() const {
        std::string out;
        const double speed = knots * 1852.0 / 3600.0;
        const double radius = speed / (turnRate * kPi / 180.0);
        for (int i = 0; i < searchS + fixS; ++i) {
            char hms[16];
            std::snprintf(hms, sizeof hms, "12%02d%02d.00", i / 60, i % 60);
            if (i < searchS) {
                out += sentence(std::string("GPRMC,") + hms + ",V,,,,,,,161226,,,N");
                out += sentence(std::string("GPGGA,") + hms + ",,,,,0,00,99.9,,M,,M,,");
                out += sentence("GPGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9");
                continue;
            }
            const int k = i - searchS;
            const double a = turnRate * k * kPi / 180.0;
            const double north = radius * std::sin(a);
            const double east = radius - radius * std::cos(a);
            const double lat = 47.0 + north / kEarthRadius * 180.0 / kPi;
            const double lon = 8.0 + east / (kEarthRadius * std::cos(47.0 * kPi / 180.0)) * 180.0 / kPi;
            const std::string position = angle(lat, 2, 'N', 'S') + "," + angle(lon, 3, 'E', 'W');
            char rest[64];
            std::snprintf(rest, sizeof rest, ",%.1f,%.1f,161226,,,A", knots, trackAt(k));
            const std::string rmc = sentence(std::string("GPRMC,") + hms + ",A," + position + rest);
            if (!ggaFirst) out += rmc;
            const bool twoD = twoDFromS >= 0 && k >= twoDFromS;
            char gga[64];
            std::snprintf(gga, sizeof gga, twoD ? ",1,%02d,0.9,,M,,M,," : ",1,%02d,0.9,500.0,M,48.0,M,,", used);
            out += sentence(std::string("GPGGA,") + hms + "," + position + gga);
            std::string gsa = twoD ? "GPGSA,A,2" : "GPGSA,A,3";
            for (int s = 1; s <= 12; ++s) gsa += s <= used ? "," + std::to_string(s) : std::string(",");
            out += sentence(gsa + ",1.6,0.9,1.3");
            // Satellites in view, four a sentence: gpsd reports the count in use only with them.
            const int pages = (used + 3) / 4;
            for (int page = 0; page < pages; ++page) {
                std::string gsv =
                    "GPGSV," + std::to_string(pages) + "," + std::to_string(page + 1) + "," + std::to_string(used);
                for (int s = page * 4 + 1; s <= std::min(used, page * 4 + 4); ++s) {
                    char satellite[64];
                    std::snprintf(satellite, sizeof satellite, ",%02d,%02d,%03d,40", s, 20 + 5 * s, 40 * s);
                    gsv += satellite;
                }
                out += sentence(gsv);
            }
            if (ggaFirst) out += rmc;
        }
        return out;
    }
};

struct FreshStart {
    const char* name;
    bool motion;          // motion sensors at rest, whose accelerometer says no turn
    double minGoodShare;  // of the passes past the first seconds of fixes
};

// A receiver that starts in a turn: what the screen shows as the track, the ground speed and the satellite
// count is the receiver's own, or flagged. Alone, the receiver's values are shown; beside a device at rest on
// the glare shield the fixes are refused as a turn the accelerometer does not feel, and flagged.
// The fusion engine on the device's own source, started as the program starts it for the position source
// "GPS/GNSS only" (the heading shown is the track): the receiver is a gpsd on `port`, the motion sensors a
// fake with `available`.
struct GpsdFusion {
    GpsdFusion(const std::string& port, MotionAvailability available) {
        FusionEnvironment environment;
        environment.inlineWorker = true;
        environment.createSource = [this, port, available]() -> std::unique_ptr<IRawSource> {
            DeviceBackends backends;
            backends.location = std::make_unique<GpsdLocationBackend>("127.0.0.1", port, 0.1);
            auto fake = std::make_unique<FakeMotionBackend>(available);
            motion = fake.get();
            backends.motion = std::move(fake);
            auto raw = std::make_unique<InternalRawDataSource>(nullptr, std::move(backends), false);
            raw->startUpdates();
            source = raw.get();
            return raw;
        };
        engine = std::make_unique<InternalSensorFusion>(std::move(environment), createRotationEstimations(factories),
                                                        "", FusionSettings(), 0, 6, false);
        update();
    }
    void update() {
        std::string text;
        std::int32_t ms = 0;
        bool urgent = false;
        engine->update(text, ms, urgent);
    }
    // One pass of the program's loop: the source reads, the worker fuses, the engine publishes.
    void pass() {
        source->runOnce();
        engine->runWorkerPass();
        update();
    }

    const std::vector<std::unique_ptr<IRotationEstimationFactory>> factories = createRotationEstimationFactories();
    InternalRawDataSource* source = nullptr;
    FakeMotionBackend* motion = nullptr;
    std::unique_ptr<InternalSensorFusion> engine;
};

class DeviceFixFusion : public testing::TestWithParam<FreshStart> {};

INSTANTIATE_TEST_SUITE_P(Starts, DeviceFixFusion,
                         testing::Values(FreshStart{"ReceiverAlone", false, 0.7},
                                         FreshStart{"DeviceAtRest", true, 0.0}),
                         [](const testing::TestParamInfo<FreshStart>& info) { return info.param.name; });

TEST_P(DeviceFixFusion, AfterAFreshStartTheShownTrackAndSpeedAreTheReceiversOrFlagged) {
#if !ALTIVUE_HAVE_GPSD
    GTEST_SKIP() << "built without libgps";
#else
    const FreshStart& start = GetParam();
    CircleLog log;
    testing_files::TempFolder folder;
    const std::string logPath = folder.file("circle.nmea");
    testing_files::writeFile(logPath, log.text());
    const std::string port = freePort();

    const bool m = start.motion;
    GpsdFusion fusion(port, MotionAvailability{m, m, m, m});
    ASSERT_NE(fusion.source, nullptr);

    // Five sentences a fix at the receiver's pace of a fix a second: the worker times fixes by their own time.
    GpsFake gpsfake(logPath, port, "0.2");
    if (!gpsfake.started()) GTEST_SKIP() << "gpsfake cannot be started";
    int shownGood = 0;
    int judged = 0;
    int satellites = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (gpsfake.running() && Clock::now() < deadline) {
        const double t = getSeconds();
        // Noisy readings of a device at rest, level.
        fusion.motion->pushAcceleration(MotionSample{t, 0.002 * std::sin(t * 97.0), 0.0, -1.0});
        fusion.motion->pushRotationRate(MotionSample{t, 0.0, 0.0, 0.0005 * std::sin(t * 77.0)});
        fusion.motion->pushMagneticField(MotionSample{t, 20.0, 0.0, -40.0 + 0.05 * std::sin(t * 53.0)});
        fusion.pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const SensorDataSet& p = fusion.engine->getPublished();
        const GPS_Data& receiver = p.raw.fix;
        if (!receiver.hasPosition || receiver.groundSpeed < 0.0 || receiver.groundTrack < 0.0) continue;
        satellites = p.gps.satellites;
        const int second = receiver.minute * 60 + receiver.second;
        if (second >= log.searchS + log.fixS - 1) break;
        // Past the first seconds of fixes (receiver time), while the smoothing fills.
        if (second < log.searchS + 5) continue;
        ++judged;
        const bool good = fusion.engine->getWarningLevel(SensorDataType::Heading) == GOOD &&
                          fusion.engine->getWarningLevel(SensorDataType::GroundSpeed) == GOOD;
        if (!good) continue;
        ++shownGood;
        EXPECT_LE(std::fabs(getAngleDiff(p.heading.heading, receiver.groundTrack)), 15.0)
            << "shown " << p.heading.heading << " receiver " << receiver.groundTrack;
        EXPECT_NEAR(p.groundSpeed.groundSpeed, receiver.groundSpeed, 10.0);
    }
    if (judged == 0 && !gpsfake.running()) GTEST_SKIP() << "gpsfake could not run gpsd";
    ASSERT_GT(judged, 100);
    EXPECT_GE(shownGood, judged * start.minGoodShare) << shownGood << " of " << judged;
    EXPECT_EQ(satellites, log.used);
#endif
}

}  // namespace

namespace {

struct Lap {
    const char* name;
    double turnRate;  // deg/s
    int fixS;
    int twoDFromS;  // s of fixes; negative: three dimensions throughout
};

// gpsd sends a report after the GGA, with the position but no track, and another after the RMC of the same
// fix with the track. Alone, in a turn, the receiver's ground speed, track and altitude stay shown all the way
// round; a fix in two dimensions flags the altitude (the last measured stays, not 0) and nothing else.
class DeviceFixInParts : public testing::TestWithParam<Lap> {};

INSTANTIATE_TEST_SUITE_P(Receivers, DeviceFixInParts,
                         testing::Values(Lap{"WholeCircle", 6.0, 62, -1}, Lap{"TwoDimensional", 3.0, 30, 12}),
                         [](const testing::TestParamInfo<Lap>& info) { return info.param.name; });

TEST_P(DeviceFixInParts, GgaBeforeRmcKeepsTheReceiversValuesShownInATurn) {
#if !ALTIVUE_HAVE_GPSD
    GTEST_SKIP() << "built without libgps";
#else
    const Lap& lap = GetParam();
    CircleLog log;
    log.turnRate = lap.turnRate;
    log.fixS = lap.fixS;
    log.ggaFirst = true;
    log.twoDFromS = lap.twoDFromS;
    testing_files::TempFolder folder;
    const std::string logPath = folder.file("circle.nmea");
    testing_files::writeFile(logPath, log.text());
    const std::string port = freePort();

    GpsdFusion fusion(port, MotionAvailability{});
    ASSERT_NE(fusion.source, nullptr);

    GpsFake gpsfake(logPath, port, "0.2");
    if (!gpsfake.started()) GTEST_SKIP() << "gpsfake cannot be started";
    int judged = 0;
    int judged2D = 0;
    int notShown = 0;
    double trackTurned = 0.0;
    double lastTrack = -1.0;
    const auto deadline = Clock::now() + std::chrono::seconds(log.searchS + log.fixS + 30);
    while (gpsfake.running() && Clock::now() < deadline) {
        fusion.pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const SensorDataSet& p = fusion.engine->getPublished();
        const GPS_Data& receiver = p.raw.fix;
        if (!receiver.hasPosition || receiver.groundSpeed < 0.0 || receiver.groundTrack < 0.0) continue;
        const int k = receiver.minute * 60 + receiver.second - log.searchS;
        if (k >= log.fixS - 1) break;
        // Past the first seconds of fixes, while the smoothing fills.
        if (k < 5) continue;
        if (lastTrack >= 0.0) trackTurned += std::fabs(getAngleDiff(receiver.groundTrack, lastTrack));
        lastTrack = receiver.groundTrack;
        ++judged;
        const bool twoD = lap.twoDFromS >= 0 && k >= lap.twoDFromS;
        const bool shown = fusion.engine->getWarningLevel(SensorDataType::GroundSpeed) == GOOD &&
                           fusion.engine->getWarningLevel(SensorDataType::Position) == GOOD &&
                           fusion.engine->getWarningLevel(SensorDataType::Heading) == GOOD &&
                           (twoD || fusion.engine->getWarningLevel(SensorDataType::Altitude) == GOOD);
        if (!shown) {
            ++notShown;
            ADD_FAILURE() << "not shown at " << k << " s of fixes: speed "
                          << fusion.engine->getWarningLevel(SensorDataType::GroundSpeed) << " position "
                          << fusion.engine->getWarningLevel(SensorDataType::Position) << " track "
                          << fusion.engine->getWarningLevel(SensorDataType::Heading) << " altitude "
                          << fusion.engine->getWarningLevel(SensorDataType::Altitude);
            if (notShown > 5) break;
            continue;
        }
        EXPECT_LE(std::fabs(getAngleDiff(p.heading.heading, receiver.groundTrack)), 15.0) << k;
        EXPECT_NEAR(p.groundSpeed.groundSpeed, log.knots, 10.0) << k;
        // The altitude shown is the last measured; a fix in two dimensions flags it, once the one before it
        // has been taken.
        EXPECT_NEAR(p.altitude.altitude, 500.0, 1.0) << k;
        if (twoD && k >= lap.twoDFromS + 2) {
            ++judged2D;
            EXPECT_NE(fusion.engine->getWarningLevel(SensorDataType::Altitude), GOOD) << k;
        }
    }
    if (judged == 0 && !gpsfake.running()) GTEST_SKIP() << "gpsfake could not run gpsd";
    ASSERT_GT(judged, 100);
    EXPECT_EQ(notShown, 0) << "of " << judged;
    // The judged span went round the circle (or its share of it).
    EXPECT_GE(trackTurned, lap.turnRate * (log.fixS - 8));
    if (lap.twoDFromS >= 0) EXPECT_GT(judged2D, 100);
#endif
}

}  // namespace
