#include "maps/TerrainWorker.h"

#include "TerrainFixtures.h"
#include "core/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace altivue;

namespace {

double plateau(double, double) {
    return 250.0;
}

// Remembers that it was filled and delivered; may hold the worker inside fillHeights until released.
struct FakeHeights : ITerrainHeightsRequest {
    FakeHeights(const void* owner, std::vector<std::string>* log, std::string name)
        : owner(owner), log(log), name(std::move(name)) {}
    const void* getOwner() const override { return owner; }
    void fillHeights(ITerrainNode* root) override {
        entered = true;
        if (hold) hold->wait();
        height = root->heightAt(Vector2d(8.5, 46.5), 1e6, true);
    }
    void deliver() override { log->push_back(name + " " + std::to_string(int(height))); }
    const void* owner;
    std::vector<std::string>* log;
    std::string name;
    float height = -1;
    std::shared_future<void>* hold = nullptr;
    std::atomic<bool> entered{false};
};

struct WorkerFixture {
    explicit WorkerFixture(bool thread)
        : config(TerrainMeshConfig::forDetailLevel(0, false)),
          back(createTerrainMesh(config)),
          middle(createTerrainMesh(config)) {
        terrain.writer.addLeaf(8, 47, plateau);
        terrain.open(true);
        worker = std::make_unique<TerrainWorker>(terrain.root.get(), config, back, thread);
    }
    ~WorkerFixture() {
        worker.reset();
        back->drop();
        middle->drop();
        for (irr::video::IImage* i : images) i->drop();
    }
    TerrainWorker::Exchange exchange(bool valid = true) {
        irr::scene::SMesh* swapped = middle;
        TerrainWorker::Exchange taken =
            worker->exchange(pendingShadings, pendingProfiles, valid, Vector2d(8.5, 46.5), 1000.0, swapped);
        if (swapped != middle) {
            back = middle;  // the worker's back mesh now, still owned here
            middle = swapped;
        }
        return taken;
    }
    irr::video::IImage* image() {
        images.push_back(null->getVideoDriver()->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(8, 8)));
        images.back()->fill(irr::video::SColor(0));
        return images.back();
    }

    test::TerrainFolder terrain;
    TerrainMeshConfig config;
    irr::scene::SMesh* back;
    irr::scene::SMesh* middle;
    std::unique_ptr<TerrainWorker> worker;
    ShadingList pendingShadings;
    HeightsList pendingProfiles;
    std::unique_ptr<irr::IrrlichtDevice, void (*)(irr::IrrlichtDevice*)> null{
        irr::createDevice(irr::video::EDT_NULL), [](irr::IrrlichtDevice* d) { d->drop(); }};
    std::vector<irr::video::IImage*> images;
};

IPanel* const mapA = reinterpret_cast<IPanel*>(0x10);
IPanel* const mapB = reinterpret_cast<IPanel*>(0x20);

}  // namespace

TEST(TerrainWorker, MeshHandOverRotatesTheBuffers) {
    WorkerFixture f(false);
    f.worker->cancelShading(mapA, f.pendingShadings);  // a fresh worker is idle: returns at once
    irr::scene::SMesh* const first = f.back;
    EXPECT_FALSE(f.exchange().meshArrived);
    f.worker->runPass();
    const TerrainWorker::Exchange taken = f.exchange();
    ASSERT_TRUE(taken.meshArrived);
    EXPECT_EQ(f.middle, first);  // the built mesh is now the middle one
    EXPECT_FALSE(taken.mesh.flat);
    EXPECT_EQ(taken.mesh.maxHeight, 251.0f);  // all one height: the top lies a metre above it
    EXPECT_EQ(taken.mesh.centre, Vector2d(8.5, 46.5));
    EXPECT_DOUBLE_EQ(taken.mesh.radius, 10000.0);  // 750 m above ground: the least radius
    EXPECT_EQ(static_cast<irr::scene::SMeshBuffer*>(first->getMeshBuffer(0))->Vertices[64 * 128 + 64].Pos.Y, 250.0f);
    // One mesh at a time: no new one until the finished one was taken; without a position none at all.
    EXPECT_FALSE(f.exchange(false).meshArrived);
    f.worker->runPass();
    EXPECT_FALSE(f.exchange().meshArrived);
    f.worker->runPass();
    EXPECT_TRUE(f.exchange().meshArrived);
    EXPECT_NE(f.middle, first);
}

TEST(TerrainWorker, ShadingsAndHeightsGoThroughTheWorker) {
    WorkerFixture f(false);
    std::vector<std::string> delivered;
    f.pendingShadings.push_back({mapA, Vector2d(8.4, 46.6), Vector2d(8.6, 46.4), f.image(), false, true});
    f.pendingShadings.push_back({mapB, Vector2d(30, 10), Vector2d(31, 9), f.image(), false, true});
    f.pendingProfiles.push_back(std::make_unique<FakeHeights>(mapA, &delivered, "route"));
    f.exchange();
    EXPECT_TRUE(f.pendingShadings.empty());
    EXPECT_TRUE(f.pendingProfiles.empty());
    f.worker->runPass();
    TerrainWorker::Exchange taken = f.exchange();
    ASSERT_EQ(taken.shadings.size(), 2u);
    EXPECT_EQ(taken.shadings.front().map, mapA);
    EXPECT_FALSE(taken.shadings.front().flat);
    EXPECT_NE(taken.shadings.front().image->getPixel(4, 4).color, 0u);
    EXPECT_TRUE(taken.shadings.back().flat);  // over sea
    ASSERT_EQ(taken.profiles.size(), 1u);
    taken.profiles.front()->deliver();
    EXPECT_EQ(delivered, std::vector<std::string>{"route 250"});

    // Cancelling forgets a map's requests wherever they wait, and only that map's.
    f.pendingShadings.push_back({mapA, Vector2d(8.4, 46.6), Vector2d(8.6, 46.4), f.image(), false, true});
    f.exchange();
    f.pendingShadings.push_back({mapA, Vector2d(8.4, 46.6), Vector2d(8.6, 46.4), f.image(), false, true});
    f.pendingShadings.push_back({mapB, Vector2d(8.4, 46.6), Vector2d(8.6, 46.4), f.image(), false, true});
    f.worker->cancelShading(mapA, f.pendingShadings);
    ASSERT_EQ(f.pendingShadings.size(), 1u);
    EXPECT_EQ(f.pendingShadings.front().map, mapB);
    f.exchange();
    f.worker->runPass();
    taken = f.exchange();
    ASSERT_EQ(taken.shadings.size(), 1u);
    EXPECT_EQ(taken.shadings.front().map, mapB);
}

TEST(TerrainWorker, APausedWorkerDoesNothing) {
    WorkerFixture f(false);
    f.pendingShadings.push_back({mapA, Vector2d(8.4, 46.6), Vector2d(8.6, 46.4), f.image(), false, true});
    f.exchange();
    f.worker->setPaused(true);
    EXPECT_FALSE(f.worker->isPaused());  // not yet acknowledged
    f.worker->runPass();
    EXPECT_TRUE(f.worker->isPaused());
    const TerrainWorker::Exchange taken = f.exchange();
    EXPECT_TRUE(taken.shadings.empty());
    EXPECT_FALSE(taken.meshArrived);
    f.worker->setPaused(false);
    f.worker->runPass();
    EXPECT_FALSE(f.worker->isPaused());
    EXPECT_EQ(f.exchange().shadings.size(), 1u);
}

// The threaded hand-over: run this test under ThreadSanitizer too (see README).
TEST(TerrainWorker, ThreadedHandOverPauseAndCancel) {
    WorkerFixture f(true);
    // Wait for a mesh, exchanging as the terrain manager does (the bound of two minutes is for a hang only: under
    // ThreadSanitizer on a loaded machine the first mesh took more than 5 s).
    bool arrived = false;
    for (int i = 0; i < 2400 && !arrived; ++i) {
        arrived = f.exchange().meshArrived;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(static_cast<irr::scene::SMeshBuffer*>(f.middle->getMeshBuffer(0))->Vertices[0].Pos.Y, 250.0f);

    // A cancel waits while the worker is busy with requests.
    std::promise<void> release;
    std::shared_future<void> hold = release.get_future().share();
    std::vector<std::string> delivered;
    auto heights = std::make_unique<FakeHeights>(mapA, &delivered, "route");
    FakeHeights* busy = heights.get();
    busy->hold = &hold;
    f.pendingProfiles.push_back(std::move(heights));
    f.pendingShadings.push_back({mapA, Vector2d(8.4, 46.6), Vector2d(8.6, 46.4), f.image(), false, true});
    f.exchange();
    for (int i = 0; i < 100 && !busy->entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(busy->entered);
    ShadingList none;
    auto cancelled = std::async(std::launch::async, [&] { f.worker->cancelShading(mapA, none); });
    EXPECT_EQ(cancelled.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    release.set_value();
    EXPECT_EQ(cancelled.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    TerrainWorker::Exchange taken = f.exchange();
    EXPECT_TRUE(taken.shadings.empty());  // the map's finished image was dropped too
    ASSERT_EQ(taken.profiles.size(), 1u);

    // A pause is acknowledged promptly and holds the worker until it is lifted.
    f.worker->pauseAndWait(true);
    EXPECT_TRUE(f.worker->isPaused());
    f.worker->pauseAndWait(false);
    for (int i = 0; i < 100 && f.worker->isPaused(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(f.worker->isPaused());
}
