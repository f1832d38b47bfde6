/*
 * Runs the terrain side of the maps on the main thread and leaves the heavy work to a
 * TerrainWorker. Requests for shadings and profiles wait in two queues until update() trades them
 * for finished results. Three meshes rotate: the front one is for the panels, the back one is for
 * the worker, and the middle one is the spare between them. Work that touches the tile cache
 * directly pauses the worker first, because the worker reads through the same tile tree.
 */
#include "maps/TerrainManager.h"

#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "maps/MapContext.h"
#include "maps/MaterialManager.h"
#include "procedures/IProfileSources.h"
#include "procedures/ITerrainPointCallback.h"
#include "procedures/ProfileRequest.h"
#include "sensors/ISensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/IPanel.h"
#include "ui/IScreen.h"
#include "ui/WaitIndicator.h"

namespace altivue {

namespace {

constexpr std::int64_t kExchangePeriodMs = 500;

// The busy indicator as level building sees it.
class WaitProgress : public ILevelProgress {
public:
    explicit WaitProgress(WaitIndicator* indicator) : indicator_(indicator) {}
    bool update(float progress, const wchar_t* text) override {
        return indicator_ && indicator_->update(text, progress) != 0;
    }

private:
    WaitIndicator* indicator_;
};

// A route profile as the worker fills it: heights from the tile tree, interpolated.
class RouteProfileHeights : public ITerrainHeightsRequest, private ITerrainHeightSource {
public:
    // Takes ownership of the request.
    explicit RouteProfileHeights(ProfileRequest* request) : request_(request) {}
    const void* getOwner() const override { return request_->owner; }
    void fillHeights(ITerrainNode* root) override {
        // Set before fillTerrain, which reads the heights back through heightAt and so needs the
        // root.
        root_ = root;
        request_->fillTerrain(*this);
    }
    void deliver() override {
        // release() passes ownership to the owner along with the result. Without an owner the
        // request is freed together with this object.
        if (request_->owner) request_->owner->profileReady(request_.release());
    }

private:
    float heightAt(double longitude, double latitude, double density) override {
        return root_->heightAt(Vector2d(longitude, latitude), density, true);
    }

    std::unique_ptr<ProfileRequest> request_;
    ITerrainNode* root_ = nullptr;
};

}  // namespace

TerrainManager::TerrainManager(MapContext* context, const std::string& terrainFolder, bool checkAtStart, int reserved,
                               int tileCacheCapacity)
    : context_(context),
      waitIndicator_(std::make_unique<WaitIndicator>(context)),
      dirtyChecked_(!checkAtStart),
      tiles_(terrainFolder, tileCacheCapacity) {
    (void)reserved;
    // Gives true only when both records exist. A missing one leaves its value at zero, so callers
    // have to look at the result before using the numbers.
    positionSource_ = [context](Vector2d& position, double& altitude) {
        const OwnShip& ship = ownShipOf(context->sensorManager.get());
        const Altitude_Data* altitudeRecord = ship.altitude().record();
        const Position_Data* positionRecord = ship.position().record();
        position = positionRecord ? Vector2d(positionRecord->longitude, positionRecord->latitude) : Vector2d();
        altitude = altitudeRecord ? altitudeRecord->altitude : 0.0;
        return altitudeRecord && positionRecord;
    };
    tiles_.setMessageHandler([this](const wchar_t* text) { showMessage(text); });
    const int detail = context->screen ? context->screen->getTerrainDetailLevel() : 0;
    const bool shaders = context->materialManager && context->materialManager->usesShaders();
    logMessage(std::string("shaderSupported: ") + (shaders ? "1" : "0") + "\n");
    const TerrainMeshConfig config = TerrainMeshConfig::forDetailLevel(detail, shaders);
    root_ = MMTerrainNode::createTree(&tiles_);
    // Lets the device handle waiting window events between the slow steps of the start.
    context->device->run();
    // All three take the same configuration, since each of them serves as front, middle and back
    // in turn.
    frontMesh_ = createTerrainMesh(config);
    middleMesh_ = createTerrainMesh(config);
    backMesh_ = createTerrainMesh(config);
    context->device->run();
    // Needs the tree and the back mesh, so it comes after both.
    worker_ = std::make_unique<TerrainWorker>(root_.get(), config, backMesh_, true);
    if (context->materialManager) context->materialManager->setTerrainManager(this);
    scanTerrainIndex();
    context->device->run();
    // Comes last because a rebuild uses the worker and the wait indicator. Without checkAtStart
    // the flag already counts as checked and this returns at once.
    checkDirtyFlag(false);
}

TerrainManager::~TerrainManager() {
    if (context_->materialManager) context_->materialManager->forgetTerrainManager(this);
    waitIndicator_.reset();
    // The worker goes before the cache is emptied and the meshes are dropped, as it works on both.
    worker_.reset();
    tiles_.clearCache();
    for (irr::scene::SMesh* mesh : {frontMesh_, middleMesh_, backMesh_}) mesh->drop();
}

void TerrainManager::update() {
    const std::int64_t now = getMilliseconds();
    // The second test lets the exchange through when the clock has been set back. After an
    // exchange at 1000, a call at 1400 returns, while calls at 1500 or at 900 go on.
    if (now - lastExchange_ < kExchangePeriodMs && now >= lastExchange_) return;
    lastExchange_ = now;

    Vector2d position;
    double altitude = 0.0;
    const bool positionValid = positionSource_ && positionSource_(position, altitude);
    irr::scene::SMesh* finished = middleMesh_;
    TerrainWorker::Exchange taken =
        worker_->exchange(pendingShadings_, pendingProfiles_, positionValid, position, altitude, finished);

    if (taken.meshArrived) {
        published_ = taken.mesh;
        // With front A, middle B and the worker handing back C, back becomes B and middle C; the
        // swap below then makes C the front and A the spare.
        backMesh_ = middleMesh_;
        middleMesh_ = finished;
        // Between the two broadcasts no panel holds the old front mesh.
        if (context_->screen) context_->screen->notifyTerrainMeshReleased();
        std::swap(middleMesh_, frontMesh_);
        if (context_->screen) context_->screen->notifyTerrainMeshReady();
    }
    for (const ShadingRequest& request : taken.shadings)
        request.map->onTerrainShadingReady(request.first, request.second, request.image, request.flat);
    // Results are handed over here, in the thread that calls update(), so their owners are not
    // called from the worker.
    for (auto& profile : taken.profiles) profile->deliver();
}

void TerrainManager::requestShading(IPanel* map, const Vector2d& first, const Vector2d& second,
                                    irr::video::IImage* image, bool transparent) {
    // One waiting request per map: a newer one replaces it. Requests the worker already holds are
    // not touched here.
    pendingShadings_.remove_if([map](const ShadingRequest& r) { return r.map == map; });
    pendingShadings_.push_back({map, first, second, image, transparent, true});
}

void TerrainManager::cancelShading(IPanel* map) {
    // The worker is given the waiting queue as well, because a request may still be here or
    // already be with it. The queue holds plain panel pointers, so a panel has to cancel before it
    // is destroyed.
    worker_->cancelShading(map, pendingShadings_);
}

void TerrainManager::addProfileRequest(std::unique_ptr<ITerrainHeightsRequest> request) {
    const void* owner = request->getOwner();
    // The newest request of an owner wins. Requests with a null owner count as having the same one
    // and replace each other.
    pendingProfiles_.remove_if([owner](const auto& queued) { return queued->getOwner() == owner; });
    pendingProfiles_.push_back(std::move(request));
}

void TerrainManager::addProfileRequest(ProfileRequest* request) {
    // The wrapper takes ownership, so the caller must not delete the request.
    addProfileRequest(std::make_unique<RouteProfileHeights>(request));
}

void TerrainManager::checkDirtyFlag(bool force) {
    if (dirtyChecked_ && !force) return;
    dirtyChecked_ = true;
    const std::string path = getTerrainFolder() + "dirty.ini";
    IniFile dirty(path);
    if (toInt(dirty.getValue("", "dirty")) == 0) return;

    logMessage("Terrain dirty flag found...\n");
    // The worker has to stand still before the cache is emptied and the levels are rebuilt beneath
    // it.
    pauseAndWait(true);
    tiles_.clearCache();
    waitIndicator_->setVisible(true);
    if (context_->screen) {
        context_->screen->hidePanelControls();
        context_->screen->setMenuBarVisible(false);
    }
    WaitProgress progress(waitIndicator_.get());
    const bool built = root_->buildLevels(getTerrainFolder(), &progress);
    if (context_->screen) context_->screen->setMenuBarVisible(true);
    waitIndicator_->setVisible(false);
    // Level building wrote through the cache and past it (the seam): read everything afresh.
    tiles_.clearCache();
    setPaused(false);
    // The flag is cleared only after a complete build, so one that failed or was stopped is found
    // again at the next check.
    if (built) {
        dirty.setValue("", "dirty", "0");
        if (!dirty.save(path)) logMessage("Error writing file: " + path + "\n");
    }
}

void TerrainManager::beginLowMemory() {
    // Read before pausing, or it would always come out false. A worker that was already paused for
    // another reason then stays paused after endLowMemory().
    resumeAfterLowMemory_ = !worker_->isPauseRequested();
    setPaused(true);
}

void TerrainManager::endLowMemory() {
    // beginLowMemory() only asks for the pause; here the worker must really have stopped before
    // tiles are let go.
    pauseAndWait(true);
    tiles_.onLowMemory();
    if (resumeAfterLowMemory_) setPaused(false);
    resumeAfterLowMemory_ = false;
}

void TerrainManager::showMessage(const wchar_t* text) {
    context_->showMessageScreen(text);
}

}  // namespace altivue
