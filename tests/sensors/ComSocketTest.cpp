/*
 * Exercises serial line access on two levels: name parsing and the raw socket against a
 * pseudo-terminal, then the opener that wraps an inner socket and does its opening and closing in
 * separate passes. Data written to the leader end comes out of the socket's read, and the socket's
 * writes come out at the leader. The opener is stepped by hand through runOnce for the state
 * checks and then run with its own thread on a real descriptor. An open takes a request, a pass
 * and a second request, and only then do reads reach the inner socket.
 */
#include "sensors/ComSocket.h"

#include "core/Logger.h"
#include "sensors/ConcurrentComSocket.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace altivue;

namespace {

// A pseudo-terminal pair: the program opens the follower by its path, the test plays the device.
struct PtyPair {
    // -1 marks an end that was never opened, so the destructor closes only descriptors that
    // openpty filled in.
    int leader = -1;
    int follower = -1;
    std::string path;
    PtyPair() {
        char name[256] = {};
        // If openpty fails, the path stays empty.
        if (openpty(&leader, &follower, name, nullptr, nullptr) == 0) path = name;
    }
    ~PtyPair() {
        if (leader >= 0) ::close(leader);
        if (follower >= 0) ::close(follower);
    }
};

// An inner socket that records what the opener does with it.
struct RecordingSocket : IComSocket {
    bool openResult = true;
    std::vector<std::string> opened;
    int closes = 0;
    bool open(const std::string& name) override {
        opened.push_back(name);
        return openResult;
    }
    // The fixed results (full length, one 'x', 7 bytes waiting) differ from the 0 of an
    // unconfirmed link, so a test can tell that a call got through.
    std::int64_t write(const void*, int length) override { return length; }
    std::int64_t read(void* buffer, int capacity) override {
        if (capacity < 1) return 0;
        static_cast<char*>(buffer)[0] = 'x';
        return 1;
    }
    int bytesAvailable() override { return 7; }
    void close() override { ++closes; }
};

}  // namespace

TEST(SerialName, SplitsPathAndRate) {
    struct Case {
        const char* name;
        const char* path;
        int rate;
        speed_t speed;
    };
    // A suffix counts as a rate only if digits follow the last colon and a path precedes it:
    // ":9600" stays a path, and so does the by-path name, whose last colon is followed by
    // "1.0-port0". A rate too large for an int is cut off the path but replaced by 4800. 12345 is
    // kept as the rate, and only serialSpeed falls back to B4800.
    const Case cases[] = {
        {"/dev/x:9600", "/dev/x", 9600, B9600},
        {"/dev/x", "/dev/x", 4800, B4800},
        {":9600", ":9600", 4800, B4800},
        {"/dev/x:12345", "/dev/x", 12345, B4800},
        {"/dev/x:", "/dev/x:", 4800, B4800},
        {"/dev/ttyUSB0:230400", "/dev/ttyUSB0", 230400, B230400},
        {"/dev/x:99999999999999999999", "/dev/x", 4800, B4800},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", 4800, B4800},
    };
    for (const Case& c : cases) {
        const SerialName n = parseSerialName(c.name);
        EXPECT_EQ(n.path, c.path) << c.name;
        EXPECT_EQ(n.rate, c.rate) << c.name;
        EXPECT_EQ(serialSpeed(n.rate), c.speed) << c.name;
    }
}

TEST(RS232Socket, OpensRaw8N1LineAtTheNamedRate) {
    struct Case {
        const char* suffix;
        speed_t speed;
    };
    for (const Case& c : {Case{":9600", B9600}, Case{"", B4800}, Case{":12345", B4800}, Case{":115200", B115200}}) {
        PtyPair pty;
        ASSERT_FALSE(pty.path.empty());
        RS232Socket serial;
        ASSERT_TRUE(serial.open(pty.path + c.suffix)) << c.suffix;
        termios tty{};
        ASSERT_EQ(tcgetattr(serial.getFd(), &tty), 0);
        EXPECT_EQ(cfgetispeed(&tty), c.speed) << c.suffix;
        EXPECT_EQ(cfgetospeed(&tty), c.speed) << c.suffix;
        // The mask includes the flags that must be off, so equality also proves one stop bit, no
        // parity and no hardware flow control.
        EXPECT_EQ(tty.c_cflag & (CSIZE | CSTOPB | PARENB | CRTSCTS | CREAD | CLOCAL), CS8 | CREAD | CLOCAL);
        EXPECT_EQ(tty.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tty.c_iflag & (IXON | IXOFF | IXANY), 0u);
        EXPECT_EQ(tty.c_oflag, 0u);
        // With VMIN and VTIME both 0, a read returns at once with whatever has arrived, possibly
        // nothing.
        EXPECT_EQ(tty.c_cc[VMIN], 0);
        EXPECT_EQ(tty.c_cc[VTIME], 0);
    }
}

TEST(RS232Socket, ReadsWithoutWaitingAndWrites) {
    PtyPair pty;
    RS232Socket serial;
    ASSERT_TRUE(serial.open(pty.path + ":4800"));
    char buffer[32] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(serial.read(buffer, sizeof buffer), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

    ASSERT_EQ(::write(pty.leader, "$GP", 3), 3);
    // The bytes may take a moment to cross the terminal pair, so this polls for about a second at
    // least before the check below fails.
    for (int i = 0; i < 1000 && serial.bytesAvailable() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(serial.bytesAvailable(), 3);
    EXPECT_EQ(serial.read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "$GP");

    // A write says nothing.
    ::testing::internal::CaptureStdout();
    // The result is 1 for success, not a byte count; the leader's read below shows that both bytes
    // went out.
    EXPECT_EQ(serial.write("ok", 2), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::read(pty.leader, buffer, sizeof buffer), 2);

    serial.close();
    EXPECT_EQ(serial.getFd(), -1);
    EXPECT_EQ(serial.write("ok", 2), 0);
    EXPECT_EQ(serial.bytesAvailable(), 0);
}

TEST(RS232Socket, MissingDeviceFailsWithMessage) {
    // The reason goes to the log.
    testing_files::TempFolder folder;
    // The logger has to exist before the open that fails. The folder is declared first, so it
    // outlives the logger writing into it.
    Logger logger(folder.path());
    RS232Socket serial;
    EXPECT_FALSE(serial.open("/nonexistent/tty:9600"));
    EXPECT_NE(testing_files::readFile(logger.getFilePath())
                  .find("Serial line: error 2 opening /nonexistent/tty: No such file or directory\n"),
              std::string::npos);
    EXPECT_EQ(serial.getFd(), -1);
}

TEST(RFCommSocket, EveryOperationFails) {
    RFCommSocket link;
    char b[4];
    EXPECT_FALSE(link.open("00:11:22:33:44:55"));
    EXPECT_EQ(link.read(b, 4), 0);
    EXPECT_EQ(link.write(b, 4), 0);
    EXPECT_EQ(link.bytesAvailable(), 0);
}

TEST(ConcurrentComSocket, OpenIsConfirmedByTheSecondRequest) {
    RecordingSocket inner;
    // Passing false leaves the passes to the test, which calls runOnce itself and can check each
    // state in between.
    ConcurrentComSocket link(&inner, false);
    char b[4];
    EXPECT_EQ(link.requestOpen("dev"), ConcurrentComSocket::OpenRequested);
    EXPECT_EQ(link.requestOpen("other"), ConcurrentComSocket::OpenRequested);  // still the first name
    EXPECT_EQ(link.read(b, 4), 0);
    ASSERT_TRUE(link.runOnce());
    EXPECT_EQ(inner.opened, std::vector<std::string>{"dev"});
    EXPECT_EQ(inner.closes, 1);  // closed before every open
    EXPECT_EQ(link.getState(), ConcurrentComSocket::Opened);
    EXPECT_EQ(link.read(b, 4), 0);  // not yet confirmed
    // This second request moves the state from Opened to Open; it starts no new open.
    EXPECT_EQ(link.requestOpen("dev"), ConcurrentComSocket::Opened);
    EXPECT_EQ(link.getState(), ConcurrentComSocket::Open);
    EXPECT_EQ(link.read(b, 4), 1);
    EXPECT_EQ(link.bytesAvailable(), 7);
    EXPECT_EQ(link.write(b, 4), 4);

    // A close request leaves the state alone; the pass closes the inner socket.
    link.close();
    EXPECT_EQ(link.getState(), ConcurrentComSocket::Open);
    ASSERT_TRUE(link.runOnce());
    EXPECT_EQ(inner.closes, 2);

    // A request while open reopens.
    EXPECT_EQ(link.requestOpen("dev2"), ConcurrentComSocket::OpenRequested);
    ASSERT_TRUE(link.runOnce());
    EXPECT_EQ(inner.opened.back(), "dev2");
}

TEST(ConcurrentComSocket, FailedOpenReturnsToClosed) {
    RecordingSocket inner;
    inner.openResult = false;
    ConcurrentComSocket link(&inner, false);
    link.requestOpen("dev");
    ASSERT_TRUE(link.runOnce());
    // A failure leaves no lasting error state, so the next request starts a fresh attempt and the
    // inner socket sees two opens.
    EXPECT_EQ(link.getState(), ConcurrentComSocket::Closed);
    EXPECT_EQ(link.requestOpen("dev"), ConcurrentComSocket::OpenRequested);
    ASSERT_TRUE(link.runOnce());
    EXPECT_EQ(inner.opened.size(), 2u);
}

TEST(ConcurrentComSocket, ThreadOpensSerialDeviceAndClosesItWhenStopped) {
    PtyPair pty;
    // Declared outside the block so that it outlives the link, whose destruction must close it.
    RS232Socket serial;
    {
        ConcurrentComSocket link(&serial);
        EXPECT_TRUE(link.open(pty.path + ":9600"));
        EXPECT_NE(serial.getFd(), -1);
        // A successful open stops at Opened, so this request is still needed before read delivers
        // data.
        EXPECT_EQ(link.requestOpen(pty.path + ":9600"), ConcurrentComSocket::Opened);
        ASSERT_EQ(::write(pty.leader, "abc", 3), 3);
        char b[8];
        std::int64_t n = 0;
        for (int i = 0; i < 1000 && n == 0; ++i) {
            n = link.read(b, sizeof b);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(n, 3);
    }
    EXPECT_EQ(serial.getFd(), -1);

    RecordingSocket failing;
    failing.openResult = false;
    // Declared after the inner socket, the link is destroyed first and never outlives what it
    // points to.
    ConcurrentComSocket link(&failing);
    EXPECT_FALSE(link.open("nothing"));
}
