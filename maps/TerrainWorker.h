#pragma once
// The terrain worker: a thread that, once a second, fills the route heights and map shadings handed to it
// and builds a new 3D mesh when one is wanted. The main thread exchanges requests and results with it under
// one mutex; the worker never creates, grabs or drops engine objects: it writes the vertices of the back mesh
// and the pixels of the shading images, which nobody else touches meanwhile.

#include "core/Vector.h"
#include "maps/TerrainMesh.h"

#include <irrlicht.h>

#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace altivue {

class IPanel;
class ITerrainNode;
class WorkerThread;

// One map's request for a shading image of a longitude/latitude rectangle.
struct ShadingRequest {
    IPanel* map = nullptr;
    Vector2d first;                       // longitude, latitude of pixel (0, 0)
    Vector2d second;                      // the opposite corner
    irr::video::IImage* image = nullptr;  // owned by the map
    bool transparent = false;
    bool flat = true;  // set by the worker
};

// Terrain heights along a route, filled on the worker and handed back on the main thread.
class ITerrainHeightsRequest {
public:
    virtual ~ITerrainHeightsRequest() = default;
    // A newer request of the same owner replaces a queued one.
    virtual const void* getOwner() const = 0;
    // Worker thread: looks up the heights.
    virtual void fillHeights(ITerrainNode* root) = 0;
    // Main thread: hands the result to its owner. The request is deleted afterwards.
    virtual void deliver() = 0;
};

using ShadingList = std::list<ShadingRequest>;
using HeightsList = std::list<std::unique_ptr<ITerrainHeightsRequest>>;

class TerrainWorker {
public:
    // What one exchange hands to the main thread.
    struct Exchange {
        ShadingList shadings;
        HeightsList profiles;
        bool meshArrived = false;
        TerrainMeshResult mesh;
    };

    // The meshes are the caller's (made on the main thread); the worker fills the back one. Without
    // startThread no thread runs and the caller drives runPass itself.
    TerrainWorker(ITerrainNode* root, const TerrainMeshConfig& config, irr::scene::SMesh* back, bool startThread);
    // Stops and joins the thread.
    ~TerrainWorker();
    TerrainWorker(const TerrainWorker&) = delete;
    TerrainWorker& operator=(const TerrainWorker&) = delete;

    // One pass of the worker: acknowledges a pause, or does the work handed over.
    void runPass();

    // Main thread: hands over the pending requests, the position and the altitude (metres; 0 when unknown),
    // takes the finished work. When a mesh arrived, middle and the worker's back mesh change places: middle
    // then holds the finished mesh.
    Exchange exchange(ShadingList& pendingShadings, HeightsList& pendingProfiles, bool positionValid,
                      const Vector2d& position, double altitude, irr::scene::SMesh*& middle);
    // Main thread: forgets every request of the map; returns once the worker is not filling any image.
    void cancelShading(IPanel* map, ShadingList& pendingShadings);

    void setPaused(bool paused);
    bool isPauseRequested() const;
    // The worker acknowledged the pause: it does no work until the pause is lifted.
    bool isPaused() const;
    // setPaused, and with true waits until the worker acknowledged (polling every 100 ms).
    void pauseAndWait(bool paused);

private:
    ITerrainNode* root_;
    TerrainMeshBuilder builder_;
    std::vector<float> scratch_;  // shading heights; worker only

    mutable std::mutex mutex_;  // guards everything below
    bool pauseRequested_ = false;
    bool pausedAck_ = false;
    bool workerIdle_ = true;  // not filling shading images
    bool meshWanted_ = true;
    bool meshReady_ = false;
    bool positionValid_ = false;
    Vector2d position_;
    double altitude_ = 0.0;
    ShadingList shadingsToWorker_;
    ShadingList shadingsDone_;
    HeightsList profilesToWorker_;
    HeightsList profilesDone_;
    TerrainMeshResult result_;
    irr::scene::SMesh* backMesh_;

    std::unique_ptr<WorkerThread> thread_;  // last: starts after everything it uses, stops first
};

}  // namespace altivue
