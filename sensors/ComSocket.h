#pragma once
// Byte streams to external devices: a serial line (raw 8N1 over termios) and a Bluetooth serial link,
// which this platform does not offer.

#include <cstdint>
#include <string>

#include <termios.h>

namespace altivue {

class IComSocket {
public:
    virtual ~IComSocket() = default;
    virtual bool open(const std::string& name) = 0;
    // Success or count as the implementation gives it.
    virtual std::int64_t write(const void* data, int length) = 0;
    // Bytes read, 0 when none are waiting, negative on error.
    virtual std::int64_t read(void* buffer, int capacity) = 0;
    virtual int bytesAvailable() = 0;
    virtual void close() = 0;
};

constexpr int kDefaultSerialRate = 4800;

// A serial device name: the path, optionally followed by ":" and the baud rate in decimal.
struct SerialName {
    std::string path;
    int rate = kDefaultSerialRate;
};
// Splits at the last ":" when it stands after the first character and only digits follow it, so device
// paths that hold colons themselves (as under /dev/serial/by-path) stay whole; otherwise the whole name
// is the path at 4800 baud.
SerialName parseSerialName(const std::string& name);
// The termios speed of the same rate when the line supports it, else that of 4800 baud.
speed_t serialSpeed(int rate);
// Raw 8N1 without flow control at the speed, with the parity bits taken from parity; VMIN and VTIME 0.
// Returns 0, or -1 after printing why.
int configureSerialLine(int fd, speed_t speed, int parity);
// VMIN 1 when block, else 0 (reads return at once with what is waiting); VTIME 0.
void setSerialReadBlocking(int fd, bool block);

class RS232Socket : public IComSocket {
public:
    RS232Socket() = default;
    ~RS232Socket() override;
    RS232Socket(const RS232Socket&) = delete;
    RS232Socket& operator=(const RS232Socket&) = delete;

    bool open(const std::string& name) override;
    // Opens the path as a raw line at the rate (unsupported rates give 4800). Never waits for a carrier.
    bool openPort(int rate, const std::string& path);
    // Whether every byte was written (0 when closed).
    std::int64_t write(const void* data, int length) override;
    std::int64_t read(void* buffer, int capacity) override;
    int bytesAvailable() override;
    void close() override;
    int getFd() const { return fd; }

private:
    int fd = -1;
};

// Bluetooth serial links are not available on this platform: every operation fails.
class RFCommSocket : public IComSocket {
public:
    bool open(const std::string&) override { return false; }
    std::int64_t write(const void*, int) override { return 0; }
    std::int64_t read(void*, int) override { return 0; }
    int bytesAvailable() override { return 0; }
    void close() override {}
};

}  // namespace altivue
