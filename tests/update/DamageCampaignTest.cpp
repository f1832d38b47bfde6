// The damage campaign: every file of a chart set cut at random lengths, swapped with the same-named file of
// another set, unreadable and missing, and bytes flipped in a download of it. Each case is judged by what a
// pilot sees: the answers of the chart database against those of the whole set. A case whose answers differ
// without a message is silent; a message must name the damaged file (and for a file that cannot be read, the
// system's reason); the other set, the files on disk and an installed package stay whole. Each suite prints its
// case counts; ALTIVUE_DAMAGE_SEED replaces the seed of the random lengths and places.

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "SessionSupport.h"
#include "charts/ExtendedChart.h"
#include "charts/IChartElement.h"
#include "charts/SubChart.h"
#include "core/FileTree.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "tests/charts/ChartTestContext.h"
#include "tests/charts/DamagedSetFixtures.h"
#include "tests/support/TestFiles.h"
#include "tools/chartgen/ChartSetWriter.h"
#include "update/FileDigest.h"
#include "update/UpdateSession.h"

namespace altivue {
namespace {

using namespace test;
using testing_files::readFile;
using testing_files::TempFolder;
using testing_files::writeFile;

// The files of the set North of kTwoSets, under ChartData.
const char* const kNorthFiles[] = {"North.sci", "Acme_North/ElementOffsets.dat", "Acme_North/Elements.dat",
                                   "Acme_North/Names.dat", "Acme_North/AreaLeafes.dat"};
constexpr int kCutsPerFile = 12;
constexpr int kFlipsPerFile = 4;

std::uint32_t campaignSeed() {
    const char* text = std::getenv("ALTIVUE_DAMAGE_SEED");
    return text && *text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20261218u;
}

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// What a pilot gets from the chart database, by set area name: every element read by index, a radius search
// around each set and a name search by every letter, each result told by the element's name and place.
using Answers = std::map<std::string, std::vector<std::string>>;

std::string describeElement(ExtendedChart& chart, std::int32_t index) {
    IChartElement* element = chart.getElement(index);
    if (!element) return "unreadable " + intToString(index & 0xfffff);
    const Vector2d p = element->getPosition();
    return element->getDisplayName(true, false) + " at " + formatNumber(4, p.X) + " " + formatNumber(4, p.Y);
}

std::string areaOf(ExtendedChart& chart, std::int32_t index) {
    const auto* sets = chart.getCurrentSets();
    const std::size_t set = static_cast<std::size_t>(index >> 20);
    return sets && index >= 0 && set < sets->size() ? (*sets)[set]->getAreaName() : std::string("custom");
}

void addResults(ExtendedChart& chart, Answers& answers, const std::string& query,
                const std::vector<std::int32_t>& found) {
    std::map<std::string, std::vector<std::string>> byArea;
    for (std::int32_t index : found) byArea[areaOf(chart, index)].push_back(describeElement(chart, index));
    for (auto& [area, lines] : byArea) {
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines) answers[area].push_back(query + ": " + line);
    }
}

Answers observe(ExtendedChart& chart) {
    Answers answers;
    answers["vendor"].push_back(chart.getCurrentVendorName());
    if (const auto* sets = chart.getCurrentSets()) {
        for (std::size_t s = 0; s < sets->size(); ++s) {
            const SubChart& set = *(*sets)[s];
            std::vector<std::string>& lines = answers[set.getAreaName()];
            lines.push_back(intToString(set.getElementCount()) + " elements");
            for (std::int32_t i = 0; i < set.getElementCount(); ++i)
                lines.push_back(describeElement(chart, (static_cast<std::int32_t>(s) << 20) + i));
        }
    }
    addResults(chart, answers, "near North", chart.getElementsInRadius(false, 8.6, 47.5, 120));
    addResults(chart, answers, "near South", chart.getElementsInRadius(false, 7.55, 46.55, 10));
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        addResults(chart, answers, std::string(1, letter), chart.findByName(std::string(1, letter), 1000));
    return answers;
}

// Every file under the folder with its bytes: what is installed.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string path = it->path().string();
        files[path.substr(folder.size())] = it->is_directory() ? std::string("folder") : readFile(path);
    }
    return files;
}

struct Tally {
    int cases = 0;
    int told = 0;
    int harmless = 0;  // no message, and every answer as from the whole set
    int silent = 0;
    int wrongFile = 0;
    int lost = 0;  // the other set, a file on disk or an installed package changed
};

struct Judged {
    bool silent = false;
    bool wrongFile = false;
    bool lost = false;
};

void tallyCase(Tally& tally, const Judged& judged, bool told) {
    ++tally.cases;
    tally.silent += judged.silent;
    tally.wrongFile += judged.wrongFile;
    tally.lost += judged.lost;
    if (told)
        ++tally.told;
    else if (!judged.silent)
        ++tally.harmless;
}

void printTally(const char* kind, const Tally& tally, const std::string& note = std::string()) {
    std::printf("damage campaign: %-28s %3d cases: %3d told, %3d harmless, %d silent, %d wrong file, %d lost%s\n", kind,
                tally.cases, tally.told, tally.harmless, tally.silent, tally.wrongFile, tally.lost, note.c_str());
    std::fflush(stdout);
}

void expectClean(const Tally& tally) {
    EXPECT_EQ(tally.silent, 0);
    EXPECT_EQ(tally.wrongFile, 0);
    EXPECT_EQ(tally.lost, 0);
}

// A data folder with the two sets of kTwoSets; the answers of the whole sets.
class DamageCampaignChartData {
public:
    DamageCampaignChartData() {
        std::string error;
        chartData_ = writeChartData(folder_, "Acme", kTwoSets, error);
        EXPECT_FALSE(chartData_.empty()) << error;
    }
    const std::string& chartData() const { return chartData_; }
    std::string path(const std::string& file) const { return chartData_ + "/" + file; }
    const TempFolder& folder() const { return folder_; }

private:
    TempFolder folder_;
    std::string chartData_;
};

const Answers& wholeAnswers() {
    static const Answers answers = [] {
        DamageCampaignChartData data;
        ChartTestContext context(data.folder().path());
        ExtendedChart chart(&context, true, nullptr, 1000, 8);
        EXPECT_EQ(chart.getLoadErrors(), std::vector<std::string>{});
        return observe(chart);
    }();
    return answers;
}

// Opens the damaged data as the program does (asUser may make it act as another user) and judges it: the
// message must hold every one of `told`.
Judged judgeOpening(const DamageCampaignChartData& data, const std::string& what, const std::vector<std::string>& told,
                    bool& wasTold, const std::function<void()>& asUser = nullptr,
                    const std::function<void()>& asSelf = nullptr) {
    const std::map<std::string, std::string> before = snapshot(data.chartData());
    ChartTestContext context(data.folder().path());
    Answers answers;
    std::vector<std::string> errors;
    {
        if (asUser) asUser();
        ExtendedChart chart(&context, true, nullptr, 1000, 8);
        answers = observe(chart);
        errors = chart.getLoadErrors();
        if (asSelf) asSelf();
    }
    Judged judged;
    wasTold = !errors.empty();
    const Answers& whole = wholeAnswers();
    judged.silent = errors.empty() && answers != whole;
    for (const std::string& message : errors) {
        for (const std::string& part : told) judged.wrongFile |= message.find(part) == std::string::npos;
        judged.wrongFile |= message.find("South") != std::string::npos;
    }
    // Without its chart data folder no set can be served.
    const bool everySet = !told.empty() && told[0] == "ChartData";
    const auto south = answers.find("South");
    judged.lost = (!everySet && (south == answers.end() || south->second != whole.at("South"))) ||
                  snapshot(data.chartData()) != before;
    if (judged.silent) ADD_FAILURE() << what << ": silent";
    if (judged.wrongFile) ADD_FAILURE() << what << ": the message does not name " << told[0] << ": " << errors[0];
    if (judged.lost) ADD_FAILURE() << what << ": the set South or a file on disk changed";
    return judged;
}

TEST(DamageCampaign, EveryFileCutAtRandomLengthsIsTold) {
    const std::uint32_t seed = campaignSeed();
    std::mt19937 random(seed);
    Tally tally;
    for (const char* file : kNorthFiles) {
        const std::string whole = readFile(DamageCampaignChartData().path(file));
        ASSERT_FALSE(whole.empty()) << file;
        for (int cut = 0; cut < kCutsPerFile; ++cut) {
            const std::size_t length = std::uniform_int_distribution<std::size_t>(0, whole.size() - 1)(random);
            DamageCampaignChartData data;
            writeFile(data.path(file), whole.substr(0, length));
            bool told = false;
            const std::string what = std::string(file) + " cut to " + std::to_string(length) + " of " +
                                     std::to_string(whole.size()) + " bytes";
            const Judged judged = judgeOpening(data, what, {fileName(file)}, told);
            tallyCase(tally, judged, told);
        }
    }
    printTally("files cut", tally, ", seed " + std::to_string(seed));
    expectClean(tally);
}

TEST(DamageCampaign, EveryFileSwappedWithThatOfAnotherSetIsTold) {
    TempFolder foreign;
    std::string error;
    ASSERT_TRUE(chartgen::writeChartSets(kForeignNorth, foreign.path(), error)) << error;
    // The same-named files of the other North, and those in the folder of South (another area of the vendor,
    // with fewer elements).
    const DamageCampaignChartData whole;
    const std::pair<std::string, std::string> sources[] = {{"another North", foreign.path() + "/"},
                                                           {"South", whole.chartData() + "/"}};
    Tally tally;
    for (const auto& [source, folder] : sources) {
        for (const char* file : kNorthFiles) {
            const bool description = fileName(file) == "North.sci";
            if (source == "South" && description) continue;  // named South.sci
            const std::string from = source == "South" ? folder + "Acme_South/" + fileName(file) : folder + file;
            const std::string bytes = readFile(from);
            ASSERT_FALSE(bytes.empty()) << from;
            DamageCampaignChartData data;
            writeFile(data.path(file), bytes);
            bool told = false;
            const Judged judged = judgeOpening(data, std::string(file) + " of " + source, {fileName(file)}, told);
            tallyCase(tally, judged, told);
        }
    }
    printTally("files of another set", tally);
    expectClean(tally);
}

// North's files, its folder and (empty) the chart data folder itself.
std::vector<std::string> northFilesAndFolders() {
    std::vector<std::string> files(std::begin(kNorthFiles), std::end(kNorthFiles));
    files.push_back("Acme_North");
    files.push_back("");
    return files;
}

TEST(DamageCampaign, EveryMissingFileIsToldByNameWithTheReason) {
    Tally tally;
    for (const std::string& file : northFilesAndFolders()) {
        DamageCampaignChartData data;
        const std::string path = file.empty() ? data.chartData() : data.path(file);
        ASSERT_GT(std::filesystem::remove_all(path), 0u) << path;
        bool told = false;
        const std::string named = file.empty() ? "ChartData" : fileName(file);
        // Which description named the folder is not known once it is gone: the folder is told.
        const std::vector<std::string> parts = named == "North.sci"
                                                   ? std::vector<std::string>{"Acme_North", "no description (.sci)"}
                                                   : std::vector<std::string>{named, "No such file or directory"};
        const Judged judged = judgeOpening(data, "missing " + named, parts, told);
        tallyCase(tally, judged, told);
    }
    printTally("files missing", tally);
    expectClean(tally);
}

// File rights checked as an ordinary user for the calling thread: the superuser reads a file of mode 000.
class DamageCampaignOrdinaryUser {
public:
    static constexpr uid_t kNobody = 65534;
    void become() {
        gid_ = static_cast<gid_t>(::setfsgid(kNobody));
        uid_ = static_cast<uid_t>(::setfsuid(kNobody));
    }
    void back() {
        ::setfsuid(uid_);
        ::setfsgid(gid_);
    }
    // Whether a file of mode 000 cannot be opened on this thread after become().
    bool holds(const std::string& probe) {
        writeFile(probe, "x");
        ::chmod(probe.c_str(), 0);
        become();
        std::FILE* file = std::fopen(probe.c_str(), "rb");
        const int error = errno;
        back();
        if (file) std::fclose(file);
        std::remove(probe.c_str());
        return !file && error == EACCES;
    }

private:
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Lets the ordinary user into every folder and file, as a data folder of the pilot's own is.
void openToEveryone(const std::string& root) {
    ::chmod(root.c_str(), 0755);
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        ::chmod(it->path().c_str(), it->is_directory() ? 0755 : 0644);
}

TEST(DamageCampaign, EveryUnreadableFileIsToldByNameWithTheReason) {
    DamageCampaignOrdinaryUser user;
    {
        TempFolder probe;
        if (!user.holds(probe.file("probe")))
            GTEST_SKIP() << "a file of mode 000 still reads here (the superuser without the right to check file "
                            "access as another user): unreadable files are not tried";
    }
    Tally tally;
    for (const std::string& file : northFilesAndFolders()) {
        DamageCampaignChartData data;
        openToEveryone(data.folder().path());
        const std::string path = file.empty() ? data.chartData() : data.path(file);
        ASSERT_EQ(::chmod(path.c_str(), 0), 0) << path;
        bool told = false;
        const std::string named = file.empty() ? "ChartData" : fileName(file);
        const Judged judged = judgeOpening(
            data, "unreadable " + named, {named, "Permission denied"}, told, [&] { user.become(); },
            [&] { user.back(); });
        tallyCase(tally, judged, told);
        ::chmod(path.c_str(), 0755);
    }
    printTally("files unreadable", tally, ::geteuid() == 0 ? " (checked as user 65534)" : "");
    expectClean(tally);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "$") + part;
    return text;
}

std::string northDescription(std::uint32_t version, const std::vector<std::string>& files,
                             const std::vector<std::string>& sums) {
    return "Type = DATA\nName = North\nVendor = Acme\nVersion = " + std::to_string(version) +
           "\nFileNames = " + joined(files) + "\nCheckSums = " + joined(sums) +
           "\nMirror = 127.0.0.1\nMirrorPrefix = /North/\nExpires = 2027-12-31\n";
}

// Data_North (the North of kTwoSets) is installed at version 1; the server offers version 2, the other North,
// whose files the mirror sends with one byte flipped at `flipAt` of `flipped` (none: as they are). Returns the
// messages and the finished box of the run.
struct DownloadRun {
    std::vector<std::string> messages;
    std::string finished;
    bool changed = false;  // the installed chart data changed
    Answers answers;       // of the chart data after the run
    std::vector<std::string> loadErrors;
};

DownloadRun downloadWithFlip(const std::string& flipped, std::size_t flipAt) {
    static const std::vector<std::string> files = {"ElementOffsets.dat", "Elements.dat", "Names.dat", "AreaLeafes.dat"};
    TempFolder foreign;
    std::string error;
    EXPECT_TRUE(chartgen::writeChartSets(kForeignNorth, foreign.path(), error)) << error;
    std::map<std::string, std::string> served;
    std::vector<std::string> sums;
    for (const std::string& file : files) {
        served["/North/" + file] = readFile(foreign.file("Acme_North/" + file));
        std::string why;
        sums.push_back(md5OfFile(foreign.file("Acme_North/" + file), why));
    }
    if (!flipped.empty()) {
        std::string& body = served["/North/" + flipped];
        body[flipAt] = static_cast<char>(body[flipAt] ^ 0x20);
    }
    LoopbackServer mirror(mirrorReplying([&served](const std::string& path) {
        const auto found = served.find(path);
        return found != served.end() ? okReply(found->second)
                                     : std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }));
    FakeDataServer server(catalogueThen(
        {{"Data_North", 2}}, frame(infoFile("Data_North", northDescription(2, files, sums))) + frame(infoFinished())));
    SessionHome home(server.port());
    home.settings.downloader.httpPort = mirror.port();
    IniFile dataIni(home.settings.dataIniPath);
    dataIni.setValue("", "Vendor", "Acme");
    dataIni.save(home.settings.dataIniPath);
    EXPECT_TRUE(chartgen::writeChartSets(kTwoSets, home.settings.folders.chartData, error)) << error;
    std::vector<std::string> zeros(files.size(), "0");
    home.writeDescription("Data_North", northDescription(1, files, zeros) + "Downloaded = 1\n");
    const std::map<std::string, std::string> before = snapshot(home.settings.folders.chartData);

    DownloadRun run;
    {
        RecordingUi ui;
        UpdateSession session(home.settings, &ui, nullptr);
        session.requestCheck();
        EXPECT_TRUE(runUntil(session, [&] { return ui.availableChanges > 0; }));
        session.requestDownload();
        EXPECT_TRUE(runUntil(session, [&] { return session.getState() == UpdateSession::kDownloading; }));
        for (int i = 0; i < 10 && session.getState() == UpdateSession::kDownloading; ++i) {
            session.getDownloader().runPass();
            session.update();
        }
        EXPECT_EQ(session.getState(), UpdateSession::kIdle);
        session.reloadData();
        run.messages = ui.messages;
        run.finished = ui.finished;
    }
    run.changed = snapshot(home.settings.folders.chartData) != before;
    ChartTestContext context(home.home.path());
    ExtendedChart chart(&context, true, nullptr, 1000, 8);
    run.answers = observe(chart);
    run.loadErrors = chart.getLoadErrors();
    return run;
}

TEST(DamageCampaign, EveryFileWithBytesFlippedInItsDownloadIsRefused) {
    // Without a flip the other North is installed: the run below refuses the flips, not the package.
    const DownloadRun intact = downloadWithFlip("", 0);
    EXPECT_TRUE(intact.messages.empty()) << intact.messages.front();
    EXPECT_NE(intact.finished.find("All downloads are finished"), std::string::npos) << intact.finished;
    EXPECT_TRUE(intact.changed);
    EXPECT_NE(intact.answers, wholeAnswers());

    const std::uint32_t seed = campaignSeed();
    std::mt19937 random(seed + 1);
    TempFolder foreign;
    std::string error;
    ASSERT_TRUE(chartgen::writeChartSets(kForeignNorth, foreign.path(), error)) << error;
    Tally tally;
    for (const char* file : {"ElementOffsets.dat", "Elements.dat", "Names.dat", "AreaLeafes.dat"}) {
        const std::size_t size = readFile(foreign.file(std::string("Acme_North/") + file)).size();
        for (int flip = 0; flip < kFlipsPerFile; ++flip) {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
            const std::string what = std::string(file) + " flipped at " + std::to_string(at);
            const DownloadRun run = downloadWithFlip(file, at);
            Judged judged;
            const bool told = run.messages.size() == 1u;
            judged.silent = !told || run.finished.find("All downloads are finished") != std::string::npos;
            judged.wrongFile = told && (run.messages[0].find("Data_North: the file " + std::string(file) +
                                                             " arrived damaged") == std::string::npos ||
                                        run.messages[0].find("will be offered again") == std::string::npos);
            judged.lost = run.changed || run.answers != wholeAnswers() || !run.loadErrors.empty();
            if (judged.silent) ADD_FAILURE() << what << ": silent: " << run.finished;
            if (judged.wrongFile) ADD_FAILURE() << what << ": " << run.messages[0];
            if (judged.lost) ADD_FAILURE() << what << ": the installed set changed";
            tallyCase(tally, judged, told);
        }
    }
    printTally("bytes flipped in a download", tally, ", seed " + std::to_string(seed + 1));
    expectClean(tally);
}

}  // namespace
}  // namespace altivue
