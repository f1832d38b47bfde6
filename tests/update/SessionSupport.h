#pragma once
// A session under test: a fresh data home, a recording user interface and reload hooks, and a scripted
// data server on loopback.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakePeers.h"
#include "core/FileTree.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "tests/support/TestFiles.h"
#include "update/UpdateSession.h"

namespace altivue::test {

struct RecordingUi : IUpdateUi {
    void showMessage(const std::string& text, float, float) override { messages.push_back(text); }
    void showFinishedBox(const std::string& text) override { finished = text; }
    void showWaitScreen(const std::string& text) override { waits.push_back(text); }
    bool askYesNo(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void showUpdateNotice(const std::string& text) override { notice = text; }
    void availableChanged() override { ++availableChanges; }

    std::vector<std::string> messages;
    std::string finished;
    std::vector<std::string> waits;
    std::vector<std::string> questions;
    bool answer = true;
    std::string notice;
    int availableChanges = 0;
};

struct RecordingReload : IDataReload {
    void pauseTerrain(bool pause) override { calls.push_back(pause ? "pause" : "resume"); }
    void checkTerrainDirty() override { calls.push_back("terrain"); }
    void reloadBackgrounds() override { calls.push_back("backgrounds"); }
    void clearPanels() override { calls.push_back("clear"); }
    void loadConfiguration() override { calls.push_back("load"); }
    std::vector<std::string> calls;
};

// The data server: each connection's request is read and recorded, then the script answers it.
class FakeDataServer {
public:
    using Script = std::function<void(int fd, LoopbackServer& server, const ReceivedRequest& request)>;

    explicit FakeDataServer(Script script)
        : script_(std::move(script)), server_([this](int fd, LoopbackServer& s) {
              const ReceivedRequest request = readRequest(fd, s);
              {
                  std::lock_guard<std::mutex> lock(mutex_);
                  requests_.push_back(request);
              }
              script_(fd, s, request);
          }) {}
    int port() const { return server_.port(); }
    int connections() const { return server_.connections(); }
    std::vector<ReceivedRequest> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    Script script_;
    std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    LoopbackServer server_;  // last: its thread uses the members above
};

// Holds the connection until the client closes it or the server stops.
inline void waitForClose(int fd, LoopbackServer& server) {
    std::string byte;
    while (!server.stopping()) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 20) > 0) {
            char c;
            if (::recv(fd, &c, 1, 0) <= 0) return;
        }
    }
}

// Serves a catalogue to a check and the scripted descriptions to a description request.
inline FakeDataServer::Script catalogueThen(const std::vector<FakePackage>& offered, const std::string& descriptions) {
    return [offered, descriptions](int fd, LoopbackServer& s, const ReceivedRequest& request) {
        LoopbackServer::sendAll(fd, request.type == 0 ? frame(catalogue(offered)) : descriptions);
        waitForClose(fd, s);
    };
}

// A data home with its folders, and settings pointing at the server's port.
struct SessionHome {
    testing_files::TempFolder home;
    SessionSettings settings;

    explicit SessionHome(int serverPort, const std::string& account = "source:127.0.0.1/pilot") {
        settings.serverPort = serverPort;
        settings.folders = {home.file("Terrain/"), home.file("Images/"), home.file("ChartData/")};
        settings.packagesFolder = home.file("data/Packages/");
        settings.dataIniPath = home.file("data/data.ini");
        settings.renameListPath = home.file("data/datRenames");
        settings.removalListPath = home.file("data/remList.txt");
        settings.downloader.folders = settings.folders;
        settings.startDownloadThread = false;
        for (const std::string& f :
             {settings.folders.terrain, settings.folders.images, settings.folders.chartData, settings.packagesFolder})
            createPath(f);
        IniFile data;
        data.setValue("", "SubId", account);
        data.save(settings.dataIniPath);
    }

    void writeDescription(const std::string& name, const std::string& text) {
        testing_files::writeFile(settings.packagesFolder + name + ".ini", text);
    }
};

// Runs session steps (1 ms apart) until the condition holds; false when the frames ran out.
template <typename Condition>
bool runUntil(UpdateSession& session, Condition condition, int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
        session.update();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A package description of version 2 served by the mirror on 127.0.0.1 under /pkg/.
inline std::string describe(const std::string& type, const std::string& name, const std::string& files,
                            const std::string& suffix = "") {
    std::string sums;
    for (std::size_t i = 0, n = split(files, '$').size(); i < n; ++i) sums += i ? "$0" : "0";
    return "Type = " + type + "\nName = " + name + "\nVendor = V\nVersion = 2\nFileNames = " + files +
           "\nCheckSums = " + sums + "\nSuffix = " + suffix +
           "\nMirror = 127.0.0.1\nMirrorPrefix = /pkg/\n"
           "Expires = 2027-12-31\n";
}

// Runs downloader passes and session steps until the finished box shows or the rounds run out.
inline bool downloadAndInstall(UpdateSession& session, RecordingUi& ui, int rounds = 10) {
    for (int i = 0; i < rounds && ui.finished.empty(); ++i) {
        session.getDownloader().runPass();
        session.update();
    }
    return !ui.finished.empty();
}

// A mirror's whole reply carrying body.
inline std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A mirror that answers every request of a connection with reply(path).
inline LoopbackServer::Handler mirrorReplying(std::function<std::string(const std::string& path)> reply) {
    return [reply](int fd, LoopbackServer& s) {
        for (;;) {
            std::string request;
            if (!s.readRequestHead(fd, request)) return;
            const std::size_t space = request.find(' ');
            if (!LoopbackServer::sendAll(fd,
                                         reply(request.substr(space + 1, request.find(' ', space + 1) - space - 1))))
                return;
        }
    };
}

inline std::vector<std::string> names(const std::vector<PackageEntry>& entries) {
    std::vector<std::string> out;
    for (const PackageEntry& e : entries) out.push_back(e.name);
    return out;
}

}  // namespace altivue::test
