/*
 * Runs the terrain manager with its real worker thread on the null driver and checks what comes
 * back to screen, panels and request owners. A test prepares files in a temporary terrain folder,
 * starts the manager, queues work and then calls exchange repeatedly, since results pass between
 * the threads only at these exchanges. The exchange interval runs on a manual clock while the
 * worker needs real time, so waiting combines both. Fakes record calls, meshes and deliveries for
 * comparison.
 */
#include "maps/TerrainManager.h"

#include "core/Clock.h"
#include "core/IniFile.h"
#include "maps/MapContext.h"
#include "maps/MaterialManager.h"
#include "maps/TerrainIndex.h"
#include "procedures/ITerrainPointCallback.h"
#include "procedures/ProfileRequest.h"
#include "ui/IPanel.h"
#include "ui/IScreen.h"

#include "TerrainFixtures.h"
#include "tests/support/NullScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace altivue;

namespace {

// The screen's terrain services, recording the broadcasts.
class RecordingScreen : public test::NullScreen {
public:
    RecordingScreen() { metric = true; }
    irr::s32 getTerrainDetailLevel() const override { return 0; }
    // The front mesh is read during the call, not afterwards, which lets a test see on which side
    // of the broadcast the manager swaps its meshes.
    void notifyTerrainMeshReleased() override {
        calls.push_back("released");
        meshes.push_back(terrain ? terrain->getMesh() : nullptr);
    }
    void notifyTerrainMeshReady() override {
        calls.push_back("ready");
        meshes.push_back(terrain ? terrain->getMesh() : nullptr);
    }
    void hidePanelControls() override { calls.push_back("hide controls"); }
    void setMenuBarVisible(bool visible) override { calls.push_back(visible ? "menu shown" : "menu hidden"); }

    std::vector<std::string> calls;
    // Not owned, and null until a test sets it. It has to be cleared before the manager is
    // destroyed, since the broadcasts call through it.
    TerrainManager* terrain = nullptr;
    std::vector<irr::scene::SMesh*> meshes;  // the manager's front mesh at each broadcast
};

class TestMapContext : public MapContext {
public:
    // Returns the path unchanged, so paths in the temporary folder are used as they are.
    std::string getFullPath(const std::string& path) const override { return path; }
    void waitWhileInactive() override {}
    void fatalFileMissing(const std::string&) override {}
    void showInMaps(double, double) override {}
    void showMessageScreen(const wchar_t* text) override { messages.push_back(text); }
    std::vector<std::wstring> messages;
};

// Keeps each delivery in order. The image pointer is borrowed: the test that created the image
// drops it.
struct ShadingPanel : IPanel {
    void onPageChanged() override {}
    void render(irr::core::recti&) override {}
    bool onEvent(const irr::SEvent&) override { return true; }
    std::string getName() override { return "map"; }
    void onTerrainShadingReady(const Vector2d& first, const Vector2d&, irr::video::IImage* image, bool flat) override {
        deliveries.push_back({first, image, flat});
    }
    struct Delivery {
        Vector2d first;
        irr::video::IImage* image;
        bool flat;
    };
    std::vector<Delivery> deliveries;
};

// Logs its delivery and its deletion, so the log shows both the fate of a request and the order of
// the two events.
struct Heights : ITerrainHeightsRequest {
    Heights(const void* owner, std::vector<std::string>& log, std::string name) : owner(owner), log(log), name(name) {}
    ~Heights() override { log.push_back(name + " deleted"); }
    const void* getOwner() const override { return owner; }
    void fillHeights(ITerrainNode*) override {}
    void deliver() override { log.push_back(name + " delivered"); }
    // Serves only as an identity; the tests pass addresses of plain integers, which nothing may
    // use as an object.
    const void* owner;
    std::vector<std::string>& log;
    std::string name;
};

// Leaves the terrain folder unwritten and the manager unstarted, so that each test can first put
// the files it needs in place.
struct ManagerFixture {
    ManagerFixture() {
        context.device = irr::createDevice(irr::video::EDT_NULL);
        context.screen = &screen;
        // Comes after the device and the screen are set, because the material manager is built
        // from the context.
        context.materialManager = std::make_unique<MaterialManager>(&context);
        terrain.writer.addLeaf(8, 47, [](double, double) { return 500.0; });
    }
    // The order matters: the manager with its worker goes first while the context is still whole,
    // then the materials, and the device they were built on last.
    ~ManagerFixture() {
        manager.reset();
        context.materialManager.reset();
        context.device->drop();
    }
    void start(bool checkAtStart = false) {
        manager = std::make_unique<TerrainManager>(&context, terrain.folder.path(), checkAtStart, 0, 22);
    }
    // An exchange with the worker: the 500 ms between two exchanges pass on the manual clock.
    void exchange() {
        // 600 ms is more than the 500 ms interval, so each call of update is due for an exchange
        // without real waiting.
        clock.advance(600);
        manager->update();
    }
    // Exchanges every 50 ms until done() holds or five seconds passed (the worker works once a second).
    template <typename Done>
    // Waits on the worker with a bound that a loaded machine does not reach.
    bool exchangeUntil(Done done) {
        // Uses the real steady clock, since the worker runs in real time; the manual clock moves
        // 600 ms in each round and could not bound the wait. The condition is tested after an
        // exchange, so at least one takes place.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            exchange();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    ManualClock clock{1000};
    ScopedManualClock installed{clock};
    RecordingScreen screen;
    TestMapContext context;
    test::TerrainFolder terrain;
    std::unique_ptr<TerrainManager> manager;
};

// The caller owns the returned reference and must drop it.
irr::video::IImage* createImage(irr::IrrlichtDevice* device) {
    return device->getVideoDriver()->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(16, 16));
}

}  // namespace

TEST(TerrainManager, ShadingRequestsAreReplacedDeliveredAndCancelled) {
    ManagerFixture f;
    ASSERT_TRUE(f.terrain.writer.writeLeaves("fixture"));
    ASSERT_TRUE(f.terrain.writer.writeCoarseLevels());
    f.start();
    EXPECT_TRUE(f.manager->getTiles().isAvailable(static_cast<std::int32_t>(f.terrain.writer.tree().leafAt(8, 47))));
    ShadingPanel map, other;
    irr::video::IImage* first = createImage(f.context.device);
    irr::video::IImage* second = createImage(f.context.device);
    irr::video::IImage* third = createImage(f.context.device);
    f.manager->requestShading(&map, Vector2d(8.2, 46.8), Vector2d(8.4, 46.6), first, false);
    f.manager->requestShading(&map, Vector2d(8.3, 46.8), Vector2d(8.5, 46.6), second, false);  // replaces it
    // A request of another panel must neither replace nor be replaced by those of the map.
    f.manager->requestShading(&other, Vector2d(30, 10), Vector2d(31, 9), third, false);
    EXPECT_TRUE(f.exchangeUntil([&] { return !map.deliveries.empty() && !other.deliveries.empty(); }));
    // Exactly one delivery: the replaced request is dropped silently, not delivered late or with
    // the wrong image.
    ASSERT_EQ(map.deliveries.size(), 1u);
    EXPECT_EQ(map.deliveries[0].image, second);
    EXPECT_EQ(map.deliveries[0].first, Vector2d(8.3, 46.8));
    EXPECT_FALSE(map.deliveries[0].flat);
    ASSERT_EQ(other.deliveries.size(), 1u);
    // No terrain was written around 30 east, 10 north, so the area is reported as flat.
    EXPECT_TRUE(other.deliveries[0].flat);
    // A map that goes away takes its requests with it.
    f.manager->requestShading(&map, Vector2d(8.3, 46.8), Vector2d(8.5, 46.6), first, false);
    f.manager->cancelShading(&map);
    // Acts as a marker: when this later request has been delivered, the cancelled one has had its
    // chance to appear, and the unchanged count of the map means something.
    f.manager->requestShading(&other, Vector2d(30, 10), Vector2d(31, 9), third, false);
    EXPECT_TRUE(f.exchangeUntil([&] { return other.deliveries.size() == 2; }));
    EXPECT_EQ(map.deliveries.size(), 1u);
    // Requests only borrow the images, so the test still holds one reference to each, including
    // those replaced or cancelled.
    for (irr::video::IImage* image : {first, second, third}) image->drop();
}

TEST(TerrainManager, ProfilesOfOneOwnerReplaceEachOther) {
    ManagerFixture f;
    f.start();
    std::vector<std::string> log;
    int owner = 0, another = 0;
    f.manager->addProfileRequest(std::make_unique<Heights>(&owner, log, "first"));
    f.manager->addProfileRequest(std::make_unique<Heights>(&owner, log, "second"));
    f.manager->addProfileRequest(std::make_unique<Heights>(&another, log, "other"));
    // The replaced request is deleted inside addProfileRequest, before any exchange with the
    // worker.
    EXPECT_EQ(log, std::vector<std::string>{"first deleted"});
    f.exchange();
    // Handed to the worker: a newer request no longer replaces it, both are delivered.
    f.manager->addProfileRequest(std::make_unique<Heights>(&owner, log, "third"));
    // One entry for the first request plus delivery and deletion of three others: 1 + 3 * 2 = 7.
    EXPECT_TRUE(f.exchangeUntil([&] { return log.size() == 7; }));
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log.front(), "first deleted");
    // The order between different requests is left open; each must only be delivered before it is
    // deleted.
    for (const char* name : {"second", "other", "third"}) {
        const auto delivered = std::find(log.begin(), log.end(), std::string(name) + " delivered");
        const auto deleted = std::find(log.begin(), log.end(), std::string(name) + " deleted");
        EXPECT_TRUE(delivered != log.end() && deleted != log.end() && delivered < deleted) << name;
    }
}

TEST(TerrainManager, DirtyFolderBuildsLevelsOnceAndClearsTheFlag) {
    ManagerFixture f;
    ASSERT_TRUE(f.terrain.writer.writeLeaves("fixture"));
    const std::string dirty = f.terrain.folder.file("dirty.ini");
    IniFile marker;
    marker.setValue("", "dirty", "1");
    ASSERT_TRUE(marker.save(dirty));
    f.start(true);
    // Checked without any exchange: the levels are calculated and the flag is cleared before start
    // returns.
    EXPECT_EQ(IniFile(dirty).getValue("", "dirty"), "0");
    EXPECT_EQ(f.screen.calls, (std::vector<std::string>{"hide controls", "menu hidden", "menu shown"}));
    EXPECT_EQ(f.context.messages,
              (std::vector<std::wstring>{L"Calculating terrain levels...", L"Finalizing terrain data..."}));
    const std::vector<std::int32_t> ids = readTerrainIndex(f.terrain.folder.file("common.ti"), nullptr, nullptr);
    ASSERT_EQ(ids.size(), 6u);  // the leaf's five parents and the root
    // The worker acknowledges the resume on its next pass.
    EXPECT_TRUE(f.exchangeUntil([&] { return !f.manager->isPaused(); }));
    // The test wrote only leaves, so tile 0 can be available only through the levels built at the
    // start.
    EXPECT_TRUE(f.manager->getTiles().isAvailable(0));
    // "0" or a missing file: nothing to do, even when forced.
    f.screen.calls.clear();
    // The flag now reads "0"; even a forced check must leave controls and menu bar alone.
    f.manager->checkDirtyFlag(true);
    EXPECT_TRUE(f.screen.calls.empty());
}

TEST(TerrainManager, LowMemoryLowersTheTileCacheDownToItsFloor) {
    ManagerFixture f;
    f.start();
    std::vector<int> capacities;
    for (int i = 0; i < 8; ++i) {
        // Half of the events come as the chart database sends them: pause, its own caches, release.
        if (i % 2 == 0) {
            f.manager->onLowMemory();
        } else {
            f.context.pauseTerrainForLowMemory(f.manager.get());
            f.context.releaseTerrainAfterLowMemory(f.manager.get());
        }
        capacities.push_back(f.manager->getTiles().getCache().getCapacity());
    }
    // Both ways of signalling low memory take two tiles off the capacity. The sixth event reaches
    // 9, and the last two leave it there.
    EXPECT_EQ(capacities, (std::vector<int>{19, 17, 15, 13, 11, 9, 9, 9}));
    // The pause for the cache is lifted again: the worker resumes at its next pass.
    for (int i = 0; i < 100 && f.manager->isPaused(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(f.manager->isPaused());
    // A worker paused before stays paused.
    f.manager->pauseAndWait(true);
    f.context.pauseTerrainForLowMemory(f.manager.get());
    f.context.releaseTerrainAfterLowMemory(f.manager.get());
    // Gives a wrongly resumed worker time to show itself, since the resume takes effect only at
    // its next pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(f.manager->isPaused());
    f.manager->setPaused(false);
    // The Terrain material reads this manager's mesh radius until the manager goes.
    EXPECT_DOUBLE_EQ(f.manager->getMeshRadius(), 10000.0);
}

TEST(TerrainManager, MeshArrivesBetweenReleasedAndReady) {
    ManagerFixture f;
    ASSERT_TRUE(f.terrain.writer.writeLeaves("fixture"));
    ASSERT_TRUE(f.terrain.writer.writeCoarseLevels());
    f.start();
    f.screen.terrain = f.manager.get();
    irr::scene::SMesh* const before = f.manager->getMesh();
    // Supplies the position the mesh is built around; the tests without a source see no mesh
    // broadcasts.
    f.manager->setPositionSource([](Vector2d& position, double& altitude) {
        position = Vector2d(8.5, 46.5);
        altitude = 3000.0;
        return true;
    });
    EXPECT_TRUE(f.exchangeUntil([&] { return !f.screen.calls.empty(); }));
    // The wait ends at the first recorded call, so finding both here shows that they came in the
    // same exchange.
    EXPECT_EQ(f.screen.calls, (std::vector<std::string>{"released", "ready"}));
    ASSERT_EQ(f.screen.meshes.size(), 2u);
    EXPECT_EQ(f.screen.meshes[0], before);  // released: still the old one
    EXPECT_NE(f.screen.meshes[1], before);  // ready: the new one
    EXPECT_EQ(f.manager->getMesh(), f.screen.meshes[1]);
    EXPECT_FALSE(f.manager->isMeshFlat());
    EXPECT_EQ(f.manager->getMeshCentre(), Vector2d(8.5, 46.5));
    // The aircraft is 3000 - 500 = 2500 m above the ground; times tan(84.92 degrees), about 11.25,
    // this gives a radius of roughly 28,100 m.
    EXPECT_NEAR(f.manager->getMeshRadius(), 2500.0 * std::tan(84.92 / 57.29577951), 1.0);
    EXPECT_EQ(static_cast<irr::scene::SMeshBuffer*>(f.manager->getMesh()->getMeshBuffer(0))->Vertices[0].Pos.Y, 500.0f);
    // The mesh stays usable by a panel that holds it after the manager is gone; the manager's destructor
    // calls nothing back on the screen.
    irr::scene::SMesh* held = f.manager->getMesh();
    // Takes a second reference, so the mesh outlives the one the manager gives up; the drop at the
    // end releases it.
    held->grab();
    f.screen.calls.clear();
    f.screen.terrain = nullptr;
    f.manager.reset();
    EXPECT_TRUE(f.screen.calls.empty());
    EXPECT_EQ(held->getMeshBuffer(0)->getVertexCount(), 128u * 128u);
    held->drop();
}

TEST(TerrainManager, RouteProfilesGetTheirTerrainHeights) {
    ManagerFixture f;
    ASSERT_TRUE(f.terrain.writer.writeLeaves("fixture"));
    f.start();
    struct Owner : ITerrainPointCallback {
        // Ownership of the finished request passes to the callback, which keeps it in a
        // unique_ptr.
        void profileReady(ProfileRequest* request) override { received.reset(request); }
        std::unique_ptr<ProfileRequest> received;
    } owner;
    // A spacing parameter of 0.001 km2 asks for the leaves; the last sample lies over sea.
    auto* request = new ProfileRequest(&owner, 3, 0.001, 1000.0);
    // Two samples on the plateau of 500 m and one where no leaf exists, which must yield 0 and not
    // be skipped, so it also sets the minimum.
    request->positions = {Vector2d(8.5, 46.5), Vector2d(8.51, 46.5), Vector2d(20.0, 10.0)};
    f.manager->addProfileRequest(request);
    EXPECT_TRUE(f.exchangeUntil([&] { return owner.received != nullptr; }));
    ASSERT_NE(owner.received, nullptr);
    EXPECT_EQ(owner.received->terrain, (std::vector<float>{500.0f, 500.0f, 0.0f}));
    EXPECT_EQ(owner.received->maxTerrain, 500.0f);
    EXPECT_EQ(owner.received->minTerrain, 0.0f);
}
