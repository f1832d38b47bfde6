/*
 * Opens a serial device by name and moves raw bytes through it. A name may carry a rate after its
 * last colon; open splits it, and openPort maps the rate to a termios speed and sets up the line.
 * A negative fd means closed, and the other methods rely on that. Line errors are logged rather
 * than thrown.
 */
#include "sensors/ComSocket.h"
#include "core/Logger.h"
#include "core/Text.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace altivue {

namespace {

struct RateSpeed {
    int rate;
    speed_t speed;
};

constexpr RateSpeed kSpeeds[] = {
    {0, B0},         {50, B50},       {75, B75},         {110, B110},       {134, B134},
    {150, B150},     {200, B200},     {300, B300},       {600, B600},       {1200, B1200},
    {1800, B1800},   {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

}  // namespace

// "/dev/ttyS0:9600" gives the path "/dev/ttyS0" and the rate 9600. Without digits alone after the
// last colon, or with nothing before it, the whole name is the path and the rate keeps its
// default.
SerialName parseSerialName(const std::string& name) {
    SerialName result;
    result.path = name;
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == name.size()) return result;
    if (name.find_first_not_of("0123456789", colon + 1) != std::string::npos) return result;
    result.path = name.substr(0, colon);
    // strtol saturates on overflow, so an overlong number also fails the comparison and leaves the
    // default rate, though the suffix is already cut from the path.
    const long rate = std::strtol(name.c_str() + colon + 1, nullptr, 10);
    if (rate <= 1000000000L) result.rate = static_cast<int>(rate);  // larger: no line has it anyway
    return result;
}

speed_t serialSpeed(int rate) {
    for (const RateSpeed& r : kSpeeds)
        if (r.rate == rate) return r.speed;
    return B4800;  // kDefaultSerialRate
}

int configureSerialLine(int fd, speed_t speed, int parity) {
    termios tty{};
    if (::tcgetattr(fd, &tty) != 0) {
        logMessage("Serial line: error " + intToString(errno) + " from tcgetattr\n");
        return -1;
    }
    ::cfsetospeed(&tty, speed);
    ::cfsetispeed(&tty, speed);
    // Software flow control would swallow the XON and XOFF bytes, which may occur in binary data.
    tty.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | IXON | IXOFF | IXANY);
    tty.c_oflag = 0;
    // Clearing the local flags turns off line buffering, echo and signal characters, so bytes
    // arrive without waiting for a newline.
    tty.c_lflag = 0;
    // CSIZE is a multi-bit field and must be cleared before CS8 is set. The parity argument can
    // contribute only the PARENB and PARODD bits; 0 means no parity.
    tty.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CREAD | PARENB | PARODD | CLOCAL | CRTSCTS);
    tty.c_cflag |= static_cast<tcflag_t>(parity) & (PARENB | PARODD);
    tty.c_cflag |= CS8 | CREAD | CLOCAL;
    tty.c_cc[VMIN] = 0;
    tty.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tty) != 0) {
        logMessage("Serial line: error " + intToString(errno) + " from tcsetattr\n");
        return -1;
    }
    return 0;
}

void setSerialReadBlocking(int fd, bool block) {
    termios tty{};
    if (::tcgetattr(fd, &tty) != 0) {
        logMessage("Serial line: error " + intToString(errno) + " from tcgetattr\n");
        return;
    }
    // With VTIME at 0 no timer runs: a minimum of 1 makes read wait for the first byte, a minimum
    // of 0 makes it return at once with whatever has arrived.
    tty.c_cc[VMIN] = block ? 1 : 0;
    tty.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tty) != 0)
        logMessage("Serial line: error " + intToString(errno) + " setting its attributes\n");
}

RS232Socket::~RS232Socket() {
    close();
}

bool RS232Socket::open(const std::string& name) {
    const SerialName parsed = parseSerialName(name);
    return openPort(parsed.rate, parsed.path);
}

bool RS232Socket::openPort(int rate, const std::string& path) {
    close();
    // Opened without waiting for a carrier (a receiver that never raises DCD would block the open for
    // ever); the line is then set to ignore modem control, and blocking mode restored.
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_SYNC | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved first, since building and logging the message may change it.
        const int error = errno;
        logMessage("Serial line: error " + intToString(error) + " opening " + path + ": " + std::strerror(error) +
                   "\n");
        return false;
    }
    configureSerialLine(fd, serialSpeed(rate), 0);
    setSerialReadBlocking(fd, false);
    // Only O_NONBLOCK is removed and the other status flags are kept. Reads still return at once,
    // because VMIN is 0 by now.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return true;
}

// Gives 1 only when the whole block was accepted; a partial write counts as 0, like an error.
std::int64_t RS232Socket::write(const void* data, int length) {
    if (fd < 0 || length < 0) return 0;
    const ssize_t written = ::write(fd, data, static_cast<std::size_t>(length));
    return written == length ? 1 : 0;
}

// Passes on the system call's result: the byte count, 0 when nothing is waiting, or -1 on an
// error.
std::int64_t RS232Socket::read(void* buffer, int capacity) {
    if (capacity < 0) return -1;
    return ::read(fd, buffer, static_cast<std::size_t>(capacity));
}

int RS232Socket::bytesAvailable() {
    if (fd < 0) return 0;
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) == -1) return 0;
    return n;
}

// Resetting fd makes a repeated call harmless, as when the destructor follows an explicit close.
void RS232Socket::close() {
    if (fd < 0) return;
    ::close(fd);
    fd = -1;
}

}  // namespace altivue
