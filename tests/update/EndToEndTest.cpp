// The whole update against the fake data server and a real HTTP server (Debian's lighttpd) on loopback,
// and interruptions by kill -9 during a download and during an installation.

#include <gtest/gtest.h>

#include <chrono>

#include <signal.h>
#include <sys/wait.h>

#include "Lighttpd.h"
#include "SessionSupport.h"
#include "core/FileTree.h"
#include "core/Text.h"
#include "update/UpdateSession.h"

namespace altivue {
namespace {

using namespace test;
using testing_files::readFile;
using testing_files::TempFolder;
using testing_files::writeFile;

// Drives update sessions in temporary folders and judges them by the files left on disk, the calls
// recorded by the reload hook and the messages given to the UI. A session gets its work from a
// catalogue check or from package descriptions already in its packages folder. The downloader then
// fetches the files from a local HTTP server, and the session's update() installs them and reports
// failures. Several tests call runPass() and then update() themselves, so both halves run in turn
// on the test's own thread. Some end by building a second session on the same folders, which shows
// what survives a restart.
TEST(UpdateEndToEnd, CheckDownloadInstallAndReload) {
    if (!Lighttpd::available()) GTEST_SKIP() << "lighttpd is not installed (scripts/install-deps.sh)";
    TempFolder web;
    createPath(web.file("www/pkg/"));
    const std::map<std::string, std::string> served = {{"Elements.dat", std::string(5000, 'E')},
                                                       {"Names", "names"},
                                                       {"1042.terr", std::string(70000, 't')},
                                                       {"1043.terr", "tile 1043"},
                                                       {"vfr_10.png", "png"}};
    for (const auto& [name, body] : served) writeFile(web.file("www/pkg/" + name), body);
    Lighttpd http(web.file("www"), web.path());
    ASSERT_TRUE(http.running());

    // The $ separates file names and the last argument is a suffix put on each: "1042$1043" with
    // ".terr" asks for 1042.terr and 1043.terr, the names served above. The closing infoFinished
    // frame ends the series of descriptions.
    const std::string descriptions = frame(infoFile("Data_D", describe("DATA", "D", "Elements.dat$Names"))) +
                                     frame(infoFile("Terrain_T", describe("TERRAIN", "T", "1042$1043", ".terr"))) +
                                     frame(infoFile("Images_B", describe("BACKGROUND", "B", "vfr_10", ".png"))) +
                                     frame(infoFinished());
    // Request type 0 is answered with the catalogue and any other type with all three descriptions
    // at once. The catalogue lists the packages in the reverse order of the descriptions, which
    // lets the later check on the installed list tell the two orders apart.
    FakeDataServer server([&](int fd, LoopbackServer& s, const ReceivedRequest& request) {
        LoopbackServer::sendAll(fd, request.type == 0
                                        ? frame(catalogue({{"Images_B", 2}, {"Terrain_T", 2}, {"Data_D", 2}}))
                                        : descriptions);
        waitForClose(fd, s);
    });
    SessionHome home(server.port());
    home.settings.downloader.httpPort = http.port();
    // An older copy of one tile is put in place first, so the run covers replacing a file
    // (1042.terr) as well as adding a new one (1043.terr).
    writeFile(home.settings.folders.terrain + "1042.terr", "old tile");

    RecordingUi ui;
    RecordingReload reload;
    UpdateSession session(home.settings, &ui, &reload);
    session.requestCheck();
    ASSERT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; }));
    // Only entries 1 and 2 are toggled, yet the queue must reach 3 below, so entry 0 has to be
    // included here without a toggle.
    session.toggleMark(1);
    session.toggleMark(2);
    session.requestDownload();
    ASSERT_TRUE(runUntil(session, [&] { return session.getState() == UpdateSession::kDownloading; }));
    EXPECT_EQ(session.getQueueLength(), 3u);
    ASSERT_TRUE(downloadAndInstall(session, ui)) << (ui.messages.empty() ? "" : ui.messages.back());
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
    EXPECT_EQ(session.getState(), UpdateSession::kIdle);
    // The exact list also proves what is absent: neither "clear" nor "load" may appear yet,
    // because the chart data is reloaded only by the reloadData() call further down.
    EXPECT_EQ(reload.calls, (std::vector<std::string>{"pause", "resume", "terrain", "backgrounds"}));

    const DataFolders& f = home.settings.folders;
    EXPECT_EQ(readFile(f.terrain + "1042.terr"), served.at("1042.terr"));
    EXPECT_EQ(readFile(f.terrain + "1043.terr"), served.at("1043.terr"));
    // The index names the tiles without their suffix: 1042.terr is listed as 1042.
    EXPECT_EQ(readFile(f.terrain + "T.ti"), "0\nT\n1042\n1043\n");
    EXPECT_EQ(IniFile(f.terrain + "dirty.ini").getValue("", "dirty"), "1");
    EXPECT_EQ(readFile(f.images + "V_Backgrounds/vfr_10.png"), "png");
    // The image name is split at the underscore for this index: vfr_10.png gives the line "vfr"
    // and the line "10".
    EXPECT_EQ(readFile(f.images + "B.bg"), "V\nB\nvfr\n0\n10\n");
    EXPECT_EQ(IniFile(f.images + "V_Backgrounds/dirty.ini").getValue("", "dirty"), "1");
    EXPECT_EQ(IniFile(f.chartData + "V_D.sci").getValue("", "Location"), "V_D");
    EXPECT_EQ(readFile(f.chartData + "V_D/Names"), "names");
    // The installed list follows the order of the descriptions, not that of the catalogue, which
    // began with Images_B.
    EXPECT_EQ(names(session.getInstalled()), (std::vector<std::string>{"Data_D", "Terrain_T", "Images_B"}));
    EXPECT_EQ(IniFile(home.settings.packagesFolder + "Terrain_T.ini").getValue("", "Downloaded"), "1");

    // Reloading the data also leaves a new check requested, so a caller need not ask for one
    // afterwards.
    session.reloadData();
    EXPECT_EQ(reload.calls.back(), "load");
    EXPECT_TRUE(session.isCheckRequested());
}

// Chart data that is already present can't be replaced during the installation. The new file
// waits, with its rename noted in the list at renameListPath, until reloadData() puts it in place.
// The test therefore looks at the same file before and after the reload.
TEST(UpdateEndToEnd, ChartDataFilesAreRenamedAtTheReload) {
    if (!Lighttpd::available()) GTEST_SKIP() << "lighttpd is not installed (scripts/install-deps.sh)";
    TempFolder web;
    createPath(web.file("www/pkg/"));
    writeFile(web.file("www/pkg/Elements.dat"), "new elements");
    writeFile(web.file("www/pkg/Names.dat"), "new names");
    Lighttpd http(web.file("www"), web.path());
    ASSERT_TRUE(http.running());
    // Its handler does nothing: the server is here only to give the session a port, since the
    // package comes from a description on disk and the test requests no check.
    FakeDataServer unused([](int, LoopbackServer&, const ReceivedRequest&) {});
    SessionHome home(unused.port());
    home.settings.downloader.httpPort = http.port();
    home.writeDescription("Data_D", describe("DATA", "D", "Elements.dat$Names.dat"));
    const std::string folder = home.settings.folders.chartData + "V_D/";
    createPath(folder);
    writeFile(folder + "Elements.dat", "old elements");

    RecordingUi ui;
    RecordingReload reload;
    UpdateSession session(home.settings, &ui, &reload);
    session.askToDownload(false);
    ASSERT_TRUE(downloadAndInstall(session, ui));
    EXPECT_EQ(readFile(folder + "Elements.dat"), "old elements");  // in use until the reload
    session.reloadData();
    // No "pause" or "resume" is expected, as the package holds no terrain. The first two calls
    // come from the installation, and "clear" then "load" from the reload.
    EXPECT_EQ(reload.calls, (std::vector<std::string>{"terrain", "backgrounds", "clear", "load"}));
    EXPECT_EQ(readFile(folder + "Elements.dat"), "new elements");
    EXPECT_EQ(readFile(folder + "Names.dat"), "new names");
    EXPECT_FALSE(fileExists(home.settings.renameListPath));
}

// The test never calls runPass() here: the downloader works on its own thread while this loop only
// calls update(). It covers the handover between the two threads that the tests with a manual pass
// leave out.
TEST(UpdateEndToEnd, DownloaderThreadDownloadsWhileTheMainThreadInstalls) {
    if (!Lighttpd::available()) GTEST_SKIP() << "lighttpd is not installed (scripts/install-deps.sh)";
    TempFolder web;
    createPath(web.file("www/pkg/"));
    writeFile(web.file("www/pkg/1042"), std::string(300000, 'a'));
    writeFile(web.file("www/pkg/vfr_7"), "b");
    Lighttpd http(web.file("www"), web.path());
    ASSERT_TRUE(http.running());
    SessionHome home(1);
    home.settings.downloader.httpPort = http.port();
    home.settings.startDownloadThread = true;
    home.writeDescription("Terrain_T", describe("TERRAIN", "T", "1042"));
    home.writeDescription("Images_B", describe("BACKGROUND", "B", "vfr_7"));
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.askToDownload(false);
    std::vector<std::string> progress;
    for (int frame = 0; frame < 1500 && ui.finished.empty(); ++frame) {  // at most 15 s
        session.update();
        // The text is sampled after each update because it describes a passing state. By the time
        // the loop ends, "Connecting to server" would have been replaced, so the check below
        // searches the whole history.
        progress.push_back(session.getProgressText());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(ui.finished.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(names(session.getInstalled()), (std::vector<std::string>{"Terrain_T", "Images_B"}));
    EXPECT_EQ(readFile(home.settings.folders.terrain + "1042").size(), 300000u);
    EXPECT_NE(std::find_if(progress.begin(), progress.end(),
                           [](const std::string& t) { return t.find("Connecting to server") == 0; }),
              progress.end());
}

TEST(UpdateEndToEnd, DownloadErrorLeavesThePackageQueued) {
    if (!Lighttpd::available()) GTEST_SKIP() << "lighttpd is not installed (scripts/install-deps.sh)";
    TempFolder web;
    createPath(web.file("www/pkg/"));
    writeFile(web.file("www/pkg/1042"), "tile");  // 1043 is missing: 404
    Lighttpd http(web.file("www"), web.path());
    ASSERT_TRUE(http.running());
    SessionHome home(1);
    home.settings.downloader.httpPort = http.port();
    // One of the two files can be fetched and the other can't. The package must fail as a whole:
    // no T.ti may be written for the tile that did arrive.
    home.writeDescription("Terrain_T", describe("TERRAIN", "T", "1042$1043"));
    RecordingUi ui;
    RecordingReload reload;
    UpdateSession session(home.settings, &ui, &reload);
    session.askToDownload(false);
    // One pass attempts the download and records its failure; the message reaches the UI only
    // through the update() that follows, so the order of these two calls matters.
    session.getDownloader().runPass();
    session.update();
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"ERROR: These packages could not be installed:\nTerrain_T: its "
                                                     "download failed (HTTP/1.1 404 Not Found); the package is kept "
                                                     "as it was and will be offered again"}));
    EXPECT_EQ(session.getState(), UpdateSession::kIdle);
    EXPECT_EQ(session.getQueueLength(), 1u);
    EXPECT_FALSE(fileExists(home.settings.folders.terrain + "T.ti"));
    // The missing "Downloaded" key is the lasting sign of an unfinished package. It lets a later
    // session queue the package again.
    EXPECT_FALSE(IniFile(home.settings.packagesFolder + "Terrain_T.ini").hasKey("", "Downloaded"));
}

// A reload hook that never returns from pausing the terrain: the installation stops inside.
struct HangingReload : RecordingReload {
    // ::pause() returns whenever a signal handler has run, so it sits in an endless loop. Only a
    // signal that ends the process gets the child out of here.
    void pauseTerrain(bool) override {
        for (;;) ::pause();
    }
};

// How long a session that is to be killed may take to get as far as the stop.
constexpr std::chrono::seconds kKillWait{60};

// Runs the download phase in a child process, kills it with SIGKILL once stop() holds, and waits for it.
template <typename Stop>
bool killDuring(SessionHome& home, bool hangInInstall, Stop stop) {
    // The child builds its own session after the fork, so the parent holds no copy of it and can
    // learn of its progress only through the files on disk. Threads aren't copied by a fork, so
    // the servers go on answering from the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        RecordingUi ui;
        HangingReload hanging;
        RecordingReload plain;
        IDataReload* reload = hangInInstall ? static_cast<IDataReload*>(&hanging) : &plain;
        UpdateSession session(home.settings, &ui, reload);
        session.askToDownload(false);
        // Runs until killed: a fixed number of passes could end before a loaded machine got as far as the stop.
        const auto end = std::chrono::steady_clock::now() + kKillWait;
        // If the time runs out, the child leaves through _exit(0), which skips destructors and the
        // exit handlers copied from the test program. The parent then sees a normal exit instead
        // of a death by signal.
        while (std::chrono::steady_clock::now() < end) {
            session.getDownloader().runPass();
            session.update();
        }
        ::_exit(0);
    }
    bool reached = false;
    const auto end = std::chrono::steady_clock::now() + kKillWait;
    // stop() is evaluated before the clock, so a condition that holds at the very last poll still
    // counts as reached.
    while (!(reached = stop()) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Both parts are needed: reached shows that the child got to the wanted point, and WIFSIGNALED
    // that it was still running when the signal came. A child that had already ended with _exit(0)
    // makes this false.
    return reached && WIFSIGNALED(status);
}

TEST(UpdateEndToEnd, KillDuringADownloadOrAnInstallKeepsTheInstalledData) {
    if (!Lighttpd::available()) GTEST_SKIP() << "lighttpd is not installed (scripts/install-deps.sh)";
    const std::string body(4000, 'n');
    for (bool duringInstall : {false, true}) {
        SCOPED_TRACE(duringInstall ? "during the installation" : "during the download");
        // The mirror sends a quarter of the tile and stalls (download), or the whole tile (install).
        LoopbackServer mirror([&](int fd, LoopbackServer& s) {
            std::string request;
            if (!s.readRequestHead(fd, request)) return;
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n";
            // The head promises 4000 bytes in both cases. With only 1000 sent, the downloader has
            // to go on waiting for the other 3000, which holds the download open until the kill.
            LoopbackServer::sendAll(fd, head + (duringInstall ? body : body.substr(0, 1000)));
            waitForClose(fd, s);
        });
        SessionHome home(1);
        home.settings.downloader.httpPort = mirror.port();
        const std::string tile = home.settings.folders.terrain + "1042";
        writeFile(tile, "installed tile");
        home.writeDescription("Terrain_T", describe("TERRAIN", "T", "1042"));
        // The size of the ".000" file shows how far the child is: 1000 bytes means a stalled
        // download, 4000 a complete one. A complete file may be seen shortly before the
        // installation starts, so the hanging hook is what keeps the child from finishing it
        // between two polls.
        EXPECT_TRUE(killDuring(home, duringInstall,
                               [&] { return readFile(tile + ".000").size() == (duringInstall ? 4000u : 1000u); }));
        EXPECT_EQ(readFile(tile), "installed tile");
        // The next start finds the package unfinished and offers it again.
        RecordingUi ui;
        // This session runs in the parent on the folders the killed child left behind, so it knows
        // nothing but what had reached the disk.
        UpdateSession next(home.settings, &ui, nullptr);
        EXPECT_EQ(next.getQueueLength(), 1u);
        EXPECT_TRUE(next.getInstalled().empty());
        EXPECT_FALSE(fileExists(home.settings.folders.terrain + "T.ti"));
    }
}

TEST(UpdateEndToEnd, FailedUpdateKeepsTheInstalledPackageListedAndUsable) {
    struct Case {
        const char* what;
        std::string reply;   // to the request of the first tile
        std::string reason;  // told with the package's name
    };
    const Case cases[] = {
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"empty reply", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "empty reply (Content-Length 0) for /pkg/1042"},
        // The catalogue says 25 bytes; the reply announces 4 GiB and starts sending them.
        {"larger than the catalogue says",
         "HTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\n\r\n" + std::string(65536, 'x'),
         "Content-Length 4294967295 of /pkg/1042 exceeds the limit of 25 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer mirror(mirrorReplying([&](const std::string&) { return c.reply; }));
        // The last number of the catalogue entry, 25, is the size that becomes the download limit
        // named in the third case's message.
        FakeDataServer server(
            catalogueThen({{"Terrain_T", 2, 0, 25}},
                          frame(infoFile("Terrain_T", describe("TERRAIN", "T", "1042$1043"))) + frame(infoFinished())));
        SessionHome home(server.port());
        home.settings.downloader.httpPort = mirror.port();
        const DataFolders& f = home.settings.folders;
        writeFile(f.terrain + "1042", "installed tile");
        writeFile(f.terrain + "T.ti", "0\nT\n1042\n");
        // "Downloaded = 1" makes this version 1 record count as installed. Together with the tile
        // and the index above it forms the state that each failure must leave untouched.
        home.writeDescription("Terrain_T",
                              "Type = TERRAIN\nName = T\nVendor = V\nVersion = 1\nFileNames = 1042\n"
                              "CheckSums = 0\nDownloaded = 1\n");
        {
            // The inner block destroys the first session before the second one is built, so the
            // checks after it work on a real restart and not on two sessions sharing the folders.
            RecordingUi ui;
            UpdateSession session(home.settings, &ui, nullptr);
            ASSERT_EQ(names(session.getInstalled()), std::vector<std::string>{"Terrain_T"});
            session.requestCheck();
            ASSERT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; }));
            session.toggleMark(0);
            session.requestDownload();
            ASSERT_TRUE(runUntil(session, [&] { return session.getState() == UpdateSession::kDownloading; }));
            session.getDownloader().runPass();
            session.update();
            EXPECT_EQ(ui.messages,
                      (std::vector<std::string>{
                          "ERROR: These packages could not be installed:\nTerrain_T: its download failed (" + c.reason +
                          "); the package is kept as it was and will be offered again"}));
            EXPECT_EQ(names(session.getInstalled()), std::vector<std::string>{"Terrain_T"});
            EXPECT_EQ(mirror.connections(), 1);  // refused at once, not retried
        }
        // The next start still lists the installed version, offers the new one again, and the old data is
        // in place; nothing of the failed file is left.
        RecordingUi ui;
        UpdateSession next(home.settings, &ui, nullptr);
        ASSERT_EQ(names(next.getInstalled()), std::vector<std::string>{"Terrain_T"});
        EXPECT_EQ(next.getInstalled()[0].version, 1u);
        // The package is listed as installed and queued at the same time. That works because the
        // new description is kept in Terrain_T.ini.000 beside the installed Terrain_T.ini.
        EXPECT_EQ(next.getQueueLength(), 1u);
        EXPECT_EQ(readFile(f.terrain + "1042"), "installed tile");
        EXPECT_EQ(readFile(f.terrain + "T.ti"), "0\nT\n1042\n");
        EXPECT_FALSE(fileExists(f.terrain + "1042.000"));
        EXPECT_EQ(IniFile(home.settings.packagesFolder + "Terrain_T.ini").getValue("", "Downloaded"), "1");
        // The catalogue's size is stored with the waiting description, so it is still known after
        // a restart without another check.
        EXPECT_EQ(IniFile(home.settings.packagesFolder + "Terrain_T.ini.000").getValue("", "DownloadSize"), "25");
    }
}

TEST(UpdateEndToEnd, UpdateReplacesTheInstalledRecordOnlyOnceInstalled) {
    LoopbackServer mirror(mirrorReplying([](const std::string& path) {
        // The body contains the requested path, so the check on tile 1043 also proves that the
        // right file was asked for: it must read "new /pkg/1043".
        const std::string body = "new " + path;
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }));
    SessionHome home(1);
    home.settings.downloader.httpPort = mirror.port();
    home.writeDescription("Terrain_T",
                          "Type = TERRAIN\nName = T\nVendor = V\nVersion = 1\nFileNames = 1042\n"
                          "CheckSums = 0\nDownloaded = 1\n");
    writeFile(home.settings.folders.terrain + "1042", "old");
    writeFile(home.settings.folders.terrain + "T.ti", "0\nT\n1042\n");
    // Placing the ".000" description by hand stands for a check that has already taken place: the
    // session starts with version 1 installed and version 2 queued.
    writeFile(home.settings.packagesFolder + "Terrain_T.ini.000", describe("TERRAIN", "T", "1042$1043"));
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    EXPECT_EQ(names(session.getInstalled()), std::vector<std::string>{"Terrain_T"});
    EXPECT_EQ(session.getQueueLength(), 1u);
    session.askToDownload(false);
    ASSERT_TRUE(downloadAndInstall(session, ui));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
    ASSERT_EQ(session.getInstalled().size(), 1u);
    EXPECT_EQ(session.getInstalled()[0].version, 2u);
    // Once the installation succeeds the waiting description must be gone. If it stayed, it would
    // still look like an update to be offered.
    EXPECT_FALSE(fileExists(home.settings.packagesFolder + "Terrain_T.ini.000"));
    EXPECT_EQ(readFile(home.settings.folders.terrain + "1043"), "new /pkg/1043");
}

TEST(UpdateEndToEnd, DownloaderWaitsOnTheConnectionInsteadOfPolling) {
    // The mirror sends the head, keeps silent for 800 ms, then sends the body.
    LoopbackServer mirror(mirrorReplying([](const std::string&) {
        // Head and body are returned as one string after the sleep, so the downloader receives
        // nothing at all for the 800 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ntile");
    }));
    SessionHome home(1);
    home.settings.downloader.httpPort = mirror.port();
    home.writeDescription("Terrain_T", describe("TERRAIN", "T", "1042"));
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.askToDownload(false);
    session.getDownloader().runPass();
    std::uint64_t polls = 0;
    {
        // The downloader's shared state is read under its mutex. The poll count is copied out so
        // that the range checks can run after the lock is released. The finished entry is still
        // there because update() has not been called to collect it.
        std::lock_guard<std::mutex> lock(session.getDownloader().getMutex());
        polls = session.getDownloader().shared().polls;
        EXPECT_EQ(session.getDownloader().shared().finished.size(), 1u);
    }
    // Waits of at most 100 ms: about 8 polls while the mirror is silent, not one every millisecond.
    EXPECT_GE(polls, 2u);
    // The upper bound leaves ample room above the expected 8, yet polling every millisecond would
    // give around 800 and fail clearly.
    EXPECT_LE(polls, 30u);
}

}  // namespace
}  // namespace altivue
