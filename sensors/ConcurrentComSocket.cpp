/*
 * Hands open and close requests from callers to an opener thread through a small state machine. A
 * request moves the state to OpenRequested, runOnce tries the inner socket and sets Opened or
 * Closed, and the next requestOpen turns Opened into Open, the one state in which reads and writes
 * reach the inner socket. stateLock is held briefly for the flags and ioLock for the possibly slow
 * device calls; neither is taken while the other is held.
 */
#include "sensors/ConcurrentComSocket.h"

#include <chrono>

namespace altivue {

namespace {

constexpr int kPassPauseMs = 1;
constexpr int kOpenPollMs = 100;

// These pauses only pace the threads; no time is measured with them, so they sleep in real time even
// while a test drives the program clock by hand.
void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

ConcurrentComSocket::ConcurrentComSocket(IComSocket* inner, bool startThread) : inner(inner) {
    if (startThread) thread = std::thread(&ConcurrentComSocket::run, this);
}

ConcurrentComSocket::~ConcurrentComSocket() {
    {
        std::lock_guard<std::mutex> lock(stateLock);
        stopRequested = true;
    }
    if (thread.joinable()) thread.join();
}

// Repeated calls while a request is pending keep the first name. A call in the Open state starts a
// reopen, since the state goes back to OpenRequested.
int ConcurrentComSocket::requestOpen(const std::string& name) {
    std::lock_guard<std::mutex> lock(stateLock);
    if (state == Opened) {
        state = Open;
        return Opened;
    }
    if (state != OpenRequested) {
        state = OpenRequested;
        openName = name;
    }
    return OpenRequested;
}

bool ConcurrentComSocket::open(const std::string& name) {
    requestOpen(name);
    int s;
    while ((s = getState()) == OpenRequested) pause(kOpenPollMs);
    return s != Closed;
}

std::int64_t ConcurrentComSocket::write(const void* data, int length) {
    if (getState() != Open) return 0;
    std::lock_guard<std::mutex> lock(ioLock);
    return inner->write(data, length);
}

std::int64_t ConcurrentComSocket::read(void* buffer, int capacity) {
    if (getState() != Open) return 0;
    std::lock_guard<std::mutex> lock(ioLock);
    return inner->read(buffer, capacity);
}

int ConcurrentComSocket::bytesAvailable() {
    if (getState() != Open) return 0;
    std::lock_guard<std::mutex> lock(ioLock);
    return inner->bytesAvailable();
}

void ConcurrentComSocket::close() {
    std::lock_guard<std::mutex> lock(stateLock);
    closeRequested = true;
}

int ConcurrentComSocket::getState() {
    std::lock_guard<std::mutex> lock(stateLock);
    return state;
}

bool ConcurrentComSocket::runOnce() {
    bool stop, closeNow, openNow;
    std::string name;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        stop = stopRequested;
        closeNow = closeRequested;
        // The close request is consumed under the lock, so one made during the device calls below
        // stays pending for the next pass.
        closeRequested = false;
        openNow = state == OpenRequested;
        if (openNow) name = openName;
    }
    // The close runs before the open, so close followed by requestOpen still ends in an attempt to
    // open.
    if (closeNow || stop) {
        std::lock_guard<std::mutex> lock(ioLock);
        inner->close();
    }
    if (stop) return false;
    if (openNow) {
        bool opened;
        {
            std::lock_guard<std::mutex> lock(ioLock);
            inner->close();
            opened = inner->open(name);
        }
        std::lock_guard<std::mutex> lock(stateLock);
        state = opened ? Opened : Closed;
    }
    return true;
}

void ConcurrentComSocket::run() {
    do {
        pause(kPassPauseMs);
    } while (runOnce());
}

}  // namespace altivue
