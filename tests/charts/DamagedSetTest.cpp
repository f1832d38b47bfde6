// Chart files are outside bytes: randomly damaged copies of a small set's files are read without a crash,
// an over-read or a runaway allocation (checked under the address sanitizer).

#include "charts/AreaTree.h"
#include "charts/ChartElementFactories.h"
#include "charts/ExtendedChart.h"
#include "charts/IChartElement.h"
#include "charts/NameTrie.h"
#include "charts/SubChart.h"
#include "core/ByteStream.h"
#include "core/IniFile.h"
#include "tests/charts/ChartTestContext.h"
#include "tests/charts/DamagedSetFixtures.h"
#include "tests/support/TestFiles.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>

using namespace altivue;
using altivue::test::kForeignNorth;
using altivue::test::kTwoSets;
using altivue::test::leafRecordStarts;
using altivue::test::writeChartData;
using altivue::testing_files::readFile;
using altivue::testing_files::TempFolder;
using altivue::testing_files::writeFile;

namespace {

const char* const kSet = R"(set|file=s.sci|Vendor=V|Location=S
airport|lat=47.37|lon=8.55|ident=LSZH|name=Zurich|freq=TWR:118.1,ATIS:128.525|rwy=14/32:3300:60,16/34:3700:60
vor|lat=47.4|lon=8.6|ident=KLO|name=Kloten|mhz=114|khz=850|fss=Zurich|tacan=95X
ndb|lat=47.5|lon=8.7|ident=ZH|freq=367
waypoint|lat=47.6|lon=8.8|ident=GIPOL
mark|lat=47.7|lon=8.9|name=Home|rem=a;          b
obstruction|lat=47.8|lon=9.0|agl=300|msl=2100|rem=mast
airspace|class=D|name=ZURICH CTR|top=4500|vertices=8.4:47.3;8.7:47.3;8.7:47.6;8.4:47.6
airway|startLon=8.5|startLat=47.3|endLon=9.5|endLat=48.0|name=UN850|mea=5000
)";

class Owner : public ISubChartOwner {
public:
    Owner() : factories(createChartElementFactories(nullptr)) {}
    IChartElementFactory* getElementFactory(std::int32_t type) override {
        return type >= 0 && type < 8 ? factories[static_cast<std::size_t>(type)].get() : nullptr;
    }
    IChartElement* getElement(std::int32_t) override { return nullptr; }

    std::vector<std::unique_ptr<IChartElementFactory>> factories;
};

std::string mutate(std::string bytes, std::mt19937& random) {
    std::uniform_int_distribution<int> kind(0, 3);
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = random() % bytes.size();
        switch (kind(random)) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes[at] = static_cast<char>(0xff);
                break;
            case 2:
                bytes.resize(at);
                break;
            default:
                bytes[at] = static_cast<char>(0x7f);
                break;
        }
    }
    return bytes;
}

}  // namespace

TEST(DamagedSetTest, EveryMutationOfEveryFileIsReadSafely) {
    TempFolder folder;
    std::string error;
    ASSERT_TRUE(chartgen::writeChartSets(kSet, folder.path(), error)) << error;
    const std::string set = folder.file("S");
    const std::string offsets = readFile(set + "/ElementOffsets.dat");
    const std::string elements = readFile(set + "/Elements.dat");
    const std::string names = readFile(set + "/Names.dat");
    const std::string leaves = readFile(set + "/AreaLeafes.dat");
    IniFile sci(folder.file("s.sci"));
    Owner owner;

    // The intact set reads every element back.
    {
        SubChart chart(&owner, sci, folder.path() + "/", 0);
        ASSERT_EQ(chart.getElementCount(), 8);
        for (std::int32_t i = 0; i < 8; ++i) EXPECT_NE(chart.readElement(i), nullptr) << i;
    }

    std::mt19937 random(12345);
    AreaTree tree;
    int intactReads = 0;
    for (int round = 0; round < 300; ++round) {
        writeFile(set + "/ElementOffsets.dat", round % 2 ? mutate(offsets, random) : offsets);
        writeFile(set + "/Elements.dat", mutate(elements, random));
        SubChart chart(&owner, sci, folder.path() + "/", 0);
        for (std::int32_t i = -1; i <= chart.getElementCount(); ++i) {
            std::unique_ptr<IChartElement> element = chart.readElement(i);
            if (element) {
                ++intactReads;
                element->getDisplayName(true, true);
                element->getDetailsText(false);
                for (std::int32_t n = 0; n < element->getNameCount(); ++n) element->getName(n);
                for (std::int32_t p = 0; p < element->getPointCount(); ++p) element->getPoint(p);
            }
        }
        const std::string namesBytes = mutate(names, random);
        NameTrie trie;
        ByteReader namesIn(namesBytes.data(), namesBytes.size());
        trie.load(namesIn, &chart);
        trie.findPrefix("", 1000000);
        const std::string leafBytes = mutate(leaves, random);
        tree.readAreaLeafes(std::vector<std::uint8_t>(leafBytes.begin(), leafBytes.end()), 0);
    }
    // Most mutations leave some records whole: the reader keeps serving them.
    EXPECT_GT(intactReads, 300);
}

namespace {

void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string u32s(std::initializer_list<std::uint32_t> values) {
    std::string bytes(values.size() * 4, '\0');
    std::size_t at = 0;
    for (std::uint32_t value : values) putU32(bytes, (at++) * 4, value);
    return bytes;
}

std::string flipByte(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    return bytes;
}

struct FileDamage {
    const char* what;
    const char* file;                                       // in the set's folder, or the .sci beside it
    std::function<std::string(const std::string&)> damage;  // none: the file becomes a folder
};

const std::vector<FileDamage>& fileDamages() {
    static const std::vector<FileDamage> cases = {
        {"flipped top byte of a cell number in the middle", "Acme_North/AreaLeafes.dat",
         [](std::string b) {
             const std::vector<std::size_t> starts = leafRecordStarts(b);
             return flipByte(b, starts[starts.size() / 2] + 3);
         }},
        {"bytes after the end record", "Acme_North/AreaLeafes.dat",
         [](std::string b) {
             return b + u32s({431576, 0, 7, 1, 0});
         }},
        {"end record cut from a cell number out of range", "Acme_North/AreaLeafes.dat",
         [](std::string b) {
             return b + u32s({0xffffffffu, 1, 7});
         }},
        {"index beyond the set's elements", "Acme_North/AreaLeafes.dat",
         [](std::string b) {
             return b + u32s({18179, 1, 7});
         }},
        {"count beyond the file", "Acme_North/AreaLeafes.dat",
         [](std::string b) {
             return b + u32s({18179, 1000});
         }},
        {"cut file", "Acme_North/AreaLeafes.dat", [](std::string b) { return b.substr(0, b.size() - 2); }},
        {"empty file", "Acme_North/AreaLeafes.dat", [](std::string) { return std::string(); }},
        {"cut to half", "Acme_North/ElementOffsets.dat", [](std::string b) { return b.substr(0, b.size() / 2); }},
        {"bytes after the table", "Acme_North/ElementOffsets.dat", [](std::string b) { return b + u32s({0}); }},
        {"count beyond the file", "Acme_North/ElementOffsets.dat",
         [](std::string b) {
             putU32(b, 4, 100);
             return b;
         }},
        // Not a set too large: the file holds no such table.
        {"count of 2,147,483,647", "Acme_North/ElementOffsets.dat",
         [](std::string b) {
             putU32(b, 4, 0x7fffffff);
             return b;
         }},
        {"flipped top byte of an offset", "Acme_North/ElementOffsets.dat",
         [](std::string b) { return flipByte(b, 8 + 4 * 3 + 3); }},
        {"empty file", "Acme_North/ElementOffsets.dat", [](std::string) { return std::string(); }},
        {"cut to half", "Acme_North/Elements.dat", [](std::string b) { return b.substr(0, b.size() / 2); }},
        {"flipped type byte of the first record", "Acme_North/Elements.dat",
         [](std::string b) { return flipByte(b, 3); }},
        {"cut file", "Acme_North/Names.dat", [](std::string b) { return b.substr(0, b.size() - 3); }},
        {"bytes after the tree", "Acme_North/Names.dat", [](std::string b) { return b + u32s({0}); }},
        {"flipped top byte of the root's child count", "Acme_North/Names.dat",
         [](std::string b) { return flipByte(b, 3); }},
        {"empty description", "North.sci", [](std::string) { return std::string(); }},
        {"description cut in its location", "North.sci",
         [](std::string b) { return b.substr(0, b.find("Location") + std::string("Location = Acme_No").size()); }},
        {"description cut before its vendor", "North.sci", [](std::string b) { return b.substr(0, b.find("Vendor")); }},
        // Cut inside its last field, the description would still name a vendor and an area: other ones.
        {"description cut in its vendor", "North.sci",
         [](std::string) { return std::string("AreaName = North\nLocation = Acme_North\nVendor = Ac"); }},
        {"description cut in its area name", "North.sci",
         [](std::string) { return std::string("Vendor = Acme\nLocation = Acme_North\nAreaName = No"); }},
        {"a folder in place of the description", "North.sci", nullptr},
    };
    return cases;
}

}  // namespace

// Every damage of every file of a set is told once, naming the set and the file, by the chart database that
// opens it; the other set of the vendor stays whole.
TEST(DamagedSetTest, EveryDamagedFileIsToldByTheChartLoader) {
    for (const FileDamage& c : fileDamages()) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.what);
        TempFolder folder;
        std::string error;
        const std::string chartData = writeChartData(folder, "Acme", kTwoSets, error);
        ASSERT_FALSE(chartData.empty()) << error;
        const std::string path = chartData + "/" + c.file;
        if (c.damage) {
            writeFile(path, c.damage(readFile(path)));
        } else {
            ASSERT_EQ(std::remove(path.c_str()), 0);
            ASSERT_EQ(::mkdir(path.c_str(), 0770), 0);
        }

        test::ChartTestContext context(folder.path());
        ExtendedChart chart(&context, true, nullptr, 1000, 8);
        // What a pilot does with the set: every element by index, the world, a radius and a name.
        const std::int32_t north = chart.getCurrentSets() && !chart.getCurrentSets()->empty() &&
                                           (*chart.getCurrentSets())[0]->getAreaName() == "North"
                                       ? (*chart.getCurrentSets())[0]->getElementCount()
                                       : 0;
        for (std::int32_t i = 0; i < north; ++i) chart.getElement(i);
        chart.getElementsInRadius(false, 8.6, 47.5, 60);
        chart.findByName("Z", 100);

        const std::string file = std::filesystem::path(c.file).filename().string();
        EXPECT_EQ(chart.getLoadErrors().size(), 1u);
        const std::string message = chart.getLoadErrors().empty() ? std::string() : chart.getLoadErrors()[0];
        const std::string set = file == "North.sci" ? "North" : "Acme North";
        EXPECT_EQ(message.find("Error: Chart data set " + set + " is damaged ("), 0u) << message;
        EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_NE(message.find("Please download it again"), std::string::npos) << message;
        EXPECT_EQ(message.find("South"), std::string::npos) << message;

        const auto* sets = chart.getCurrentSets();
        if (!sets || sets->empty() || sets->back()->getAreaName() != "South") {
            ADD_FAILURE() << "the set South is not served";
            continue;
        }
        const std::int32_t base = static_cast<std::int32_t>(sets->size() - 1) << 20;
        EXPECT_EQ(chart.findByName("LSGS", 10), std::vector<std::int32_t>{base});
        const std::vector<std::int32_t> near = chart.getElementsInRadius(false, 7.55, 46.55, 10);
        EXPECT_EQ(std::set<std::int32_t>(near.begin(), near.end()), (std::set<std::int32_t>{base, base + 1}));
    }
}

namespace {

struct FileLoss {
    const char* what;
    const char* file;                                   // in ChartData
    std::function<void(const std::string& path)> lose;  // makes the file unreadable
    std::vector<std::string> told;                      // in the message
    std::vector<std::string> notTold;                   // files the message must not blame
};

void removeFile(const std::string& path) {
    ASSERT_EQ(std::remove(path.c_str()), 0) << path;
}

void folderInstead(const std::string& path) {
    removeFile(path);
    ASSERT_EQ(::mkdir(path.c_str(), 0770), 0) << path;
}

void noRights(const std::string& path) {
    ASSERT_EQ(::chmod(path.c_str(), 0), 0) << path;
}

}  // namespace

// A file of a set that is missing or cannot be read is told by its own name with the system's reason; the
// other set of the vendor stays whole.
TEST(DamagedSetTest, MissingOrUnreadableFilesAreToldByNameWithTheReason) {
    const std::string missing = "No such file or directory";
    const std::vector<FileLoss> cases = {
        {"missing", "Acme_North/AreaLeafes.dat", removeFile, {"AreaLeafes.dat: " + missing}, {}},
        {"missing", "Acme_North/Names.dat", removeFile, {"Names.dat: " + missing}, {}},
        // The set then holds no elements: its leaves and names are not blamed for naming them.
        {"missing",
         "Acme_North/ElementOffsets.dat",
         removeFile,
         {"ElementOffsets.dat: " + missing},
         {"AreaLeafes.dat", "Names.dat"}},
        {"missing", "Acme_North/Elements.dat", removeFile, {"Elements.dat: " + missing}, {"ElementOffsets.dat"}},
        {"a folder in its place", "Acme_North/AreaLeafes.dat", folderInstead, {"AreaLeafes.dat: Is a directory"}, {}},
        {"a folder in its place", "Acme_North/Names.dat", folderInstead, {"Names.dat: Is a directory"}, {}},
        {"a folder in its place",
         "Acme_North/ElementOffsets.dat",
         folderInstead,
         {"ElementOffsets.dat: Is a directory"},
         {"AreaLeafes.dat"}},
        {"no rights",
         "Acme_North/ElementOffsets.dat",
         noRights,
         {"ElementOffsets.dat: Permission denied"},
         {"AreaLeafes.dat"}},
        {"no rights", "Acme_North/AreaLeafes.dat", noRights, {"AreaLeafes.dat: Permission denied"}, {}},
        {"missing",
         "Acme_North",
         [](const std::string& path) { ASSERT_GT(std::filesystem::remove_all(path), 0u); },
         {"North.sci: its set folder Acme_North: " + missing},
         {}},
        // Which description named the folder is not known once it is gone: the folder is told.
        {"missing", "North.sci", removeFile, {"(Acme_North: no description (.sci) names this set folder)"}, {}},
    };
    for (const FileLoss& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.what);
        // Rights do not bind the superuser.
        if (::geteuid() == 0 && std::string(c.what) == "no rights") continue;
        TempFolder folder;
        std::string error;
        const std::string chartData = writeChartData(folder, "Acme", kTwoSets, error);
        ASSERT_FALSE(chartData.empty()) << error;
        c.lose(chartData + "/" + c.file);

        test::ChartTestContext context(folder.path());
        ExtendedChart chart(&context, true, nullptr, 1000, 8);
        chart.getElementsInRadius(false, 8.6, 47.5, 60);
        chart.findByName("Z", 100);

        ASSERT_EQ(chart.getLoadErrors().size(), 1u);
        const std::string& message = chart.getLoadErrors()[0];
        const std::map<std::string, std::string> setOfFile = {{"Acme_North", "North"}, {"North.sci", "Acme_North"}};
        const std::string set = setOfFile.count(c.file) ? setOfFile.at(c.file) : "Acme North";
        EXPECT_EQ(message.find("Error: Chart data set " + set + " is damaged ("), 0u) << message;
        for (const std::string& part : c.told) EXPECT_NE(message.find(part), std::string::npos) << message;
        for (const std::string& part : c.notTold) EXPECT_EQ(message.find(part), std::string::npos) << message;
        EXPECT_EQ(message.find("South"), std::string::npos) << message;

        const auto* sets = chart.getCurrentSets();
        ASSERT_TRUE(sets && !sets->empty() && sets->back()->getAreaName() == "South");
        const std::int32_t base = static_cast<std::int32_t>(sets->size() - 1) << 20;
        EXPECT_EQ(chart.findByName("LSGS", 10), std::vector<std::int32_t>{base});
        const std::vector<std::int32_t> near = chart.getElementsInRadius(false, 7.55, 46.55, 10);
        EXPECT_EQ(std::set<std::int32_t>(near.begin(), near.end()), (std::set<std::int32_t>{base, base + 1}));
    }
}

// Without the chart data folder no set is served; the pilot is told why, with the system's reason.
TEST(DamagedSetTest, AChartDataFolderThatCannotBeListedIsTold) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> lose;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string& path) { ASSERT_GT(std::filesystem::remove_all(path), 0u); },
         "No such file or directory"},
        {"a file in its place",
         [](const std::string& path) {
             ASSERT_GT(std::filesystem::remove_all(path), 0u);
             writeFile(path, "x");
         },
         "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        std::string error;
        const std::string chartData = writeChartData(folder, "Acme", kTwoSets, error);
        ASSERT_FALSE(chartData.empty()) << error;
        c.lose(chartData);
        test::ChartTestContext context(folder.path());
        ExtendedChart chart(&context, true, nullptr, 1000, 8);
        EXPECT_EQ(chart.getLoadErrors(),
                  std::vector<std::string>{"Error: The chart data folder ChartData cannot be read (" + c.reason +
                                           "): the map and name search show no chart data. Please check the folder "
                                           "or download the data again.\n"});
        EXPECT_EQ(chart.getElementCount(), 0u);
    }
}

namespace {

struct FileSwap {
    std::vector<std::string> files;  // copied from the foreign North into Acme_North
    std::vector<std::string> told;   // in the message
    bool namesServed;                // North's names still lead to its elements
    bool areasServed;                // North's elements are still found by area
};

// Global indices of the set in the results.
std::vector<std::int32_t> ofSet(const std::vector<std::int32_t>& indices, std::int32_t set) {
    std::vector<std::int32_t> out;
    for (std::int32_t index : indices)
        if (index >= 0 && index >> 20 == set) out.push_back(index);
    return out;
}

// Whether one of the element's names holds the text, letters compared without case.
bool bearsName(IChartElement& element, const std::string& text) {
    for (std::int32_t i = 0; i < element.getNameCount(); ++i) {
        std::string name = element.getName(i);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// A file swapped in from another set under the same name is valid alone but disagrees with the set's other
// files: the set's damaged part is dropped and the pilot is told the set and the file, once; no search then
// leads to an element without the name searched for, and the other set stays whole.
TEST(DamagedSetTest, FilesOfAnotherSetAreToldAndTheirPartDropped) {
    const std::vector<FileSwap> cases = {
        {{"Names.dat"}, {"Names.dat"}, false, true},
        {{"AreaLeafes.dat"}, {"AreaLeafes.dat"}, true, false},
        {{"Names.dat", "AreaLeafes.dat"}, {"Names.dat", "AreaLeafes.dat"}, false, false},
        // The index files then disagree with the elements: they cannot tell which side came from elsewhere.
        {{"ElementOffsets.dat", "Elements.dat"}, {"Names.dat", "AreaLeafes.dat", "Elements.dat"}, false, false},
        {{"ElementOffsets.dat"}, {"ElementOffsets.dat"}, false, false},
        {{"Elements.dat"}, {"Elements.dat"}, false, false},
    };
    TempFolder foreign;
    std::string error;
    ASSERT_TRUE(chartgen::writeChartSets(kForeignNorth, foreign.path(), error)) << error;
    for (const FileSwap& c : cases) {
        std::string swapped;
        for (const std::string& file : c.files) swapped += file + " ";
        SCOPED_TRACE(swapped);
        TempFolder folder;
        const std::string chartData = writeChartData(folder, "Acme", kTwoSets, error);
        ASSERT_FALSE(chartData.empty()) << error;
        for (const std::string& file : c.files)
            writeFile(chartData + "/Acme_North/" + file, readFile(foreign.file("Acme_North/" + file)));

        test::ChartTestContext context(folder.path());
        ExtendedChart chart(&context, true, nullptr, 1000, 8);
        const auto* sets = chart.getCurrentSets();
        ASSERT_TRUE(sets && sets->size() == 2u && sets->back()->getAreaName() == "South");
        EXPECT_EQ(chart.getLoadErrors().size(), 1u) << "told at opening";
        // Every name search and an area search over both sets, as a pilot would make them.
        std::vector<std::int32_t> nearNorth = chart.getElementsInRadius(false, 8.6, 47.5, 60);
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            const std::string prefix(1, letter);
            for (std::int32_t index : chart.findByName(prefix, 1000)) {
                IChartElement* element = chart.getElement(index);
                if (!element) {
                    ADD_FAILURE() << prefix << " finds " << index << ", which cannot be read";
                    continue;
                }
                EXPECT_TRUE(bearsName(*element, prefix)) << prefix << " finds " << element->getDisplayName(true, true);
            }
        }
        nearNorth = chart.getElementsInRadius(false, 8.6, 47.5, 60);

        EXPECT_EQ(chart.getLoadErrors().size(), 1u);
        const std::string message = chart.getLoadErrors().empty() ? std::string() : chart.getLoadErrors()[0];
        EXPECT_EQ(message.find("Error: Chart data set Acme North is damaged ("), 0u) << message;
        for (const std::string& file : c.told) EXPECT_NE(message.find(file), std::string::npos) << message;
        EXPECT_EQ(message.find("South"), std::string::npos) << message;

        // GIPOL is North's element 3 and lies at 8.8 E 47.6 N.
        EXPECT_EQ(chart.findByName("GIPOL", 10),
                  c.namesServed ? std::vector<std::int32_t>{3} : std::vector<std::int32_t>{});
        EXPECT_EQ(ofSet(chart.getElementsInRadius(false, 8.8, 47.6, 1), 0),
                  c.areasServed ? std::vector<std::int32_t>{3} : std::vector<std::int32_t>{});
        if (!c.areasServed) EXPECT_EQ(ofSet(nearNorth, 0), std::vector<std::int32_t>{});
        const std::int32_t south = 1 << 20;
        EXPECT_EQ(chart.findByName("LSGS", 10), std::vector<std::int32_t>{south});
        const std::vector<std::int32_t> near = chart.getElementsInRadius(false, 7.55, 46.55, 10);
        EXPECT_EQ(std::set<std::int32_t>(near.begin(), near.end()), (std::set<std::int32_t>{south, south + 1}));
    }
}

// Sets written whole raise no message, however they are searched: a check that flags an intact set is a fault
// too. Two sets of a few thousand elements over one region, searched by every letter and pair of letters and
// around every element.
TEST(DamagedSetTest, WholeSetsRaiseNoMessage) {
    TempFolder folder;
    std::string error;
    const std::string chartData =
        writeChartData(folder, "Synth", chartgen::syntheticList(3000, 7, "Synth", "Synth_A"), error);
    ASSERT_FALSE(chartData.empty()) << error;
    ASSERT_TRUE(chartgen::writeChartSets(chartgen::syntheticList(2000, 8, "Synth", "Synth_B", true), chartData, error))
        << error;
    test::ChartTestContext context(folder.path());
    ExtendedChart chart(&context, true, nullptr, 10000, 8);
    ASSERT_EQ(chart.getElementCount(), 5000u);
    std::size_t found = 0;
    for (char a = 'A'; a <= 'Z'; ++a) {
        found += chart.findByName(std::string(1, a), 100000).size();
        for (char b = 'A'; b <= 'Z'; ++b) found += chart.findByName(std::string{a, b}, 10).size();
    }
    EXPECT_GT(found, 5000u);
    const auto* sets = chart.getCurrentSets();
    ASSERT_TRUE(sets && sets->size() == 2u);
    std::size_t near = 0;
    for (std::int32_t s = 0; s < 2; ++s)
        for (std::int32_t i = 0; i < (*sets)[static_cast<std::size_t>(s)]->getElementCount(); i += 7) {
            const Vector2d p = chart.getElement((s << 20) + i)->getPosition();
            near += chart.getElementsInRadius(false, p.X, p.Y, 5).size();
        }
    EXPECT_GT(near, 700u);
    EXPECT_EQ(chart.getLoadErrors(), std::vector<std::string>{});
}

namespace {

// A synthetic set and a copy of its list in which one waypoint has another ident and lies far away: the
// copy's names and leaves differ from the set's elements in that one entry only.
struct OneEntryApart {
    std::string list;
    std::string variant;
    std::string ident;  // the waypoint's own ident
};

OneEntryApart oneEntryApart() {
    OneEntryApart lists;
    lists.list = chartgen::syntheticList(3000, 7, "Synth", "Synth_A");
    lists.variant = lists.list;
    const std::size_t line = lists.variant.find("\nwaypoint|") + 1;
    const std::size_t end = lists.variant.find('\n', line);
    const std::size_t ident = lists.variant.find("|ident=", line) + 7;
    lists.ident = lists.variant.substr(ident, lists.variant.find('|', ident) - ident);
    lists.variant.replace(line, end - line, "waypoint|lat=60.2|lon=20.2|ident=QQQQQ|pub=1");
    return lists;
}

}  // namespace

// An entry that a sample at opening may miss is checked when a search reads its element: the set's names or
// leaves are then dropped and the pilot is told, once.
TEST(DamagedSetTest, AnEntryOfAnotherSetIsToldWhenASearchReachesIt) {
    const OneEntryApart lists = oneEntryApart();
    TempFolder foreign;
    std::string error;
    ASSERT_TRUE(chartgen::writeChartSets(lists.variant, foreign.path(), error)) << error;
    for (const char* file : {"Names.dat", "AreaLeafes.dat"}) {
        SCOPED_TRACE(file);
        TempFolder folder;
        const std::string chartData = writeChartData(folder, "Synth", lists.list, error);
        ASSERT_FALSE(chartData.empty()) << error;
        writeFile(chartData + "/Synth_A/" + file, readFile(foreign.file(std::string("Synth_A/") + file)));

        test::ChartTestContext context(folder.path());
        ExtendedChart chart(&context, true, nullptr, 10000, 8);
        // Found neither at opening nor by searches away from the entry.
        const Vector2d first = chart.getElement(0)->getPosition();
        const std::vector<std::int32_t> before = chart.getElementsInRadius(false, first.X, first.Y, 20);
        EXPECT_FALSE(before.empty());
        EXPECT_FALSE(chart.findByName("ED", 1000).empty());
        EXPECT_EQ(chart.getLoadErrors(), std::vector<std::string>{});

        // The search that reaches the entry.
        EXPECT_EQ(chart.findByName("QQQQQ", 10), std::vector<std::int32_t>{});
        EXPECT_EQ(chart.getElementsInRadius(false, 20.2, 60.2, 10), std::vector<std::int32_t>{});
        EXPECT_EQ(chart.getLoadErrors().size(), 1u);
        const std::string message = chart.getLoadErrors().empty() ? std::string() : chart.getLoadErrors()[0];
        EXPECT_EQ(message.find("Error: Chart data set Synth Europe is damaged (" + std::string(file) +
                               ": does not match Elements.dat)"),
                  0u)
            << message;

        // The damaged part is dropped, the rest of the set still served.
        const bool names = std::string(file) == "Names.dat";
        EXPECT_EQ(chart.findByName("ED", 1000).empty(), names);
        EXPECT_EQ(chart.getElementsInRadius(false, first.X, first.Y, 20).empty(), !names);
        EXPECT_NE(chart.getElement(0), nullptr);
        EXPECT_EQ(chart.getLoadErrors().size(), 1u);
    }
}
