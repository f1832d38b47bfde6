#pragma once
// The flight procedures: the procedure chain, the registered factories and the path worker that builds the
// 3D path of the current procedure. Procedures cannot be set up from the program yet: nothing inserts into the
// chain, so guidance, altitude warnings and path passes find nothing to do.

#include <irrlicht.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "procedures/NullProcedure.h"

namespace altivue {

class IChartElement;
class ProcedureContext;
class IProcedureFactory;
class ProfileRequest;
class WorkerThread;

class ProcedureManager {
public:
    // The path worker sleeps this long between its passes.
    static constexpr std::chrono::milliseconds kPathPassPause{1000};

    // Starts the path worker.
    explicit ProcedureManager(ProcedureContext* context);
    // Stops and joins the path worker, then frees the factories.
    ~ProcedureManager();
    ProcedureManager(const ProcedureManager&) = delete;
    ProcedureManager& operator=(const ProcedureManager&) = delete;

    // Appends a factory; the manager owns it.
    void addFactory(IProcedureFactory* factory);
    int getFactoryCount() const { return static_cast<int>(factories_.size()); }
    IProcedureFactory* getFactory(int index) const;

    // Once per frame on the main thread: guidance and altitude warning of the current procedure, then the
    // exchange with the path worker (at most every 500 ms unless forced).
    void update(bool forced);

    // The chain as the menu works it. Nothing sets procedures up yet: moving through the chain and
    // recalculating change nothing, and the procedures dialog has nothing to offer.
    void showProcedureDialog(IChartElement* element, std::int32_t elementIndex, std::int32_t flag);
    void nextProcedure() {}
    void previousProcedure() {}
    bool recalculate() { return false; }

    // One pass of the path worker: builds the path of the current procedure when one was handed over.
    // False when there was nothing to build (always, while no procedure can be set up).
    bool runPathPass();
    unsigned long getPathPassCount() const;

    // The chain of procedures in flight order; the current one, or the null procedure when the chain is empty.
    IProcedure* getCurrentProcedure();
    IProcedure* getNullProcedure() { return &nullProcedure_; }
    const std::vector<std::unique_ptr<IProcedure>>& getProcedureList() const { return chain_; }
    // Takes the procedure; it goes after the current one and becomes current.
    void insertProcedure(IProcedure* procedure);
    void clearProcedures();

    // The last route profile delivered and the terrain picture along it (null while there is none).
    ProfileRequest* getTerrainProfile() const { return terrainProfile_.get(); }
    irr::video::ITexture* getSideTexture() const { return sideTexture_; }
    // Takes the finished profile and its terrain picture (the texture stays the driver's).
    void setTerrainProfile(ProfileRequest* profile, irr::video::ITexture* sideTexture);

private:
    ProcedureContext* context_;
    std::vector<std::unique_ptr<IProcedureFactory>> factories_;
    NullProcedure nullProcedure_;
    std::vector<std::unique_ptr<IProcedure>> chain_;
    std::size_t current_ = 0;
    std::unique_ptr<ProfileRequest> terrainProfile_;
    irr::video::ITexture* sideTexture_ = nullptr;
    std::unique_ptr<WorkerThread> pathWorker_;  // last: stopped first
};

}  // namespace altivue
