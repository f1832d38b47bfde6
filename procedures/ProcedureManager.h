#pragma once
// The flight procedures: the procedure chain, the registered factories and the path worker that builds the
// 3D path of the current procedure. No procedure can be set up by the user yet: the chain holds only what is
// inserted directly, and guidance, altitude warnings, recalculation and path passes find nothing to do.

#include "procedures/NullProcedure.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace altivue {

class IChartElement;
class ProcedureContext;
class IProcedureFactory;
class WorkerThread;

class ProcedureManager {
public:
    using Chain = std::list<std::unique_ptr<IProcedure>>;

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

    // The chain as the menu works it. The current procedure is the null procedure exactly when the chain is
    // empty. The procedures dialog has nothing to offer yet, and recalculating changes no route.
    void showProcedureDialog(IChartElement* element, std::int32_t elementIndex, std::int32_t flag);
    IProcedure* getCurrentProcedure();
    IProcedure* getNullProcedure() { return &nullProcedure_; }
    const Chain& getProcedureList() const { return chain_; }
    // After the current one (the manager owns it), which it becomes.
    void insertProcedure(IProcedure* procedure);
    // The procedure at chain position n becomes current; out of range changes nothing.
    void selectProcedure(int n);
    // The current procedure swaps places with its neighbour and stays current.
    void moveCurrentUp();
    void moveCurrentDown();
    // Its successor becomes current, or its predecessor when it was the last.
    void deleteCurrentProcedure();
    void nextProcedure();
    void previousProcedure();
    bool recalculate() { return false; }
    void clearProcedures();

    // One pass of the path worker: builds the path of the current procedure when one was handed over.
    // False when there was nothing to build (always, while no procedure can be set up).
    bool runPathPass();
    unsigned long getPathPassCount() const;

private:
    ProcedureContext* context_;
    Chain chain_;
    Chain::iterator current_ = chain_.end();
    NullProcedure nullProcedure_;
    std::vector<std::unique_ptr<IProcedureFactory>> factories_;
    std::unique_ptr<WorkerThread> pathWorker_;  // last: stopped first
};

}  // namespace altivue
