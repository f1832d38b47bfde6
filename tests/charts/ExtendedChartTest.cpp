// The chart database over data sets written by the set writer: indices, vendors, queries, damaged sets
// and custom elements.

#include "charts/AirportElement.h"
#include "charts/ChartElementFactories.h"
#include "charts/ExtendedChart.h"
#include "charts/MarkElement.h"
#include "core/FileTree.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "tests/charts/ChartTestContext.h"
#include "tests/support/TestFiles.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <map>

using namespace altivue;
using altivue::testing_files::readFile;
using altivue::testing_files::TempFolder;
using altivue::testing_files::writeFile;

namespace {

using Ids = std::vector<std::int32_t>;

// Two vendors: Acme with the sets a2 and B1 (a2 numbers first), and Zulu with one.
const char* const kExtendedList = R"(# fixture
set|file=B1.sci|Vendor=Acme|AreaName=North|ChartVersion=7|Expires=2027/1/31|Location=Acme_North/
airport|lat=47.37|lon=8.55|ident=LSZH|name=Zurich|freq=TWR:118.1
vor|lat=47.37|lon=8.55|ident=KLO|mhz=114|khz=850
airport|lat=47.38|lon=8.56|ident=LSXH|name=Heli Base|private=1|heli=1
waypoint|lat=47.5|lon=8.0|ident=EDDFX
set|file=a2.sci|Vendor=Acme|AreaName=South|Expires=-|Location=Acme_South
mark|lat=46.0|lon=7.0|name=Alpha
airport|lat=46.5|lon=7.5|ident=EDDF|name=Frankfurt
airport|lat=46.6|lon=7.6|ident=EDDK|name=Koeln
set|file=zulu.sci|Vendor=Zulu|AreaName=All|Expires=bad|Location=Zulu_All
ndb|lat=10|lon=10|ident=ZZ|freq=400
)";

// Each test gets a fresh temporary folder laid out as the chart expects it. The usual order is to
// write sets, custom elements or a changed data.ini first, then call open(), because a chart
// builds its indices from the files it finds at that point.
class ExtendedChartTest : public ::testing::Test {
protected:
    // Runs after the members are built, so folder already exists and context has taken its path
    // before the subfolders are made.
    void SetUp() override {
        chartData = folder.file("ChartData");
        customs = folder.file("customElements");
        ::mkdir(chartData.c_str(), 0770);
        ::mkdir(customs.c_str(), 0770);
        ::mkdir(folder.file("data").c_str(), 0770);
        // Preselects the vendor for later open() calls; a test that wants another choice
        // overwrites this file before opening.
        writeFile(folder.file("data/data.ini"), "Vendor = Acme\n");
    }

    // A failing ASSERT leaves only this helper, not the calling test, which then goes on without
    // its sets.
    void writeSets(const std::string& list) {
        std::string error;
        ASSERT_TRUE(chartgen::writeChartSets(list, chartData, error)) << error;
    }

    // Each call builds an independent chart from the files on disk, so opening again shows what a
    // restart would load. The chart is handed the address of context and has to be gone before the
    // fixture is.
    std::unique_ptr<ExtendedChart> open(std::int32_t capacity = 200000) {
        return std::make_unique<ExtendedChart>(&context, true, nullptr, capacity, 80);
    }

    // Custom indices are negative and the minus sign is part of the file name: index -1 gives
    // e-1.ini.
    void writeCustom(std::int32_t index, const std::string& text) {
        writeFile(customs + "/e" + std::to_string(index) + ".ini", text);
    }

    // Gives a text for a null element too, so a missing element shows up as a failed comparison
    // instead of a crash.
    std::string displayName(ExtendedChart& chart, std::int32_t index) {
        IChartElement* element = chart.getElement(index);
        return element ? element->getDisplayName(true, false) : "(none)";
    }

    // Must stay declared before context, whose initializer calls folder.path(); members are built
    // in the order of their declaration and destroyed in reverse.
    TempFolder folder;
    std::string chartData;
    std::string customs;
    test::ChartTestContext context{folder.path()};
};

}  // namespace

// A global index holds the set number above bit 20 and the element number in the low 20 bits.
// Folding case puts a2.sci before B1.sci, though plain byte order would put 'B' first. So South is
// set 0 with the indices 0 to 2, and North is set 1, starting at 1 << 20 = 1048576.
TEST_F(ExtendedChartTest, GlobalIndicesFollowTheFoldedOrderOfTheSciFiles) {
    writeSets(kExtendedList);
    auto chart = open();
    EXPECT_EQ(chart->getCurrentVendorName(), "Acme");
    // Three elements of South and four of North; Zulu's single one is not counted while Acme is
    // selected.
    EXPECT_EQ(chart->getElementCount(), 7u);
    const auto* sets = chart->getCurrentSets();
    ASSERT_EQ(sets->size(), 2u);
    EXPECT_EQ((*sets)[0]->getAreaName(), "South");
    EXPECT_EQ((*sets)[1]->getChartVersion(), 7);
    EXPECT_EQ((*sets)[1]->getExpiryYear(), 2027u);
    // South's expiry is given as "-", which reads as year 0.
    EXPECT_EQ((*sets)[0]->getExpiryYear(), 0u);
    // The list gives this location with a trailing slash, and the chart returns it without one.
    EXPECT_EQ((*sets)[1]->getLocation(), chartData + "/Acme_North");

    EXPECT_EQ(displayName(*chart, 0), "Alpha - Mark");
    EXPECT_EQ(displayName(*chart, 1 << 20), "LSZH - Zurich - Airport");
    // KLO has no name in the list; the empty part keeps both of its separators.
    EXPECT_EQ(displayName(*chart, (1 << 20) | 1), "KLO -  - VOR");
    // North has the elements 0 to 3, so 4 is the first index past its end.
    EXPECT_EQ(chart->getElement((1 << 20) | 4), nullptr);
    // The largest set number a positive 32-bit index can hold, followed by the first number past
    // the two sets present. Both must give null, not a read beyond the list of sets.
    EXPECT_EQ(chart->getElement(2047 << 20), nullptr);
    EXPECT_EQ(chart->getElement(2 << 20), nullptr);
    // Negative indices belong to custom elements, and none exist here.
    EXPECT_EQ(chart->getElement(-1), nullptr);
    // Cached: the same object until the cache lets it go.
    EXPECT_EQ(chart->getElement(0), chart->getElement(0));
}

TEST_F(ExtendedChartTest, VendorChoice) {
    writeSets(kExtendedList);
    writeFile(folder.file("data/data.ini"), "Vendor = Nobody\n");
    auto chart = open();
    EXPECT_EQ(chart->getCurrentVendorName(), "Acme");  // the smallest name
    EXPECT_EQ(chart->getVendorCount(), 2);
    EXPECT_EQ(chart->getVendorName(1), "Zulu");
    // An index past the last vendor gives an empty name.
    EXPECT_EQ(chart->getVendorName(2), "");
    EXPECT_EQ(chart->getCurrentVendorIndex(), 0);

    // The pointer serves as a probe: getting the same object back after selecting the current
    // vendor shows that the cache was kept.
    IChartElement* cached = chart->getElement(0);
    chart->selectVendor(0);
    EXPECT_EQ(chart->getElement(0), cached);  // nothing cleared
    EXPECT_EQ(context.procedureClears, 0);

    chart->selectVendor(1);
    // A real switch clears the procedures once and numbers the elements anew: index 0 was Acme's
    // mark and is now Zulu's NDB.
    EXPECT_EQ(context.procedureClears, 1);
    EXPECT_EQ(chart->getCurrentVendorName(), "Zulu");
    EXPECT_EQ(chart->getElementCount(), 1u);
    EXPECT_EQ(displayName(*chart, 0), "ZZ -  - NDB");
    EXPECT_EQ(chart->findByName("ZZ", 10), Ids{0});
    // The name index is rebuilt with the switch, so Acme's EDDF and EDDK are no longer found.
    EXPECT_EQ(chart->findByName("EDD", 10), Ids{});
    // An expiry that cannot be read as a date, here "bad", gives the year 2999, unlike the 0 that
    // "-" gives.
    EXPECT_EQ((*chart->getCurrentSets())[0]->getExpiryYear(), 2999u);

    writeFile(folder.file("data/data.ini"), "Vendor = Zulu\n");
    EXPECT_EQ(open()->getCurrentVendorName(), "Zulu");
}

// Custom elements do not depend on a vendor: with ChartData empty the vendor index is -1 and index
// 0 gives null, yet the element -1 is loaded and can be searched.
TEST_F(ExtendedChartTest, NoDataSetsStillServeCustomElements) {
    writeCustom(-1, "Type = MARK\nName = Home\nLong = 8\nLat = 47\n");
    auto chart = open();
    EXPECT_EQ(chart->getCurrentVendorName(), "n/A");
    EXPECT_EQ(chart->getCurrentVendorIndex(), -1);
    EXPECT_EQ(chart->getElementCount(), 0u);
    EXPECT_EQ(chart->getElement(0), nullptr);
    EXPECT_EQ(chart->getCustomElementCount(), 1u);
    EXPECT_EQ(chart->findByName("HOME", 10), Ids{-1});
}

TEST_F(ExtendedChartTest, NameSearchWithItsLimitRule) {
    writeSets(kExtendedList);
    auto chart = open();
    // Hits come in the order of the names, not of the sets: both ids under EDDF, one from each
    // set, precede South's EDDK with id 2.
    EXPECT_EQ(chart->findByName("EDD", 10), (Ids{1, (1 << 20) | 3, 2}));
    // The name EDDFX of the other set shares the node EDDF with the airport.
    EXPECT_EQ(chart->findByName("EDDF", 10), (Ids{1, (1 << 20) | 3}));
    // The limit acts in two ways. EDDF has two hits and a limit of 1 keeps the first, while the
    // shorter EDD has three hits and a limit of 2 gives an empty list instead of the first two.
    EXPECT_EQ(chart->findByName("EDDF", 1), Ids{1});
    EXPECT_EQ(chart->findByName("EDD", 2), Ids{});
    // The name of an airport is indexed beside its ident, in upper case: "Zurich" is found as
    // ZURICH.
    EXPECT_EQ(chart->findByName("ZURICH", 10), Ids{1 << 20});
}

TEST_F(ExtendedChartTest, RadiusQueries) {
    writeSets(kExtendedList);
    auto chart = open();
    const std::int32_t zurich = 1 << 20, klo = zurich | 1, heli = zurich | 2;
    Ids all = chart->getElementsInRadius(false, 8.55, 47.37, 10);
    // The tests count occurrences because a result can hold the same id several times, once for
    // each leaf the element is filed in.
    EXPECT_EQ(std::count(all.begin(), all.end(), zurich), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), klo), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), heli), 0);  // private heliports are never listed
    // With true only airports are returned: the VOR at the very same position drops out.
    EXPECT_EQ(chart->getElementsInRadius(true, 8.55, 47.37, 10), Ids{zurich});
    // EDDFX lies 25 NM away from the airport; beyond 20 NM, within 30 NM.
    Ids near = chart->getElementsInRadius(false, 8.55, 47.37, 20);
    EXPECT_EQ(std::count(near.begin(), near.end(), zurich | 3), 0);
    // It lies on the corner of four leaves and is filed in each: the list names it once per leaf.
    Ids far = chart->getElementsInRadius(false, 8.55, 47.37, 30);
    EXPECT_EQ(std::count(far.begin(), far.end(), zurich | 3), 4);
    // Longitudes west of 0 find the cells east of 180.
    EXPECT_EQ(chart->getElementsInRadius(false, 8.55 - 360, 47.37, 10),
              chart->getElementsInRadius(false, 8.55, 47.37, 10));
}

TEST_F(ExtendedChartTest, RadiusRectangleWidensWithLatitude) {
    // At 70 degrees north a degree of longitude is 38 km: the airport 0.9 degrees east lies 34 km (18.3 NM)
    // away, in a leaf that a rectangle as wide as 20 NM of latitude would miss.
    writeSets("set|file=n.sci|Vendor=Acme|Location=N\nairport|lat=70.2|lon=10.95|ident=ENXX|name=North\n");
    auto chart = open();
    // The two radii bracket the distance of 18.3 NM. 20 NM are 0.33 degrees of latitude, which
    // would end the rectangle at 10.38; divided by cos 70.2 = 0.339 they are 0.98 degrees,
    // reaching 11.03 and so past 10.95. At 18 NM the airport must be missing, so the distance
    // itself counts and not just the rectangle.
    for (const auto& [radius, found] : {std::pair<double, Ids>{20, Ids{0}}, {18, Ids{}}})
        EXPECT_EQ(chart->getElementsInRadius(true, 10.05, 70.2, radius), found) << radius;
}

// Ids in a names file are local to their set, so 0 has to come back as 1 << 20. Negative ids name
// custom elements, which belong to no set, and must come back unchanged.
TEST_F(ExtendedChartTest, NegativeIdsOfANamesFileStayAsTheyAre) {
    writeSets(kExtendedList);
    // Names.dat of sub-chart 1 naming its element 0 and the custom element -1.
    chartgen::TrieNode names;
    names.add("LSZH", 0);
    names.add("HOME", -1);
    chartgen::Bytes bytes;
    names.write(bytes);
    // Replaces the names file of the set writer, so only LSZH and HOME are left in North.
    writeFile(chartData + "/Acme_North/Names.dat", std::string(bytes.data.begin(), bytes.data.end()));
    // The element is not called Home, so a hit for HOME can come only from the names file.
    writeCustom(-1, "Type = MARK\nName = Elsewhere\nLong = 8\nLat = 47\n");
    auto chart = open();
    EXPECT_EQ(chart->findByName("HOME", 10), Ids{-1});
    EXPECT_EQ(chart->findByName("LSZH", 10), Ids{1 << 20});
}

TEST_F(ExtendedChartTest, NamesLongerThanAnyLimitKeepTheirSetSearchable) {
    // The long name must neither count as damage nor hide the other names of its set. The waypoint
    // is record 0 and the airport record 1, which are the ids expected below.
    const std::string longName(300, 'Q');
    writeSets("set|file=l.sci|Vendor=Acme|Location=L\nwaypoint|lat=47|lon=8|ident=" + longName +
              "\nairport|lat=46|lon=7|ident=EDDF|name=Frankfurt\n");
    auto chart = open();
    EXPECT_EQ(chart->findByName("EDDF", 10), Ids{1});
    EXPECT_EQ(chart->findByName(longName, 10), Ids{0});
    EXPECT_EQ(chart->findByName("QQQ", 10), Ids{0});
    EXPECT_TRUE(chart->getLoadErrors().empty());
}

// Two damaged files of one set are gathered into a single message that names the set and both
// files; the intact set South must not appear in it.
TEST_F(ExtendedChartTest, DamagedIndexFilesAreToldOncePerSet) {
    writeSets(kExtendedList);
    const std::string north = chartData + "/Acme_North/";
    std::string names = readFile(north + "Names.dat");
    // names keeps the complete content, so the later cut of 7 bytes starts from the whole file
    // again and leaves a different damaged file.
    writeFile(north + "Names.dat", names.substr(0, names.size() - 3));
    const std::string leaves = readFile(north + "AreaLeafes.dat");
    writeFile(north + "AreaLeafes.dat", leaves.substr(0, leaves.size() - 2));
    auto chart = open();
    ASSERT_EQ(chart->getLoadErrors().size(), 1u);
    const std::string& message = chart->getLoadErrors()[0];
    for (const char* part : {"Acme North", "Names.dat", "AreaLeafes.dat"})
        EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    EXPECT_EQ(message.find("South"), std::string::npos);
    // Rebuilding the indices for a vendor switch, and the next configuration load, tell nothing new.
    chart->selectVendor(1);
    chart->selectVendor(0);
    EXPECT_EQ(chart->getLoadErrors().size(), 1u);
    // The old chart is destroyed first, so the silence of the next one shows that the record of
    // what was told outlives the chart object.
    chart.reset();
    EXPECT_TRUE(open()->getLoadErrors().empty());
    // A file damaged anew is told again.
    writeFile(north + "Names.dat", names.substr(0, names.size() - 7));
    chart = open();
    ASSERT_EQ(chart->getLoadErrors().size(), 1u);
    EXPECT_NE(chart->getLoadErrors()[0].find("Names.dat"), std::string::npos);
}

// The log is for messages: loading sound sets tells nothing beyond the log's own first line.
TEST_F(ExtendedChartTest, LoadingSoundSetsWritesNothingToTheLog) {
    writeSets(kExtendedList);
    ::mkdir(folder.file("Images").c_str(), 0770);  // made by the program's first start, as ChartData
    const std::string logs = folder.file("logs/");
    ::mkdir(logs.c_str(), 0770);
    {
        // The logger lives in a block of its own and is declared before the chart: the chart goes
        // first, then the logger, and only then is the log read.
        Logger logger(logs);
        auto chart = open();
        chart->selectVendor(1);
        chart->selectVendor(0);
    }
    EXPECT_EQ(readFile(logs + "log.txt"), logs + "\n");
}

// Files the loaded elements a second time through AreaTree and compares the result with the leaves
// read from disk. The writer and the program must agree on every cell, or a radius query would
// miss elements or list them in the wrong place.
TEST_F(ExtendedChartTest, SetWriterFilesElementsAsTheProgramFilesThem) {
    // Across 180 degrees, on leaf edges and corners, near the 0 meridian, along long and too long edges.
    writeSets(
        "set|file=e.sci|Vendor=Acme|Location=E\n"
        "airway|startLon=179.5|startLat=10.2|endLon=-179.5|endLat=10.2|name=A1\n"
        "airspace|class=C|name=Dateline|vertices=179.8:20.2;-179.7:20.2;-179.7:20.6;179.8:20.6\n"
        "waypoint|lat=47.5|lon=8.0|ident=CORNR\n"
        "waypoint|lat=47.2|lon=9.00005|ident=EDGEX\n"
        "mark|lat=0.3|lon=-0.00005|name=Zero\n"
        "airway|startLon=0|startLat=0.2|endLon=40|endLat=0.7|name=LONG\n"
        "airway|startLon=0|startLat=-0.2|endLon=60|endLat=-0.2|name=TOOLONG\n"
        "airspace|class=D|name=Alps|vertices=7.3:46.8;8.7:46.1;9.95:47;9.2:47.5;7.3:47.5\n");
    auto chart = open();
    const std::int32_t count = static_cast<std::int32_t>(chart->getElementCount());
    // Ids follow the order of the records: 0 is the airway A1, 2 is CORNR, 3 is EDGEX, 4 is Zero
    // and 6 is TOOLONG. With a single set, the local and global ids are the same.
    ASSERT_EQ(count, 8);
    AreaTree filed;
    for (std::int32_t i = 0; i < count; ++i) {
        IChartElement* element = chart->getElement(i);
        ASSERT_NE(element, nullptr) << i;
        filed.insertElement(0, *element, i);
    }
    std::map<std::int32_t, Ids> written, expected;
    // Leaves without elements are left out on both sides, so a missing leaf and an empty one
    // compare as equal. The ids inside a leaf are compared in their order too.
    for (std::int32_t cell = 0; cell < kAreaCount; ++cell) {
        // An area need not be a leaf, and the cast gives null for one that is not.
        const auto* leaf = dynamic_cast<AreaLeaf*>(chart->getArea(cell));
        if (leaf && !leaf->elements.empty()) written[cell] = leaf->elements;
        const AreaLeaf* own = filed.getLeaf(cell);
        if (own && !own->elements.empty()) expected[cell] = own->elements;
    }
    EXPECT_EQ(written, expected);
    // Counts the leaves that hold the id, however often it occurs in each.
    const auto leavesOf = [&](std::int32_t id) {
        return std::count_if(written.begin(), written.end(), [id](const auto& entry) {
            return std::count(entry.second.begin(), entry.second.end(), id) > 0;
        });
    };
    EXPECT_EQ(leavesOf(0), 4);  // 179 to 181 degrees: the two leaves it crosses and the two its ends touch
    EXPECT_EQ(leavesOf(2), 4);  // a corner
    // EDGEX lies 0.00005 degrees east of longitude 9 and is still filed on both sides, so an edge
    // has a small tolerance.
    EXPECT_EQ(leavesOf(3), 2);  // an edge
    EXPECT_EQ(leavesOf(4), 2);  // both sides of the 0 meridian
    // Both ends, at longitudes 0 and 60, lie on an edge between leaves and give two leaves each;
    // LONG, with its 40 degrees, is not bound by this.
    EXPECT_EQ(leavesOf(6), 4);  // not sampled: only the leaves of its two ends
}

TEST_F(ExtendedChartTest, OutdatedAndOversizedSetsGiveMessagesAndNoElements) {
    writeSets(kExtendedList);
    // Version 3 offset table in North, a whole table of more than 20 bits of elements in South.
    writeFile(chartData + "/Acme_North/ElementOffsets.dat", std::string("\3\0\0\0\0\0\0\0", 8));
    // The header holds the version 2 and the count 0x100001 = 1048577, both with the low byte
    // first. Element 1 << 20 of set 0 would have the same global index as element 0 of set 1, so
    // such a set is refused. The table has its full length, which leaves the count as the only
    // reason.
    writeFile(chartData + "/Acme_South/ElementOffsets.dat",
              std::string("\2\0\0\0\1\0\x10\0", 8) + std::string(4 * 0x100001, '\0'));
    auto chart = open();
    const std::vector<std::string>& errors = chart->getLoadErrors();
    // Messages follow the order of the sets, South before North. The one for the outdated version
    // asks for an update and names no set.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("South"), std::string::npos);
    EXPECT_EQ(errors[1], "Error: Chart data and/or Altivue Update required.\n");
    EXPECT_EQ(chart->getElementCount(), 0u);
    EXPECT_EQ(chart->getElement(0), nullptr);
    EXPECT_EQ(chart->getElement(1 << 20), nullptr);
    EXPECT_EQ(chart->findByName("EDDK", 10), Ids{});  // a refused set's names would collide
}

TEST_F(ExtendedChartTest, DamagedRecordIsSkippedAndLaterRecordsStillRead) {
    writeSets(kExtendedList);
    const std::string elements = chartData + "/Acme_South/Elements.dat";
    std::string bytes = readFile(elements);
    // The mark's name count becomes negative.
    bytes.replace(20, 4, std::string("\xff\xff\xff\xff", 4));
    writeFile(elements, bytes);
    // A cut-off offset table keeps the offsets present.
    std::string offsets = readFile(chartData + "/Acme_North/ElementOffsets.dat");
    // The table now claims 100 offsets, but North had four and loses the last one below. Three
    // remain, which with South's three makes the count of 6 and leaves index 3 of North without an
    // element.
    offsets[4] = 100;
    offsets.resize(offsets.size() - 4);
    writeFile(chartData + "/Acme_North/ElementOffsets.dat", offsets);

    auto chart = open();
    EXPECT_EQ(chart->getElement(0), nullptr);
    EXPECT_EQ(displayName(*chart, 1), "EDDF - Frankfurt - Airport");
    // Asked again after a good record: the failure repeats cleanly, and the record after it can
    // still be read.
    EXPECT_EQ(chart->getElement(0), nullptr);
    EXPECT_EQ(displayName(*chart, 2), "EDDK - Koeln - Airport");
    EXPECT_EQ(chart->getElementCount(), 6u);
    EXPECT_EQ(displayName(*chart, (1 << 20) | 2), "LSXH - Heli Base - Heliport");
    EXPECT_EQ(chart->getElement((1 << 20) | 3), nullptr);
}

TEST_F(ExtendedChartTest, GarbageFilesNeverCrash) {
    writeSets(kExtendedList);
    std::string junk;
    // A fixed pattern rather than random bytes, so a failure can be repeated. It runs through the
    // values 0 to 250, which gives counts and offsets of many sizes, negative ones included.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 251);
    for (const char* name : {"Elements.dat", "Names.dat", "AreaLeafes.dat"})
        writeFile(chartData + "/Acme_North/" + name, junk);
    auto chart = open();
    // The results are ignored on purpose, since any outcome but a crash will do; the final check
    // shows that the neighbouring set is still usable.
    for (std::int32_t i = 0; i < 4; ++i) chart->getElement((1 << 20) | i);
    chart->findByName("", 100000);
    chart->getElementsInRadius(false, 8.55, 47.37, 50);
    EXPECT_EQ(displayName(*chart, 1), "EDDF - Frankfurt - Airport");
}

TEST_F(ExtendedChartTest, ListingLeavesTheWorkingDirectory) {
    writeSets(kExtendedList);
    // The working directory belongs to the whole process, so changing it while listing folders
    // would break relative paths used elsewhere.
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    auto chart = open();
    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST_F(ExtendedChartTest, CustomElementsCreateEditAndFind) {
    auto chart = open();
    IniFile ini;
    ini.parseText("Type = MARK\nName = Field\nLong = 8.55\nLat = 47.37\nRem = -\n");
    // Custom indices count down from -1, and the return value is the index given to the new
    // element.
    EXPECT_EQ(chart->appendCustomElement(ini), -1);
    EXPECT_EQ(chart->getCustomElementCount(), 1u);
    EXPECT_EQ(IniFile(customs + "/e-1.ini"), ini);
    EXPECT_EQ(chart->findByName("FIELD", 10), Ids{-1});
    EXPECT_EQ(chart->getElementsInRadius(false, 8.55, 47.37, 1), Ids{-1});

    // The empty section name addresses the keys that stand before any section header.
    ini.setValue("", "Name", "Meadow");
    chart->saveCustomElement(ini, -1);
    EXPECT_EQ(displayName(*chart, -1), "Meadow - Mark");
    // Saving over an existing index has to take the old name out of the search as well as add the
    // new one.
    EXPECT_EQ(chart->findByName("FIELD", 10), Ids{});
    EXPECT_EQ(chart->findByName("MEADOW", 10), Ids{-1});

    // Beyond the next free index nothing is written.
    chart->saveCustomElement(ini, -3);
    EXPECT_FALSE(fileExists(customs + "/e-3.ini"));
    EXPECT_EQ(chart->getCustomElementCount(), 1u);

    // An unknown type is written but not counted.
    IniFile unknown;
    unknown.parseText("Type = BALLOON\n");
    chart->saveCustomElement(unknown, -2);
    EXPECT_EQ(chart->getCustomElementCount(), 1u);

    // The raw pointer is handed to the chart, which returns the same object from getElement; the
    // test does not delete it.
    auto* mark = new MarkElement;
    mark->name = "Added";
    EXPECT_EQ(chart->addCustomElement(mark), -2);
    EXPECT_EQ(chart->getElement(-2), mark);
    // Adding an object does not enter its name into the search of the open chart; a newly opened
    // chart reads the written file and finds it.
    EXPECT_EQ(chart->findByName("ADDED", 10), Ids{});
    // 0 can stand for failure because custom indices are negative.
    EXPECT_EQ(chart->addCustomElement(nullptr), 0);
    EXPECT_EQ(open()->findByName("ADDED", 10), Ids{-2});
}

TEST_F(ExtendedChartTest, DeletingRenumbersAndRefilesTheMovedElement) {
    writeCustom(-1, "Type = MARK\nName = One\nLong = 1.2\nLat = 1.2\n");
    writeCustom(-2, "Type = MARK\nName = Two\nLong = 2.2\nLat = 2.2\n");
    writeCustom(-3, "Type = MARK\nName = Three\nLong = 3.2\nLat = 3.2\n");
    auto chart = open();
    ASSERT_EQ(chart->getCustomElementCount(), 3u);
    // The gap is closed with the last element: -3 moves to -1 and its file is renamed, while -2
    // stays. The name search and the areas have to follow, or they would still lead to -3.
    chart->deleteCustomElement(-1);
    EXPECT_EQ(chart->getCustomElementCount(), 2u);
    EXPECT_FALSE(fileExists(customs + "/e-3.ini"));
    EXPECT_EQ(displayName(*chart, -1), "Three - Mark");
    EXPECT_EQ(chart->getElement(-3), nullptr);
    EXPECT_EQ(chart->findByName("THREE", 10), Ids{-1});
    EXPECT_EQ(chart->findByName("ONE", 10), Ids{});
    EXPECT_EQ(chart->getElementsInRadius(false, 3.2, 3.2, 1), Ids{-1});
    EXPECT_EQ(chart->getElementsInRadius(false, 1.2, 1.2, 1), Ids{});

    // The last one renames nothing.
    chart->deleteCustomElement(-2);
    EXPECT_EQ(chart->getCustomElementCount(), 1u);
    EXPECT_TRUE(fileExists(customs + "/e-1.ini"));
    EXPECT_FALSE(fileExists(customs + "/e-2.ini"));
    // With one element left, -2 is out of range and 0 is no custom index; both calls must change
    // nothing.
    chart->deleteCustomElement(-2);
    chart->deleteCustomElement(0);
    EXPECT_EQ(chart->getCustomElementCount(), 1u);
}

TEST_F(ExtendedChartTest, FailedDeleteKeepsFilesAndCount) {
    writeCustom(-1, "Type = MARK\nName = One\n");
    writeCustom(-2, "Type = MARK\nName = Two\n");
    auto chart = open();
    // The file cannot be moved aside: a folder is in the way.
    const std::string blocker = customs + "/e-1.ini.deleting";
    ::mkdir(blocker.c_str(), 0770);
    // A folder with content cannot be replaced by a rename or taken away by a plain remove, so the
    // first step of the deletion is sure to fail.
    writeFile(blocker + "/x", "x");
    chart->deleteCustomElement(-1);
    // Nothing may be renumbered after the failure: the count, both elements and the search stay as
    // they were.
    EXPECT_EQ(chart->getCustomElementCount(), 2u);
    EXPECT_EQ(displayName(*chart, -1), "One - Mark");
    EXPECT_EQ(displayName(*chart, -2), "Two - Mark");
    EXPECT_EQ(chart->findByName("TWO", 10), Ids{-2});
}

TEST_F(ExtendedChartTest, FilesBeyondAGapAreNeverOverwritten) {
    writeCustom(-1, "Type = MARK\nName = One\n");
    writeCustom(-2, "Type = MARK\nName = Two\n");
    writeCustom(-4, "Type = MARK\nName = Four\n");
    writeCustom(-5, "Type = BALLOON\n");
    auto chart = open();
    // Loading stops at the first missing index, so -4 and -5 stay on disk without being counted.
    EXPECT_EQ(chart->getCustomElementCount(), 2u);
    IniFile ini;
    ini.parseText("Type = MARK\nName = New\n");
    // The first append fills the gap at -3. The second needs -4, where a file that was never
    // loaded lies; it is moved aside with its content unchanged before the new one is written.
    EXPECT_EQ(chart->appendCustomElement(ini), -3);
    EXPECT_EQ(chart->appendCustomElement(ini), -4);
    EXPECT_EQ(readFile(customs + "/e-4.ini.unloaded"), "Type = MARK\nName = Four\n");
    EXPECT_EQ(chart->getCustomElementCount(), 4u);
    EXPECT_EQ(displayName(*chart, -4), "New - Mark");
}

TEST_F(ExtendedChartTest, CacheEvictsAndShrinksOnLowMemory) {
    writeSets(kExtendedList);
    auto chart = open(3);
    // Four elements pass through a cache for three; each must load although one has to make room.
    for (std::int32_t i : {0, 1, 2, 1 << 20}) ASSERT_NE(chart->getElement(i), nullptr);
    EXPECT_EQ(chart->getElementCache().getCount(), 3);

    auto big = open();
    big->onLowMemory();
    EXPECT_EQ(big->getElementCache().getCapacity(), 180000);
    // The order matters: pause comes before release. These values are read after one single call,
    // ahead of the loop.
    EXPECT_EQ(context.lowMemorySteps, (std::vector<std::string>{"pause", "release"}));
    EXPECT_EQ(context.messageScreens, 1);
    // Further calls go on shrinking the capacity, but it stops at 80000 however often memory runs
    // low.
    for (int i = 0; i < 20; ++i) big->onLowMemory();
    EXPECT_EQ(big->getElementCache().getCapacity(), 80000);
}
