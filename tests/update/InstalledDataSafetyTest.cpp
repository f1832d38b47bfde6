// Installed data under failures a real machine meets: a package that fails halfway, an index that cannot
// be written, files shared between packages, a removal followed by a new download, a full or read-only
// file system.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "SessionSupport.h"
#include "core/FileTree.h"
#include "core/Text.h"
#include "update/PackageInstaller.h"
#include "update/UpdateSession.h"

namespace altivue {
namespace {

using namespace test;
using testing_files::readFile;
using testing_files::writeFile;

bool listed(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Marks exactly the available packages named.
void markOnly(UpdateSession& session, const std::vector<std::string>& wanted) {
    // toggleMark flips a mark, so it is called only where the present mark differs from the wanted
    // one. A wanted name that is not available is passed over without a failure.
    for (std::size_t i = 0; i < session.getAvailable().size(); ++i)
        if (session.isMarked(i) != listed(wanted, session.getAvailable()[i].name)) session.toggleMark(i);
}

// Runs a description request for the marked packages and then their download and installation.
void downloadMarked(UpdateSession& session, RecordingUi& ui) {
    session.requestDownload();
    // A failed ASSERT leaves only this helper and the calling test goes on, so the tests also
    // assert on the messages or the finished text afterwards.
    ASSERT_TRUE(runUntil(session, [&] { return session.getState() == UpdateSession::kDownloading; }));
    // runPass does the transfers and update lets the session act on their outcome, so the two
    // alternate until the session leaves kDownloading. Ten rounds bound a session that never
    // leaves it; the assertion below then fails with the last message.
    for (int i = 0; i < 10 && session.getState() == UpdateSession::kDownloading; ++i) {
        session.getDownloader().runPass();
        session.update();
    }
    ASSERT_EQ(session.getState(), UpdateSession::kIdle) << (ui.messages.empty() ? "" : ui.messages.back());
}

TEST(InstalledDataSafety, FailedPackageLeavesNoFileForTheNextPackageToInstall) {
    // Data_A fails on its last file; Data_B, installed afterwards in the same session, must not carry
    // A's finished files into place.
    LoopbackServer mirror(mirrorReplying([](const std::string& path) {
        // Last.dat is the third of A's three files, so Elements.dat and Names.dat are the finished
        // downloads that must not outlive the failure.
        if (path == "/pkg/Last.dat") return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return okReply("new " + path);
    }));
    FakeDataServer server(
        catalogueThen({{"Data_A", 2}, {"Data_B", 2}},
                      frame(infoFile("Data_A", describe("DATA", "A", "Elements.dat$Names.dat$Last.dat"))) +
                          frame(infoFile("Data_B", describe("DATA", "B", "Elements.dat"))) + frame(infoFinished())));
    SessionHome home(server.port());
    home.settings.downloader.httpPort = mirror.port();
    const std::string a = home.settings.folders.chartData + "V_A/";
    createPath(a);
    // The old contents let the end of the test tell an untouched file from a replaced one.
    for (const char* file : {"Elements.dat", "Names.dat", "Last.dat"}) writeFile(a + file, std::string("old ") + file);

    RecordingUi ui;
    RecordingReload reload;
    UpdateSession session(home.settings, &ui, &reload);
    session.requestCheck();
    ASSERT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; }));
    markOnly(session, {"Data_A"});
    downloadMarked(session, ui);
    // The whole list is compared, so a second message or a different reason fails the test too.
    // The reason carries the mirror's status line.
    ASSERT_EQ(ui.messages,
              std::vector<std::string>{"ERROR: These packages could not be installed:\nData_A: its download "
                                       "failed (HTTP/1.1 404 Not Found); the package is kept as it was "
                                       "and will be offered again"});
    // A is offered again after its failure, so its mark has to be off for this run to download B
    // alone.
    markOnly(session, {"Data_B"});
    downloadMarked(session, ui);
    ASSERT_FALSE(ui.finished.empty());
    session.reloadData();

    // Read only after the reload, because chart data may take its final names as late as that. A
    // leftover of A moved along with B's file would show in the loop below.
    EXPECT_EQ(readFile(home.settings.folders.chartData + "V_B/Elements.dat"), "new /pkg/Elements.dat");
    for (const char* file : {"Elements.dat", "Names.dat", "Last.dat"}) {
        EXPECT_EQ(readFile(a + file), std::string("old ") + file);
        EXPECT_FALSE(fileExists(a + file + ".000")) << file;
    }
}

// One package of a run fails at its index write, the next one installs: the run does not end with the
// box that says all downloads are finished, but the installed one can still be loaded.
TEST(InstalledDataSafety, RunWithAFailedInstallEndsWithoutTheSuccessBox) {
    LoopbackServer mirror(mirrorReplying([](const std::string& path) { return okReply("new " + path); }));
    // No data server is needed here. Both descriptions are put straight into the packages folder
    // with no install finished, and the session queues them while it is constructed.
    SessionHome home(1);
    home.settings.downloader.httpPort = mirror.port();
    const DataFolders& f = home.settings.folders;
    for (const char* name : {"A", "B"})
        writeFile(home.settings.packagesFolder + "Terrain_" + name + ".ini",
                  describe("TERRAIN", name, std::string(name) == "A" ? "1042" : "1043"));
    // This makes A.ti a directory with an entry in it. A file cannot be renamed over a directory,
    // so the index write fails even for root, whom file permissions would not stop.
    createPath(f.terrain + "A.ti/in-the-way");  // A's index cannot take its name
    RecordingUi ui;
    RecordingReload reload;
    UpdateSession session(home.settings, &ui, &reload);
    ASSERT_EQ(session.getQueueLength(), 2u);
    session.askToDownload(false);
    for (int i = 0; i < 10 && session.getState() == UpdateSession::kDownloading; ++i) {
        session.getDownloader().runPass();
        session.update();
    }
    ASSERT_EQ(session.getState(), UpdateSession::kIdle);
    // One message for the whole run: A's failure is told, and B's success adds none.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("could not be installed:\nTerrain_A"), std::string::npos) << ui.messages[0];
    EXPECT_EQ(names(session.getInstalled()), std::vector<std::string>{"Terrain_B"});
    // The finished text still has to come, since B can be loaded, but with the wording for a run
    // that partly failed.
    EXPECT_EQ(ui.finished.find("All downloads are finished"), std::string::npos) << ui.finished;
    EXPECT_NE(ui.finished.find("Some downloads failed"), std::string::npos) << ui.finished;
}

// What a kill inside an atomic write or a failed first install left is gone at the next start; what
// installed packages own, and files that only look alike, stay.
TEST(InstalledDataSafety, LeftoversOfFailedWritesAreRemovedAtTheNextStart) {
    SessionHome home(1);
    const DataFolders& f = home.settings.folders;
    const std::string packages = home.settings.packagesFolder;
    const std::string data = home.home.file("data/");
    home.writeDescription("Data_K",
                          "Type = DATA\nName = K\nVendor = V\nVersion = 1\nFileNames = Elements.dat\n"
                          "Downloaded = 1\n");
    // The folder V_Gone does not exist, just as V_X does not for the removed V_X.sci. The
    // difference is that package K is installed and owns this file.
    writeFile(f.chartData + "V_K.sci", "Location = V_Gone\nVendor = V\n");  // installed, damaged: told, kept
    createPath(f.chartData + "V_K");
    writeFile(f.chartData + "V_K/Elements.dat", "e");
    // V_S belongs to no installed package, but its folder exists, so its .sci file is not a
    // leftover.
    createPath(f.chartData + "V_S");
    writeFile(f.chartData + "V_S.sci", "Location = V_S\nVendor = V\n");
    // The temporary names end in .tmp, digits, a dash and digits. V_X.sci is removed for another
    // reason: its Location names a folder that is not there and no installed package owns it.
    const std::vector<std::string> removed = {packages + "Data_D.ini.tmp4242-0", data + "data.ini.tmp77-12",
                                              f.terrain + "T.ti.tmp31337-3", f.chartData + "V_X.sci"};
    // The near misses are notes.tmp-1, with no digits before the dash, and tmpA-1, with a letter
    // there. The last name carries this process's own id, so it could belong to a write still
    // under way and must stay.
    const std::vector<std::string> kept = {packages + "Data_K.ini",
                                           f.chartData + "V_K.sci",
                                           f.chartData + "V_S.sci",
                                           packages + "notes.tmp-1",
                                           packages + "Data_D.ini.tmpA-1",
                                           f.terrain + "1042",
                                           packages + "Data_E.ini.tmp" + std::to_string(::getpid()) + "-0"};
    // The content matters only for V_X.sci, where Location must point to a missing folder. The
    // temporary files are recognised whatever they hold.
    for (const std::string& path : removed) writeFile(path, "Location = V_X\nVendor = V\n");
    // Files set up above keep their content; overwriting V_S.sci with "x", for example, would lose
    // the Location that the case depends on.
    for (const std::string& path : kept)
        if (!fileExists(path)) writeFile(path, "x");
    RecordingUi ui;
    // Constructing the session is the whole action under test: the clean-up has to be done when
    // the constructor returns.
    UpdateSession session(home.settings, &ui, nullptr);
    for (const std::string& path : removed) EXPECT_FALSE(fileExists(path)) << path;
    for (const std::string& path : kept) EXPECT_TRUE(fileExists(path)) << path;
}

TEST(InstalledDataSafety, PackageIsMarkedInstalledOnlyWithItsIndexWritten) {
    SessionHome home(1);
    const DataFolders& f = home.settings.folders;
    // A finished download waits under its name plus .000, so the tile itself is ready and only the
    // index can make the installation fail.
    writeFile(f.terrain + "1042.000", "tile");
    createPath(f.terrain + "T.ti/in-the-way");  // the index cannot take its name
    IniFile ini;
    ini.parseText("Type = TERRAIN\nName = T\nVendor = V\nVersion = 2\nFileNames = 1042\n");
    const std::string path = home.settings.packagesFolder + "Terrain_T.ini";
    std::string why;
    EXPECT_FALSE(installPackage(path, ini, f, home.settings.renameListPath, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(fileExists(path));
    // The description in memory must stay unmarked as well as the one on disk. A caller that saved
    // it later would otherwise record an installation that has no index.
    EXPECT_FALSE(ini.hasKey("", "Downloaded"));
}

TEST(InstalledDataSafety, NextStartOffersAgainAPackageWhoseFilesAreMissing) {
    SessionHome home(1);
    const DataFolders& f = home.settings.folders;
    // The description says Downloaded = 1 in each case, so only the files on disk decide whether
    // the package counts as installed.
    const std::string installed =
        "Type = TERRAIN\nName = T\nVendor = V\nVersion = 2\nFileNames = 1042$1043\n"
        "CheckSums = 0$0\nMirror = 127.0.0.1\nMirrorPrefix = /pkg/\nDownloaded = 1\n";
    struct Case {
        const char* what;
        std::vector<std::string> files;
        bool complete;
    };
    const Case cases[] = {
        {"everything in place", {"1042", "1043", "T.ti"}, true},
        {"index missing", {"1042", "1043"}, false},
        {"a tile missing", {"1042", "T.ti"}, false},
    };
    for (const Case& c : cases) {
        // The cases share one home, so all three files are removed before the case's own are
        // written, and the description is written afresh in case the session before changed it.
        for (const char* file : {"1042", "1043", "T.ti"}) std::remove((f.terrain + file).c_str());
        for (const std::string& file : c.files) writeFile(f.terrain + file, "x");
        home.writeDescription("Terrain_T", installed);
        RecordingUi ui;
        UpdateSession session(home.settings, &ui, nullptr);
        // An incomplete package moves from one list to the other. With 1042 and T.ti present but
        // 1043 missing, nothing is installed and one package is queued.
        EXPECT_EQ(session.getInstalled().size(), c.complete ? 1u : 0u) << c.what;
        EXPECT_EQ(session.getQueueLength(), c.complete ? 0u : 1u) << c.what;
    }
}

TEST(InstalledDataSafety, RemovalKeepsTheFilesAnotherInstalledPackageLists) {
    SessionHome home(1);
    const DataFolders& f = home.settings.folders;
    home.writeDescription("Terrain_A", "Type = TERRAIN\nName = A\nVendor = V\nFileNames = 1042$1043\nDownloaded = 1\n");
    home.writeDescription("Terrain_B", "Type = TERRAIN\nName = B\nVendor = V\nFileNames = 1042$1044\nDownloaded = 1\n");
    for (const char* file : {"1042", "1043", "1044", "A.ti", "B.ti"}) writeFile(f.terrain + file, "x");
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    // removeInstalled takes a position in this list, so the order is pinned down first: 0 is
    // Terrain_A.
    ASSERT_EQ(names(session.getInstalled()), (std::vector<std::string>{"Terrain_A", "Terrain_B"}));
    ASSERT_TRUE(session.removeInstalled(0));
    EXPECT_EQ(names(session.getInstalled()), std::vector<std::string>{"Terrain_B"});
    // A lists 1042 and 1043, B lists 1042 and 1044. Only 1043 belongs to A alone, so it is noted
    // for deletion together with A's description and index, while the shared 1042 is left out.
    const std::vector<std::string> removed = readLines(home.settings.removalListPath);
    EXPECT_EQ(removed, (std::vector<std::string>{home.settings.packagesFolder + "Terrain_A.ini", f.terrain + "A.ti",
                                                 f.terrain + "1043"}));
    // A rescan in the same session does not list the removed package again.
    session.scanInstalledPackages();
    EXPECT_EQ(names(session.getInstalled()), std::vector<std::string>{"Terrain_B"});
}

TEST(InstalledDataSafety, DownloadAfterARemovalInTheSameSessionIsKept) {
    LoopbackServer mirror(mirrorReplying([](const std::string& path) { return okReply("new " + path); }));
    FakeDataServer server(catalogueThen(
        {{"Terrain_T", 2}}, frame(infoFile("Terrain_T", describe("TERRAIN", "T", "1042"))) + frame(infoFinished())));
    SessionHome home(server.port());
    home.settings.downloader.httpPort = mirror.port();
    const DataFolders& f = home.settings.folders;
    home.writeDescription("Terrain_T",
                          "Type = TERRAIN\nName = T\nVendor = V\nVersion = 1\nFileNames = 1042\n"
                          "Downloaded = 1\n");
    writeFile(f.terrain + "1042", "old");
    writeFile(f.terrain + "T.ti", "0\nT\n1042\n");
    // An entry from before this session. The removal has to add to the list without dropping it,
    // and the new install has to take out its own paths and leave this one.
    writeFile(home.settings.removalListPath, "/elsewhere/kept\n");
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    ASSERT_TRUE(session.removeInstalled(0));
    session.requestCheck();
    ASSERT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; }));
    markOnly(session, {"Terrain_T"});
    downloadMarked(session, ui);
    ASSERT_FALSE(ui.finished.empty());
    EXPECT_EQ(names(session.getInstalled()), std::vector<std::string>{"Terrain_T"});
    // No reload has been asked for: terrain tiles are in place as soon as the session is idle
    // again. If their paths stayed on the removal list, the next start would delete the new tile.
    EXPECT_EQ(readFile(f.terrain + "1042"), "new /pkg/1042");
    // Only what the new install does not own is still deleted at the next start.
    EXPECT_EQ(readLines(home.settings.removalListPath), std::vector<std::string>{"/elsewhere/kept"});
}

// A small tmpfs mounted for the test, unmounted at its end.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, const std::string& options) : folder_(folder) {
        createPath(folder);
        // Mounting needs privileges that a test run may lack. The failure is kept as text instead
        // of failing the test, so that the test can skip itself and say why. errno is read at
        // once, before another call can change it.
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        // MNT_DETACH takes the mount out of the tree even while something in it is still open.
        // Without a mount of its own, the object must not unmount whatever else covers the folder.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    // Remounts it read-only.
    bool makeReadOnly() { return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

TEST(InstalledDataSafety, FullOrReadOnlyFolderIsToldAtOnceAndLeavesNoPartialFiles) {
    struct Case {
        const char* what;
        bool readOnly;
        std::string expected;  // in the message
    };
    const Case cases[] = {
        {"full", false, "Not enough free space for the package Terrain_T"},
        {"read-only", true, "cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bodies are 102400 and 409600 bytes, 512000 together, which is the DownloadSize given
        // below. The 256k file system has room for the first tile but not for the second.
        LoopbackServer mirror(mirrorReplying([](const std::string& path) {
            return okReply(std::string(path == "/pkg/1042" ? 100 * 1024 : 400 * 1024, 't'));
        }));
        SessionHome home(1);
        home.settings.downloader.httpPort = mirror.port();
        home.settings.downloader.retryInterval = 0.05;
        const DataFolders& f = home.settings.folders;
        // Declared after home and before session, so the session is destroyed first, then the
        // mount goes, and home is destroyed last with its plain folder back.
        SmallFileSystem disk(f.terrain, "size=256k,mode=0755");
        // Ends the whole test, not just this case; the other case needs a mount as well.
        if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.error() << ")";
        // Has to come before the remount, after which nothing can be written here.
        writeFile(f.terrain + "1042", "installed");
        if (c.readOnly) ASSERT_TRUE(disk.makeReadOnly());
        home.writeDescription("Terrain_T", describe("TERRAIN", "T", "1042$1043") + "DownloadSize = 512000\n");
        RecordingUi ui;
        UpdateSession session(home.settings, &ui, nullptr);
        session.askToDownload(false);
        session.getDownloader().runPass();
        session.update();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].find(c.expected), std::string::npos) << ui.messages[0];
        EXPECT_NE(ui.messages[0].find(f.terrain), std::string::npos) << ui.messages[0];
        if (!c.readOnly) {
            // 512000 bytes are 0.512 million, shown with two decimals as 0.51MB.
            EXPECT_NE(ui.messages[0].find("Space required: 0.51MB"), std::string::npos) << ui.messages[0];
            // The space the pilot has once the partial files are gone.
            EXPECT_NE(ui.messages[0].find("Space available: " + formatByteSize(freeBytesAt(f.terrain))),
                      std::string::npos)
                << ui.messages[0];
        }
        // On the read-only file system the failure is found before the mirror is contacted. On the
        // full one the transfer has to begin first, which takes one connection.
        EXPECT_EQ(mirror.connections(), c.readOnly ? 0 : 1);  // not retried
        EXPECT_EQ(readFile(f.terrain + "1042"), "installed");
        // Neither the tile that fitted nor the one that ran out of space may keep its .000 file,
        // or the folder would stay full.
        for (const char* file : {"1042.000", "1043.000"}) EXPECT_FALSE(fileExists(f.terrain + file)) << file;
    }
}

}  // namespace
}  // namespace altivue
