/*
 * Drives an ExternalRawDataSource from the leader end of a pseudo-terminal, with a manually set
 * program clock for time-outs and real sleeps for the thread that opens the device. Tests first
 * bring the link up through connect(), which moves program time, then write to the leader and poll
 * with lockAndRead, a getter and unlock until the data shows. Because deliver() leaves the clock
 * alone, a test can place an expiry to the millisecond. The cases range from names and single
 * fixes to dropped links, devices that cannot be opened and a recorded flight.
 */
#include "sensors/ExternalRawDataSource.h"

#include "core/Clock.h"
#include "core/Logger.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

using namespace altivue;

namespace {

constexpr int kTimeoutMs = 1000;

// Takes the part between $ and *, without either mark, and appends the XOR of its bytes as
// checksum. An XOR of bytes cannot exceed 255, so two hex digits are enough.
std::string sourceSentence(const std::string& body) {
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    char sum[4];
    std::snprintf(sum, sizeof sum, "%02X", x);
    return "$" + body + "*" + sum + "\r\n";
}

// A receiver on a pseudo-terminal: the source opens the follower's path, the test writes to the leader.
class ExternalSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[256] = {};
        // The test keeps follower open next to the descriptor that the source opens by path, so
        // the terminal stays alive when the source closes its end and later reopens it.
        ASSERT_EQ(openpty(&leader, &follower, name, nullptr, nullptr), 0);
        path = name;
    }
    void TearDown() override {
        ::close(leader);
        ::close(follower);
    }

    int now() const { return static_cast<int>(getMilliseconds()); }

    // One read cycle as the fusion worker runs it.
    void cycle(ExternalRawDataSource& s) {
        s.lockAndRead(nullptr, now());
        s.unlock();
    }

    // Retries once per retry interval of program time until the opener thread has opened the device
    // (bounded by real time).
    bool connect(ExternalRawDataSource& s) {
        // Program time moves in every round, so a clock value to measure from must be taken after
        // this returns; 400 rounds of 5 ms bound the wait to about 2 s of real time.
        for (int i = 0; i < 400 && !s.isConnected(); ++i) {
            clock.advance(ExternalRawDataSource::kRetryIntervalMs + 1);
            cycle(s);
            if (!s.isConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return s.isConnected();
    }

    // Writes to the device and cycles (program time standing still) until a fix arrives or 2 s pass.
    bool deliver(ExternalRawDataSource& s, const std::string& text) {
        if (::write(leader, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
        GPS_Data g;
        for (int i = 0; i < 400; ++i) {
            s.lockAndRead(nullptr, now());
            // Also true for an earlier fix that has not expired, so this proves a new arrival only
            // when the source held no valid fix before the call.
            const bool got = s.getGPS(g);
            s.unlock();
            if (got) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    ManualClock clock{50000};
    // Declared after clock, so the scope is built on a finished clock and destroyed before it.
    ScopedManualClock scope{clock};
    int leader = -1;
    int follower = -1;
    std::string path;
};

// Without $ and checksum, which sourceSentence adds. The position fields hold degrees and minutes
// run together: 4857.88170,N is 48 degrees and 57.88170 minutes, or 48.964695 degrees.
const std::string kSourceGga = "GPGGA,134749.60,4857.88170,N,00705.83929,E,2,25,1.00,1452.0,M,47.2,M,,";

}  // namespace

TEST_F(ExternalSourceTest, NamesAndStaticAnswers) {
    ExternalRawDataSource serial(RS232Device(path, 9600), nullptr, 256, kTimeoutMs, 2 * kTimeoutMs);
    EXPECT_EQ(serial.getName(), "RS232 device: " + path);
    EXPECT_EQ(serial.getDeviceName(), path + ":9600");
    ExternalRawDataSource bt(BluetoothDevice("GPS Mouse", "00:11:22:33:44:55"), nullptr, 256, kTimeoutMs, 2000);
    EXPECT_EQ(bt.getName(), "Bluetooth device: GPS Mouse | 00:11:22:33:44:55");
    EXPECT_EQ(bt.getDeviceName(), "00:11:22:33:44:55");

    serial.lockAndRead(nullptr, now());
    Vector3d v;
    Matrix3x3 m;
    double t0, t1;
    GPS_Data g;
    EXPECT_FALSE(serial.hasMotionSensors());
    EXPECT_FALSE(serial.getAcceleration(v) || serial.getGyro(v) || serial.getMagneticField(v) ||
                 serial.getRawMagneticField(v) || serial.getRotation(m) || serial.getDeltaRotation(m, t0, t1) ||
                 serial.getPressure(t0) || serial.getTemperature(t0) || serial.getSamplePeriod(t0) ||
                 serial.getExtraVector(nullptr, v));
    EXPECT_FALSE(serial.getGPS(g));
    EXPECT_TRUE(serial.isUsable());
    EXPECT_FALSE(serial.isConnected());  // the first read only asks the link to open
    serial.unlock();
}

TEST_F(ExternalSourceTest, TakesFixesFromTheSerialLine) {
    // With $, checksum and line end the GGA sentence is 76 bytes long, so a 64-byte buffer cannot
    // take it in one read and the source has to join the pieces.
    ExternalRawDataSource source(RS232Device(path, 9600), nullptr, 64, kTimeoutMs, 2 * kTimeoutMs);
    ASSERT_TRUE(connect(source));
    termios tty{};
    // The follower and the source's own descriptor refer to the same terminal, so the speed that
    // the source set can be read back here.
    ASSERT_EQ(tcgetattr(follower, &tty), 0);
    EXPECT_EQ(cfgetispeed(&tty), B9600);

    // Proprietary sentences around the fix, split over several reads by the small buffer.
    ASSERT_TRUE(
        deliver(source, "$PFLAU,11,1,2,1,0,,0,,,*7C\r\n" + sourceSentence(kSourceGga) + "$PGRMZ,4395,f,3*20\r\n"));
    GPS_Data g;
    source.lockAndRead(nullptr, now());
    EXPECT_TRUE(source.getGPS(g));
    source.unlock();
    EXPECT_NEAR(g.latitude, 48.0 + 57.88170 / 60.0, 1e-9);
    EXPECT_NEAR(g.longitude, 7.0 + 5.83929 / 60.0, 1e-9);
    EXPECT_DOUBLE_EQ(g.altitude, 1452.0);
    EXPECT_EQ(g.quality, 2);
    EXPECT_TRUE(source.isConnected());
    EXPECT_TRUE(source.isUsable());
}

TEST_F(ExternalSourceTest, LastTextIsTheLastReadsBytes) {
    ExternalRawDataSource source(RS232Device(path, 4800), nullptr, 256, kTimeoutMs, 2 * kTimeoutMs);
    ASSERT_TRUE(connect(source));
    // No line end follows, so the text is checked without a complete sentence. The loop stops at
    // the first non-empty text, since the next read replaces it.
    ASSERT_EQ(::write(leader, "$GPXYZ", 6), 6);
    std::string text;
    for (int i = 0; i < 400 && text.empty(); ++i) {
        source.lockAndRead(nullptr, now());
        text = source.getLastText();
        source.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(text, "$GPXYZ");
    cycle(source);
    EXPECT_EQ(source.getLastText(), "");
}

TEST_F(ExternalSourceTest, SilentDeviceIsDroppedItsFixExpiresAndItReopens) {
    ExternalRawDataSource source(RS232Device(path, 9600), nullptr, 256, kTimeoutMs, 2 * kTimeoutMs);
    ASSERT_TRUE(connect(source));
    // connect() leaves the clock at the moment the link was seen open and deliver() does not move
    // it, so link age and fix age both count from here: at +11000 ms the link is kept, at +11001
    // it is dropped.
    const std::int64_t connectedAt = clock.now();
    ASSERT_TRUE(deliver(source, sourceSentence(kSourceGga)));

    // Silent for longer than the time-out, but the link is younger than time-out + 10 s: kept.
    clock.set(connectedAt + kTimeoutMs + 10000);
    cycle(source);
    EXPECT_TRUE(source.isConnected());
    GPS_Data g;
    clock.advance(1);
    source.lockAndRead(nullptr, now());
    EXPECT_FALSE(source.isConnected());
    EXPECT_FALSE(source.getGPS(g));
    EXPECT_DOUBLE_EQ(g.altitude, 1452.0);  // the record stays readable, marked unavailable
    source.unlock();
    EXPECT_TRUE(source.isUsable());  // it did deliver before

    // No new attempt within the retry interval; then the link reopens and fixes flow again.
    clock.advance(ExternalRawDataSource::kRetryIntervalMs);
    cycle(source);
    EXPECT_FALSE(source.isConnected());
    ASSERT_TRUE(connect(source));
    // The old fix has already been marked unavailable, so a fix reported here has to come from the
    // reopened link.
    ASSERT_TRUE(deliver(source, sourceSentence(kSourceGga)));
}

TEST_F(ExternalSourceTest, DeviceThatNeverDeliversBecomesUnusableUntilItDoes) {
    ExternalRawDataSource source(RS232Device(path, 9600), nullptr, 256, kTimeoutMs, 2 * kTimeoutMs);
    ASSERT_TRUE(connect(source));
    // The link reaches an age of 11001 ms. Unlike in the test above, no fix ever came, so losing
    // the link also makes the source unusable.
    clock.advance(kTimeoutMs + 10001);
    cycle(source);
    EXPECT_FALSE(source.isConnected());
    EXPECT_FALSE(source.isUsable());
    ASSERT_TRUE(connect(source));
    ASSERT_TRUE(deliver(source, sourceSentence(kSourceGga)));
    EXPECT_TRUE(source.isUsable());
}

TEST_F(ExternalSourceTest, MissingDeviceAndBluetoothNeverConnect) {
    testing_files::TempFolder folder;
    Logger logger(folder.path());
    {
        // Both sources live only in this block, so they are destroyed before the log file is read.
        ExternalRawDataSource missing(RS232Device("/nonexistent/tty", 9600), nullptr, 256, kTimeoutMs, 2000);
        ExternalRawDataSource bt(BluetoothDevice("GPS", "00:11:22:33:44:55"), nullptr, 256, kTimeoutMs, 2000);
        for (int i = 0; i < 5; ++i) {
            clock.advance(ExternalRawDataSource::kRetryIntervalMs + 1);
            cycle(missing);
            cycle(bt);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(missing.isConnected());
        EXPECT_FALSE(bt.isConnected());
    }
    const std::string log = testing_files::readFile(logger.getFilePath());
    EXPECT_NE(log.find("error 2 opening /nonexistent/tty: No such file or directory"), std::string::npos);
}

TEST_F(ExternalSourceTest, RealRecordingThroughTheSerialLine) {
    const std::string file = std::string(ALTIVUE_TESTDATA_DIR) + "/nmea/flarm-flight.nmea";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "no test data at " << file;
    ExternalRawDataSource source(RS232Device(path, 4800), nullptr, 512, kTimeoutMs, 2 * kTimeoutMs);
    ASSERT_TRUE(connect(source));
    // The first 200 lines, written in pieces while the source reads; the pty buffer stays far from full.
    std::string line, chunk, lastFixTime;
    for (int lines = 0; lines < 200 && std::getline(in, line); ++lines) {
        chunk += line + "\r\n";
        // The time field starts after the seven characters of "$GPGGA,": from 134749.60 the six
        // digits 134749 are kept. The last one written tells the final loop what to wait for.
        if (line.compare(0, 6, "$GPGGA") == 0 || line.compare(0, 6, "$GPRMC") == 0) lastFixTime = line.substr(7, 6);
        if (chunk.size() < 1500) continue;
        ASSERT_EQ(::write(leader, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        chunk.clear();
        for (int i = 0; i < 20; ++i) {
            cycle(source);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(::write(leader, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    // Read until the time of the last fix line written has arrived (bounded).
    GPS_Data g;
    // stoi throws on an empty string, so the lines read must include at least one GGA or RMC
    // sentence.
    const int hour = std::stoi(lastFixTime.substr(0, 2)), minute = std::stoi(lastFixTime.substr(2, 2)),
              second = std::stoi(lastFixTime.substr(4, 2));
    for (int i = 0; i < 400; ++i) {
        source.lockAndRead(nullptr, now());
        source.getGPS(g);
        source.unlock();
        if (g.hour == hour && g.minute == minute && g.second == second) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(g.hour * 10000 + g.minute * 100 + g.second, hour * 10000 + minute * 100 + second);
    EXPECT_NEAR(g.latitude, 48.96, 0.15);
    EXPECT_NEAR(g.longitude, 7.1, 0.15);
    // GGA sentences carry no date, so the two-digit year has to come from another sentence, such
    // as RMC.
    EXPECT_EQ(g.year, 24);
}
