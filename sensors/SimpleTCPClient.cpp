/*
 * Keeps one TCP connection alive from a worker thread, with automatic retries, a repeated message,
 * a send queue and received chunks. Callers only change the fields guarded by lock_ and raise a
 * changed flag. Each runPass copies the changes into worker_, does the socket work and the
 * callbacks without the lock, then publishes the new state and the received data under it.
 * pauseAfterPass decides how long the worker rests until the next pass, and the setters cut that
 * rest short through wakeTarget_. worker_ belongs to the thread that runs the passes, so stop ends
 * the thread before it touches the socket.
 */
#include "sensors/SimpleTCPClient.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/Logger.h"

namespace altivue {
namespace {

// A send that cannot complete within this time counts as failed, so a peer that stops reading can never
// block the worker (and with it the owner's destructor) for longer.
constexpr int kSendTimeoutS = 1;
// Least time between two tries to create a socket after one failed.
constexpr double kSocketRetryS = 1.0;
constexpr float kMinWaitS = 0.1f;
constexpr std::int32_t kWaitPollMs = 2;

}  // namespace

// Without a worker wakeTarget_ stays null and nothing runs by itself; passes happen only where
// runPass is called directly.
SimpleTCPClient::SimpleTCPClient(bool startWorker) {
    if (startWorker) {
        thread_ = std::make_unique<WorkerThread>([this] {
            runPass();
            return pauseAfterPass(getSeconds());
        });
        // The new thread may already be in a pass, so the pointer is published under the lock that
        // the setters read it with.
        std::lock_guard<std::mutex> guard(lock_);
        if (!stopRequested_) wakeTarget_ = thread_.get();
    }
}

SimpleTCPClient::~SimpleTCPClient() {
    stop();
}

void SimpleTCPClient::setTarget(const std::string& host, std::int32_t port, float connectTimeoutS, float retryIntervalS,
                                float silenceTimeoutS) {
    std::lock_guard<std::mutex> guard(lock_);
    target_.host = host;
    target_.port = port;
    target_.connectTimeoutS = connectTimeoutS;
    target_.retryIntervalS = retryIntervalS;
    target_.silenceTimeoutS = silenceTimeoutS;
    targetChanged_ = true;
    if (wakeTarget_) wakeTarget_->wake();
}

void SimpleTCPClient::setRepeatedMessage(const std::uint8_t* bytes, std::uint32_t length, float intervalS) {
    std::lock_guard<std::mutex> guard(lock_);
    // Null bytes give an empty message, and serve sends no repeated message while it is empty.
    repeatedMessage_.assign(bytes, bytes + (bytes ? length : 0));
    repeatIntervalS_ = intervalS;
    repeatChanged_ = true;
    if (wakeTarget_) wakeTarget_->wake();
}

// While connected, a message without keepWhenDisconnected is refused once the queue holds
// kMaxQueued; with the flag the limit does not apply. While not connected only flagged messages
// are taken, and they wait in the queue for a connection.
bool SimpleTCPClient::queueMessage(const std::uint8_t* bytes, std::uint32_t length, bool keepWhenDisconnected,
                                   float waitS) {
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (connection_ == kConnected) {
            queued = sendQueue_.size() < kMaxQueued || keepWhenDisconnected;
        } else {
            queued = keepWhenDisconnected;
        }
        if (queued) sendQueue_.emplace_back(bytes, bytes + length);
        if (queued && wakeTarget_) wakeTarget_->wake();
    }
    // Waits until the worker has taken the queue, which happens before the sending, so an empty
    // queue does not prove delivery. The return value tells only whether the message was queued,
    // even when the wait runs out.
    if (waitS > kMinWaitS) {
        const double until = getSeconds() + waitS;
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (sendQueue_.empty()) break;
            }
            if (getSeconds() >= until) break;
            sleepMs(kWaitPollMs);
        }
    }
    return queued;
}

std::vector<ByteArray> SimpleTCPClient::takeReceived() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<ByteArray> chunks;
    // Emptying received_ also makes room for chunks that runPass had to hold back in pending.
    chunks.swap(received_);
    return chunks;
}

void SimpleTCPClient::addListener(ISimpleTCPCallback* listener) {
    std::lock_guard<std::mutex> guard(lock_);
    // A listener that is already registered moves to the end instead of being called twice. Only
    // the pointer is kept, so the listener must outlive the worker's use of it.
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (*it == listener) {
            listeners_.erase(it);
            break;
        }
    }
    listeners_.push_back(listener);
    listenersChanged_ = true;
    if (wakeTarget_) wakeTarget_->wake();
}

SimpleTCPClient::Connection SimpleTCPClient::getConnection() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connection_;
}

void SimpleTCPClient::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopRequested_ = true;
        // Cleared under the lock before the thread goes, so that no setter can wake a destroyed
        // worker.
        wakeTarget_ = nullptr;
    }
    // Done without the lock, because a pass that is still running needs it to finish.
    thread_.reset();
    worker_.socket.reset();
}

bool SimpleTCPClient::runPass() {
    Worker& w = worker_;
    const double now = getSeconds();
    bool targetSet = false;
    std::deque<ByteArray> toSend;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopRequested_) return false;
        if (listenersChanged_) {
            listenersChanged_ = false;
            w.listeners = listeners_;
        }
        if (targetChanged_) {
            targetChanged_ = false;
            w.settings = target_;
            targetSet = true;
        }
        if (repeatChanged_) {
            repeatChanged_ = false;
            w.repeatedMessage = repeatedMessage_;
            w.repeatIntervalS = repeatIntervalS_;
        }
        // The queue is taken only while connected; otherwise the kept messages stay for a later
        // pass.
        if (connection_ == kConnected) toSend.swap(sendQueue_);
    }

    // Without a host there is nothing to contact: the client only ever leaves idle for a real target.
    const bool hasTarget = !w.settings.host.empty();
    Connection next = w.state;
    switch (w.state) {
        case kIdle:
            if (targetSet && hasTarget) next = kConnecting;
            break;
        case kConnecting:
            next = connect();
            break;
        case kConnected:
            next = serve(now, toSend);
            break;
        case kDisconnected:
            // A newly set target skips the rest of the retry interval.
            if (hasTarget && (targetSet || now - w.lastAttemptEnd > w.settings.retryIntervalS)) next = kConnecting;
            break;
    }

    // Callbacks run without the lock, so they may call the client's methods. connection_ changes
    // only further down, so getConnection still gives the old state inside them. A failed attempt
    // goes from connecting to disconnected without a callback.
    if (next != w.state) {
        if (next == kConnected) {
            logMessage("TCP client connected\n");
            for (ISimpleTCPCallback* listener : w.listeners) listener->onConnected();
        } else if (w.state == kConnected) {
            logMessage("TCP client disconnected\n");
            dropSocket();
            for (ISimpleTCPCallback* listener : w.listeners) listener->onDisconnected();
            // The retry interval counts from the loss of the connection, not from the attempt that
            // opened it.
            w.lastAttemptEnd = getSeconds();
        }
    }

    std::lock_guard<std::mutex> guard(lock_);
    connection_ = next;
    w.state = next;
    std::size_t moved = 0;
    // Chunks beyond kMaxQueued stay in pending in their order. Once pending is full too, serve
    // stops reading and the data waits in the socket.
    while (moved < w.pending.size() && received_.size() < kMaxQueued)
        received_.push_back(std::move(w.pending[moved++]));
    w.pending.erase(w.pending.begin(), w.pending.begin() + static_cast<std::ptrdiff_t>(moved));
    return true;
}

std::chrono::milliseconds SimpleTCPClient::pauseAfterPass(double now) const {
    const Worker& w = worker_;
    double dueS = 0.0;  // from now until the next pass has work, at least kPassPause
    switch (w.state) {
        case kIdle:
            dueS = static_cast<double>(kIdlePause.count()) / 1000.0;
            break;
        case kConnecting:
            if (w.socketFailed) dueS = w.lastSocketFailure + kSocketRetryS - now;
            break;
        case kConnected:
            break;
        case kDisconnected:
            // An attempt is due once more than the retry interval has passed.
            dueS = w.settings.host.empty() ? static_cast<double>(kIdlePause.count()) / 1000.0
                                           : w.lastAttemptEnd + w.settings.retryIntervalS - now;
            break;
    }
    // One millisecond past the due time (an attempt waits for more than the retry interval).
    const auto due = std::chrono::milliseconds(static_cast<std::int64_t>(std::floor(std::max(0.0, dueS) * 1000.0)) + 1);
    return std::clamp(due, kPassPause, kIdlePause);
}

bool SimpleTCPClient::ensureSocket(double now) {
    Worker& w = worker_;
    if (w.socket) return true;
    if (w.socketFailed && now - w.lastSocketFailure < kSocketRetryS) return false;
    w.socket.reset(Ipv4Socket::create());
    w.socketFailed = !w.socket;
    if (w.socketFailed) w.lastSocketFailure = now;
    return !w.socketFailed;
}

void SimpleTCPClient::dropSocket() {
    worker_.socket.reset();
}

// Blocks the worker for up to the connect timeout. When no socket can be created the state stays
// connecting, and a later pass tries again.
SimpleTCPClient::Connection SimpleTCPClient::connect() {
    Worker& w = worker_;
    if (!ensureSocket(getSeconds())) return kConnecting;
    const double timeout = std::max(0.0f, w.settings.connectTimeoutS);
    // The timeout is split into seconds and microseconds: 2.5 s becomes 2 and 500000. A negative
    // one counts as 0.
    const double wholeSeconds = std::floor(timeout);
    const int result =
        w.socket->connectWithTimeout(w.settings.host, w.settings.port, static_cast<std::int64_t>(wholeSeconds),
                                     static_cast<int>((timeout - wholeSeconds) * 1e6));
    w.lastAttemptEnd = getSeconds();
    if (result != 0) {
        // A socket whose connect failed is left in an unspecified state: every attempt gets a fresh one.
        dropSocket();
        return kDisconnected;
    }
    timeval sendTimeout{kSendTimeoutS, 0};
    setsockopt(w.socket->getFd(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    // Silence is measured from the connect until the first data arrives.
    w.lastReceive = w.lastAttemptEnd;
    w.repeatSentOnConnection = false;
    return kConnected;
}

SimpleTCPClient::Connection SimpleTCPClient::serve(double now, const std::deque<ByteArray>& toSend) {
    Worker& w = worker_;
    // The repeated message goes out at once on a new connection, ahead of queued messages, and
    // then each time the interval has passed.
    if (!w.repeatedMessage.empty() && (!w.repeatSentOnConnection || now - w.lastRepeatSent > w.repeatIntervalS)) {
        if (!sendAll(w.repeatedMessage)) return kDisconnected;
        w.lastRepeatSent = now;
        w.repeatSentOnConnection = true;
    }
    // A failed send ends the connection; the messages taken with it are dropped.
    for (const ByteArray& message : toSend) {
        if (!sendAll(message)) return kDisconnected;
    }
    bool first = true;
    while (w.pending.size() < kMaxQueued) {
        const int available = w.socket->getBytesAvailable();
        // Reading only what has already arrived keeps receive from blocking the pass.
        if (available < 1) break;
        if (first) w.lastReceive = now;
        first = false;
        ByteArray chunk(static_cast<std::size_t>(available));
        const std::int64_t got = w.socket->receive(chunk.data(), available, 0);
        if (got <= 0) break;
        chunk.resize(static_cast<std::size_t>(got));
        w.pending.push_back(std::move(chunk));
    }
    // A timeout of 0 turns the check off. Chunks read before the connection ends are still handed
    // over by runPass.
    if (w.settings.silenceTimeoutS != 0.0f && now - w.lastReceive > w.settings.silenceTimeoutS) return kDisconnected;
    return kConnected;
}

bool SimpleTCPClient::sendAll(const ByteArray& bytes) {
    const auto length = static_cast<int>(bytes.size());
    // A partial send counts as a failure, since the peer would otherwise get a cut message
    // followed by the next one.
    return worker_.socket->send(bytes.data(), length) == length;
}

}  // namespace altivue
