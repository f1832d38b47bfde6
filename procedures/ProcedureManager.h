#pragma once
// The flight procedures: the procedure chain, the registered factories and the path worker that builds the
// 3D path of the current procedure. Procedures are not part of the program yet: the chain stays empty, so
// guidance, altitude warnings and path passes find nothing to do.

#include "core/Vector.h"
#include "procedures/NullProcedure.h"

#include <irrlicht.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace altivue {

class IChartElement;
class ProcedureContext;
class IProcedureFactory;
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

    // The chain as the menu works it. The chain is always empty here: moving through it, recalculating and
    // clearing it change nothing, and the procedures dialog has nothing to offer.
    void showProcedureDialog(IChartElement* element, std::int32_t elementIndex, std::int32_t flag);
    void nextProcedure() {}
    void previousProcedure() {}
    bool recalculate() { return false; }
    void clearProcedures() {}

    // One pass of the path worker: builds the path of the current procedure when one was handed over.
    // False when there was nothing to build (always, while no procedure can be set up).
    bool runPathPass();
    unsigned long getPathPassCount() const;

    // The procedure being flown; the null procedure while the chain is empty.
    IProcedure* getCurrentProcedure() { return &nullProcedure_; }
    // The 3D path of the current procedure and the position it was built around; none while no path exists.
    irr::scene::IMesh* getPathMesh() const { return nullptr; }
    Vector2d getPathMeshOrigin() const { return Vector2d(); }

private:
    ProcedureContext* context_;
    NullProcedure nullProcedure_;
    std::vector<std::unique_ptr<IProcedureFactory>> factories_;
    std::unique_ptr<WorkerThread> pathWorker_;  // last: stopped first
};

}  // namespace altivue
