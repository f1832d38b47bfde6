#pragma once
// One HTTP/1.1 download job: fetches files one after another over a kept-alive connection, each into
// its own local file. Polled by the downloader thread; nothing blocks except the connection attempt.
//
// Attempts that go wrong (no connection, the local file cannot be opened, a stalled, too slow, cut or
// unreadable transfer) are counted; at the failure limit the job fails. A successful file resets the
// count. A response larger than the file's limit or announcing no bytes at all fails the job at once,
// before any of it is written, and so does a local file that cannot be written for lack of space or rights.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sensors/Socket.h"
#include "update/HttpResponseHead.h"

namespace altivue {

class HttpDownload {
public:
    enum State { kFailed = 0, kConnecting = 1, kReady = 2, kReceiving = 3 };
    // Why the local file could not be written; retrying does not help with either.
    enum WriteFault { kWriteOk = 0, kNoSpace = 1, kNotWritable = 2 };

    static constexpr int kReceiveChunk = 1024;
    // The slowest transfer kept: fewer bytes than this in a whole rate window count as a stall.
    static constexpr std::uint64_t kMinBytesPerSecond = 1024;
    static constexpr double kRateWindowSeconds = 20.0;

    HttpDownload(const std::vector<ResolvedAddress>& addresses, const std::string& host, int port,
                 std::uint32_t failureLimit, double receiveTimeout, double retryInterval);
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    int getState() const { return state_; }
    // Starts a new file (URL path, local path) of at most maxBytes; refused while connecting or receiving.
    bool setDownload(const std::string& path, const std::string& file, std::uint64_t maxBytes);
    // One poll: bytes received / content length, 0 while unknown, 1.0 in the poll that completes a file.
    double update();
    // Waits until the next poll has something to do: bytes on the connection, the next connection
    // attempt, or at most maxMs. Returns at once when a poll can act now.
    void waitForWork(int maxMs);
    // Changes the slowest transfer kept (bytes per second, measured over windows of the given length).
    void setRateFloor(std::uint64_t bytesPerSecond, double windowSeconds);

    std::uint32_t getConnectFailures() const { return failures_; }
    std::uint32_t getFailureLimit() const { return failureLimit_; }
    // Body bytes of the current or last completed file.
    std::uint64_t getBytesReceived() const { return bytesReceived_; }
    // Why the job failed, for the log.
    const std::string& getError() const { return error_; }
    int getWriteFault() const { return writeFault_; }
    // Whether any connection to the mirror was made: a job that failed without one met the network, not
    // its files.
    bool hasConnected() const { return connected_; }
    // The announced length of the current file's body, 0 while unknown.
    std::uint64_t getContentLength() const { return contentLength_; }

private:
    void closeConnection();
    void closeFile();
    // Counts a failed attempt; the job fails at the limit, otherwise it reconnects after the interval
    // (at once when immediately is set).
    void countFailure(const std::string& why, bool immediately);
    void fail(const std::string& why);
    // After a failed open or write of the local file: fails the job at once when errno says that retrying
    // cannot help, otherwise counts an attempt.
    void localFileFailed(const std::string& what);
    // Reads the headers from the bytes; returns the number of bytes used, or -1 when the job failed.
    long parseHeaders(const char* bytes, long count, double& result);
    bool writeBody(const char* bytes, long count, double& result);
    void finishFile();
    double progress() const;
    // Before a request on a connection that already carried a response: bytes still waiting there are
    // not part of any response, so the connection is given up.
    void dropConnectionWithStrayBytes();
    // True when the attempt ended for a transfer slower than the floor.
    bool tooSlow(double now);

    std::uint32_t failures_ = 0;
    std::uint32_t failureLimit_;
    char buffer_[kReceiveChunk];
    HttpResponseHead head_;
    std::uint64_t bytesReceived_ = 0;
    std::uint64_t contentLength_ = 0;
    std::uint64_t maxBytes_ = 0;
    bool closeAfterFile_ = false;
    int responsesOnConnection_ = 0;  // complete responses read over the current connection
    std::uint64_t minBytesPerSecond_ = kMinBytesPerSecond;
    double rateWindow_ = kRateWindowSeconds;
    double windowStart_ = 0;
    std::uint64_t windowBytes_ = 0;
    SocketPtr connection_;
    std::FILE* output_ = nullptr;
    int state_ = kReady;
    double lastAttempt_;
    double lastData_ = 0;
    std::string host_;
    std::vector<ResolvedAddress> addresses_;
    int port_;
    double receiveTimeout_;
    double retryInterval_;
    bool reconnectAtOnce_ = false;
    bool connected_ = false;
    std::string path_;
    std::string file_;
    std::string error_;
    int writeFault_ = kWriteOk;
};

// The write fault that an errno of a failed open or write stands for.
int writeFaultOf(int error);

// Reads what is waiting on a connected stream socket without blocking: the count read, 0 when nothing
// is waiting, -1 when the peer closed the connection or it failed.
long receiveWaiting(Socket* socket, void* buffer, int capacity);

}  // namespace altivue
