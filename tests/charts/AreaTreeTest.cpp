// The world grid's numbering, its rectangle query and the reading of AreaLeafes.dat.

#include "charts/AirspaceElement.h"
#include "charts/AreaTree.h"
#include "charts/MarkElement.h"
#include "core/ByteStream.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace altivue;

namespace {

// One tree for the whole suite: it is large and the read-only tests share it.
AreaTree& sharedTree() {
    static AreaTree tree;
    return tree;
}

std::vector<std::uint8_t> leafFile(const std::vector<std::vector<std::int32_t>>& records, std::uint8_t version = 1) {
    ByteWriter out;
    out.u8(version);
    for (const auto& record : records)
        for (std::int32_t v : record) out.s32(v);
    return out.data();
}

}  // namespace

TEST(AreaTreeTest, CellNumbersAndCorners) {
    AreaTree& tree = sharedTree();
    EXPECT_EQ(tree.getArea(kAreaCount), nullptr);
    EXPECT_EQ(tree.getArea(-1), nullptr);
    struct Case {
        std::int32_t index;
        bool leaf;
        double west, north, east, south;
    };
    for (const Case& c :
         {Case{0, false, 0, 90, 360, -90}, Case{7, true, 0, 90, 0.5, 89.5}, Case{17264, false, 0, 54, 72, 18},
          Case{18179, true, 8.5, 47.5, 9.0, 47.0}, Case{431575, true, 359.5, -89.5, 360, -90}}) {
        IArea* area = tree.getArea(c.index);
        ASSERT_NE(area, nullptr) << c.index;
        EXPECT_EQ(area->isLeaf(), c.leaf) << c.index;
        EXPECT_NEAR(area->getNorthWest().X, c.west, 1e-9) << c.index;
        EXPECT_NEAR(area->getNorthWest().Y, c.north, 1e-9) << c.index;
        EXPECT_NEAR(area->getSouthEast().X, c.east, 1e-9) << c.index;
        EXPECT_NEAR(area->getSouthEast().Y, c.south, 1e-9) << c.index;
    }
    std::vector<std::int32_t> chain;
    for (std::int32_t i = 18179; i != -1; i = tree.getArea(i)->getParent()) chain.push_back(i);
    EXPECT_EQ(chain, (std::vector<std::int32_t>{18179, 18177, 18173, 18172, 18118, 17265, 17264, 0}));
    EXPECT_TRUE(tree.getArea(18179)->contains(8.55, 47.37));
    EXPECT_TRUE(tree.getArea(18179)->contains(8.55 - 360, 47.37));  // longitudes compare as angles
    EXPECT_FALSE(tree.getArea(18179)->contains(9.1, 47.37));
    // Within 0.0001 degrees of an edge a point lies in both neighbours.
    EXPECT_TRUE(tree.getArea(18179)->contains(9.00005, 47.2));
}

TEST(AreaTreeTest, WriterAndTreeAgreeOnEveryLeafOfARow) {
    AreaTree& tree = sharedTree();
    for (double lon = 0.25; lon < 360; lon += 7.5) {
        for (double lat = -89.75; lat < 90; lat += 11.5) {
            const std::int32_t leaf = chartgen::leafOf(lon, lat);
            ASSERT_NE(tree.getLeaf(leaf), nullptr) << lon << " " << lat;
            EXPECT_TRUE(tree.getLeaf(leaf)->contains(lon, lat)) << lon << " " << lat;
        }
    }
}

TEST(AreaTreeTest, RectangleQuery) {
    AreaTree& tree = sharedTree();
    // A small rectangle yields the leaves it touches.
    std::vector<std::int32_t> cells = tree.getAreasInRect(8.6, 47.4, 8.9, 47.1, 1.0);
    EXPECT_EQ(cells, std::vector<std::int32_t>{18179});
    // Across the 0 meridian: the part east of 350 first, then the part from 0.
    cells = tree.getAreasInRect(359.8, 47.4, 0.2, 47.1, 1.0);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_NEAR(tree.getArea(cells[0])->getNorthWest().X, 359.5, 1e-9);
    EXPECT_NEAR(tree.getArea(cells[1])->getNorthWest().X, 0.0, 1e-9);
    EXPECT_EQ(tree.getAreasInRect(-0.2, 47.4, 0.2, 47.1, 1.0), cells);
    // A query as large as the world yields the root; a factor makes cells coarser.
    EXPECT_EQ(tree.getAreasInRect(0, 90, 360, -90, 1.0), std::vector<std::int32_t>{0});
    const std::vector<std::int32_t> coarse = tree.getAreasInRect(8.0, 48.0, 10.0, 47.0, 4.0);
    for (std::int32_t cell : coarse) EXPECT_FALSE(tree.getArea(cell)->isLeaf());
    const std::vector<std::int32_t> fine = tree.getAreasInRect(8.0, 48.0, 10.0, 47.0, 0.1);
    EXPECT_GT(fine.size(), coarse.size());
    for (std::int32_t cell : fine) EXPECT_TRUE(tree.getArea(cell)->isLeaf());
}

TEST(AreaTreeTest, ReadsLeafRecordsAndStopsAtTheEndMarker) {
    AreaTree tree;
    const std::vector<std::uint8_t> bytes = leafFile({
        {18179, 2, 5, 6},
        {18177, 1, 9},  // not a leaf: passed over with its index
        {7, 0},         // no indices
        {7, -3},        // negative count: none
        {431575, 1, 0xfffff},
        {431576, 1, 4},  // ends the file
        {7, 1, 8},
    });
    EXPECT_TRUE(tree.readAreaLeafes(bytes, 3));
    EXPECT_EQ(tree.getLeaf(18179)->elements, (std::vector<std::int32_t>{3145733, 3145734}));
    EXPECT_EQ(tree.getLeaf(431575)->elements, (std::vector<std::int32_t>{(3 << 20) | 0xfffff}));
    EXPECT_TRUE(tree.getLeaf(7)->elements.empty());
    EXPECT_FALSE(tree.readAreaLeafes(leafFile({{7, 1, 8}}, 2), 0));
    EXPECT_TRUE(tree.getLeaf(7)->elements.empty());
}

TEST(AreaTreeTest, DamagedLeafFilesNeverOverread) {
    AreaTree tree;
    // A count far beyond the file's bytes, a record cut inside its indices, one cut in its header.
    EXPECT_FALSE(tree.readAreaLeafes(leafFile({{18179, 0x7fffffff, 1}}), 0));
    EXPECT_FALSE(tree.readAreaLeafes(leafFile({{18179, 1, 1}, {7, 3, 1, 2}}), 0));
    std::vector<std::uint8_t> cutHeader = leafFile({{18179, 1, 2}});
    cutHeader.insert(cutHeader.end(), {7, 0});
    EXPECT_FALSE(tree.readAreaLeafes(cutHeader, 0));
    EXPECT_EQ(tree.getLeaf(18179)->elements, (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(tree.getLeaf(7)->elements.empty());
    EXPECT_FALSE(tree.readAreaLeafes(std::vector<std::uint8_t>{}, 0));
    EXPECT_FALSE(tree.readAreaLeafes("/nonexistent/AreaLeafes.dat", 0));
}

TEST(AreaTreeTest, FilesPointsAndSampledEdges) {
    AreaTree tree;
    MarkElement mark;
    mark.longitude = 8.55;
    mark.latitude = 47.37;
    tree.insertElement(0, mark, -1);
    EXPECT_EQ(tree.getLeaf(18179)->elements, std::vector<std::int32_t>{-1});

    // A triangle whose vertices lie 2 degrees apart: the leaves its edges cross hold it too.
    AirspaceElement airspace;
    airspace.vertices = {Vector2d(6.1, 46.1), Vector2d(8.1, 46.1), Vector2d(8.1, 48.1)};
    tree.insertElement(0, airspace, -2);
    std::vector<std::int32_t> cells;
    for (std::int32_t i = 0; i < kAreaCount; ++i) {
        AreaLeaf* leaf = tree.getLeaf(i);
        if (leaf && std::count(leaf->elements.begin(), leaf->elements.end(), -2)) cells.push_back(i);
    }
    // Vertices give 3 leaves; 10 km samples along the 2-degree edges add the leaves between them.
    EXPECT_GT(cells.size(), 10u);
    EXPECT_TRUE(std::count(cells.begin(), cells.end(), chartgen::leafOf(7.1, 46.1)));
    EXPECT_TRUE(std::count(cells.begin(), cells.end(), chartgen::leafOf(8.1, 47.1)));
    EXPECT_FALSE(std::count(cells.begin(), cells.end(), chartgen::leafOf(6.1, 48.1)));

    tree.removeElement(-2);
    for (std::int32_t cell : cells)
        EXPECT_EQ(std::count(tree.getLeaf(cell)->elements.begin(), tree.getLeaf(cell)->elements.end(), -2), 0);
    EXPECT_EQ(tree.getLeaf(18179)->elements, std::vector<std::int32_t>{-1});
}

TEST(AreaTreeTest, CellFormRoundTrip) {
    AreaLeaf leaf;
    leaf.northWestLongitude = 8.5;
    leaf.northWestLatitude = 47.5;
    leaf.southEastLongitude = 9;
    leaf.southEastLatitude = 47;
    leaf.elements = {1, 2};
    ByteWriter out;
    leaf.writeBinary(out);
    EXPECT_EQ(out.size(), 4u + 4 + 8 + 4 + 32);
    ByteReader in(out.data().data(), out.size());
    EXPECT_EQ(in.s32(), 1);
    AreaLeaf back;
    back.readBinary(in);
    EXPECT_TRUE(in.ok() && in.atEnd());
    EXPECT_EQ(back.elements, leaf.elements);
    EXPECT_EQ(back.getSouthEast(), leaf.getSouthEast());
}
