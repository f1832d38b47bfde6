// A package whose transfer fails (a mirror that trickles, refuses or cuts it) ends with a message naming it,
// keeps what is installed and lets the rest of the queue go on; a mirror that cannot be reached at all
// ends the run.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SessionSupport.h"
#include "core/Clock.h"
#include "core/FileTree.h"
#include "update/UpdateSession.h"

namespace altivue {
namespace {

using namespace test;
using testing_files::readFile;
using testing_files::writeFile;

// Terrain_A (installed at version 1) and Terrain_B, both due: A's tile 1042 comes from the trickling path.
void addTwoPackages(SessionHome& home, int mirrorPort) {
    home.settings.downloader.httpPort = mirrorPort;
    const DataFolders& f = home.settings.folders;
    writeFile(f.terrain + "1042", "installed tile");
    writeFile(f.terrain + "A.ti", "0\nA\n1042\n");
    home.writeDescription("Terrain_A",
                          "Type = TERRAIN\nName = A\nVendor = V\nVersion = 1\nFileNames = 1042\n"
                          "CheckSums = 0\nDownloaded = 1\n");
    writeFile(home.settings.packagesFolder + "Terrain_A.ini.000", describe("TERRAIN", "A", "1042"));
    home.writeDescription("Terrain_B", describe("TERRAIN", "B", "1043"));
}

TEST(FailedTransfer, TricklingMirrorEndsThePackageWithItsNameAndTheQueueGoesOn) {
    std::atomic<int> trickled{0};
    // Tile 1042 comes a byte every 20 ms (50 bytes/s); every other file comes at once.
    LoopbackServer mirror([&trickled](int fd, LoopbackServer& s) {
        for (;;) {
            std::string request;
            if (!s.readRequestHead(fd, request)) return;
            if (request.find("GET /pkg/1042 ") == 0) {
                if (!LoopbackServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
                for (int i = 0; i < 5000 && s.pause(20); ++i) {
                    if (!LoopbackServer::sendAll(fd, "x")) return;
                    ++trickled;
                }
                return;
            }
            if (!LoopbackServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nnew tile")) return;
        }
    });
    SessionHome home(1);
    addTwoPackages(home, mirror.port());
    // Two attempts, each ended by the rate rule after 0.3 s below 1,024 bytes/s.
    home.settings.downloader.failureLimit = 2;
    home.settings.downloader.rateWindowSeconds = 0.3;
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    ASSERT_EQ(session.getQueueLength(), 2u);
    session.askToDownload(false);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10 && session.getState() == UpdateSession::kDownloading; ++i) {
        session.getDownloader().runPass();
        session.update();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);  // bounded by the attempts, not by the 100,000 bytes at 50 bytes/s
    EXPECT_GT(trickled.load(), 0);
    ASSERT_EQ(session.getState(), UpdateSession::kIdle);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0],
              "ERROR: These packages could not be installed:\nTerrain_A: its download failed (slower than 1024 "
              "bytes/s); the package is kept as it was and will be offered again");
    EXPECT_NE(ui.finished.find("Some downloads failed"), std::string::npos) << ui.finished;
    // B came after A's failure; A's installed version is whole and due again.
    const DataFolders& f = home.settings.folders;
    EXPECT_EQ(readFile(f.terrain + "1043"), "new tile");
    EXPECT_EQ(readFile(f.terrain + "1042"), "installed tile");
    EXPECT_EQ(readFile(f.terrain + "A.ti"), "0\nA\n1042\n");
    EXPECT_FALSE(fileExists(f.terrain + "1042.000"));
    EXPECT_EQ(names(session.getInstalled()), (std::vector<std::string>{"Terrain_A", "Terrain_B"}));
    EXPECT_EQ(session.getInstalled()[0].version, 1u);
    EXPECT_EQ(session.getQueueLength(), 1u);
}

// A byte a second on the program's clock, with the settings the program runs with: the package ends within
// its attempts' bound (failureLimit rate windows, each ended by the rate rule), told by name, and B still comes.
TEST(FailedTransfer, MirrorSendingAByteASecondEndsWithinTheAttemptsBound) {
    ManualClock clock(0);
    ScopedManualClock installed(clock);
    std::atomic<int> trickled{0};
    LoopbackServer mirror([&](int fd, LoopbackServer& s) {
        for (;;) {
            std::string request;
            if (!s.readRequestHead(fd, request)) return;
            if (request.find("GET /pkg/1042 ") == 0) {
                if (!LoopbackServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
                // Each byte a second later; the real pause lets the downloader read it first.
                while (s.pause(2) && LoopbackServer::sendAll(fd, "x")) {
                    ++trickled;
                    clock.advance(1000);
                }
                return;
            }
            if (!LoopbackServer::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nnew tile")) return;
        }
    });
    SessionHome home(1);
    addTwoPackages(home, mirror.port());
    const DownloaderSettings& settings = home.settings.downloader;
    const double bound = settings.failureLimit * settings.rateWindowSeconds;
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.askToDownload(false);
    const double start = getSeconds();
    for (int i = 0; i < 10 && session.getState() == UpdateSession::kDownloading; ++i) {
        session.getDownloader().runPass();
        session.update();
    }
    const double took = getSeconds() - start;
    std::printf("a byte a second: the package ended after %.0f s on the program's clock (bound %.0f s)\n", took, bound);
    EXPECT_GE(took, bound - settings.rateWindowSeconds);
    EXPECT_LE(took, bound + 2.0);
    EXPECT_LE(trickled.load(), static_cast<int>(bound) + 10);
    ASSERT_EQ(session.getState(), UpdateSession::kIdle);
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "ERROR: These packages could not be installed:\nTerrain_A: its download failed (slower "
                               "than 1024 bytes/s); the package is kept as it was and will be offered again"});
    const DataFolders& f = home.settings.folders;
    EXPECT_EQ(readFile(f.terrain + "1043"), "new tile");
    EXPECT_EQ(readFile(f.terrain + "1042"), "installed tile");
    EXPECT_FALSE(fileExists(f.terrain + "1042.000"));
    EXPECT_EQ(session.getQueueLength(), 1u);
}

TEST(FailedTransfer, UnreachableMirrorEndsTheRunAndKeepsTheQueue) {
    int closedPort = 0;
    {
        LoopbackServer gone([](int, LoopbackServer&) {});
        closedPort = gone.port();
    }
    SessionHome home(1);
    addTwoPackages(home, closedPort);
    home.settings.downloader.failureLimit = 2;
    home.settings.downloader.retryInterval = 0.05;
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.askToDownload(false);
    for (int i = 0; i < 10 && session.getState() == UpdateSession::kDownloading; ++i) {
        session.getDownloader().runPass();
        session.update();
    }
    ASSERT_EQ(session.getState(), UpdateSession::kIdle);
    // The network is down for every package alike: the first failure ends the run.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"ERROR: Download error. Please try again later..."});
    EXPECT_TRUE(ui.finished.empty()) << ui.finished;
    EXPECT_EQ(session.getQueueLength(), 2u);
    EXPECT_EQ(readFile(home.settings.folders.terrain + "1042"), "installed tile");
}

}  // namespace
}  // namespace altivue
