// Background tile sets written by the fixture writer: the index reader, texture serving and caching, and the
// regeneration of the coarse tiles.

#include "charts/AreaTree.h"
#include "charts/BackgroundTiles.h"
#include "charts/ExtendedChart.h"
#include "core/FileTree.h"
#include "core/IniFile.h"
#include "tests/charts/ChartTestContext.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UiTestSupport.h"
#include "tools/bgfixture/TileSetWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace altivue;
using altivue::bgfixture::Rgba;
using altivue::test::NullDevice;
using altivue::testing_files::readFile;
using altivue::testing_files::TempFolder;
using altivue::testing_files::writeFile;
using Ids = std::vector<std::int32_t>;

namespace {

// Checks background tile sets from index text up to composed tiles. The index tests call the
// parser, the writer and the vendor name check directly. The chart tests write sets, tiles and
// dirty flags below a temporary Images folder and then open an ExtendedChart over it. The files
// must be there before open(), since the constructor loads the sets and, with the start-up flag,
// also regenerates the coarse tiles. Results are then read back from disk, from the chart's
// texture caches and through the null device's video driver.
TEST(BgIndex, ReadsTheLinesOfTheIndexFile) {
    struct Case {
        const char* bytes;
        const char* vendor;
        // The rows give 0 for vfr, 1 for ifr and 2 for ifrh, but also 2 for the unknown word
        // Other. The value 4 is what remains when the text ends before the kind line.
        std::int32_t kind;
        bool generated;
        // Lines that are not plain digits add no cell: "1 2", "-3" and "+4" are all passed over.
        Ids indices;
        // What follows the last line end, even when it is a number: the closing 8 in one row is
        // text and not a cell.
        const char* lastText;
    };
    const Case cases[] = {
        {"V\nx\nifr\n0\n12\nab\n13\nend", "V", 1, false, {12, 13}, "end"},
        {"V\nx\nifrh\n1\n", "V", 2, true, {}, ""},
        {"\n\nV\n\nx\nvfr\n0\n\n5\n\n7\nlast", "V", 0, false, {5, 7}, "last"},  // empty lines are no cells
        {"V\nx\n", "V", 4, true, {}, ""},                                       // ends before the kind line
        {"V\nx\nvfr\n", "V", 0, true, {}, ""},                                  // ends before the flag line
        {"V\nx\nOther\n2\n1 2\n-3\n+4\n8", "V", 2, true, {}, "8"},              // no line end after 8
        {"", "", 4, true, {}, ""},
    };
    for (const Case& c : cases) {
        const BgIndex index = parseBgIndex(c.bytes);
        EXPECT_EQ(index.vendor, c.vendor) << c.bytes;
        EXPECT_EQ(index.kind, c.kind) << c.bytes;
        EXPECT_EQ(index.generated, c.generated) << c.bytes;
        EXPECT_EQ(index.indices, c.indices) << c.bytes;
        EXPECT_EQ(index.lastText, c.lastText) << c.bytes;
    }
}

// Each side is checked against the fixture writer. A round trip through readBgFile and writeBgFile
// alone would not notice a layout error that both share.
TEST(BgIndex, ReaderAndWriterAgreeWithTheFixtureWriter) {
    TempFolder folder;
    const std::string fixture = folder.file("fixture.bg");
    writeFile(fixture, bgfixture::bgText("Acme", 1, false, {431575, 0, 17}));
    const BgIndex read = readBgFile(fixture);
    EXPECT_EQ(read.vendor, "Acme");
    EXPECT_EQ(read.kind, 1);
    EXPECT_FALSE(read.generated);
    // The cells come back in file order, unsorted: 431575 stays ahead of 0.
    EXPECT_EQ(read.indices, (Ids{431575, 0, 17}));

    const std::string written = folder.file("written.bg");
    for (std::int32_t kind : {0, 1, 2}) {
        ASSERT_TRUE(writeBgFile(written, "Zulu", kind, true, {3, 1}));
        const std::string text = readFile(written);
        // "Zulu\n" fills offsets 0 to 4, so a search from 5 finds the end of the second line.
        const std::size_t second = text.find('\n', 5);
        ASSERT_NE(second, std::string::npos);
        EXPECT_EQ(text.substr(0, 5), "Zulu\n");
        EXPECT_GT(second, 5u);  // the reserved line 2 is not empty
        // The length, last line end minus second, includes that last line end, so the compared
        // part runs from the kind line to the end of the last cell line.
        EXPECT_EQ(text.substr(second + 1, text.rfind('\n') - second),
                  std::string(bgfixture::kindLine(kind)) + "\n1\n3\n1\n");
        EXPECT_NE(text.back(), '\n');  // the reserved last text has no line end
        const BgIndex back = readBgFile(written);
        EXPECT_EQ(back.kind, kind);
        EXPECT_TRUE(back.generated);
        EXPECT_EQ(back.indices, (Ids{3, 1}));
        EXPECT_FALSE(back.reserved.empty());
    }
    // A missing file gives an index with an empty vendor instead of an error, and the empty name
    // is one that isSafeVendorName refuses.
    EXPECT_EQ(readBgFile(folder.file("missing.bg")).vendor, "");
}

// The vendor becomes part of file names such as AcmeCommon.bg. Slashes, control characters, the
// empty name and two dots in a row, even inside a word as in "x..y", are therefore refused, while
// a single dot or a space is accepted.
TEST(BgIndex, VendorNamesThatWouldLeaveTheFolderAreRefused) {
    const std::pair<const char*, bool> cases[] = {
        {"Acme", true}, {"Acme Charts 2", true}, {"a.b", true},   {"", false},      {"../x", false},    {"a/b", false},
        {"..", false},  {"x..y", false},         {"a\tb", false}, {"a\x7f", false}, {"\x1b[0m", false}, {"/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSafeVendorName(c.first), c.second) << c.first;
}

// A chart over a temporary data home with tile sets in Images/.
class BackgroundChartTest : public ::testing::Test {
protected:
    // Builds the data home around the chart. Images is not made here, so a test that writes an
    // index there before its first tileSet() call must create the folder itself.
    BackgroundChartTest() {
        ::mkdir(folder.file("ChartData").c_str(), 0770);
        ::mkdir(folder.file("customElements").c_str(), 0770);
        ::mkdir(folder.file("data").c_str(), 0770);
        writeFile(folder.file("data/data.ini"), "Vendor = Acme\n");
        // The chart is handed the context and not the device, so this has to be set before open()
        // is called.
        context.device = device.get();
    }

    // The start-up flag runs the dirty check in the constructor, with the wait indicator's progress.
    std::unique_ptr<ExtendedChart> open(bool startUp) {
        // The chart keeps working on the fixture's context. Tests hold it in a local variable, so
        // it is destroyed before the context, the device and the folder.
        return std::make_unique<ExtendedChart>(&context, startUp, nullptr, 1000, 80);
    }

    // Writes an index and its tiles and returns the path prefix of the tiles, to which a file name
    // is added directly. Sets of one vendor share that prefix whatever their index file is called,
    // which is why a prefix from a vfr set also finds ifr tiles.
    std::string tileSet(const std::string& file, const std::string& vendor, int kind, bool generated, const Ids& cells,
                        int size = 8, Rgba color = {10, 20, 30, 255}) {
        return bgfixture::writeTileSet(images(), file, vendor, kind, generated, {cells.begin(), cells.end()}, size,
                                       color);
    }

    std::string images() const { return folder.file("Images"); }

    // A leaf of the grid and its parent, the level-6 cell.
    static std::pair<std::int32_t, std::int32_t> leafAndParent(AreaTree& tree, std::int32_t k) {
        // Walks down from cell 0, taking child k modulo the child count at each level, so any k
        // that is not negative works: k = 3 with two children takes child 1. A leaf is recognised
        // by having no node, though getArea() still knows it.
        std::int32_t cell = 0;
        while (AreaNode* node = tree.getNode(cell)) cell = node->getChild(k % node->getChildCount());
        return {cell, tree.getArea(cell)->getParent()};
    }

    // The pixel of a composed tile at the centre of one of its children's regions.
    static irr::video::SColor centreOf(AreaTree& tree, irr::video::IImage& image, std::int32_t parentCell,
                                       std::int32_t cell) {
        const IArea* p = tree.getArea(parentCell);
        const IArea* c = tree.getArea(cell);
        // Maps the longitude of the child's centre linearly onto 512 columns. A child that covers
        // the west half of its parent has its centre at a quarter of the width, which is column
        // 128.
        const double x = 512.0 * ((c->getNorthWest().X + c->getSouthEast().X) / 2 - p->getNorthWest().X) /
                         (p->getSouthEast().X - p->getNorthWest().X);
        // Row 0 is the north edge, so the distance is taken from north to south: a child in the
        // southern half gives 512 * 0.75 = row 384.
        const double y = 512.0 * (p->getNorthWest().Y - (c->getNorthWest().Y + c->getSouthEast().Y) / 2) /
                         (p->getNorthWest().Y - p->getSouthEast().Y);
        return image.getPixel(static_cast<irr::u32>(x), static_cast<irr::u32>(y));
    }

    // Must stay ahead of context, which is constructed from its path. Destruction runs the other
    // way round, so the folder outlives both device and context.
    TempFolder folder;
    NullDevice device;
    test::ChartTestContext context{folder.path()};
};

// First fills the caches, then removes a file to tell a cached answer from a fresh read, and
// finally clears and unloads to see what each of the two steps drops.
TEST_F(BackgroundChartTest, TilesAreServedFromTheFirstSetAndCachedMissesIncluded) {
    const std::string tiles = tileSet("a.bg", "Acme", 0, false, {100, 7});
    tileSet("b.bg", "Acme", 0, false, {100, 8});
    tileSet("c.bg", "Acme", 1, false, {100});
    auto chart = open(false);
    ASSERT_EQ(chart->getBackgroundVendors().at("Acme").size(), 3u);
    EXPECT_EQ(chart->getCurrentBackgroundVendor(), "Acme");

    irr::video::ITexture* vfr = chart->getBackgroundTexture(0, 100);
    ASSERT_NE(vfr, nullptr);
    EXPECT_EQ(std::string(vfr->getName().getPath().c_str()), tiles + "vfr_100.png");
    EXPECT_NE(chart->getBackgroundTexture(1, 100), nullptr);
    EXPECT_NE(chart->getBackgroundTexture(0, 8), nullptr);  // from the second set
    // No set of kind 2 was written, and 3 and 4 are not kinds of a readable index; all three
    // requests are answered with null.
    EXPECT_EQ(chart->getBackgroundTexture(2, 100), nullptr);
    EXPECT_EQ(chart->getBackgroundTexture(3, 100), nullptr);
    EXPECT_EQ(chart->getBackgroundTexture(4, 100), nullptr);

    // Later answers come from the caches, also for tiles that do not exist.
    const std::int64_t misses = chart->getTextureCache(0).getMisses();
    // With the file gone, the unchanged pointer on the next line cannot come from another read of
    // the disk.
    std::remove((tiles + "vfr_100.png").c_str());
    EXPECT_EQ(chart->getBackgroundTexture(0, 100), vfr);
    EXPECT_EQ(chart->getBackgroundTexture(0, 999), nullptr);
    EXPECT_EQ(chart->getBackgroundTexture(0, 999), nullptr);
    // Two requests for cell 999 cost one miss: the first stores its null answer and the second
    // finds it.
    EXPECT_EQ(chart->getTextureCache(0).getMisses(), misses + 1);
    // The three entries of kind 0 are cells 100 and 8 and the null for 999. Cell 100 of kind 1 is
    // counted in another cache.
    EXPECT_EQ(chart->getTextureCache(0).getCount(), 3);

    // Emptying the caches releases the texture; the file is looked for again.
    chart->clearCaches();
    // findTexture() looks among the loaded textures without loading, so null means that the driver
    // has let go of the tile too.
    EXPECT_EQ(device->getVideoDriver()->findTexture((tiles + "vfr_100.png").c_str()), nullptr);
    // Null because the file was removed above; the index still lists cell 100.
    EXPECT_EQ(chart->getBackgroundTexture(0, 100), nullptr);

    chart->unloadBackgrounds();
    // The tile of cell 7 is still on disk, but without a loaded set nothing leads to it.
    EXPECT_EQ(chart->getBackgroundTexture(0, 7), nullptr);
    // Misses are cached too, so the null just stored for cell 7 has to go before the reloaded sets
    // are asked.
    chart->clearCaches();
    chart->loadBackgrounds("Acme");
    EXPECT_NE(chart->getBackgroundTexture(0, 7), nullptr);
}

TEST_F(BackgroundChartTest, SetsOfUnsafeVendorsAreNotLoadedNorRegenerated) {
    ::mkdir(images().c_str(), 0770);
    // The index is marked as generated and holds a relative path as vendor, so a regeneration that
    // accepted it would work outside Images.
    writeFile(images() + "/evil.bg", bgfixture::bgText("../../victim", 0, true, {5}));
    writeFile(images() + "/ctl.bg", bgfixture::bgText("Ac\x01me", 0, false, {5}));
    const std::string tiles = tileSet("good.bg", "Good", 0, false, {5});
    bgfixture::writeDirtyFlag(tiles, 0);
    auto chart = open(true);
    std::vector<std::string> vendors;
    for (const auto& entry : chart->getBackgroundVendors()) vendors.push_back(entry.first);
    // The two refused files do not keep the remaining set from loading.
    EXPECT_EQ(vendors, std::vector<std::string>{"Good"});
    // The vendor name is 12 characters long. Finding it unchanged shows that the refused index was
    // skipped and neither rewritten nor deleted.
    EXPECT_EQ(readFile(images() + "/evil.bg").substr(0, 12), "../../victim");
}

TEST_F(BackgroundChartTest, RegenerationAveragesTheChildrenUpToTheRoot) {
    AreaTree tree;
    // With k = 0 the walk takes the first child at every level, so leafA is child 0 of level6 and
    // leafB, child 1, is its neighbour.
    const auto [leafA, level6] = leafAndParent(tree, 0);
    AreaNode* parent = tree.getNode(level6);
    ASSERT_GE(parent->getChildCount(), 2);
    const std::int32_t leafB = parent->getChild(1);
    // Each child spans span x span pixels of the parent tile; its tiles have four pixels per target pixel.
    const IArea* child = tree.getArea(leafA);
    const double spanX = 512.0 * (child->getSouthEast().X - child->getNorthWest().X) /
                         (parent->southEastLongitude - parent->northWestLongitude);
    const double spanY = 512.0 * (child->getNorthWest().Y - child->getSouthEast().Y) /
                         (parent->northWestLatitude - parent->southEastLatitude);
    // Whole numbers are required: with a fraction, w and h would be cut off and pixels at the
    // border would mix both children.
    ASSERT_EQ(spanX, std::floor(spanX));
    ASSERT_EQ(spanY, std::floor(spanY));
    // Four pixels in each direction, so 4 * 4 = 16 source pixels fall on one target pixel. A span
    // of 128 would give a tile 512 pixels wide.
    const int w = static_cast<int>(spanX) * 4;
    const int h = static_cast<int>(spanY) * 4;

    // Called without cells to get the folder and the prefix; the index is written again below,
    // once the two leaf tiles exist.
    const std::string tiles = tileSet("Acme.bg", "Acme", 0, false, {}, 1);
    // Child A: columns alternate between two reds; child B: blue, every other column fully transparent.
    std::vector<Rgba> a(static_cast<std::size_t>(w * h)), b(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The columns repeat every two pixels, so each 4 x 4 block holds eight pixels of
            // either sort and the whole region averages to one colour.
            a[static_cast<std::size_t>(y * w + x)] = x % 2 ? Rgba{100, 0, 0, 255} : Rgba{201, 0, 0, 128};
            b[static_cast<std::size_t>(y * w + x)] = x % 2 ? Rgba{0, 0, 0, 0} : Rgba{0, 0, 90, 255};
        }
    bgfixture::writeBytes(tiles + "vfr_" + std::to_string(leafA) + ".png", bgfixture::pngBytes(w, h, a));
    bgfixture::writeBytes(tiles + "vfr_" + std::to_string(leafB) + ".png", bgfixture::pngBytes(w, h, b));
    writeFile(images() + "/Acme.bg", bgfixture::bgText("Acme", 0, false, {leafB, leafA}));
    // This set has to be replaced: if its one-pixel tile of level6 stayed, the size and colour
    // checks below would fail.
    tileSet("AcmeCommon.bg", "Acme", 0, true, {level6, 1}, 1, {1, 2, 3, 255});  // an earlier generated set
    bgfixture::writeDirtyFlag(tiles, 1);

    // The constructor regenerates before it returns, so the new files can be read straight away.
    auto chart = open(true);
    const BgIndex generated = readBgFile(images() + "/AcmeCommon.bg");
    EXPECT_EQ(generated.vendor, "Acme");
    EXPECT_EQ(generated.kind, 0);
    EXPECT_TRUE(generated.generated);
    Ids chain;
    // Climbs until the root's negative parent ends the loop. That gives seven cells, from level 6
    // to level 0, in the order in which the generated index lists them.
    for (std::int32_t cell = level6; cell >= 0; cell = tree.getArea(cell)->getParent()) chain.push_back(cell);
    EXPECT_EQ(chain.size(), 7u);
    EXPECT_EQ(generated.indices, chain);
    EXPECT_EQ(IniFile(tiles + "dirty.ini").getValue("", "dirty"), "0");

    // The level-6 tile: each child's region holds its average, transparent pixels left out.
    irr::video::IImage* image =
        device->getVideoDriver()->createImageFromFile((tiles + "vfr_" + std::to_string(level6) + ".png").c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getDimension(), irr::core::dimension2du(512, 512));
    // level6 is a structured binding, which a C++17 lambda cannot capture by name, so the init
    // capture copies it.
    const auto centre = [&, parentIndex = level6](std::int32_t cell) {
        return centreOf(tree, *image, parentIndex, cell);
    };
    // (201 + 100) / 2 = 150.5 is cut to 150. Alpha decides whether a pixel counts but does not
    // weight it, as weighting by 128 and 255 would give about 133; the result is opaque.
    EXPECT_EQ(centre(leafA).color, irr::video::SColor(255, 150, 0, 0).color);
    // Stays at 90 because the transparent columns are left out of the divisor; counting them would
    // halve it to 45.
    EXPECT_EQ(centre(leafB).color, irr::video::SColor(255, 0, 0, 90).color);
    image->drop();

    // Higher up, the parts without a child tile stay transparent.
    std::int32_t cell = level6;
    while (tree.getNode(tree.getArea(cell)->getParent())->getChildCount() < 2) cell = tree.getArea(cell)->getParent();
    // The loop has climbed past parents with a single child, so this cell has at least two
    // children and one of them has no tile.
    const std::int32_t above = tree.getArea(cell)->getParent();
    AreaNode* node = tree.getNode(above);
    const std::int32_t empty = node->getChild(0) == cell ? node->getChild(1) : node->getChild(0);
    image = device->getVideoDriver()->createImageFromFile((tiles + "vfr_" + std::to_string(above) + ".png").c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(centreOf(tree, *image, above, empty).color, 0u);
    EXPECT_NE(centreOf(tree, *image, above, cell).getAlpha(), 0u);
    image->drop();

    // The reload picked the new set up and the composed tiles are served.
    EXPECT_NE(chart->getBackgroundTexture(0, 0), nullptr);
    // The downloaded set and the generated one, which took the place of the earlier AcmeCommon.bg
    // instead of being added to it.
    EXPECT_EQ(chart->getBackgroundVendors().at("Acme").size(), 2u);
}

TEST_F(BackgroundChartTest, CancelKeepsTheFlagAndLeavesLaterVendorsUnchecked) {
    AreaTree tree;
    const std::int32_t leaf = leafAndParent(tree, 3).first;
    const std::string first = tileSet("A.bg", "A", 0, false, {leaf});
    const std::string second = tileSet("B.bg", "B", 0, false, {leaf});
    bgfixture::writeDirtyFlag(first, 1);
    bgfixture::writeDirtyFlag(second, 1);
    int calls = 0;
    std::wstring text;
    auto chart = open(false);
    // The callback refers to calls and text, which are declared before the chart and so outlive
    // it.
    chart->setTileProgress([&](const std::wstring& t, float) {
        text = t;
        // Returning true cancels, which happens at the second call, so the count stops at 2.
        return ++calls == 2;
    });
    // The chart was opened without the start-up check so that the callback could be installed
    // first.
    chart->dirtyCheckAndSync(true);
    EXPECT_EQ(calls, 2);
    EXPECT_NE(text.find(L"Processing level 2 of 7."), std::wstring::npos);
    EXPECT_TRUE(chart->isRegenerationCancelled());
    EXPECT_EQ(IniFile(first + "dirty.ini").getValue("", "dirty"), "1");
    // B was not reached, and its flag of 1 makes the later forced check take it up.
    EXPECT_EQ(IniFile(second + "dirty.ini").getValue("", "dirty"), "1");
    EXPECT_FALSE(fileExists(images() + "/ACommon.bg"));
    EXPECT_FALSE(fileExists(images() + "/BCommon.bg"));

    // Only a forced check runs again once the chart has checked.
    chart->setTileProgress([](const std::wstring&, float) { return false; });
    // Does nothing although both flags are still 1, because the chart has already checked once.
    chart->dirtyCheckAndSync(false);
    EXPECT_FALSE(fileExists(images() + "/ACommon.bg"));
    chart->dirtyCheckAndSync(true);
    EXPECT_TRUE(fileExists(images() + "/ACommon.bg"));
    EXPECT_TRUE(fileExists(images() + "/BCommon.bg"));
    EXPECT_EQ(IniFile(second + "dirty.ini").getValue("", "dirty"), "0");
}

TEST_F(BackgroundChartTest, KindsStayApartAndDownloadedTilesAreNeverOverwritten) {
    AreaTree tree;
    const auto [leaf, level6] = leafAndParent(tree, 0);
    const std::int32_t level5 = tree.getArea(level6)->getParent();
    // The vfr leaf is plain green and the ifr leaf plain blue, so a tile composed from the wrong
    // kind shows at once.
    const std::string tiles = tileSet("a_vfr.bg", "Acme", 0, false, {leaf}, 8, {0, 200, 0, 255});
    // The ifr set holds a leaf and, downloaded, the level-6 cell above it.
    tileSet("b_ifr.bg", "Acme", 1, false, {leaf, level6}, 8, {0, 0, 200, 255});
    const std::string downloaded = tiles + "ifr_" + std::to_string(level6) + ".png";
    const std::string downloadedBytes = readFile(downloaded);
    // One flag in the shared vendor folder makes both kinds regenerate.
    bgfixture::writeDirtyFlag(tiles, 1);
    auto chart = open(true);

    EXPECT_EQ(readFile(downloaded), downloadedBytes);
    const BgIndex vfr = readBgFile(images() + "/AcmeCommon.bg");
    const BgIndex ifr = readBgFile(images() + "/AcmeCommon-ifr.bg");
    EXPECT_EQ(vfr.kind, 0);
    EXPECT_EQ(ifr.kind, 1);
    EXPECT_EQ(vfr.indices.size(), 7u);
    // One fewer than for vfr: the downloaded level-6 tile stands in for a generated one, and the
    // list starts at level 5.
    ASSERT_EQ(ifr.indices.size(), 6u);
    EXPECT_EQ(std::count(ifr.indices.begin(), ifr.indices.end(), level6), 0);
    EXPECT_EQ(ifr.indices.front(), level5);

    // Each kind's coarse tiles hold only its own colour.
    const auto pixelAt = [&](const std::string& file) {
        irr::video::IImage* image = device->getVideoDriver()->createImageFromFile((tiles + file).c_str());
        if (!image) return irr::video::SColor(0);
        irr::video::SColor found(0);
        // Returns the first pixel that is not transparent, row by row, since coarse tiles are
        // partly empty. A missing file and a fully transparent tile both give 0.
        for (irr::u32 y = 0; y < 512 && !found.getAlpha(); ++y)
            for (irr::u32 x = 0; x < 512 && !found.getAlpha(); ++x) found = image->getPixel(x, y);
        image->drop();
        return found;
    };
    EXPECT_EQ(pixelAt("vfr_" + std::to_string(level5) + ".png").color, irr::video::SColor(255, 0, 200, 0).color);
    EXPECT_EQ(pixelAt("ifr_" + std::to_string(level5) + ".png").color, irr::video::SColor(255, 0, 0, 200).color);

    // A second regeneration deletes the generated tiles but keeps the downloaded one.
    bgfixture::writeDirtyFlag(tiles, 1);
    // Has to be forced, as the constructor has already run the check once.
    chart->dirtyCheckAndSync(true);
    EXPECT_EQ(readFile(downloaded), downloadedBytes);
    EXPECT_TRUE(fileExists(tiles + "ifr_" + std::to_string(level5) + ".png"));
    EXPECT_FALSE(fileExists(tiles + "ifr_" + std::to_string(level5) + ".tmp.png"));
}

}  // namespace
