// Chart files are outside bytes: randomly damaged copies of a small set's files are read without a crash,
// an over-read or a runaway allocation (checked under the address sanitizer).

#include "charts/AreaTree.h"
#include "charts/ChartElementFactories.h"
#include "charts/IChartElement.h"
#include "charts/NameTrie.h"
#include "charts/SubChart.h"
#include "core/ByteStream.h"
#include "core/IniFile.h"
#include "tests/support/TestFiles.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <random>

using namespace altivue;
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
