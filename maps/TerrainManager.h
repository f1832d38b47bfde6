#pragma once
// Everything about terrain at run time: the tile tree, the installed tiles and their cache, and the terrain
// worker that turns tiles into the 3D mesh around the aircraft, shading images for 2D maps and heights along
// routes. The main thread exchanges requests and results with the worker at most every 500 ms.

#include "core/Vector.h"
#include "maps/TerrainMesh.h"
#include "maps/TerrainNode.h"
#include "maps/TerrainTiles.h"
#include "maps/TerrainWorker.h"

#include <irrlicht.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace altivue {

class IPanel;
class MapContext;
class ProfileRequest;
class WaitIndicator;

class TerrainManager {
public:
    // Scans the folder's index files and, with checkAtStart, rebuilds the levels when the folder is marked
    // dirty. tileCacheCapacity: tiles kept in memory (22).
    TerrainManager(MapContext* context, const std::string& terrainFolder, bool checkAtStart, int reserved,
                   int tileCacheCapacity);
    // Stops the worker. The panels are gone by now (their owner deletes them first), and the screen may be
    // half destroyed: no broadcast.
    ~TerrainManager();
    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    // Main thread, every frame: at most every 500 ms hands requests and the position to the worker and
    // delivers what it finished.
    void update();
    // Where update reads the aircraft's position and altitude (metres); false when either is unknown. By
    // default the sensors that serve the position and altitude records.
    using PositionSource = std::function<bool(Vector2d& position, double& altitude)>;
    void setPositionSource(PositionSource source) { positionSource_ = std::move(source); }

    // Queues a shading of the rectangle into the map's image, replacing the map's queued one. The image is
    // the worker's until IPanel::onTerrainShadingReady hands it back.
    void requestShading(IPanel* map, const Vector2d& first, const Vector2d& second, irr::video::IImage* image,
                        bool transparent);
    // Forgets the map's requests; returns once the worker no longer uses the map's images.
    void cancelShading(IPanel* map);
    // Queues heights along a route, deleting a queued request of the same owner.
    void addProfileRequest(std::unique_ptr<ITerrainHeightsRequest> request);
    // The procedure manager's route profile: owned here until its owner's profileReady takes it.
    void addProfileRequest(ProfileRequest* request);

    MMData* getTileData(ITerrainNode* node) { return tiles_.getTileData(node); }
    void scanTerrainIndex() { tiles_.scanTerrainIndex(); }
    // Rebuilds the levels when "dirty.ini" says so (only once unless forced).
    void checkDirtyFlag(bool force);

    void setPaused(bool paused) { worker_->setPaused(paused); }
    bool isPaused() const { return worker_->isPaused(); }
    void pauseAndWait(bool paused) { worker_->pauseAndWait(paused); }
    // Empties the tile cache and lowers its capacity; waits for the worker to pause first.
    void onLowMemory() {
        beginLowMemory();
        endLowMemory();
    }
    // The two halves of onLowMemory, for callers that free their own caches in between: the first asks the
    // worker to pause and returns at once, the second waits for it, frees the tiles and lets the worker go
    // on unless it was paused before.
    void beginLowMemory();
    void endLowMemory();
    // One black frame with the text in white.
    void showMessage(const wchar_t* text);

    // The mesh the panels draw (the engine's reference counting; grab it to keep it).
    irr::scene::SMesh* getMesh() const { return frontMesh_; }
    double getMeshRadius() const { return published_.radius; }
    Vector2d getMeshCentre() const { return published_.centre; }
    double getMeshMaxHeight() const { return published_.maxHeight; }
    bool isMeshFlat() const { return published_.flat; }
    const std::string& getTerrainFolder() const { return tiles_.getTerrainFolder(); }
    const TerrainTiles& getTiles() const { return tiles_; }

private:
    bool resumeAfterLowMemory_ = false;
    MapContext* context_;
    std::unique_ptr<WaitIndicator> waitIndicator_;
    bool dirtyChecked_;
    TerrainTiles tiles_;
    std::unique_ptr<MMTerrainNode> root_;
    irr::scene::SMesh* frontMesh_ = nullptr;  // one reference each, held here
    irr::scene::SMesh* middleMesh_ = nullptr;
    irr::scene::SMesh* backMesh_ = nullptr;  // the worker's; tracked only to drop it at the end
    std::int64_t lastExchange_ = 0;
    TerrainMeshResult published_;
    ShadingList pendingShadings_;
    HeightsList pendingProfiles_;
    PositionSource positionSource_;
    std::unique_ptr<TerrainWorker> worker_;  // last: stops before the rest goes
};

}  // namespace altivue
