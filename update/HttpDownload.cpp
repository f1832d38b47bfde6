/*
 * Downloads one file at a time over an HTTP connection that is kept for the next file. setDownload
 * stores the path and the target, and repeated update calls do the work: connect, open the file,
 * send the request, then take in what has arrived. Received bytes go through parseHeaders until
 * the response head is complete, and then through writeBody, which finishes at the announced
 * length. On trouble, countFailure closes everything and lets update start the file again, while
 * fail gives up until the next setDownload. waitForWork lets the caller pause between updates.
 */
#include "update/HttpDownload.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <thread>

#include "core/Clock.h"
#include "core/Logger.h"
#include "core/Text.h"

namespace altivue {

namespace {

constexpr int kConnectSeconds = 2;

}  // namespace

// Never waits for data, because the poll timeout is 0. Returns the number of bytes read, 0 when
// nothing has arrived, and -1 when the connection is of no more use.
long receiveWaiting(Socket* socket, void* buffer, int capacity) {
    pollfd entry{socket->getFd(), POLLIN, 0};
    const int ready = ::poll(&entry, 1, 0);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    // POLLHUP is not tested, so bytes that the peer sent before closing are still read first.
    if (entry.revents & (POLLERR | POLLNVAL)) return -1;
    const std::int64_t n = socket->receive(buffer, capacity, 0);
    return n > 0 ? static_cast<long>(n) : -1;  // readable with nothing to read: the peer closed
}

// Picks out the errors that a new attempt would not cure: a full disk or a path that cannot be
// written. For other errors kWriteOk means only that localFileFailed may retry.
int writeFaultOf(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return HttpDownload::kNoSpace;
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOENT:
        case ENOTDIR:
            return HttpDownload::kNotWritable;
        default:
            return HttpDownload::kWriteOk;
    }
}

// lastAttempt_ starts two intervals in the past, so the first update may connect at once even if
// the clock reads 0: with an interval of 5 s, 10 s seem to have passed.
HttpDownload::HttpDownload(const std::vector<ResolvedAddress>& addresses, const std::string& host, int port,
                           std::uint32_t failureLimit, double receiveTimeout, double retryInterval)
    : failureLimit_(failureLimit),
      lastAttempt_(-2.0 * retryInterval),
      host_(host),
      addresses_(addresses),
      port_(port),
      receiveTimeout_(receiveTimeout),
      retryInterval_(retryInterval) {}

HttpDownload::~HttpDownload() {
    closeConnection();
    closeFile();
}

void HttpDownload::closeConnection() {
    connection_.reset();
    responsesOnConnection_ = 0;
}

void HttpDownload::closeFile() {
    if (output_) std::fclose(output_);
    output_ = nullptr;
}

// Refuses a new file while another is in progress. The connection is left open, so the next file
// can use it.
bool HttpDownload::setDownload(const std::string& path, const std::string& file, std::uint64_t maxBytes) {
    logLine("http set download: " + path + " -> " + file);
    if (state_ == kConnecting || state_ == kReceiving) return false;
    if (state_ == kFailed) state_ = kReady;
    failures_ = 0;
    bytesReceived_ = 0;
    contentLength_ = 0;
    maxBytes_ = maxBytes;
    head_.reset();
    path_ = path;
    file_ = file;
    error_.clear();
    writeFault_ = kWriteOk;
    return true;
}

void HttpDownload::setRateFloor(std::uint64_t bytesPerSecond, double windowSeconds) {
    minBytesPerSecond_ = bytesPerSecond;
    rateWindow_ = windowSeconds;
}

// Clearing both paths leaves update nothing to start, while error_ stays for the caller to read.
void HttpDownload::fail(const std::string& why) {
    logMessage("http error: " + why + "\n");
    error_ = why;
    closeConnection();
    closeFile();
    state_ = kFailed;
    path_.clear();
    file_.clear();
}

void HttpDownload::localFileFailed(const std::string& what) {
    // Saved first, because later calls may overwrite errno.
    const int error = errno;
    const int fault = writeFaultOf(error);
    const std::string why = what + " " + file_ + ": " + std::strerror(error);
    if (fault == kWriteOk) {
        countFailure(why, false);
        return;
    }
    // fail clears file_, so the name is copied for the removal, which comes after fail has closed
    // the file.
    const std::string file = file_;
    fail(why);
    writeFault_ = fault;
    std::remove(file.c_str());
}

// With a limit of 3, two failures lead to a retry and the third to fail. Setting lastAttempt_
// makes the retry wait a full interval, unless immediately is set.
void HttpDownload::countFailure(const std::string& why, bool immediately) {
    closeConnection();
    closeFile();
    ++failures_;
    if (failures_ >= failureLimit_) {
        fail(why);
        return;
    }
    logLine("http retry: " + why);
    state_ = kConnecting;
    reconnectAtOnce_ = immediately;
    lastAttempt_ = getSeconds();
}

double HttpDownload::progress() const {
    return contentLength_ ? static_cast<double>(bytesReceived_) / static_cast<double>(contentLength_) : 0.0;
}

void HttpDownload::finishFile() {
    logLine("http finished downloading\n");
    // The complete file reaches the disk before anything renames it to an installed name.
    if (output_) ::fsync(::fileno(output_));
    closeFile();
    // Marks the connection as used, which turns on the checks for stray bytes before the next
    // response.
    ++responsesOnConnection_;
    state_ = kReady;
    failures_ = 0;
    path_.clear();
    file_.clear();
    if (closeAfterFile_) closeConnection();
}

// Returns true while more body is expected. False tells update to return result at once: 1.0 for a
// finished file, 0 after a failure.
bool HttpDownload::writeBody(const char* bytes, long count, double& result) {
    // With 1000 bytes announced and 900 received, a chunk of 150 is cut to 100. The other 50 would
    // be taken for the start of the next response, so the connection is closed after this file.
    const std::uint64_t wanted = contentLength_ - bytesReceived_;
    const std::uint64_t n = std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(count));
    if (n && std::fwrite(bytes, 1, n, output_) != n) {
        localFileFailed("cannot write");
        result = 0;
        return false;
    }
    bytesReceived_ += n;
    if (n < static_cast<std::uint64_t>(count)) closeAfterFile_ = true;  // more than announced: drop the rest
    if (bytesReceived_ == contentLength_) {
        if (std::fflush(output_) != 0) {
            localFileFailed("cannot write");
            result = 0;
            return false;
        }
        finishFile();
        result = 1.0;
        return false;
    }
    result = progress();
    return true;
}

// Returns how many bytes of the chunk belonged to the head, so that the caller can pass on the
// rest as body, or -1 when the download failed or has to start again.
long HttpDownload::parseHeaders(const char* bytes, long count, double& result) {
    long used = 0;
    const HttpResponseHead::Result read = head_.feed(bytes, count, used);
    if (read == HttpResponseHead::kTooLong) {
        fail("response headers too long");
        result = 0;
        return -1;
    }
    if (read == HttpResponseHead::kNeedMore) return used;
    bytesReceived_ = 0;
    contentLength_ = head_.getContentLength();
    closeAfterFile_ = head_.closesAfterBody();
    if (head_.hasLength()) {
        // Once the server has answered with a length, a later timeout reconnects without waiting
        // for the retry interval.
        reconnectAtOnce_ = true;
        logLine("http receiving: " + ulongToString(contentLength_) + "\n");
    }
    const std::string& status = head_.getStatusLine();
    if (responsesOnConnection_ > 0 && !startsWith(status, "HTTP/")) {
        // Bytes the server sent after its last response: this response starts on a new connection.
        countFailure("stray bytes before the response on a kept connection", true);
        result = 0;
        return -1;
    }
    if (!head_.isOk() || !head_.hasLength()) {
        fail(status.empty() ? std::string("no status line") : status);
        result = 0;
        return -1;
    }
    // Checked before any body byte is written to the file.
    if (contentLength_ > maxBytes_) {
        fail("Content-Length " + ulongToString(contentLength_) + " of " + path_ + " exceeds the limit of " +
             ulongToString(maxBytes_) + " bytes");
        result = 0;
        return -1;
    }
    if (contentLength_ == 0) {
        // No file of a package is empty: an empty reply is a fault of the server, not the file.
        fail("empty reply (Content-Length 0) for " + path_);
        result = 0;
        return -1;
    }
    return used;
}

// Returns the received fraction, and 1.0 only from the call that completes the file. 0 can mean
// idle, waiting, just started or failed, so the state has to be read as well.
double HttpDownload::update() {
    const double now = getSeconds();
    if ((state_ == kConnecting || state_ == kReady) && !path_.empty() && !file_.empty()) {
        dropConnectionWithStrayBytes();
        if (!connection_) {
            // Between attempts the caller gets control back at once, and the interval runs on
            // across update calls.
            if (now - lastAttempt_ <= retryInterval_ && !reconnectAtOnce_) {
                if (failures_ < failureLimit_) state_ = kConnecting;
                return 0;
            }
            reconnectAtOnce_ = false;
            if (failures_ >= failureLimit_) {
                fail("no connection to " + host_);
                return 0;
            }
            lastAttempt_ = now;
            connection_.reset(connectToFirstAddress(addresses_, port_, kConnectSeconds, 0));
            // A failed connect is only counted here. When the limit is reached, the next due
            // attempt calls fail instead of connecting.
            if (!connection_) {
                ++failures_;
                if (failures_ < failureLimit_) state_ = kConnecting;
                return 0;
            }
            connected_ = true;
        }
        // Opened only once there is a connection, so an unreachable server leaves an existing file
        // untouched. A retry empties the file, matching a request that asks for the whole of it.
        if (!output_) {
            output_ = std::fopen(file_.c_str(), "wb");
            if (!output_) {
                localFileFailed("cannot open");
                return 0;
            }
            std::setvbuf(output_, nullptr, _IONBF, 0);  // each received chunk goes to the file at once
        }
        logLine("http sending request: " + path_);
        const std::string request =
            "GET " + path_ + " HTTP/1.1\r\nHost: " + host_ + "\r\nConnection: keep-alive\r\n\r\n";
        if (connection_->send(request.data(), static_cast<int>(request.size())) !=
            static_cast<std::int64_t>(request.size())) {
            countFailure("sending the request failed", true);
            return 0;
        }
        head_.reset();
        state_ = kReceiving;
        lastData_ = now;
        windowStart_ = now;
        windowBytes_ = 0;
        bytesReceived_ = 0;
        contentLength_ = 0;
        return 0;
    }
    if (state_ != kReceiving) return 0;

    double result = progress();
    bool gotBytes = false;
    // Takes in all that is waiting, chunk by chunk, so one update can handle the head and many
    // pieces of the body.
    for (;;) {
        const long n = receiveWaiting(connection_.get(), buffer_, kReceiveChunk);
        if (n == 0) break;
        if (n < 0) {
            countFailure("connection closed during " + path_, true);
            return 0;
        }
        gotBytes = true;
        lastData_ = now;
        windowBytes_ += static_cast<std::uint64_t>(n);
        long used = 0;
        if (!head_.isComplete()) {
            used = parseHeaders(buffer_, n, result);
            if (used < 0) return result;
        }
        // One chunk can hold the end of the head and the start of the body: of 1400 bytes with 300
        // used by the head, 1100 go to writeBody.
        if (head_.isComplete() && used < n && !writeBody(buffer_ + used, n - used, result)) return result;
    }
    if (!gotBytes && now - lastData_ > receiveTimeout_) {
        logMessage("http timeout: t=" + doubleToString(now) + " lastT=" + doubleToString(lastData_) + "\n");
        countFailure("no data for " + doubleToString(receiveTimeout_) + " s", reconnectAtOnce_);
        return 0;
    }
    if (tooSlow(now)) return 0;
    return result;
}

// Judges whole windows, so a short pause is forgiven. With a floor of 1000 bytes/s and a window of
// 10 s, 12000 bytes start a new window and 8000 count as a failure. A floor of 0 never fails.
bool HttpDownload::tooSlow(double now) {
    if (now - windowStart_ < rateWindow_) return false;
    const double wanted = static_cast<double>(minBytesPerSecond_) * rateWindow_;
    if (static_cast<double>(windowBytes_) >= wanted) {
        windowStart_ = now;
        windowBytes_ = 0;
        return false;
    }
    logMessage("http too slow: " + ulongToString(windowBytes_) + " bytes in " + doubleToString(now - windowStart_) +
               " s\n");
    countFailure("slower than " + ulongToString(minBytesPerSecond_) + " bytes/s", true);
    return true;
}

// Before a new request nothing should be readable on a used connection. Bytes or a close found
// here lead to a new connection at once, without counting as a failure.
void HttpDownload::dropConnectionWithStrayBytes() {
    if (!connection_ || responsesOnConnection_ == 0) return;
    const long n = receiveWaiting(connection_.get(), buffer_, kReceiveChunk);
    if (n == 0) return;
    logLine(n > 0 ? "http: stray bytes after a response, new connection" : "http: the server closed the connection");
    closeConnection();
    reconnectAtOnce_ = true;
}

// While receiving, arriving data ends the wait early; before a retry, it lasts no longer than
// until the next attempt is due. In other states it returns at once.
void HttpDownload::waitForWork(int maxMs) {
    if (maxMs <= 0) return;
    int waitMs = maxMs;
    if (state_ == kReceiving && connection_) {
        pollfd entry{connection_->getFd(), POLLIN, 0};
        ::poll(&entry, 1, waitMs);
        return;
    }
    if (state_ == kConnecting && !connection_ && !reconnectAtOnce_) {
        const double untilAttempt = lastAttempt_ + retryInterval_ - getSeconds();
        if (untilAttempt <= 0) return;
        // The cast cuts off fractions, so 1 ms is added to avoid waking too early: 0.2504 s gives
        // 251 ms.
        waitMs = std::min(waitMs, static_cast<int>(untilAttempt * 1000.0) + 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
}

}  // namespace altivue
