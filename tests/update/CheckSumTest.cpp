// Downloaded files against the MD5 digests of their package description: a file that differs is never
// installed, the package stays as it was and is offered again, and the rest of the run goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SessionSupport.h"
#include "core/FileTree.h"
#include "core/IniFile.h"
#include "update/FileDigest.h"
#include "update/UpdateSession.h"

namespace altivue {
namespace {

using namespace test;
using testing_files::readFile;
using testing_files::writeFile;

// An empty file has a digest of its own, while a file that cannot be read gives an empty string
// and the system's reason. Callers can thus tell the two apart by the result alone.
TEST(FileDigest, Md5OfKnownTextsAndUnreadableFiles) {
    testing_files::TempFolder folder;
    // Digests from RFC 1321's test suite.
    const std::pair<std::string, std::string> known[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string(200000, 'a'), "561b1994f6baacd6e5eaf4baaa12849f"},  // more than one read
    };
    for (const auto& [text, digest] : known) {
        // Every round overwrites the same file, so a digest kept from the round before would show
        // up as a mismatch.
        writeFile(folder.file("f"), text);
        std::string why;
        EXPECT_EQ(md5OfFile(folder.file("f"), why), digest) << text.size();
        EXPECT_TRUE(why.empty()) << why;
    }
    std::string why;
    EXPECT_EQ(md5OfFile(folder.file("missing"), why), "");
    EXPECT_EQ(why, "No such file or directory");
}

// A valid entry comes back in lower case, so that it can be compared directly with md5OfFile;
// anything else comes back empty, meaning there is no digest to check. The last two cases are 32
// characters long, so the length alone does not decide, and a trailing space is not trimmed.
TEST(FileDigest, OnlyThirtyTwoHexDigitsAreAnMd5Entry) {
    const std::pair<std::string, std::string> cases[] = {
        {"900150983cd24fb0d6963f7d28e17f72", "900150983cd24fb0d6963f7d28e17f72"},
        {"900150983CD24FB0D6963F7D28E17F72", "900150983cd24fb0d6963f7d28e17f72"},
        {"0", ""},
        {"", ""},
        {"900150983cd24fb0d6963f7d28e17f7", ""},    // 31 digits
        {"900150983cd24fb0d6963f7d28e17f720", ""},  // 33 digits
        {"900150983cd24fb0d6963f7d28e17f7g", ""},   // not hex
        {"900150983cd24fb0d6963f7d28e17f7 ", ""},
    };
    for (const auto& [entry, md5] : cases) EXPECT_EQ(md5EntryOf(entry), md5) << entry;
}

constexpr const char* kElementsOfD = "new elements of D";
constexpr const char* kNamesOfD = "new names of D";
constexpr const char* kElementsOfE = "new elements of E";
// Digests of the three texts above. Whoever changes a text must compute its digest anew, or the
// cases that should match will fail.
constexpr const char* kMd5ElementsOfD = "0ccdafdc63f71912d8b68da98fd31992";
constexpr const char* kMd5NamesOfD = "ecd8ca6a3477a356e0eea3d03d7368cf";
constexpr const char* kMd5ElementsOfE = "cbca3b5567db8a4d2611df4f37ee43c6";

// Builds the description of version 2. Files and sums are lists separated by "$" and paired by
// position, so the second sum belongs to the second file. The prefix makes the mirror paths, such
// as /D/Names.dat.
std::string dataDescription(const std::string& name, const std::string& files, const std::string& sums) {
    return "Type = DATA\nName = " + name + "\nVendor = V\nVersion = 2\nFileNames = " + files + "\nCheckSums = " + sums +
           "\nMirror = 127.0.0.1\nMirrorPrefix = /" + name + "/\nExpires = 2027-12-31\n";
}

// Data_D version 1 is installed; the server offers its version 2 and the new Data_E, both marked. The
// mirror sends D's Names.dat as the case says; everything else arrives as sent.
TEST(CheckSums, DownloadedFileThatDiffersFromItsDigestIsNotInstalled) {
    std::string flipped = kNamesOfD;
    // Index 4 is the n of "names", which becomes an o: "new oames of D". With the length
    // unchanged, only the digest can reveal the damage.
    flipped[4] = static_cast<char>(flipped[4] ^ 0x01);  // one byte changed in transit, length kept
    struct Case {
        const char* what;
        std::string sums;   // of D's Elements.dat and Names.dat
        std::string names;  // the body the mirror sends for D's Names.dat
        // Whether D's version 2 must end up on disk; E must be installed in every case.
        bool installed;
    };
    // The wrong digest is that of the other file, so an intact download is refused as well: the
    // description decides, not the state of the bytes. In the last two cases the flipped body is
    // installed, because an entry such as "0" or one of 31 digits switches the check off for its
    // file.
    const Case cases[] = {
        {"digests that match", std::string(kMd5ElementsOfD) + "$" + kMd5NamesOfD, kNamesOfD, true},
        {"upper-case digests that match", "0CCDAFDC63F71912D8B68DA98FD31992$ECD8CA6A3477A356E0EEA3D03D7368CF",
         kNamesOfD, true},
        {"one byte flipped in transit", std::string(kMd5ElementsOfD) + "$" + kMd5NamesOfD, flipped, false},
        {"wrong digest in the description", std::string(kMd5ElementsOfD) + "$" + kMd5ElementsOfD, kNamesOfD, false},
        // Entries that are no MD5 say nothing about the file, as servers that send them expect.
        {"entries that are no digest", "0$1", flipped, true},
        {"entry one digit short", std::string(kMd5ElementsOfD) + "$" + std::string(kMd5NamesOfD).substr(1), flipped,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackServer mirror(mirrorReplying([&](const std::string& path) {
            if (path == "/D/Elements.dat") return okReply(kElementsOfD);
            if (path == "/D/Names.dat") return okReply(c.names);
            if (path == "/E/Elements.dat") return okReply(kElementsOfE);
            return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }));
        // D is announced before E, so a run that stopped at D's damaged file would never get to E.
        FakeDataServer server(
            catalogueThen({{"Data_D", 2}, {"Data_E", 2}},
                          frame(infoFile("Data_D", dataDescription("D", "Elements.dat$Names.dat", c.sums))) +
                              frame(infoFile("Data_E", dataDescription("E", "Elements.dat", kMd5ElementsOfE))) +
                              frame(infoFinished())));
        SessionHome home(server.port());
        // Descriptions come from the data server, files from the mirror, each on its own port.
        // Both must be set before the session is built from these settings.
        home.settings.downloader.httpPort = mirror.port();
        const std::string d = home.settings.folders.chartData + "V_D/";
        const std::string e = home.settings.folders.chartData + "V_E/";
        createPath(d);
        // Old contents that differ from the new ones, so that reading the files back tells which
        // version is in place.
        writeFile(d + "Elements.dat", "old elements");
        writeFile(d + "Names.dat", "old names");
        writeFile(home.settings.folders.chartData + "V_D.sci", "Location = V_D\nVendor = V\n");
        // The installed version 1 has "0" for both sums, which are no digests, so nothing is
        // checked against the old files.
        home.writeDescription("Data_D",
                              "Type = DATA\nName = D\nVendor = V\nVersion = 1\nFileNames = Elements.dat$Names.dat\n"
                              "CheckSums = 0$0\nDownloaded = 1\n");
        {
            // Declared before the session that holds a pointer to it, so it is destroyed after it.
            RecordingUi ui;
            UpdateSession session(home.settings, &ui, nullptr);
            session.requestCheck();
            ASSERT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; }));
            ASSERT_EQ(names(session.getAvailable()), (std::vector<std::string>{"Data_D", "Data_E"}));
            // Both are marked without any call from the test, so requestDownload fetches them
            // both.
            ASSERT_TRUE(session.isMarked(0) && session.isMarked(1));
            session.requestDownload();
            ASSERT_TRUE(runUntil(session, [&] { return session.getState() == UpdateSession::kDownloading; }));
            // Each round lets the downloader work and then the session take over its results. The
            // limit of ten turns a run that never ends into a failure of the next check instead of
            // a hang.
            for (int i = 0; i < 10 && session.getState() == UpdateSession::kDownloading; ++i) {
                session.getDownloader().runPass();
                session.update();
            }
            ASSERT_EQ(session.getState(), UpdateSession::kIdle);
            ASSERT_FALSE(ui.finished.empty());  // E is installed either way: the run went on after D
            session.reloadData();
            EXPECT_EQ(readFile(e + "Elements.dat"), kElementsOfE);
            // Neither outcome may leave a .000 file beside the data.
            EXPECT_FALSE(fileExists(d + "Elements.dat.000"));
            EXPECT_FALSE(fileExists(d + "Names.dat.000"));
            if (c.installed) {
                // The text after << is evaluated only if the check fails, so front is never called
                // on an empty list.
                EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
                EXPECT_NE(ui.finished.find("All downloads are finished"), std::string::npos) << ui.finished;
                EXPECT_EQ(readFile(d + "Elements.dat"), kElementsOfD);
                // Compared with what the mirror sent, which is the flipped text in the cases
                // without a usable digest.
                EXPECT_EQ(readFile(d + "Names.dat"), c.names);
                EXPECT_EQ(session.getQueueLength(), 0u);
                continue;
            }
            // Ends the test if the count is wrong, as the first message is read right after.
            ASSERT_EQ(ui.messages.size(), 1u);
            const std::string& message = ui.messages[0];
            EXPECT_NE(message.find("could not be installed:\nData_D: the file Names.dat arrived damaged"),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find("will be offered again"), std::string::npos) << message;
            EXPECT_EQ(message.find("Data_E"), std::string::npos) << message;
            EXPECT_NE(ui.finished.find("Some downloads failed"), std::string::npos) << ui.finished;
            // The installed version stays whole, and the new one is due again.
            EXPECT_EQ(readFile(d + "Elements.dat"), "old elements");
            EXPECT_EQ(readFile(d + "Names.dat"), "old names");
            EXPECT_EQ(session.getQueueLength(), 1u);
            // Cleared so that the wait below ends on the new check and not on the count left from
            // the first one.
            ui.availableChanges = 0;
            session.requestCheck();
            ASSERT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; }));
            // E is no longer offered, as its version 2 is now installed.
            ASSERT_EQ(names(session.getAvailable()), std::vector<std::string>{"Data_D"});
            EXPECT_TRUE(session.isMarked(0));
        }
        if (c.installed) continue;
        // The next start lists version 1 as installed and offers the download again.
        RecordingUi ui;
        // A second session on the same folders, after the first is destroyed. It makes no request
        // to the server, so what it lists comes from what the first one left on disk, including
        // the one download still due.
        UpdateSession next(home.settings, &ui, nullptr);
        ASSERT_EQ(names(next.getInstalled()), (std::vector<std::string>{"Data_D", "Data_E"}));
        EXPECT_EQ(next.getInstalled()[0].version, 1u);
        EXPECT_EQ(next.getQueueLength(), 1u);
        // The description on disk must still say 1. Had it been raised to 2 without the files, the
        // server's version 2 would no longer count as new.
        EXPECT_EQ(IniFile(home.settings.packagesFolder + "Data_D.ini").getValue("", "Version"), "1");
    }
}

}  // namespace
}  // namespace altivue
