#include "maps/TerrainNode.h"

#include "TerrainFixtures.h"
#include "core/FileTree.h"
#include "core/Geo.h"
#include "maps/TerrainIndex.h"
#include "maps/TerrainTiles.h"

#include "tests/support/TestFiles.h"
#include "tools/terrain/TerrainFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace altivue;

namespace {

// Heights that change in both directions by different amounts, so a sample from the wrong place shows.
double slope(double lon, double lat) {
    return 200.0 + 300.0 * (lon - std::floor(lon)) + 700.0 * (std::ceil(lat) - lat);
}

constexpr double kFine = 1e6;     // samples per km2: always descends to the leaves
constexpr double kCoarse = 1e-9;  // never descends

struct TerrainFolder : test::TerrainFolder {
    float height(double lon, double lat, bool interpolate, double density = kFine) {
        return test::TerrainFolder::height(lon, lat, interpolate, density);
    }
};

// Cancels when asked to, after a number of calls; remembers what it was shown.
struct ScriptedProgress : ILevelProgress {
    bool update(float progress, const wchar_t* text) override {
        ++calls;
        last = progress;
        texts.insert(text);
        return cancelAfter >= 0 && calls > cancelAfter;
    }
    int cancelAfter = -1;
    int calls = 0;
    float last = 0;
    std::set<std::wstring> texts;
};

ITerrainNode* descend(ITerrainNode* node, std::initializer_list<int> path) {
    for (int index : path) node = node->getChild(index);
    return node;
}

}  // namespace

TEST(TerrainNode, TreeGeometry) {
    TerrainTiles tiles("/nonexistent", 22);
    const auto root = MMTerrainNode::createTree(&tiles);
    ITerrainNode* firstLeaf = descend(root.get(), {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(firstLeaf->getId(), 6u);
    EXPECT_EQ(firstLeaf->getTopLeft(), Vector2d(0, 100));
    EXPECT_EQ(firstLeaf->getBottomRight(), Vector2d(1, 99));
    EXPECT_EQ(firstLeaf->getChildCount(), 0);
    ITerrainNode* lastLeaf = descend(root.get(), {24, 24, 3, 3, 3, 1});
    EXPECT_EQ(lastLeaf->getId(), static_cast<std::uint32_t>(kTerrainNodeCount - 1));
    EXPECT_EQ(lastLeaf->getTopLeft(), Vector2d(399, -99));
    // The fixture writer numbers the tree on its own; both agree on every leaf's id.
    fixture::Tree tree;
    EXPECT_EQ(tree.size(), static_cast<std::size_t>(kTerrainNodeCount));
    ITerrainNode* leaf = descend(root.get(), {5, 5, 3, 0, 2, 0});
    EXPECT_EQ(leaf->getTopLeft(), Vector2d(8, 47));
    EXPECT_EQ(leaf->getBottomRight(), Vector2d(9, 46));
    EXPECT_EQ(tree.leafAt(8, 47), leaf->getId());
    for (const auto& [west, north] : {std::pair{0, 90}, {359, 1}, {359, -89}, {17, -33}, {200, 60}}) {
        ITerrainNode* node = root.get();
        while (node->getChildCount() > 0)
            for (int i = 0; i < node->getChildCount(); ++i) {
                ITerrainNode* child = node->getChild(i);
                if (child->getTopLeft().X <= west + 0.5 && child->getBottomRight().X >= west + 0.5 &&
                    child->getTopLeft().Y >= north - 0.5 && child->getBottomRight().Y <= north - 0.5) {
                    node = child;
                    break;
                }
            }
        EXPECT_EQ(tree.leafAt(west, north), node->getId()) << west << " " << north;
        EXPECT_EQ(node->getTopLeft(), Vector2d(west, north));
    }
    // A node's density counts the samples on the globe per square kilometre of globe it covers.
    EXPECT_NEAR(static_cast<MMTerrainNode*>(leaf)->getDensity(), 1442401.0 / getSphericalArea(8, 47, 9, 46), 1e-9);
    auto* inner = static_cast<MMTerrainNode*>(root->getChild(1));
    auto* seam = static_cast<MMTerrainNode*>(root->getChild(4));  // half of it lies past 360
    EXPECT_NEAR(seam->getDensity(), inner->getDensity(), inner->getDensity() * 1e-9);
    EXPECT_EQ(static_cast<MMTerrainNode*>(root->getChild(0)->getChild(0))->getDensity(), 0.0);  // north of 90
    EXPECT_EQ(root->getChild(25), nullptr);
}

TEST(TerrainNode, HeightsMatchTheHeightFunction) {
    TerrainFolder t;
    t.writer.addLeaf(8, 47, slope);
    t.writer.addLeaf(9, 47, slope);
    t.open();
    const auto sampleLon = [](double c) { return 8.0 + c / 1200.0; };
    const auto sampleLat = [](double r) { return 47.0 - r / 1200.0; };
    for (const auto& [c, r] : {std::pair{0, 0}, {17, 1100}, {600, 600}, {1199, 3}, {1200, 1200}}) {
        const double expected = std::lround(slope(sampleLon(c), sampleLat(r)));
        EXPECT_EQ(t.height(sampleLon(c), sampleLat(r), false), expected) << c << " " << r;
        EXPECT_EQ(t.height(sampleLon(c), sampleLat(r), true), expected) << c << " " << r;
        // Off the grid the nearest sample answers.
        const double dc = c < 1200 ? 0.3 : -0.3, dr = r < 1200 ? 0.4 : -0.4;
        EXPECT_EQ(t.height(sampleLon(c + dc), sampleLat(r + dr), false), expected) << c << " " << r;
        EXPECT_EQ(t.height(sampleLon(c + 2 * dc + dc / 3), sampleLat(r), false),
                  std::lround(slope(sampleLon(c + (dc > 0 ? 1 : -1)), sampleLat(r))))
            << c << " " << r;
    }
    // On a vertical grid line the interpolation is linear between the samples above and below.
    for (const double f : {0.25, 0.5, 0.9}) {
        const double above = std::lround(slope(sampleLon(40), sampleLat(70)));
        const double below = std::lround(slope(sampleLon(40), sampleLat(71)));
        EXPECT_NEAR(t.height(sampleLon(40), sampleLat(70 + f), true), above + f * (below - above), 0.5) << f;
    }
    // Inside a cell the four neighbours are weighted by the products of the other three distances.
    const double fx = 300.3, fy = 450.8;
    double weighted = 0, weights = 0;
    for (const auto& [x, y] : {std::pair{300, 450}, {301, 450}, {300, 451}, {301, 451}}) {
        double w = 1;
        for (const auto& [ox, oy] : {std::pair{300, 450}, {301, 450}, {300, 451}, {301, 451}})
            if (ox != x || oy != y) w *= std::hypot(fx - ox, fy - oy);
        weighted += w * std::lround(slope(sampleLon(x), sampleLat(y)));
        weights += w;
    }
    EXPECT_NEAR(t.height(sampleLon(fx), sampleLat(fy), true), std::lround(weighted / weights), 1.0);
    // Longitudes one turn off and latitudes beyond the pole are brought back first.
    EXPECT_EQ(t.height(-351.5, 133.5, true), t.height(8.5, 46.5, true));
    EXPECT_EQ(t.height(8.5, 46.5, true), std::lround(slope(8.5, 46.5)));
    // No tile: 0 m.
    EXPECT_EQ(t.height(20.5, 46.5, true), 0.0f);
    EXPECT_EQ(t.height(8.5, 46.5, true, kCoarse), 0.0f);
}

TEST(TerrainNode, AtASharedEdgeTheChildWithDataAnswers) {
    TerrainFolder t;
    t.writer.addLeaf(9, 47, slope);  // its west neighbour 8..9, the first child holding the edge, has no tile
    t.open();
    EXPECT_EQ(t.height(9.0, 46.5, false), std::lround(slope(9.0, 46.5)));
    EXPECT_EQ(t.height(9.0, 46.5, true), std::lround(slope(9.0, 46.5)));
}

TEST(TerrainNode, VoidsDamagedTilesAndCoarseRequestsUseTheParentLevel) {
    TerrainFolder t;
    t.writer.addLeaf(8, 47, [](double lon, double lat) {
        const long c = std::lround((lon - 8.0) * 1200.0);
        if (c == 600 && std::lround((47.0 - lat) * 1200.0) == 600) return std::nan("");
        return c % 2 == 0 ? 1000.0 : 10.0 * (47.0 - lat);
    });
    t.writer.addLeaf(9, 47, slope);
    t.open(true);
    const std::uint32_t parentId = t.writer.tree().node(t.writer.tree().leafAt(8, 47)).id - 1;
    ASSERT_EQ(t.writer.tree().node(parentId).level, 5);
    const fixture::Tile& parent = *t.writer.computed(parentId);

    // The void sample of the leaf falls back to the parent's samples. Each lies at the centre of the block of
    // two leaf columns it is the mean of: (8.5, 46.5) lies a quarter of a sample west of (300, 600), its
    // nearest, and between it and (299, 600).
    EXPECT_EQ(t.height(8.5, 46.5, false), fixture::at(parent, 300, 600));
    const float interpolated = t.height(8.5, 46.5, true);
    EXPECT_GT(interpolated, std::min(fixture::at(parent, 299, 600), fixture::at(parent, 300, 600)));
    EXPECT_LT(interpolated, std::max(fixture::at(parent, 299, 600), fixture::at(parent, 300, 600)));
    // A density the leaves exceed but the parent does not is answered by the parent's averaged samples.
    const double between = 120.0;
    ASSERT_LT(static_cast<MMTerrainNode*>(t.root.get())->getDensity(), between);
    EXPECT_EQ(t.height(8.0 + 100 / 1200.0, 46.5, false), 1000.0f);
    EXPECT_EQ(t.height(8.0 + 100 / 1200.0, 46.5, false, between), fixture::at(parent, 50, 600));
    EXPECT_NE(fixture::at(parent, 50, 600), 1000);

    // A tile whose size field is wrong counts as missing: the parent answers.
    fixture::writeFile(
        t.writer.tilePath(t.writer.tree().leafAt(9, 47)),
        fixture::encodeTile(fixture::sampleLeaf(t.writer.tree().node(t.writer.tree().leafAt(9, 47)), slope), false,
                            1000));
    t.reopen();
    EXPECT_EQ(t.height(9.25, 46.25, false), fixture::at(parent, 750, 900));
    // So does a tile whose stream ends early: its heights would be incomplete.
    const std::string whole =
        fixture::encodeTile(fixture::sampleLeaf(t.writer.tree().node(t.writer.tree().leafAt(9, 47)), slope));
    fixture::writeFile(t.writer.tilePath(t.writer.tree().leafAt(9, 47)), whole.substr(0, whole.size() / 3));
    t.reopen();
    EXPECT_EQ(t.height(9.25, 46.25, false), fixture::at(parent, 750, 900));
}

TEST(TerrainNode, BuildsTheLevelsTheFixtureWriterComputes) {
    testing_files::TempFolder built;
    fixture::Writer expected(built.path() + "/expected");
    fixture::Writer leaves(built.path() + "/built");
    ASSERT_TRUE(createPath(expected.folder()) && createPath(leaves.folder()));
    const auto hills = [](double lon, double lat) { return 500.0 + 300.0 * std::sin(lon * 3.0) * std::cos(lat * 4.0); };
    for (fixture::Writer* w : {&expected, &leaves}) {
        w->addLeaf(8, 47, slope);
        w->addLeaf(10, 47, hills);  // another level-5 node: east neighbour of the first
        w->addLeaf(8, 46, hills);   // south neighbour
        w->addLeaf(359, 1, hills);  // the last leaf before 360 and the first after 0: the seam
        w->addLeaf(0, 1, slope);
        ASSERT_TRUE(w->writeLeaves("fixture"));
    }
    ASSERT_TRUE(expected.writeCoarseLevels());

    TerrainTiles tiles(leaves.folder(), 22);
    const auto root = MMTerrainNode::createTree(&tiles);
    std::vector<std::wstring> messages;
    tiles.setMessageHandler([&](const wchar_t* text) { messages.push_back(text); });
    tiles.scanTerrainIndex();
    ScriptedProgress progress;
    ASSERT_TRUE(root->buildLevels(leaves.folder(), &progress));
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"Calculating terrain levels...", L"Finalizing terrain data..."}));
    EXPECT_EQ(progress.texts.size(), 3u);
    EXPECT_FLOAT_EQ(progress.last, 1.0f);

    std::string name, trailer;
    const std::vector<std::int32_t> ids = readTerrainIndex(leaves.folder() + "common.ti", &name, &trailer);
    const std::vector<std::int32_t> expectedIds = readTerrainIndex(expected.folder() + "common.ti", nullptr, nullptr);
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(name, "N/A");
    EXPECT_EQ(trailer, "N/A");
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), 0);  // children before parents: the root last
    // Every computed tile equals the fixture writer's, edges and seam included.
    for (std::int32_t id : ids) {
        auto* node = static_cast<MMTerrainNode*>(root.get());
        std::function<MMTerrainNode*(MMTerrainNode*)> find = [&](MMTerrainNode* n) -> MMTerrainNode* {
            if (n->getId() == static_cast<std::uint32_t>(id)) return n;
            for (int i = 0; i < n->getChildCount(); ++i)
                if (auto* f = find(static_cast<MMTerrainNode*>(n->getChild(i)))) return f;
            return nullptr;
        };
        MMTerrainNode* computed = find(node);
        ASSERT_NE(computed, nullptr);
        const auto tile = computed->loadTile(leaves.folder());
        ASSERT_TRUE(tile->hasHeights()) << id;
        EXPECT_TRUE(tile->heights == *expected.computed(static_cast<std::uint32_t>(id))) << "tile " << id;
    }
    // The root's column at longitude 360 repeats its column 0.
    const auto rootTile = root->loadTile(leaves.folder());
    for (int row = 0; row < kTileSamples; row += 50) {
        EXPECT_EQ(rootTile->at(1080, row), rootTile->at(0, row));
        EXPECT_EQ(rootTile->at(1081, row), rootTile->at(0, row));
    }
    // Nodes without data below them are unavailable and wrote nothing.
    EXPECT_FALSE(static_cast<MMTerrainNode*>(root->getChild(12))->isAvailable());
    EXPECT_FALSE(fileExists(leaves.folder() + tileFileName(root->getChild(12)->getId())));
}

TEST(TerrainNode, CancelStopsEveryPhaseAndListsWhatWasWritten) {
    testing_files::TempFolder folder;
    fixture::Writer writer(folder.path());
    writer.addLeaf(8, 47, slope);
    writer.addLeaf(300, -20, slope);
    ASSERT_TRUE(writer.writeLeaves("fixture"));
    TerrainTiles tiles(folder.path(), 22);
    const auto root = MMTerrainNode::createTree(&tiles);
    tiles.scanTerrainIndex();
    // Cancel soon after the sixth of the root's 25 children, which holds the first leaf, is done.
    struct CancelAt : ILevelProgress {
        bool update(float progress, const wchar_t*) override {
            ++calls;
            if (progress >= 6.0f / 25.0f + 0.001f && callsAtCancel == 0) callsAtCancel = calls;
            return callsAtCancel != 0;
        }
        int calls = 0;
        int callsAtCancel = 0;
    } progress;
    EXPECT_FALSE(root->buildLevels(folder.path() + "/", &progress));
    EXPECT_EQ(progress.calls, progress.callsAtCancel);  // the edge and seam phases return at once
    // The first leaf's five parents were written and listed; nothing of the second leaf, no root.
    const std::vector<std::int32_t> ids = readTerrainIndex(folder.file("common.ti"), nullptr, nullptr);
    ASSERT_EQ(ids.size(), 5u);
    for (std::int32_t id : ids) EXPECT_TRUE(fileExists(folder.file(tileFileName(static_cast<std::uint32_t>(id)))));
    EXPECT_EQ(ids.back(), static_cast<std::int32_t>(root->getChild(5)->getId()));
    EXPECT_FALSE(fileExists(folder.file("0.terr")));
    // Nodes cut short take their availability from the children done before the cancel.
    EXPECT_TRUE(static_cast<MMTerrainNode*>(root.get())->isAvailable());
    EXPECT_FALSE(static_cast<MMTerrainNode*>(root->getChild(6))->isAvailable());
}
