#include "update/HttpDownload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "FakePeers.h"
#include "core/Clock.h"
#include "tests/support/TestFiles.h"

namespace altivue {
namespace {

using test::LoopbackServer;

// What the fake mirror does with one request: bytes to send, then keep the connection, close it, or
// fall silent until the server stops.
struct Reply {
    std::string bytes;
    enum { Keep, Close, Stall } after = Keep;
};

// A mirror that answers each request of a connection with reply(path, number of the request overall).
class FakeMirror {
public:
    explicit FakeMirror(std::function<Reply(const std::string& path, int index)> reply)
        : reply_(std::move(reply)), server_([this](int fd, LoopbackServer& s) { serve(fd, s); }) {}
    int port() const { return server_.port(); }
    int connections() const { return server_.connections(); }
    std::vector<std::string> paths() {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }

private:
    void serve(int fd, LoopbackServer& server) {
        std::string request;
        char c = 0;
        for (;;) {
            std::string one;
            if (!server.readExactly(fd, one, 1, 2000)) return;
            c = one[0];
            request += c;
            if (request.size() >= 4 && request.compare(request.size() - 4, 4, "\r\n\r\n") == 0) {
                const std::size_t space = request.find(' ');
                const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
                int index = 0;
                {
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
                    while (!server.stopping() && !server.readExactly(fd, rest, 1, 50)) {
                        pollfd entry{fd, POLLIN, 0};
                        if (::poll(&entry, 1, 0) > 0) return;
                    }
                    return;
                }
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

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<ResolvedAddress> loopback() {
    return {{"127.0.0.1", false}};
}

// Polls until the job leaves connecting/receiving or the poll count runs out; returns the last result.
double pollJob(HttpDownload& job, int maxPolls = 3000) {
    double result = 0;
    for (int i = 0; i < maxPolls; ++i) {
        result = job.update();
        if (result == 1.0 || job.getState() == HttpDownload::kFailed) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result;
}

TEST(HttpDownload, FilesComeOneAfterAnotherOverOneConnection) {
    FakeMirror mirror([](const std::string& path, int) { return Reply{ok("body of " + path)}; });
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", mirror.port(), 6, 10.0, 10.0);
    for (const char* name : {"a", "b"}) {
        ASSERT_TRUE(job.setDownload(std::string("/pre/") + name, folder.file(std::string(name) + ".000")));
        ASSERT_EQ(pollJob(job), 1.0) << name;
        EXPECT_EQ(job.getState(), HttpDownload::kReady);
        EXPECT_EQ(readFile(folder.file(std::string(name) + ".000")), std::string("body of /pre/") + name);
    }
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
        {"length 0 is an empty file", ok(""), HttpDownload::kReady, ""},
        {"header names in any case", ok("xyz", "cOnTeNt-LeNgTh"), HttpDownload::kReady, "xyz"},
        {"body past the length is not written", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n1234567890",
         HttpDownload::kReady, "1234"},
        {"headers too long fail", "HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'x') + "\r\n\r\n",
         HttpDownload::kFailed, ""},
    };
    for (const Case& c : cases) {
        FakeMirror mirror([&c](const std::string&, int) { return Reply{c.response}; });
        testing_files::TempFolder folder;
        HttpDownload job(loopback(), "mirror", mirror.port(), 6, 10.0, 10.0);
        ASSERT_TRUE(job.setDownload("/f", folder.file("f.000")));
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
    FakeMirror mirror([](const std::string&, int) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part", Reply::Close};
    });
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", mirror.port(), 3, 10.0, 10.0);
    ASSERT_TRUE(job.setDownload("/f", folder.file("f.000")));
    pollJob(job);
    EXPECT_EQ(job.getState(), HttpDownload::kFailed);
    EXPECT_EQ(mirror.connections(), 3);
}

TEST(HttpDownload, OutputFileThatCannotBeOpenedFailsAfterTheLimit) {
    FakeMirror mirror([](const std::string&, int) { return Reply{ok("data")}; });
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", mirror.port(), 3, 10.0, 0.0);
    ASSERT_TRUE(job.setDownload("/f", folder.file("missing/f.000")));
    int polls = 0;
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
    ASSERT_TRUE(job.setDownload("/f", folder.file("f.000")));
    double progress = 0;
    for (int i = 0; i < 2000 && progress < 0.25; ++i) {
        progress = job.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_DOUBLE_EQ(progress, 0.25);
    clock.advance(10001);
    job.update();  // the time-out drops the connection
    EXPECT_EQ(job.getState(), HttpDownload::kConnecting);
    ASSERT_EQ(pollJob(job), 1.0);  // reconnects at once: the length was known
    EXPECT_EQ(readFile(folder.file("f.000")), body);
    EXPECT_EQ(mirror.connections(), 2);
}

TEST(HttpDownload, UnreachableMirrorFailsAfterSixAttemptsTenSecondsApart) {
    ManualClock clock(0);
    ScopedManualClock installed(clock);
    int closedPort = 0;
    {
        LoopbackServer gone([](int, LoopbackServer&) {});
        closedPort = gone.port();
    }
    testing_files::TempFolder folder;
    HttpDownload job(loopback(), "mirror", closedPort, 6, 10.0, 10.0);
    ASSERT_TRUE(job.setDownload("/f", folder.file("f.000")));
    std::vector<std::uint32_t> failures;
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

}  // namespace
}  // namespace altivue
