/*
 * Drives an update session against loopback servers that play scripted replies. A test builds the
 * server, a home that carries its port, a recording ui and then the session, which reads the
 * home's settings when it is made. Requests just note a wish; repeated calls to update() carry it
 * out and move the state from idle through waiting for the catalogue or the descriptions to
 * downloading, or back to idle. Results are read from the session, the ui's recorded messages, the
 * server's recorded requests and the files in the home.
 */
#include "update/UpdateSession.h"

#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>

#include "SessionSupport.h"
#include "core/Clock.h"
#include "tests/support/TestFiles.h"

namespace altivue {
namespace {

using namespace test;

// Answers every request with the bytes, then waits for the client to close.
FakeDataServer::Script reply(const std::string& bytes) {
    // Captured by value, because the script runs later, when the caller's temporary string is
    // gone.
    return [bytes](int fd, LoopbackServer& server, const ReceivedRequest&) {
        LoopbackServer::sendAll(fd, bytes);
        waitForClose(fd, server);
    };
}

// A finished check shows up as new rows or as a message: a catalogue with packages changes the
// list silently, an empty one gives a message.
bool settled(const RecordingUi& ui) {
    return ui.availableChanges > 0 || !ui.messages.empty();
}

// The catalogue arrives as Images_A, Terrain_T, Data_D and must be listed the other way round.
// With nothing installed, the Data_ row starts marked and the other two do not.
TEST(UpdateSession, CheckSendsTheAccountNameAndFillsTheListInOrder) {
    FakeDataServer server(
        reply(frame(catalogue({{"Images_A", 1, 0, 5}, {"Terrain_T", 1, 0, 99999999}, {"Data_D", 2, 1, 100000000}}))));
    SessionHome home(server.port());
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.requestCheck();
    ASSERT_TRUE(runUntil(session, [&] { return settled(ui); }));
    EXPECT_EQ(session.getState(), UpdateSession::kIdle);
    EXPECT_EQ(names(session.getAvailable()), (std::vector<std::string>{"Data_D", "Terrain_T", "Images_A"}));
    EXPECT_TRUE(session.isMarked(0));
    EXPECT_FALSE(session.isMarked(1));
    EXPECT_FALSE(session.isMarked(2));
    // The two sizes lie one byte apart: 100000000 bytes read 0.10GB, while 99999999 stay in MB and
    // round up to 100.00MB. So the unit follows the byte count, not the rounded figure.
    EXPECT_EQ(UpdateSession::rowText(session.getAvailable()[0]), "Data_D ~0.10GB");
    EXPECT_EQ(UpdateSession::rowText(session.getAvailable()[1]), "Terrain_T ~100.00MB");
    EXPECT_EQ(UpdateSession::rowText({"Data_Europe", 1, 0, 12345678}), "Data_Europe ~12.35MB");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].type, 0);
    EXPECT_EQ(server.requests()[0].account, "pilot");
    EXPECT_EQ(server.requests()[0].payloadLength % 16, 0u);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.waits, (std::vector<std::string>{"Please wait..."}));
}

// Data_D is offered at 3 and installed at 3, so it is left out; Terrain_T goes from 4 to 5.
// Images_I is not installed: it is offered, but the notice does not call it an update.
TEST(UpdateSession, InstalledPackagesAreOfferedOnlyWhenNewer) {
    FakeDataServer server(reply(frame(catalogue({{"Data_D", 3}, {"Terrain_T", 5}, {"Images_I", 1}}))));
    SessionHome home(server.port());
    home.writeDescription("Data_D", "Version = 3\nDownloaded = 1\n");
    home.writeDescription("Terrain_T", "Version = 4\nDownloaded = 1\n");
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    EXPECT_EQ(names(session.getInstalled()), (std::vector<std::string>{"Data_D", "Terrain_T"}));
    session.requestCheck();
    ASSERT_TRUE(runUntil(session, [&] { return settled(ui); }));
    EXPECT_EQ(names(session.getAvailable()), (std::vector<std::string>{"Terrain_T", "Images_I"}));
    EXPECT_EQ(ui.notice, "Fyi: The following data packages should be updated:\nTerrain_T");
}

const char* const kUnreadable =
    "Error: The list of packages from the update server could not be read.\nPlease try again later.";

// Each case gets a fresh server, home and session, so no state crosses over. Broken replies must
// bring the session back to idle with a message; bad frames ahead of a good catalogue are skipped
// without one.
TEST(UpdateSession, RepliesEndTheCheckAsTheyShould) {
    const std::string valid = frame(catalogue({{"Data_ok"}}));
    std::string dripped;
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;  // empty: none
        std::vector<std::string> available;
    };
    // The oversized count keeps the first payload byte, puts 0xFFFFFFFF in place of the four count
    // bytes and appends the one real record from offset 5. Both unreadable catalogues sit in whole
    // frames, so the error comes from reading the payload. The oversize frame announces 0x400001
    // bytes, one more than 4 MiB.
    const Case cases[] = {
        {"no records", frame(catalogue({})), "No new updates available.", {}},
        {"error reply",
         frame(errorReply()),
         "Error while connecting to update server.\nPlease check if you are using a valid account.",
         {}},
        {"count larger than the payload",
         frame(std::string(1, '\x03') + le32(0xFFFFFFFFu) + catalogue({{"Data_x"}}).substr(5)),
         kUnreadable,
         {}},
        {"record cut short", frame(catalogue({{"Data_x"}}).substr(0, 20)), kUnreadable, {}},
        {"oversize frame",
         frame("x", 0, 0, 0x400001),
         "Security error: The packages are corrupt. Please try again later.",
         {}},
        {"closed without a reply", "", "Error: The update server closed the connection. Please try again later.", {}},
        {"garbage, a damaged frame, an unknown type, then the catalogue",
         "garbage" + frame("\x03zz", 0, 3) + frame("\x07whatever") + valid,
         "",
         {"Data_ok"}},
        {"hostile names are refused", frame(catalogue({{"../evil"}, {"a/b"}, {"Data_ok"}, {".."}})), "", {"Data_ok"}},
    };
    for (const Case& c : cases) {
        const bool closeAtOnce = c.bytes.empty();
        FakeDataServer server([&c, closeAtOnce](int fd, LoopbackServer& s, const ReceivedRequest&) {
            if (closeAtOnce) return;
            LoopbackServer::sendAll(fd, c.bytes);
            waitForClose(fd, s);
        });
        SessionHome home(server.port());
        RecordingUi ui;
        UpdateSession session(home.settings, &ui, nullptr);
        session.requestCheck();
        // One update() must take the session out of idle first. Otherwise the wait for idle below
        // would be met by the state before the check, without a reply having been read.
        session.update();
        ASSERT_EQ(session.getState(), UpdateSession::kWaitingCatalogue) << c.what;
        EXPECT_TRUE(runUntil(
            session, [&] { return session.getState() == UpdateSession::kIdle; }, 2000))
            << c.what;
        EXPECT_EQ(ui.messages.empty() ? std::string() : ui.messages.back(), c.message) << c.what;
        EXPECT_EQ(names(session.getAvailable()), c.available) << c.what;
    }
}

// Each byte goes out in its own send, so a partial frame has to be kept between updates until it
// is complete.
TEST(UpdateSession, CatalogueDrippedByteByByteArrives) {
    const std::string bytes = frame(catalogue({{"Data_A", 1, 0, 10}}));
    FakeDataServer server([&bytes](int fd, LoopbackServer& s, const ReceivedRequest&) {
        for (char c : bytes)
            if (!LoopbackServer::sendAll(fd, std::string(1, c)) || !s.pause(2)) return;
        waitForClose(fd, s);
    });
    SessionHome home(server.port());
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.requestCheck();
    ASSERT_TRUE(runUntil(session, [&] { return settled(ui); }));
    EXPECT_EQ(names(session.getAvailable()), (std::vector<std::string>{"Data_A"}));
}

// The limit is strict: the wait begins with the clock at 1000, so at 6000 exactly 5000 ms have
// passed and the session still waits; at 6001 it gives up.
TEST(UpdateSession, SilentServerTimesOutAfterFiveSeconds) {
    ManualClock clock(1000);
    ScopedManualClock installed(clock);
    FakeDataServer server([](int fd, LoopbackServer& s, const ReceivedRequest&) { waitForClose(fd, s); });
    SessionHome home(server.port());
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.requestCheck();
    session.update();
    ASSERT_EQ(session.getState(), UpdateSession::kWaitingCatalogue);
    clock.advance(5000);
    session.update();
    EXPECT_EQ(session.getState(), UpdateSession::kWaitingCatalogue);
    clock.advance(1);
    session.update();
    EXPECT_EQ(session.getState(), UpdateSession::kIdle);
    EXPECT_EQ(ui.messages,
              (std::vector<std::string>{"Timeout: Please try again later and check your internet connection."}));
}

// Checks the limit on the whole exchange, apart from the one on silence. A counted round adds 1000
// ms to the manual clock, so the session must give up after some 100 to 130 simulated seconds
// although bytes keep coming.
TEST(UpdateSession, DrippingServerCannotHoldTheSessionForEver) {
    ManualClock clock(0);
    ScopedManualClock installed(clock);
    std::atomic<int> sent{0};
    FakeDataServer server([&sent](int fd, LoopbackServer& s, const ReceivedRequest&) {
        // A frame start announcing a large payload, then one byte at a time.
        LoopbackServer::sendAll(fd, frame("", 0, 0, 0x300000));
        // The announced 0x300000 bytes would take 3145728 of these sends, so the payload stays
        // incomplete. A failed send, once the session has closed the connection, ends the loop.
        while (LoopbackServer::sendAll(fd, "x")) {
            ++sent;
            if (!s.pause(1)) break;
        }
    });
    SessionHome home(server.port());
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.requestCheck();
    int frames = 0, seen = 0, connecting = 0;
    // The session is idle before its first update too, so idle ends the loop once a counted round
    // has passed.
    while (session.getState() != UpdateSession::kIdle || frames == 0) {
        // Once the server drips, a new byte arrives before every frame (however slowly this runs), so the
        // silence rule never fires.
        for (int i = 0; seen > 0 && sent.load() == seen && i < 5000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen = sent.load();
        session.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The clock runs from the first byte on: connecting and asking take what they take.
        if (seen == 0) {
            // Both caps turn a hang into a failed expectation: leaving here keeps `frames` at 0,
            // leaving below makes it 401, and both lie outside the range checked at the end.
            if (++connecting > 5000) break;
            continue;
        }
        clock.advance(1000);
        if (++frames > 400) break;
    }
    EXPECT_EQ(session.getState(), UpdateSession::kIdle);
    EXPECT_GE(frames, 100);
    EXPECT_LE(frames, 130);
    EXPECT_EQ(ui.messages,
              (std::vector<std::string>{"Timeout: Please try again later and check your internet connection."}));
}

TEST(UpdateSession, NoServerMeansNoConnection) {
    struct Case {
        std::string account;
        std::string message;
    };
    // The port belonged to a server that is gone when the block ends, so nothing of this test
    // listens on it.
    int closedPort = 0;
    {
        LoopbackServer gone([](int, LoopbackServer&) {});
        closedPort = gone.port();
    }
    // A bare "pilot" names no host to connect to; the second id names one and fails at the closed
    // port. The texts are compared as beginnings, since a message may go on.
    const Case cases[] = {
        {"pilot", "No update server is set."},  // no built-in server: nothing is contacted
        {"source:127.0.0.1/pilot", "Unable to connect to server. Please check your internet connection."},
    };
    for (const Case& c : cases) {
        SessionHome home(closedPort, c.account);
        RecordingUi ui;
        UpdateSession session(home.settings, &ui, nullptr);
        session.requestCheck();
        session.update();
        EXPECT_EQ(session.getState(), UpdateSession::kIdle) << c.account;
        EXPECT_FALSE(session.isCheckRequested());
        ASSERT_EQ(ui.messages.size(), 1u) << c.account;
        EXPECT_EQ(ui.messages[0].substr(0, c.message.size()), c.message) << c.account;
    }
}

// Complete, with two extra keys at the end that must not be stored: "Downloaded = 1" would mark
// the package as installed, and "SubId" is the key that holds the account id in data.ini.
const char* const kGoodDescription =
    "Type = DATA\nName = D\nVendor = V\nVersion = 2\nFileNames = Elements.dat\nCheckSums = 1\nMirror = 127.0.0.1\n"
    "MirrorPrefix = /p/\nDownloaded = 1\nSubId = stolen\n";

TEST(UpdateSession, DescriptionsAreStoredOnlyForAskedPackagesAndOnlyTheirKeys) {
    const std::string descriptions = frame(infoFile("Data_D", kGoodDescription)) +
                                     frame(infoFile("Data_X", kGoodDescription)) +  // not asked for
                                     frame(infoFile("Terrain_T",
                                                    "Type = TERRAIN\nName = T\nVendor = V\nFileNames = "
                                                    "../../x\nCheckSums = 1\nMirror = m\nMirrorPrefix = /\n")) +
                                     frame(infoFinished());
    FakeDataServer server(catalogueThen({{"Data_D"}, {"Terrain_T"}, {"Images_I"}}, descriptions));
    SessionHome home(server.port());
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.requestCheck();
    // Both wishes are noted before the first update(). The download stays pending until the check
    // has filled the list.
    session.requestDownload();
    ASSERT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; }));
    EXPECT_EQ(server.requests().size(), 1u);  // the check first
    // Rows are sorted, so row 1 is Terrain_T; Data_D in row 0 is marked from the start. The mark
    // must be set before the next update(), which may send the names.
    session.toggleMark(1);                    // Terrain_T as well
    ASSERT_TRUE(runUntil(session, [&] { return session.getState() == UpdateSession::kDownloading; }));

    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].type, 1);
    EXPECT_EQ(server.requests()[1].names, (std::vector<std::string>{"Data_D", "Terrain_T"}));
    // Stored beside any installed description until the package is installed.
    EXPECT_FALSE(fileExists(home.settings.packagesFolder + "Data_D.ini"));
    const IniFile stored(home.settings.packagesFolder + "Data_D.ini.000");
    EXPECT_EQ(const_cast<IniFile&>(stored).getValue("", "FileNames"), "Elements.dat");
    EXPECT_FALSE(stored.hasKey("", "Downloaded"));
    EXPECT_FALSE(stored.hasKey("", "SubId"));
    EXPECT_FALSE(fileExists(home.settings.packagesFolder + "Data_X.ini"));
    EXPECT_FALSE(fileExists(home.settings.packagesFolder + "Terrain_T.ini"));
    EXPECT_FALSE(fileExists(home.settings.packagesFolder + "Terrain_T.ini.000"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("Terrain_T"), std::string::npos);
    EXPECT_EQ(session.getQueueLength(), 1u);
}

// Data_ packages start marked, so nothing needs toggling. Each of the ten descriptions has a path
// as its Name, and the refusals are gathered into one message that names the ten packages.
TEST(UpdateSession, RefusedDescriptionsAreToldInOneMessage) {
    std::string descriptions;
    std::vector<FakePackage> offered;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "Data_" + std::to_string(i);
        offered.push_back({name});
        descriptions += frame(infoFile(name,
                                       "Type = DATA\nName = ../x\nVendor = V\nFileNames = a\nCheckSums = 1\n"
                                       "Mirror = 127.0.0.1\nMirrorPrefix = /\n"));
    }
    descriptions += frame(infoFinished());
    FakeDataServer server(catalogueThen(offered, descriptions));
    SessionHome home(server.port());
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.requestCheck();
    session.requestDownload();
    ASSERT_TRUE(runUntil(session, [&] { return server.requests().size() == 2u && session.getState() == 0; }));
    ASSERT_EQ(ui.messages.size(), 1u);
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(ui.messages[0].find("Data_" + std::to_string(i) + " (bad Name)"), std::string::npos) << i;
    EXPECT_EQ(session.getQueueLength(), 0u);
}

// The cases differ in what stays queued. Without a description the queue is empty; when a good
// description comes before one cut to 10 bytes, the exchange ends in an error but the package
// already accepted stays queued.
TEST(UpdateSession, DescriptionRepliesThatEndTheExchange) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
        std::size_t queued;
    };
    const Case cases[] = {
        {"finished without descriptions", frame(infoFinished()),
         "Error: The update server sent no description of these packages; they are not downloaded:\nData_D\n"
         "Please try again later.",
         0},
        {"description shorter than its fields",
         frame(infoFile("Data_D", kGoodDescription)) + frame(infoFile("Data_D", "abc").substr(0, 10)),
         "Error: Invalid reply from server.", 1},
    };
    for (const Case& c : cases) {
        FakeDataServer server(catalogueThen({{"Data_D"}}, c.bytes));
        SessionHome home(server.port());
        RecordingUi ui;
        UpdateSession session(home.settings, &ui, nullptr);
        session.requestCheck();
        ASSERT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; })) << c.what;
        session.requestDownload();
        session.update();
        ASSERT_EQ(session.getState(), UpdateSession::kWaitingDescriptions) << c.what;
        EXPECT_TRUE(runUntil(
            session, [&] { return session.getState() == UpdateSession::kIdle; }, 2000))
            << c.what;
        EXPECT_EQ(ui.messages.empty() ? std::string() : ui.messages.back(), c.message) << c.what;
        EXPECT_EQ(session.getQueueLength(), c.queued) << c.what;
    }
}

// A package whose update failed or was cut short, or whose installed files were found damaged, is offered
// marked, whatever its kind; one that is merely older is offered as before.
TEST(UpdateSession, PackagesDueForRepairAreOfferedMarked) {
    // The three are installed at version 1. Terrain_T is offered at 2 and has a new description
    // waiting; Terrain_U is offered at the same version 1 and is listed just because its index
    // counts as damaged; Terrain_W is merely older.
    FakeDataServer server(reply(frame(catalogue({{"Terrain_T", 2}, {"Terrain_U", 1}, {"Terrain_W", 2}}))));
    SessionHome home(server.port());
    const std::string terrain = home.settings.folders.terrain;
    for (const char* name : {"T", "U", "W"}) {
        home.writeDescription(std::string("Terrain_") + name, std::string("Type = TERRAIN\nName = ") + name +
                                                                  "\nVendor = V\nVersion = 1\nFileNames = 1042\n"
                                                                  "Downloaded = 1\n");
        testing_files::writeFile(terrain + name + ".ti", "0\n" + std::string(name) + "\n1042\n");
    }
    testing_files::writeFile(terrain + "1042", "tile");
    // T's update to version 2 failed at its index: its new description still waits.
    testing_files::writeFile(home.settings.packagesFolder + "Terrain_T.ini.000",
                             describe("TERRAIN", "T", "1042") + "DownloadSize = 4\n");
    home.settings.isDamagedFile = [&](const std::string& path) { return path == terrain + "U.ti"; };
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.requestCheck();
    ASSERT_TRUE(runUntil(session, [&] { return settled(ui); }));
    ASSERT_EQ(names(session.getAvailable()), (std::vector<std::string>{"Terrain_T", "Terrain_U", "Terrain_W"}));
    EXPECT_TRUE(session.isMarked(0));
    EXPECT_TRUE(session.isMarked(1));
    EXPECT_FALSE(session.isMarked(2));
}

// An Images_ package starts unmarked, so there is nothing to ask for; the single connection is the
// check's.
TEST(UpdateSession, NothingMarkedSendsNoRequest) {
    FakeDataServer server(catalogueThen({{"Images_I"}}, frame(infoFinished())));
    SessionHome home(server.port());
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    session.requestCheck();
    ASSERT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; }));
    session.requestDownload();
    session.update();
    EXPECT_EQ(session.getState(), UpdateSession::kIdle);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"No downloadable packages selected."}));
    EXPECT_EQ(server.connections(), 1);
}

// A missing Downloaded key counts like 0, so Data_A and Data_B make the 2 in the question. The
// refusal runs first and leaves both queued for the second session.
TEST(UpdateSession, UnfinishedDescriptionsAreOfferedAtStart) {
    SessionHome home(1);
    home.writeDescription("Data_A", "Type = DATA\n");
    home.writeDescription("Data_B", "Type = DATA\nDownloaded = 0\n");
    home.writeDescription("Data_C", "Type = DATA\nDownloaded = 1\n");
    for (bool answer : {false, true}) {
        RecordingUi ui;
        ui.answer = answer;
        UpdateSession session(home.settings, &ui, nullptr);
        EXPECT_EQ(session.getQueueLength(), 2u);
        session.askToDownload(true);
        EXPECT_EQ(ui.questions,
                  (std::vector<std::string>{
                      "The download of 2 updates was interrupted before it finished.\nDo you wish to resume it now?"}));
        EXPECT_EQ(session.getState(), answer ? UpdateSession::kDownloading : UpdateSession::kIdle);
        // The state shared with the downloader is read under its mutex.
        std::lock_guard<std::mutex> lock(session.getDownloader().getMutex());
        EXPECT_EQ(session.getDownloader().shared().idle, !answer);
    }
}

// Starting from 0644 shows that saving itself narrows the rights to 0600. The mask 0777 drops the
// file type bits.
TEST(UpdateSession, AccountIdIsStoredForTheOwnerOnly) {
    SessionHome home(1);
    ::chmod(home.settings.dataIniPath.c_str(), 0644);
    RecordingUi ui;
    UpdateSession session(home.settings, &ui, nullptr);
    EXPECT_EQ(session.getAccountId(), "source:127.0.0.1/pilot");
    session.setAccountId("secret-id");
    session.saveAccountId();
    struct stat info {};
    ASSERT_EQ(::stat(home.settings.dataIniPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(IniFile(home.settings.dataIniPath).getValue("", "SubId"), "secret-id");
}

// The order is by kind, then by name: Data, Terrain, Images, then the rest. Case matters, so
// "data_x" counts among the rest and lands last.
TEST(UpdateSession, PackageNameOrder) {
    std::vector<PackageEntry> entries{{"Terrain_Alps"}, {"Images_X"}, {"data_x"}, {"Data_B"}, {"Data_A"}, {"Data"}};
    std::sort(entries.begin(), entries.end(), comparePackageNames);
    EXPECT_EQ(names(entries),
              (std::vector<std::string>{"Data", "Data_A", "Data_B", "Terrain_Alps", "Images_X", "data_x"}));
}

}  // namespace
}  // namespace altivue
