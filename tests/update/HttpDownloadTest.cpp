/*
 * Downloads small files over HTTP from scripted mirrors on loopback and checks how the job reuses
 * connections, judges headers, retries and gives up. A test hands the job a path, an output file
 * and a size limit with setDownload(), then calls update() until it returns 1.0 or the state is
 * kFailed, often through pollJob(). The mirror answers on its own thread, so the loops sleep or
 * wait a little in real time to let bytes arrive. Tests of time-outs, retry intervals and the rate
 * floor install a manual clock and advance it themselves, so 10 or 20 seconds pass without
 * waiting.
 */
#include "update/HttpDownload.h"

#include <gtest/gtest.h>

#include "FakePeers.h"
#include "core/Clock.h"
#include "tests/support/TestFiles.h"

namespace altivue {
namespace {

using test::LoopbackServer;
using testing_files::readFile;

// About a billion bytes, far above the lengths announced where it is used: the size limit must not
// decide the outcome of those tests.
constexpr std::uint64_t kAnySize = 1u << 30;

// What the fake mirror does with one request: bytes to send, then keep the connection, close it, or
// fall silent until the server stops.
struct Reply {
    std::string bytes;
    enum { Keep, Close, Stall } after = Keep;
};

// A mirror that answers each request of a connection with reply(path, number of the request overall).
class FakeMirror {
public:
    // The server's thread may call serve() before this constructor returns, so the members it
    // reads must already be built. On destruction the server goes first and joins its thread while
    // they still exist.
    explicit FakeMirror(std::function<Reply(const std::string& path, int index)> reply)
        : reply_(std::move(reply)), server_([this](int fd, LoopbackServer& s) { serve(fd, s); }) {}
    int port() const { return server_.port(); }
    int connections() const { return server_.connections(); }
    // Returns a copy made under the lock, because the server's thread may be appending while the
    // test reads.
    std::vector<std::string> paths() {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }

private:
    // Serves one connection until the client closes it, stays silent for 2 s of real time, or the
    // reply asks for an end. The listener has a single thread, so a reconnecting client waits
    // until this returns.
    void serve(int fd, LoopbackServer& server) {
        std::string request;
        char c = 0;
        for (;;) {
            std::string one;
            if (!server.readExactly(fd, one, 1, 2000)) return;
            c = one[0];
            request += c;
            // The size check comes first because size() - 4 would wrap around on a shorter
            // request.
            if (request.size() >= 4 && request.compare(request.size() - 4, 4, "\r\n\r\n") == 0) {
                // The path lies between the first two spaces: in "GET /pre/a HTTP/1.1" they are at
                // 3 and 10, so 6 characters are taken from position 4.
                const std::size_t space = request.find(' ');
                const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
                int index = 0;
                {
                    // The index counts requests over all connections, so a file asked for again
                    // after a reconnect gets the next index and can be answered differently. The
                    // lock ends before the reply is sent, so paths() never waits for the socket.
                    std::lock_guard<std::mutex> lock(mutex_);
                    paths_.push_back(path);
                    index = static_cast<int>(paths_.size()) - 1;
                }
                const Reply reply = reply_(path, index);
                LoopbackServer::sendAll(fd, reply.bytes);
                if (reply.after == Reply::Close) return;
                if (reply.after == Reply::Stall) {
                    // Silent until the client gives up and closes.
                    std::string rest;
                    // readExactly() returns false both on a time-out and on a close. The poll
                    // tells them apart: a closed socket is readable at once, a silent one is not.
                    while (!server.stopping() && !server.readExactly(fd, rest, 1, 50)) {
                        pollfd entry{fd, POLLIN, 0};
                        if (::poll(&entry, 1, 0) > 0) return;
                    }
                    return;
                }
                // The connection stays open, so the next head must be collected from an empty
                // string, or the old path would be found again.
                request.clear();
            }
        }
    }

    std::function<Reply(const std::string&, int)> reply_;
    std::mutex mutex_;
    std::vector<std::string> paths_;
    LoopbackServer server_;  // last: its thread uses the members above
};

std::string ok(const std::string& body, const std::string& lengthHeader = "Content-Length") {
    return "HTTP/1.1 200 OK\r\n" + lengthHeader + ": " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<ResolvedAddress> loopback() {
    return {{"127.0.0.1", false}};
}

// Polls until the job leaves connecting/receiving or the poll count runs out; returns the last result.
double pollJob(HttpDownload& job, int maxPolls = 3000) {
    double result = 0;
    for (int i = 0; i < maxPolls; ++i) {
        result = job.update();
        // A failed job never reaches 1.0, so the state has to be checked too.
        if (result == 1.0 || job.getState() == HttpDownload::kFailed) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The polls ran out: the last result is below 1.0, so a caller expecting 1.0 fails instead of
    // hanging.
    return result;
}

TEST(HttpDownload, FilesComeOneAfterAnotherOverOneConnection) {
    FakeMirror mirror([](const std::string& path, int) { return Reply{ok("body of " + path)}; });
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", mirror.port(), 6, 10.0, 10.0);
    for (const char* name : {"a", "b"}) {
        ASSERT_TRUE(job.setDownload(std::string("/pre/") + name, folder.file(std::string(name) + ".000"), kAnySize));
        ASSERT_EQ(pollJob(job), 1.0) << name;
        EXPECT_EQ(job.getState(), HttpDownload::kReady);
        EXPECT_EQ(readFile(folder.file(std::string(name) + ".000")), std::string("body of /pre/") + name);
    }
    // Two files but one connection: the second setDownload() went out on the socket that the first
    // file left open.
    EXPECT_EQ(mirror.connections(), 1);
    EXPECT_EQ(mirror.paths(), (std::vector<std::string>{"/pre/a", "/pre/b"}));
}

TEST(HttpDownload, ResponsesEndTheFileAsTheirHeadersSay) {
    struct Case {
        const char* what;
        std::string response;
        int state;
        std::string file;  // content afterwards, when the file completed
    };
    const Case cases[] = {
        {"not found fails at once", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", HttpDownload::kFailed,
         ""},
        {"no length fails", "HTTP/1.1 200 OK\r\n\r\nabc", HttpDownload::kFailed, ""},
        {"length 0 fails at once", ok(""), HttpDownload::kFailed, ""},
        {"header names in any case", ok("xyz", "cOnTeNt-LeNgTh"), HttpDownload::kReady, "xyz"},
        {"body past the length is not written", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n1234567890",
         HttpDownload::kReady, "1234"},
        {"headers too long fail", "HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'x') + "\r\n\r\n",
         HttpDownload::kFailed, ""},
    };
    // Each case has its own mirror and job, so neither an open connection nor a failure count
    // carries over.
    for (const Case& c : cases) {
        FakeMirror mirror([&c](const std::string&, int) { return Reply{c.response}; });
        testing_files::TempFolder folder;
        HttpDownload job(loopback(), "mirror", mirror.port(), 6, 10.0, 10.0);
        ASSERT_TRUE(job.setDownload("/f", folder.file("f.000"), kAnySize));
        pollJob(job);
        EXPECT_EQ(job.getState(), c.state) << c.what;
        if (c.state == HttpDownload::kReady) {
            EXPECT_EQ(readFile(folder.file("f.000")), c.file) << c.what;
        } else {
            EXPECT_FALSE(job.getError().empty()) << c.what;
        }
    }
}

TEST(HttpDownload, TruncatedBodiesFailAfterTheLimit) {
    // Sends 11 of the 100 announced bytes and closes, so the client can tell the body is
    // incomplete only by the length.
    FakeMirror mirror([](const std::string&, int) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part", Reply::Close};
    });
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", mirror.port(), 3, 10.0, 10.0);
    ASSERT_TRUE(job.setDownload("/f", folder.file("f.000"), kAnySize));
    pollJob(job);
    EXPECT_EQ(job.getState(), HttpDownload::kFailed);
    // Each attempt opens a new connection, so the limit of 3 shows up as exactly 3 connections.
    EXPECT_EQ(mirror.connections(), 3);
}

TEST(HttpDownload, OutputFileThatCannotBeOpenedFailsAfterTheLimit) {
    FakeMirror mirror([](const std::string&, int) { return Reply{ok("data")}; });
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", mirror.port(), 3, 10.0, 0.0);
    // The folder "missing" is never created, so opening the file fails at every attempt.
    ASSERT_TRUE(job.setDownload("/f", folder.file("missing/f.000"), kAnySize));
    int polls = 0;
    // This loop does not sleep, so the attempts must follow each other without real time passing;
    // the cap of 100 keeps a job that never fails from hanging the test.
    while (job.getState() != HttpDownload::kFailed && polls < 100) {
        job.update();
        ++polls;
    }
    EXPECT_EQ(job.getState(), HttpDownload::kFailed);
    EXPECT_LT(polls, 100);
    EXPECT_TRUE(mirror.paths().empty());  // nothing was requested
}

TEST(HttpDownload, StalledTransferStartsTheFileAgainFromItsStart) {
    ManualClock clock(1000);
    ScopedManualClock installed(clock);
    const std::string body(2000, 'z');
    FakeMirror mirror([&body](const std::string&, int index) {
        if (index == 0)
            return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + body.substr(0, 500), Reply::Stall};
        return Reply{ok(body)};
    });
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", mirror.port(), 6, 10.0, 10.0);
    ASSERT_TRUE(job.setDownload("/f", folder.file("f.000"), kAnySize));
    double progress = 0;
    // Waits for the 500 bytes sent before the stall, which are 500 / 2000 = 0.25 of the file. The
    // clock stands at its start meanwhile, so the time-out cannot come early.
    for (int i = 0; i < 2000 && progress < 0.25; ++i) {
        progress = job.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_DOUBLE_EQ(progress, 0.25);
    // One millisecond past the 10 s time-out.
    clock.advance(10001);
    job.update();  // the time-out drops the connection
    EXPECT_EQ(job.getState(), HttpDownload::kConnecting);
    ASSERT_EQ(pollJob(job), 1.0);  // reconnects at once: the length was known
    // Exactly the 2000 bytes of the second reply: the 500 from the first attempt are neither kept
    // in front nor counted.
    EXPECT_EQ(readFile(folder.file("f.000")), body);
    EXPECT_EQ(mirror.connections(), 2);
}

TEST(HttpDownload, UnreachableMirrorFailsAfterSixAttemptsTenSecondsApart) {
    ManualClock clock(0);
    ScopedManualClock installed(clock);
    int closedPort = 0;
    {
        // The listener lives only for this block. Its destructor closes the socket, which leaves a
        // port number that nobody listens on, so connecting is refused.
        LoopbackServer gone([](int, LoopbackServer&) {});
        closedPort = gone.port();
    }
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", closedPort, 6, 10.0, 10.0);
    ASSERT_TRUE(job.setDownload("/f", folder.file("f.000"), kAnySize));
    std::vector<std::uint32_t> failures;
    // Steps 0 to 5 record the counts 1 to 6. Step 6 makes the job fail without another connection
    // attempt, so it records 6 again and the loop ends with seven entries.
    for (int step = 0; step < 8 && job.getState() != HttpDownload::kFailed; ++step) {
        job.update();
        job.update();  // within the retry interval: no new attempt
        failures.push_back(job.getConnectFailures());
        clock.advance(10001);
    }
    // The sixth failure leaves the job connecting; the next attempt time fails it.
    EXPECT_EQ(failures, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 6}));
    EXPECT_EQ(job.getState(), HttpDownload::kFailed);
}

TEST(HttpDownload, ResponseLargerThanTheLimitIsRefusedBeforeItsBody) {
    struct Case {
        const char* what;
        std::uint64_t limit;
        std::string length;
        int state;
    };
    // The limit is inclusive: 25 passes and 26 does not. The two huge lengths catch narrowing: cut
    // to a signed 32-bit number, both would become -1 and slip under the limit.
    const Case cases[] = {
        {"length at the limit", 25, "25", HttpDownload::kReady},
        {"one byte over", 25, "26", HttpDownload::kFailed},
        {"largest length of 32 bits", 25, "4294967295", HttpDownload::kFailed},
        {"largest signed length of 64 bits", 1u << 30, "9223372036854775807", HttpDownload::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body(25, 'b');
        // The mirror would send on and on; the body it sends first is never written when refused.
        FakeMirror mirror([&](const std::string&, int) {
            // Sends 25 body bytes whatever length is announced, so only the first case can
            // complete.
            return Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + c.length + "\r\n\r\n" + body, Reply::Keep};
        });
        testing_files::TempFolder folder;
        HttpDownload job(loopback(), "mirror", mirror.port(), 6, 10.0, 0.0);
        ASSERT_TRUE(job.setDownload("/f", folder.file("f.000"), c.limit));
        pollJob(job);
        EXPECT_EQ(job.getState(), c.state);
        EXPECT_EQ(mirror.connections(), 1);  // a refusal is not retried
        if (c.state == HttpDownload::kReady) {
            EXPECT_EQ(readFile(folder.file("f.000")), body);
        } else {
            EXPECT_NE(job.getError().find("exceeds the limit"), std::string::npos) << job.getError();
            EXPECT_EQ(readFile(folder.file("f.000")), "");
        }
    }
}

TEST(HttpDownload, TransferBelowTheRateFloorIsRestartedAndThenFails) {
    ManualClock clock(1000);
    ScopedManualClock installed(clock);
    // A mirror that trickles its body, a byte every 5 ms, and never finishes within the test.
    LoopbackServer mirror([](int fd, LoopbackServer& s) {
        std::string request;
        if (!s.readRequestHead(fd, request)) return;
        if (!LoopbackServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
        for (int i = 0; i < 2000 && !s.stopping(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Once the client has dropped the connection a send fails and ends the handler; only
            // then can the single listener thread accept the second attempt.
            if (!LoopbackServer::sendAll(fd, "x")) return;
        }
    });
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", mirror.port(), 2, 10.0, 10.0);
    job.setRateFloor(100, 20.0);  // at least 2,000 bytes in every 20 s
    ASSERT_TRUE(job.setDownload("/f", folder.file("f.000"), kAnySize));
    // Each second of the manual clock brings a few bytes: never silent for the 10 s time-out, far below
    // the floor. Two attempts of 20 s each, then the job fails.
    std::uint64_t seen = 0;
    int seconds = 0;
    for (int i = 0; i < 4000 && job.getState() != HttpDownload::kFailed && seconds < 100; ++i) {
        job.update();
        job.waitForWork(5);
        // The clock moves only when new bytes have come, so the silence time-out never applies and
        // only the rate floor can end an attempt.
        if (job.getState() == HttpDownload::kReceiving && job.getBytesReceived() > seen) {
            seen = job.getBytesReceived();
            clock.advance(1000);
            ++seconds;
        } else if (job.getState() != HttpDownload::kReceiving) {
            // The next attempt counts its bytes from zero; with the old value kept, the clock
            // would stand still until it had passed the previous attempt's total.
            seen = 0;
        }
    }
    EXPECT_EQ(job.getState(), HttpDownload::kFailed);
    EXPECT_NE(job.getError().find("slower than 100 bytes/s"), std::string::npos) << job.getError();
    // Two windows of 20 s make 40, with 4 s to spare for the steps around the restart.
    EXPECT_LE(seconds, 44);
    EXPECT_EQ(mirror.connections(), 2);
}

// Bytes a server sends after a complete response never count as the next response: sent while the
// client waits between files, or only after its next request.
TEST(HttpDownload, BytesAfterACompleteResponseAreNotTheNextResponse) {
    for (bool afterNextRequest : {false, true}) {
        SCOPED_TRACE(afterNextRequest ? "stray bytes after the next request" : "stray bytes between files");
        // Declared before the mirror, whose thread uses it, so it outlives that thread.
        std::atomic<int> requests{0};
        LoopbackServer mirror([&](int fd, LoopbackServer& s) {
            for (;;) {
                std::string request;
                if (!s.readRequestHead(fd, request)) return;
                const int index = requests++;
                // In "GET /a HTTP/1.1" position 5 is the letter after the slash, which gives each
                // file its own body.
                const std::string name = request.substr(5, 1);
                if (index == 0 && !afterNextRequest) {
                    LoopbackServer::sendAll(fd, ok("body " + name));
                    // The pause sends the stray bytes apart from the response, while the client is
                    // between files; its 30 ms sleep after each file leaves time for them to
                    // arrive.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    LoopbackServer::sendAll(fd, "EXTRA-BYTES-BEYOND-CONTENT-LENGTH");
                } else if (index == 0) {
                    LoopbackServer::sendAll(fd, ok("body " + name));
                } else if (index == 1 && afterNextRequest) {
                    // The stray bytes stand where the status line should be, so this reply is
                    // unusable. A repeated request has index 2 and gets a clean reply, which is
                    // why this run is allowed more than one attempt.
                    LoopbackServer::sendAll(fd, "EXTRA-BYTES-BEYOND-CONTENT-LENGTH" + ok("body " + name));
                } else {
                    LoopbackServer::sendAll(fd, ok("body " + name));
                }
            }
        });
        testing_files::TempFolder folder;
        // Stray bytes already waiting cost no attempt: a limit of one attempt is enough.
        HttpDownload job(loopback(), "mirror", mirror.port(), afterNextRequest ? 6 : 1, 10.0, 10.0);
        for (const char* name : {"a", "b"}) {
            ASSERT_TRUE(job.setDownload(std::string("/") + name, folder.file(std::string(name) + ".000"), kAnySize));
            ASSERT_EQ(pollJob(job), 1.0) << name << ": " << job.getError();
            EXPECT_EQ(readFile(folder.file(std::string(name) + ".000")), std::string("body ") + name);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the stray bytes arrive meanwhile
        }
        EXPECT_EQ(job.getState(), HttpDownload::kReady);
    }
}

}  // namespace
}  // namespace altivue
