/*
 * Runs terrain work in passes that hold the mutex only to take requests and to publish results, so
 * the main thread is not blocked while heights are looked up or a mesh is built. Requests move by
 * list splicing from the caller's pending lists to the worker and back through the done lists. Two
 * meshes alternate between the worker and the caller, and the flags under the mutex decide who may
 * touch which.
 */
#include "maps/TerrainWorker.h"

#include "core/Clock.h"
#include "core/WorkerThread.h"
#include "maps/TerrainShading.h"

#include <chrono>

namespace altivue {

namespace {

constexpr std::chrono::milliseconds kPassPeriod(1000);
constexpr std::int32_t kPausePollMs = 100;

}  // namespace

TerrainWorker::TerrainWorker(ITerrainNode* root, const TerrainMeshConfig& config, irr::scene::SMesh* back,
                             bool startThread)
    : root_(root), builder_(config), backMesh_(back) {
    // Room for the largest image shadeTerrain accepts, so its resize does not reallocate later.
    scratch_.reserve(std::size_t(kMaxShadingSize) * kMaxShadingSize);
    if (startThread) thread_ = std::make_unique<WorkerThread>([this] { runPass(); }, kPassPeriod);
}

// Defined here because WorkerThread is an incomplete type in the header.
TerrainWorker::~TerrainWorker() {
    thread_.reset();
}

void TerrainWorker::runPass() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Requests stay queued during a pause. Since a pass that starts work clears pausedAck_ under
    // the same lock, a requested and acknowledged pause means that no pass is under way.
    if (pauseRequested_) {
        pausedAck_ = true;
        return;
    }
    pausedAck_ = false;
    const bool meshWanted = meshWanted_;
    const bool positionValid = positionValid_;
    const Vector2d position = position_;
    const double altitude = altitude_;
    irr::scene::SMesh* back = backMesh_;
    ShadingList shadings;
    shadings.splice(shadings.end(), shadingsToWorker_);
    HeightsList profiles;
    profiles.splice(profiles.end(), profilesToWorker_);
    // Stays false until the requests are in the done lists, because cancelShading cannot see those
    // held in the local lists.
    workerIdle_ = false;
    lock.unlock();

    for (auto& profile : profiles) profile->fillHeights(root_);
    for (ShadingRequest& request : shadings)
        request.flat = shadeTerrain(request.image, root_, request.first, request.second, float(altitude),
                                    request.transparent, scratch_);
    lock.lock();
    profilesDone_.splice(profilesDone_.end(), profiles);
    shadingsDone_.splice(shadingsDone_.end(), shadings);
    workerIdle_ = true;
    lock.unlock();

    // meshWanted_ is left set, so the first pass with a valid position builds the mesh.
    if (!positionValid) {
        builder_.forgetPosition();
        return;
    }
    if (!meshWanted) return;
    const TerrainMeshResult result = builder_.build(back, root_, position, altitude);
    lock.lock();
    result_ = result;
    // With meshWanted_ off, later passes leave the finished mesh alone until exchange has swapped
    // it out.
    meshWanted_ = false;
    meshReady_ = true;
}

TerrainWorker::Exchange TerrainWorker::exchange(ShadingList& pendingShadings, HeightsList& pendingProfiles,
                                                bool positionValid, const Vector2d& position, double altitude,
                                                irr::scene::SMesh*& middle) {
    Exchange taken;
    std::lock_guard<std::mutex> lock(mutex_);
    profilesToWorker_.splice(profilesToWorker_.end(), pendingProfiles);
    shadingsToWorker_.splice(shadingsToWorker_.end(), pendingShadings);
    taken.shadings.splice(taken.shadings.end(), shadingsDone_);
    taken.profiles.splice(taken.profiles.end(), profilesDone_);
    positionValid_ = positionValid;
    position_ = position;
    altitude_ = altitude;
    if (meshReady_) {
        taken.meshArrived = true;
        taken.mesh = result_;
        // The caller's former middle mesh becomes the next one to be overwritten, so the caller
        // must no longer use it as its finished mesh.
        std::swap(backMesh_, middle);
        meshReady_ = false;
        meshWanted_ = true;
    }
    return taken;
}

void TerrainWorker::cancelShading(IPanel* map, ShadingList& pendingShadings) {
    pendingShadings.remove_if([map](const ShadingRequest& r) { return r.map == map; });
    std::unique_lock<std::mutex> lock(mutex_);
    while (!workerIdle_) {
        // The worker needs the mutex to report itself idle, so it must be free during the sleep.
        // The loop ends with the mutex held, which keeps a new pass from taking the map's requests
        // before they are removed.
        lock.unlock();
        sleepMs(kPausePollMs);
        lock.lock();
    }
    shadingsToWorker_.remove_if([map](const ShadingRequest& r) { return r.map == map; });
    shadingsDone_.remove_if([map](const ShadingRequest& r) { return r.map == map; });
}

void TerrainWorker::setPaused(bool paused) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pauseRequested_ = paused;
    }
    // The next pass acknowledges a pause (or resumes) without waiting out the rest of the period.
    if (thread_) thread_->wake();
}

bool TerrainWorker::isPauseRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pauseRequested_;
}

// Remains true after a pause is lifted until the next pass clears it.
bool TerrainWorker::isPaused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pausedAck_;
}

// Must not be called from within a pass on the worker thread, which would wait for itself. A pass
// already under way finishes first, mesh included, so the wait can be longer than one poll.
void TerrainWorker::pauseAndWait(bool paused) {
    setPaused(paused);
    if (!paused) return;
    while (!isPaused()) {
        if (!thread_)
            runPass();  // no thread: acknowledge here
        else
            sleepMs(kPausePollMs);
    }
}

}  // namespace altivue
