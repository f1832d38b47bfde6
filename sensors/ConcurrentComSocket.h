#pragma once
// Performs the slow open and close of another byte stream on a thread of its own, so that the reader
// (the fusion worker) only polls the state and never blocks on a device node.

#include "sensors/ComSocket.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace altivue {

class ConcurrentComSocket : public IComSocket {
public:
    enum State : int { Closed = 0, Open = 1, Opened = 2, OpenRequested = 3 };

    // Wraps inner (not owned). startThread false leaves the opener passes to runOnce, for tests.
    explicit ConcurrentComSocket(IComSocket* inner, bool startThread = true);
    // Stops and joins the opener thread, which closes the inner socket; does not delete it.
    ~ConcurrentComSocket() override;
    ConcurrentComSocket(const ConcurrentComSocket&) = delete;
    ConcurrentComSocket& operator=(const ConcurrentComSocket&) = delete;

    // Asks the thread to open with name. Returns Opened (2) when the thread has opened the link since the
    // last request (the link counts as Open from now on), else OpenRequested (3) while it is opening.
    int requestOpen(const std::string& name);
    // Requests the open and waits until the thread has tried it; whether it succeeded.
    bool open(const std::string& name) override;
    // 0 unless the link is Open; else the inner socket's answer.
    std::int64_t write(const void* data, int length) override;
    std::int64_t read(void* buffer, int capacity) override;
    int bytesAvailable() override;
    // Asks the thread to close the inner socket; returns at once and leaves the state as it is.
    void close() override;

    int getState();
    // One pass of the opener: performs a requested close and a requested open. False once a stop is
    // requested (the inner socket is then closed).
    bool runOnce();

private:
    void run();

    std::mutex stateLock;  // guards state, stopRequested, closeRequested, openName
    int state = Closed;
    bool stopRequested = false;
    bool closeRequested = false;
    std::string openName;
    std::mutex ioLock;  // serialises every call on the inner socket
    IComSocket* inner;  // not owned
    std::thread thread;
};

}  // namespace altivue
