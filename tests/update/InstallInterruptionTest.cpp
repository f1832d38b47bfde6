// The installation against power cuts and kills: the C library's rename and fsync are watched (this
// test program defines them and passes each call on), so that the order of syncs and renames can be
// checked, and a child process can be killed right after any one rename.

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "SessionSupport.h"
#include "core/FileTree.h"
#include "update/UpdateSession.h"

namespace altivue {
namespace {

struct FileCalls {
    std::mutex mutex;
    std::atomic<bool> recording{false};
    std::vector<std::string> events;       // "fsync PATH" and "rename FROM TO", in call order
    std::atomic<int> killAfterRenames{0};  // above 0: the process kills itself after that many renames
    std::atomic<int> renames{0};
};

FileCalls& fileCalls() {
    static FileCalls* calls = new FileCalls;  // never destroyed: used up to the process's end
    return *calls;
}

void record(const std::string& event) {
    FileCalls& calls = fileCalls();
    if (!calls.recording) return;
    std::lock_guard<std::mutex> lock(calls.mutex);
    calls.events.push_back(event);
}

std::string realPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace
}  // namespace altivue

extern "C" int rename(const char* from, const char* to) __THROW {
    using Rename = int (*)(const char*, const char*);
    static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    const int result = real(from, to);
    if (result == 0) {
        altivue::record(std::string("rename ") + from + " " + to);
        altivue::FileCalls& calls = altivue::fileCalls();
        if (calls.killAfterRenames > 0 && ++calls.renames == calls.killAfterRenames) ::raise(SIGKILL);
    }
    return result;
}

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (altivue::fileCalls().recording) {
        char link[PATH_MAX];
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
        altivue::record("fsync " + (n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string("?")));
    }
    return real(fd);
}

namespace altivue {
namespace {

using namespace test;
using testing_files::readFile;
using testing_files::writeFile;

// A data home with a terrain package and a chart data set of version 1 installed; the data server offers
// version 2 of both.
struct InstalledHome {
    SessionHome home;
    std::string tile, index, elements, names, chartFolder;

    InstalledHome(int serverPort, int mirrorPort) : home(serverPort) {
        home.settings.downloader.httpPort = mirrorPort;
        const DataFolders& f = home.settings.folders;
        tile = f.terrain + "1042";
        index = f.terrain + "T.ti";
        chartFolder = f.chartData + "V_D/";
        elements = chartFolder + "Elements.dat";
        names = chartFolder + "Names.dat";
        createPath(chartFolder);
        writeFile(tile, "old tile");
        writeFile(index, "0\nT\n1042\n");
        writeFile(elements, "old elements");
        writeFile(names, "old names");
        writeFile(f.chartData + "V_D.sci", "Location = V_D\n");
        home.writeDescription("Terrain_T",
                              "Type = TERRAIN\nName = T\nVendor = V\nVersion = 1\nFileNames = 1042\nDownloaded = 1\n");
        home.writeDescription("Data_D",
                              "Type = DATA\nName = D\nVendor = V\nVersion = 1\nFileNames = "
                              "Elements.dat$Names.dat\nDownloaded = 1\n");
    }
};

FakeDataServer::Script offerVersionTwo() {
    return catalogueThen({{"Data_D", 2, 0, 1000}, {"Terrain_T", 2, 0, 1000}},
                         frame(infoFile("Data_D", describe("DATA", "D", "Elements.dat$Names.dat"))) +
                             frame(infoFile("Terrain_T", describe("TERRAIN", "T", "1042$1043"))) +
                             frame(infoFinished()));
}

// What the mirror serves: "new " and the path.
std::string newBody(const std::string& path) {
    return "new " + path;
}

LoopbackServer::Handler newFiles() {
    return mirrorReplying([](const std::string& path) {
        const std::string body = newBody(path);
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    });
}

// The whole update of a start: unfinished downloads, or a check and the descriptions of every package
// offered, then the download, the installation and the reload the user confirms.
void updateAndReload(const SessionSettings& settings) {
    RecordingUi ui;
    RecordingReload reload;
    UpdateSession session(settings, &ui, &reload);
    if (session.getQueueLength() == 0) {
        session.requestCheck();
        runUntil(session, [&] { return ui.availableChanges > 0 && session.getState() == UpdateSession::kIdle; });
        if (session.getAvailable().empty()) return;
        for (std::size_t i = 0; i < session.getAvailable().size(); ++i)
            if (!session.isMarked(i)) session.toggleMark(i);
        session.requestDownload();
        runUntil(session, [&] { return session.getState() == UpdateSession::kDownloading; });
    } else {
        session.askToDownload(false);
    }
    if (downloadAndInstall(session, ui)) session.reloadData();
}

TEST(InstallInterruption, NewFilesReachTheDiskBeforeTheirRenameAndTheRenameAfter) {
    LoopbackServer mirror(newFiles());
    FakeDataServer server(offerVersionTwo());
    InstalledHome data(server.port(), mirror.port());
    FileCalls& calls = fileCalls();
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        calls.events.clear();
    }
    calls.recording = true;
    updateAndReload(data.home.settings);
    calls.recording = false;
    ASSERT_EQ(readFile(data.elements), newBody("/pkg/Elements.dat"));
    ASSERT_EQ(readFile(data.tile), newBody("/pkg/1042"));

    std::vector<std::string> events;
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        events = calls.events;
    }
    int downloads = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].rfind("rename ", 0) != 0) continue;
        const std::size_t split = events[i].find(' ', 7);
        const std::string from = events[i].substr(7, split - 7);
        const std::string to = events[i].substr(split + 1);
        if (!endsWith(from, ".000")) continue;  // the atomic writes of small files sync on their own
        ++downloads;
        SCOPED_TRACE(events[i]);
        const std::string file = realPath(from.substr(0, from.rfind('/'))) + from.substr(from.rfind('/'));
        const std::string folder = realPath(to.substr(0, to.rfind('/')));
        bool fileSynced = false;
        for (std::size_t j = 0; j < i; ++j) fileSynced = fileSynced || events[j] == "fsync " + file;
        EXPECT_TRUE(fileSynced);
        ASSERT_LT(i + 1, events.size());
        EXPECT_EQ(events[i + 1], "fsync " + folder);
    }
    EXPECT_EQ(downloads, 4);  // two tiles, two chart data files
}

TEST(InstallInterruption, KillAfterAnyRenameLeavesTheInstalledDataUsable) {
    LoopbackServer mirror(newFiles());
    FakeDataServer server(offerVersionTwo());
    int killed = 0;
    bool completed = false;
    for (int renames = 1; renames <= 40 && !completed; ++renames) {
        SCOPED_TRACE("killed after rename " + std::to_string(renames));
        InstalledHome data(server.port(), mirror.port());
        const pid_t child = ::fork();
        if (child == 0) {
            fileCalls().killAfterRenames = renames;
            updateAndReload(data.home.settings);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!completed) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            ++killed;
        }

        // The next start: both packages are listed, every file is whole in its old or its new version,
        // and the chart data set is not mixed.
        {
            RecordingUi ui;
            UpdateSession next(data.home.settings, &ui, nullptr);
            EXPECT_EQ(names(next.getInstalled()), (std::vector<std::string>{"Data_D", "Terrain_T"}));
            // A package installed up to its description is not downloaded again.
            std::lock_guard<std::mutex> lock(next.getDownloader().getMutex());
            for (const QueuedPackage& queued : next.getDownloader().shared().queue)
                for (const PackageEntry& entry : next.getInstalled())
                    EXPECT_FALSE(queued.path == data.home.settings.packagesFolder + entry.name + ".ini" &&
                                 entry.version == 2)
                        << entry.name;
        }
        const std::string tile = readFile(data.tile);
        EXPECT_TRUE(tile == "old tile" || tile == newBody("/pkg/1042")) << tile;
        const std::string index = readFile(data.index);
        EXPECT_TRUE(index == "0\nT\n1042\n" || index == "0\nT\n1042\n1043\n") << index;
        const std::string elements = readFile(data.elements);
        const std::string names = readFile(data.names);
        const bool oldSet = elements == "old elements" && names == "old names";
        const bool newSet = elements == newBody("/pkg/Elements.dat") && names == newBody("/pkg/Names.dat");
        EXPECT_TRUE(oldSet || newSet) << elements << " / " << names;

        // Whatever was left undone is done by the update of that start and the check after its reload.
        updateAndReload(data.home.settings);
        updateAndReload(data.home.settings);
        RecordingUi ui;
        UpdateSession after(data.home.settings, &ui, nullptr);
        ASSERT_EQ(after.getInstalled().size(), 2u);
        EXPECT_EQ(after.getInstalled()[0].version, 2u);
        EXPECT_EQ(after.getInstalled()[1].version, 2u);
        EXPECT_EQ(after.getQueueLength(), 0u);
        EXPECT_EQ(readFile(data.tile), newBody("/pkg/1042"));
        EXPECT_EQ(readFile(data.home.settings.folders.terrain + "1043"), newBody("/pkg/1043"));
        EXPECT_EQ(readFile(data.names), newBody("/pkg/Names.dat"));
        EXPECT_FALSE(fileExists(data.home.settings.renameListPath));
        EXPECT_FALSE(fileExists(data.home.settings.packagesFolder + "Data_D.ini.000"));
    }
    EXPECT_TRUE(completed);
    EXPECT_GE(killed, 8);  // every rename of the update was a kill point
}

}  // namespace
}  // namespace altivue
