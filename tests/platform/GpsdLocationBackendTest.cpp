/*
 * Runs the location backend on a loopback port, first with nothing listening there and then with a
 * real gpsd that replays part of a recorded flight. The same excerpt serves twice: gpsfake feeds
 * it to gpsd, and the helpers read the expected positions, speeds and tracks straight out of it.
 * In the replay the source starts first and gpsfake second; repeated passes collect fixes, gpsfake
 * is ended, and only then are the fixes compared with the log.
 */
#include "sensors/backends/GpsdLocationBackend.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Text.h"
#include "sensors/InternalRawDataSource.h"
#include "tests/platform/GpsFake.h"
#include "tests/support/TestFiles.h"

using namespace altivue;
using namespace altivue::testing_gpsd;

namespace {

using Clock = std::chrono::steady_clock;

// The positions, speeds and tracks of the recommended-minimum sentences of an NMEA log.
struct LogFix {
    double latitude, longitude, knots, track;
};

// The first degreeDigits characters are whole degrees and the rest is minutes: "4730.00" with "S"
// and 2 digits gives 47 + 30 / 60 = 47.5, returned as -47.5. The value needs at least degreeDigits
// characters, since substr throws when it starts past the end.
double nmeaAngle(const std::string& value, const std::string& hemisphere, int degreeDigits) {
    const double degrees = toDouble(value.substr(0, degreeDigits));
    const double minutes = toDouble(value.substr(degreeDigits));
    const double angle = degrees + minutes / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -angle : angle;
}

std::vector<LogFix> recommendedMinimumFixes(const std::string& log) {
    std::vector<LogFix> fixes;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 6, "$GPRMC") != 0) continue;
        const std::vector<std::string> f = split(line, ',');
        // Status "A" marks a valid fix. The size is tested first, because f[2] and the fields up
        // to f[8] must exist before they are read.
        if (f.size() < 9 || f[2] != "A") continue;
        fixes.push_back({nmeaAngle(f[3], f[4], 2), nmeaAngle(f[5], f[6], 3), toDouble(f[7]), toDouble(f[8])});
    }
    return fixes;
}

// Moves end past one line end per turn, so the result keeps its last line end. A text with fewer
// line ends than count is returned whole.
std::string firstLines(const std::string& text, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count && end != std::string::npos; ++i) {
        end = text.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    return end == std::string::npos ? text : text.substr(0, end);
}

TEST(GpsdLocationBackend, WithoutGpsdTheServiceIsUnavailableAndNothingArrives) {
    struct Sink : IDeviceSampleSink {
        void onLocations(const DeviceLocation*, int count) override { locations += count; }
        void onRotationRate(const MotionSample&) override {}
        void onAcceleration(const MotionSample&) override {}
        void onMagneticField(const MotionSample&) override {}
        int locations = 0;
    } sink;
    GpsdLocationBackend backend("127.0.0.1", freePort(), 0.0);
    EXPECT_FALSE(backend.start());
    for (int i = 0; i < 3; ++i) backend.poll(sink);  // each poll tries again
    EXPECT_FALSE(backend.isAvailable());
    EXPECT_EQ(sink.locations, 0);
}

// gpsd appears after the source started, replays a real flight and goes away again.
TEST(GpsdLocationBackend, FixesOfAReplayedFlightReachTheSourceAcrossGpsdComingAndGoing) {
#if !ALTIVUE_HAVE_GPSD
    GTEST_SKIP() << "built without libgps";
#else
    const std::string path = std::string(ALTIVUE_TESTDATA_DIR) + "/nmea/flarm-flight.nmea";
    const std::string flight = testing_files::readFile(path);
    ASSERT_FALSE(flight.empty()) << "no recorded flight at " << path;
    // At gpsfake's default of 0.05 s per sentence, 60 lines take about 3 seconds, well inside the
    // 12-second deadline below.
    const std::string excerpt = firstLines(flight, 60);
    const std::vector<LogFix> logFixes = recommendedMinimumFixes(excerpt);
    ASSERT_GE(logFixes.size(), 5u);
    testing_files::TempFolder folder;
    const std::string logPath = folder.file("flight.nmea");
    testing_files::writeFile(logPath, excerpt);

    // Chosen ahead of both sides, because the backend is given the port before the gpsd that will
    // listen on it exists.
    const std::string port = freePort();
    DeviceBackends backends;
    backends.location = std::make_unique<GpsdLocationBackend>("127.0.0.1", port, 0.1);
    InternalRawDataSource source(nullptr, std::move(backends), false);
    source.startUpdates();
    EXPECT_FALSE(source.isLocationServiceAvailable());

    GpsFake gpsfake(logPath, port);
    if (!gpsfake.started()) GTEST_SKIP() << "gpsfake cannot be started";
    // Fixes that the source shows, one entry each time it shows a new one.
    std::vector<GPS_Data> fixes;
    // One turn of the program's loop. The fix is copied out between lockAndRead and unlock, and
    // its time stamp decides whether it is new, so a fix that stays visible over many 5 ms turns
    // is kept once.
    auto pass = [&] {
        source.runOnce();
        GPS_Data fix;
        source.lockAndRead(nullptr, 0);
        source.getGPS(fix);
        source.unlock();
        if (fix.hasPosition && (fixes.empty() || fixes.back().timeStamp != fix.timeStamp)) fixes.push_back(fix);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    bool wasAvailable = false;
    auto deadline = Clock::now() + std::chrono::seconds(12);
    while (fixes.size() < 6 && gpsfake.running() && Clock::now() < deadline) {
        pass();
        wasAvailable = wasAvailable || source.isLocationServiceAvailable();
    }
    // If gpsfake has exited and the service never appeared, the machine cannot run the replay. If
    // gpsfake still runs, the same result is a failure of the backend, caught by the next line.
    if (!wasAvailable && !gpsfake.running()) GTEST_SKIP() << "gpsfake could not run gpsd";
    EXPECT_TRUE(wasAvailable);

    gpsfake.stop();
    // The source learns of the loss only while it is run, so the passes go on until it reports the
    // service gone or 3 seconds are over.
    deadline = Clock::now() + std::chrono::seconds(3);
    while (source.isLocationServiceAvailable() && Clock::now() < deadline) pass();
    EXPECT_FALSE(source.isLocationServiceAvailable());
    // gpsd reports a position before it has seen the speed and track of a cycle; those arrive as not known
    // (negative), as the location service hands them over.
    const double unknownSpeed = -1.0 / 0.514444444;
    int withSpeed = 0;
    for (const GPS_Data& fix : fixes) {
        // Speed and track already count as matched when they hold their unknown marks, about -1.94
        // knots (-1 m/s converted) and -1. Both must be unknown or both known.
        bool position = false, speed = fix.groundSpeed == unknownSpeed, track = fix.groundTrack == -1.0;
        EXPECT_EQ(speed, track) << fix.groundSpeed << " " << fix.groundTrack;
        if (!speed) ++withSpeed;
        for (const LogFix& f : logFixes) {
            position = position ||
                       (std::fabs(fix.latitude - f.latitude) < 1e-7 && std::fabs(fix.longitude - f.longitude) < 1e-7);
            speed = speed || std::fabs(fix.groundSpeed - f.knots) < 0.01;
            track = track || std::fabs(fix.groundTrack - f.track) < 0.01;
        }
        EXPECT_TRUE(position) << fix.latitude << " " << fix.longitude;
        EXPECT_TRUE(speed) << fix.groundSpeed;
        EXPECT_TRUE(track) << fix.groundTrack;
        EXPECT_EQ(fix.quality, 1);
    }
    // Fixes with unknown speed pass the loop above, and an empty list would skip it, so some fixes
    // must carry a real speed.
    EXPECT_GE(withSpeed, 3);
#endif
}

}  // namespace
