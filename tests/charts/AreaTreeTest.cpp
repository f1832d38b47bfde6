// The world grid's numbering, its rectangle query and the reading of AreaLeafes.dat.

#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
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
    // A function-local static is built on the first call and lives until the program ends, so
    // whatever a test files in it would show up in later tests. Tests that insert elements, read
    // leaf files or count made cells build their own AreaTree instead.
    static AreaTree tree;
    return tree;
}

// Writes the version byte and then the values of the records as 32-bit integers: cell index,
// count, then the indices. The count is written as given, not checked against the indices, and no
// end record is added, so callers can build damaged files. {{18179, 2, 5, 6}} gives 1 + 4 * 4 = 17
// bytes.
std::vector<std::uint8_t> leafFile(const std::vector<std::vector<std::int32_t>>& records, std::uint8_t version = 1) {
    ByteWriter out;
    out.u8(version);
    for (const auto& record : records)
        for (std::int32_t v : record) out.s32(v);
    return out.data();
}

}  // namespace

TEST(AreaTreeTest, CellNumbersAndCorners) {
    // Valid indices run from 0 to kAreaCount - 1; one step outside either end must give nullptr.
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
    // Walks from a leaf to the root, whose parent is -1. The seven steps match the seven levels of
    // subdivision: 72 by 36 degrees below the root, then 24 by 12, 8 by 4, 4 by 2, 2 by 1, 1 by
    // 0.5 and finally 0.5 by 0.5.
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
    // Both steps keep the samples on leaf centres: 0.25, 7.75, 15.25 in longitude and -89.75,
    // -78.25 in latitude. That is far from the 0.0001 degree tolerance at the edges, where a
    // neighbouring leaf would also contain the point and a wrong leaf number could pass.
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
    // A west edge of -0.2 means the same as 359.8, so the cells and their order must match the
    // query before.
    EXPECT_EQ(tree.getAreasInRect(-0.2, 47.4, 0.2, 47.1, 1.0), cells);
    // A query as large as the world yields the root; a factor makes cells coarser.
    EXPECT_EQ(tree.getAreasInRect(0, 90, 360, -90, 1.0), std::vector<std::int32_t>{0});
    // The same rectangle is asked for with two factors. At 4.0 the query stops at nodes above the
    // leaves, at 0.1 it goes down to leaves, so the second list must be longer.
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
        {431576, 0},  // ends the file
    });
    // The second argument is the set number, which goes above the low 20 bits of an element's id:
    // (3 << 20) + 5 = 3145733. Index 0xfffff is the largest that fits in those 20 bits.
    EXPECT_TRUE(tree.readAreaLeafes(bytes, 3));
    EXPECT_EQ(tree.getLeaf(18179)->elements, (std::vector<std::int32_t>{3145733, 3145734}));
    EXPECT_EQ(tree.getLeaf(431575)->elements, (std::vector<std::int32_t>{(3 << 20) | 0xfffff}));
    EXPECT_TRUE(tree.getLeaf(7)->elements.empty());
    // Version 2 is refused before its record counts: element 8 must not reach leaf 7.
    EXPECT_FALSE(tree.readAreaLeafes(leafFile({{7, 1, 8}}, 2), 0));
    EXPECT_TRUE(tree.getLeaf(7)->elements.empty());
    // Records after an end record are lost: damage, while the records before it stay.
    AreaTree ended;
    EXPECT_FALSE(ended.readAreaLeafes(leafFile({{18179, 1, 1}, {431576, 1, 4}, {7, 1, 8}}), 0));
    EXPECT_EQ(ended.getLeaf(18179)->elements, std::vector<std::int32_t>{1});
    EXPECT_TRUE(ended.getLeaf(7)->elements.empty());
}

TEST(AreaTreeTest, IndicesOutsideTheSetAreDamageAndNotFiled) {
    AreaTree tree;
    // The third argument is the number of elements in the set, so 3 allows the indices 0, 1 and 2.
    EXPECT_TRUE(tree.readAreaLeafes(leafFile({{18179, 2, 0, 2}}), 1, 3));
    // In leaf 7, index 2 is filed while 3 and -1 are dropped. The call reports damage, yet reading
    // goes on and the record of leaf 431575 after it is still filed.
    EXPECT_FALSE(tree.readAreaLeafes(leafFile({{7, 3, 2, 3, -1}, {431575, 1, 0}}), 1, 3));
    EXPECT_EQ(tree.getLeaf(18179)->elements, (std::vector<std::int32_t>{1 << 20, (1 << 20) + 2}));
    EXPECT_EQ(tree.getLeaf(7)->elements, std::vector<std::int32_t>{(1 << 20) + 2});
    EXPECT_EQ(tree.getLeaf(431575)->elements, std::vector<std::int32_t>{1 << 20});
    // Without a count every index is filed, as the set's own numbering.
    AreaTree uncounted;
    EXPECT_TRUE(uncounted.readAreaLeafes(leafFile({{7, 1, 3}}), 1));
    EXPECT_EQ(uncounted.getLeaf(7)->elements, std::vector<std::int32_t>{(1 << 20) + 3});
}

// A file cut between two records reads whole; the elements its lost records filed then lie in no leaf.
TEST(AreaTreeTest, LeavesThatFileSomeElementNowhereAreCut) {
    // The field every is the expected answer: whether each index from 0 to count - 1 stands in at
    // least one leaf record ahead of the end record. With count 3 and only 0 and 2 filed, element
    // 1 lies nowhere and the answer is false; with count 0 nothing can be missing.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t count;
        bool every;
    };
    const Case cases[] = {
        {"each element once", leafFile({{18179, 2, 0, 2}, {7, 1, 1}}), 3, true},
        {"an element in two leaves", leafFile({{18179, 2, 0, 1}, {7, 2, 1, 2}, {431576, 0}}), 3, true},
        {"the last record cut off", leafFile({{18179, 2, 0, 2}}), 3, false},
        {"the version alone", leafFile({}), 2, false},
        {"only a node files the element", leafFile({{18179, 1, 0}, {18177, 1, 1}}), 2, false},
        {"only an index outside the set", leafFile({{18179, 2, 0, 5}}), 2, false},
        {"a record after the end record", leafFile({{18179, 1, 0}, {431576, 0}, {7, 1, 1}}), 2, false},
        {"a set without elements", leafFile({}), 0, true},
        {"another version", leafFile({{18179, 1, 0}}, 2), 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AreaTree::filesEveryElement(c.bytes.data(), c.bytes.size(), c.count), c.every) << c.what;
}

TEST(AreaTreeTest, DamagedLeafFilesNeverOverread) {
    AreaTree tree;
    // A count far beyond the file's bytes, a record cut inside its indices, one cut in its header.
    EXPECT_FALSE(tree.readAreaLeafes(leafFile({{18179, 0x7fffffff, 1}}), 0));
    EXPECT_FALSE(tree.readAreaLeafes(leafFile({{18179, 1, 1}, {7, 3, 1, 2}}), 0));
    // A valid record of 12 bytes followed by two stray bytes, half of the next record's four-byte
    // cell index. The whole record must still be filed and the call must still report damage.
    std::vector<std::uint8_t> cutHeader = leafFile({{18179, 1, 2}});
    cutHeader.insert(cutHeader.end(), {7, 0});
    EXPECT_FALSE(tree.readAreaLeafes(cutHeader, 0));
    // Element 1 comes from the whole record ahead of the cut one in the second file, element 2
    // from the third file. Leaf 7 stays empty although two of its three announced indices were
    // present: a record that is cut short files none of them.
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
    // insertElement files the id as it is given, without a set number, so negative ids can be told
    // apart from those read out of leaf files.
    tree.insertElement(0, mark, -1);
    EXPECT_EQ(tree.getLeaf(18179)->elements, std::vector<std::int32_t>{-1});

    // A triangle whose vertices lie 2 degrees apart: the leaves its edges cross hold it too.
    AirspaceElement airspace;
    airspace.vertices = {Vector2d(6.1, 46.1), Vector2d(8.1, 46.1), Vector2d(8.1, 48.1)};
    tree.insertElement(0, airspace, -2);
    std::vector<std::int32_t> cells;
    // Asks for all cells because the element may lie in leaves nobody expects; getLeaf gives null
    // for a cell that is a node, hence the check before the count.
    for (std::int32_t i = 0; i < kAreaCount; ++i) {
        AreaLeaf* leaf = tree.getLeaf(i);
        if (leaf && std::count(leaf->elements.begin(), leaf->elements.end(), -2)) cells.push_back(i);
    }
    // Vertices give 3 leaves; 10 km samples along the 2-degree edges add the leaves between them.
    EXPECT_GT(cells.size(), 10u);
    EXPECT_TRUE(std::count(cells.begin(), cells.end(), chartgen::leafOf(7.1, 46.1)));
    EXPECT_TRUE(std::count(cells.begin(), cells.end(), chartgen::leafOf(8.1, 47.1)));
    // The point 6.1, 48.1 is the corner of the bounding box that the triangle leaves out, so
    // filing by bounding box instead of by edges would fail here.
    EXPECT_FALSE(std::count(cells.begin(), cells.end(), chartgen::leafOf(6.1, 48.1)));

    tree.removeElement(-2);
    for (std::int32_t cell : cells)
        EXPECT_EQ(std::count(tree.getLeaf(cell)->elements.begin(), tree.getLeaf(cell)->elements.end(), -2), 0);
    EXPECT_EQ(tree.getLeaf(18179)->elements, std::vector<std::int32_t>{-1});
}

TEST(AreaTreeTest, EdgesLongerThan5000KilometresAreNotSampled) {
    struct Case {
        double eastEnd;  // of a line along the equator from 0, 0
        bool midpointFiled;
    };
    // 40 degrees are 4,448 km, 46 degrees 5,115 km, 60 degrees 6,672 km.
    for (const Case& c : {Case{40, true}, Case{44.9, true}, Case{46, false}, Case{60, false}}) {
        AreaTree tree;
        AirwayElement airway;
        airway.start = Vector2d(0, 0.2);
        airway.end = Vector2d(c.eastEnd, 0.2);
        tree.insertElement(0, airway, 5);
        const AreaLeaf* middle = tree.getLeaf(chartgen::leafOf(c.eastEnd / 2, 0.2));
        // The expected size is 1, not the number of samples: a leaf is about 55 km wide here, so
        // several samples 10 km apart fall into it, and the element must be listed once.
        EXPECT_EQ(middle->elements.size(), c.midpointFiled ? 1u : 0u) << c.eastEnd;
        EXPECT_EQ(tree.getLeaf(chartgen::leafOf(c.eastEnd, 0.2))->elements, std::vector<std::int32_t>{5}) << c.eastEnd;
    }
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
    // Of the 52 bytes, 8 are the two elements at four bytes each and 32 are the four corner
    // coordinates as doubles.
    EXPECT_EQ(out.size(), 4u + 4 + 8 + 4 + 32);
    ByteReader in(out.data().data(), out.size());
    // The leading value has to be taken off before readBinary is called, since readBinary starts
    // behind it. Reading it twice or not at all would shift the fields, and atEnd below would not
    // hold.
    EXPECT_EQ(in.s32(), 1);
    AreaLeaf back;
    back.readBinary(in);
    EXPECT_TRUE(in.ok() && in.atEnd());
    EXPECT_EQ(back.elements, leaf.elements);
    EXPECT_EQ(back.getSouthEast(), leaf.getSouthEast());
}

namespace {

struct ReferenceCell {
    std::int32_t parent;
    bool leaf;
    double west, north, east, south;
};

// The whole grid subdivided at once, level by level from the root, as the numbering describes it.
void subdivide(std::vector<ReferenceCell>& cells, std::int32_t index, int level) {
    static const int columns[7] = {5, 3, 3, 2, 2, 2, 2};
    static const int rows[7] = {5, 3, 3, 2, 2, 2, 1};
    // subtree[n] is the number of cells in the subtree of a cell at level n, itself included: 1 +
    // columns[n] * rows[n] * subtree[n + 1]. So level 6 gives 1 + 2 * 1 * 1 = 3, level 5 gives 1 +
    // 2 * 2 * 3 = 13, and the root 1 + 25 * 17263 = 431576. Changing a column or row count means
    // recomputing the entries from that level up.
    static const std::int32_t subtree[8] = {431576, 17263, 1918, 213, 53, 13, 3, 1};
    // The cell at index must be filled in before the call, and the vector must already have room
    // for the whole grid, since children are written by index and nothing is appended.
    const ReferenceCell parent = cells[static_cast<std::size_t>(index)];
    const double u = (parent.east - parent.west) / columns[level];
    // Negative, because rows run from north to south: (-90 - 90) / 5 = -36 below the root.
    const double v = (parent.south - parent.north) / rows[level];
    for (int c = 0; c < columns[level]; ++c) {
        for (int r = 0; r < rows[level]; ++r) {
            // Cells are numbered depth first, and within a parent the rows of one column come
            // before the next column. For the root, c = 0 and r = 1 give 0 + 1 + 1 * 17263 =
            // 17264, the cell from latitude 54 to 18.
            const std::int32_t child = index + 1 + (c * rows[level] + r) * subtree[level + 1];
            cells[static_cast<std::size_t>(child)] = {index,
                                                      level == 6,
                                                      parent.west + u * c,
                                                      parent.north + v * r,
                                                      parent.west + u * (c + 1),
                                                      parent.north + v * (r + 1)};
            if (level < 6) subdivide(cells, child, level + 1);
        }
    }
}

}  // namespace

TEST(AreaTreeTest, CellsMadeWhenAskedForEqualTheWholeGrid) {
    std::vector<ReferenceCell> reference(kAreaCount);
    reference[0] = {-1, false, 0, 90, 360, -90};
    subdivide(reference, 0, 0);

    AreaTree tree;
    EXPECT_EQ(tree.getMadeCellCount(), 1u);  // a new tree holds the root only
    // From the last cell backwards: each cell is made from its ancestors alone, and equals the reference
    // to the last bit.
    for (std::int32_t i = kAreaCount - 1; i >= 0; --i) {
        const IArea* area = tree.getArea(i);
        const ReferenceCell& r = reference[static_cast<std::size_t>(i)];
        ASSERT_NE(area, nullptr);
        ASSERT_EQ(area->isLeaf(), r.leaf) << i;
        ASSERT_EQ(area->getParent(), r.parent) << i;
        // Corners are compared exactly, not with a tolerance. A formula that is equal on paper but
        // rounds differently, in the tree or in subdivide, would fail here.
        ASSERT_EQ(area->getNorthWest().X, r.west) << i;
        ASSERT_EQ(area->getNorthWest().Y, r.north) << i;
        ASSERT_EQ(area->getSouthEast().X, r.east) << i;
        ASSERT_EQ(area->getSouthEast().Y, r.south) << i;
        if (!r.leaf) {
            // The cast to AreaNode relies on isLeaf having matched the reference above, which ends
            // the test on a mismatch.
            for (std::int32_t child : static_cast<const AreaNode*>(area)->getChildren())
                ASSERT_EQ(reference[static_cast<std::size_t>(child)].parent, i) << child;
        }
    }
    EXPECT_EQ(tree.getMadeCellCount(), static_cast<std::size_t>(kAreaCount));
}

TEST(AreaTreeTest, QueriesOfANewTreeEqualThoseOfACompleteOne) {
    const std::vector<std::uint8_t> leaves = leafFile({{18179, 2, 5, 6}, {18185, 1, 7}, {431575, 1, 9}, {7, 1, 3}});
    AreaTree complete;
    // Asking for each cell once makes the whole grid, so the records read next go into leaves that
    // already exist. The fresh tree below reads the same records while it holds just its root.
    for (std::int32_t i = 0; i < kAreaCount; ++i) complete.getArea(i);
    ASSERT_TRUE(complete.readAreaLeafes(leaves, 1));
    AreaTree fresh;
    ASSERT_TRUE(fresh.readAreaLeafes(leaves, 1));
    struct Rect {
        double west, north, east, south, factor;
    };
    // The rectangles cover a single leaf, factors that give finer and coarser cells, crossings of
    // the 0 meridian written as 350 to 10 and as -10 to 10, both poles and the whole world.
    for (const Rect& q : {Rect{8.6, 47.4, 8.9, 47.1, 1.0}, Rect{7, 49, 11, 45, 1.0}, Rect{7, 49, 11, 45, 0.01},
                          Rect{350, 60, 10, 30, 1.0}, Rect{-10, 89.9, 10, 80, 0.5}, Rect{0, 90, 360, -90, 1.0},
                          Rect{100, -10, 140, -50, 3.0}, Rect{359.9, -89.6, 0.1, -90, 1.0}}) {
        const std::vector<std::int32_t> expected = complete.getAreasInRect(q.west, q.north, q.east, q.south, q.factor);
        ASSERT_EQ(fresh.getAreasInRect(q.west, q.north, q.east, q.south, q.factor), expected)
            << q.west << " " << q.north;
        std::vector<std::int32_t> a, b;
        for (std::int32_t cell : expected) {
            complete.collectElements(cell, a);
            fresh.collectElements(cell, b);
        }
        EXPECT_EQ(a, b) << q.west << " " << q.north;
    }
    std::vector<std::int32_t> all;
    // Collecting from the root returns element 3 of cell 7 first, although its record comes last
    // in the file.
    fresh.collectElements(0, all);
    EXPECT_EQ(all,
              (std::vector<std::int32_t>{(1 << 20) | 3, (1 << 20) | 5, (1 << 20) | 6, (1 << 20) | 7, (1 << 20) | 9}));
}

TEST(AreaTreeTest, RecordsOfLeavesNotMadeYetEqualRecordsReadIntoMadeLeaves) {
    // Two sets with records out of cell order, a cell repeated within a set and across sets, one element
    // removed, a third set read when some of the leaves are made, with a record of a cell that is no leaf.
    const std::vector<std::uint8_t> first = leafFile({{18185, 2, 4, 5}, {7, 1, 3}, {18179, 1, 6}, {7, 2, 8, 9}});
    const std::vector<std::uint8_t> second = leafFile({{18179, 2, 1, 2}, {431575, 1, 7}, {7, 1, 4}});
    const std::vector<std::uint8_t> third = leafFile({{7, 1, 11}, {18185, 1, 12}, {18191, 1, 13}, {18190, 1, 14}});
    const std::vector<std::int32_t> cells = {7, 18179, 18185, 18191, 431575};
    AreaTree made;
    // getLeaf is called for its effect alone: it makes these leaves ahead of the reads, while
    // fresh gets the same records with none of them made.
    for (std::int32_t cell : cells) made.getLeaf(cell);
    AreaTree fresh;
    for (AreaTree* tree : {&made, &fresh}) {
        ASSERT_TRUE(tree->readAreaLeafes(first, 1));
        ASSERT_TRUE(tree->readAreaLeafes(second, 2));
        // Takes element 5 of set 1 out of leaf 18185 and must leave element 4 there, even where
        // the leaf is not made yet.
        tree->removeElement((1 << 20) | 5);
    }
    std::vector<std::int32_t> expected, got;
    made.collectElements(0, expected);
    fresh.collectElements(0, got);
    EXPECT_EQ(got, expected);
    // Set 1 files six elements and set 2 four; the removal leaves nine. Index 4 occurs in both
    // sets but counts twice, because the set number makes the ids differ.
    EXPECT_EQ(expected.size(), 9u);
    // Making these two leaves now must hand them the records read so far. The third set then meets
    // both cases in one tree: leaves already made and leaves still to be made.
    fresh.getLeaf(7);
    fresh.getLeaf(18185);
    // The third file names 18190, the parent node of leaf 18191. Such a record is passed over and
    // is not damage, so the read still succeeds.
    for (AreaTree* tree : {&made, &fresh}) ASSERT_TRUE(tree->readAreaLeafes(third, 3));
    for (std::int32_t cell : {0, 1, 18178, 18179, 431574}) {
        expected.clear();
        got.clear();
        made.collectElements(cell, expected);
        fresh.collectElements(cell, got);
        EXPECT_EQ(got, expected) << cell;
    }
    for (std::int32_t cell : cells) EXPECT_EQ(fresh.getLeaf(cell)->elements, made.getLeaf(cell)->elements) << cell;
    // The order within a leaf is the order of reading: both records of set 1, then set 2, then set
    // 3, no matter when the leaf was made.
    EXPECT_EQ(fresh.getLeaf(7)->elements,
              (std::vector<std::int32_t>{(1 << 20) | 3, (1 << 20) | 8, (1 << 20) | 9, (2 << 20) | 4, (3 << 20) | 11}));
}
