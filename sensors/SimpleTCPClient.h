#pragma once
// A TCP client on a worker thread of its own: it connects to one IPv4 target, keeps the connection alive
// with a repeated message, sends queued messages, collects what arrives and reconnects when the connection
// fails or goes silent. The worker never holds the lock while it connects, sends or receives, and it calls
// the listeners without it, so a listener may call back into the client.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/WorkerThread.h"

#include "sensors/SFPacket.h"
#include "sensors/Socket.h"

namespace altivue {

// Told of connection changes, on the client's worker thread.
class ISimpleTCPCallback {
public:
    virtual ~ISimpleTCPCallback() = default;
    virtual void onConnected() = 0;
    virtual void onDisconnected() = 0;
};

class SimpleTCPClient {
public:
    enum Connection : std::int32_t { kIdle = 0, kConnecting = 1, kConnected = 2, kDisconnected = 3 };

    // Queue and received-list bound while connected.
    static constexpr std::size_t kMaxQueued = 100;

    // startWorker false leaves the passes to the caller (runPass), so tests drive the logic step by step.
    explicit SimpleTCPClient(bool startWorker = true);
    // Stops and joins the worker, then closes the connection.
    ~SimpleTCPClient();
    SimpleTCPClient(const SimpleTCPClient&) = delete;
    SimpleTCPClient& operator=(const SimpleTCPClient&) = delete;

    // The peer as IPv4 address text and port. An empty host means no target: the client stays idle and
    // contacts nothing.
    void setTarget(const std::string& host, std::int32_t port, float connectTimeoutS, float retryIntervalS,
                   float silenceTimeoutS);
    // Sent again every intervalS while connected; length 0 sends nothing.
    void setRepeatedMessage(const std::uint8_t* bytes, std::uint32_t length, float intervalS);
    // Queues a copy to be sent, messages in the order they were queued. While not connected only a message
    // with keepWhenDisconnected is kept; while connected at most kMaxQueued wait unless it is set. With
    // waitS > 0.1 the call then waits (without the lock) until the queue is empty or waitS has passed.
    // Returns whether the message was queued.
    bool queueMessage(const std::uint8_t* bytes, std::uint32_t length, bool keepWhenDisconnected, float waitS);
    // Hands over the chunks received so far, oldest first.
    std::vector<ByteArray> takeReceived();
    // Appends a listener (moved to the end when already registered); not owned.
    void addListener(ISimpleTCPCallback* listener);
    Connection getConnection() const;

    // Sets the stop flag, joins the worker and closes the connection; later passes do nothing. Idempotent.
    void stop();
    // One pass of the worker without its sleep; false once a stop was requested.
    bool runPass();
    // The worker's pause after a pass at `now` (seconds): a millisecond while it has a connection or an
    // attempt to make; otherwise until the next attempt is due, at most kIdlePause (a new target, message or
    // listener wakes it sooner).
    std::chrono::milliseconds pauseAfterPass(double now) const;
    static constexpr std::chrono::milliseconds kPassPause{1};
    static constexpr std::chrono::milliseconds kIdlePause{2000};
    // Passes the worker has run.
    unsigned long getPassCount() const { return thread_ ? thread_->getPassCount() : 0; }

private:
    struct Settings {
        std::string host;
        std::int32_t port = 6666;
        float connectTimeoutS = 3.0f;
        float retryIntervalS = 1.0f;
        float silenceTimeoutS = 5.0f;
    };

    // Creates the connection socket when there is none; after a failed creation the next waits a second.
    bool ensureSocket(double now);
    void dropSocket();
    Connection connect();
    Connection serve(double now, const std::deque<ByteArray>& toSend);
    bool sendAll(const ByteArray& bytes);

    // Shared with the worker, guarded by lock_.
    mutable std::mutex lock_;
    std::vector<ISimpleTCPCallback*> listeners_;
    bool listenersChanged_ = false;
    Settings target_;
    bool targetChanged_ = false;
    ByteArray repeatedMessage_;
    float repeatIntervalS_ = 0.0f;
    bool repeatChanged_ = false;
    bool stopRequested_ = false;
    std::deque<ByteArray> sendQueue_;  // oldest first
    std::vector<ByteArray> received_;  // oldest first, at most kMaxQueued
    Connection connection_ = kIdle;
    WorkerThread* wakeTarget_ = nullptr;  // the worker while it runs

    // The worker's own state: touched only by the thread that runs the passes.
    struct Worker {
        SocketPtr socket;
        bool socketFailed = false;  // the last creation failed: the next waits a second
        double lastSocketFailure = 0.0;
        Settings settings;
        ByteArray repeatedMessage;
        float repeatIntervalS = 4.0f;
        std::vector<ISimpleTCPCallback*> listeners;
        Connection state = kIdle;
        double lastRepeatSent = 0.0;
        bool repeatSentOnConnection = false;
        double lastReceive = 0.0;
        double lastAttemptEnd = 0.0;     // end of the last connect attempt or loss of the connection
        std::vector<ByteArray> pending;  // received, not yet handed over
    } worker_;

    // Last, so that it starts after everything it uses.
    std::unique_ptr<WorkerThread> thread_;
};

}  // namespace altivue
