#include "procedures/ProcedureManager.h"

#include "core/WorkerThread.h"
#include "procedures/IProcedureFactory.h"

namespace altivue {

ProcedureManager::ProcedureManager(ProcedureContext* context)
    : context_(context), pathWorker_(std::make_unique<WorkerThread>([this] { runPathPass(); }, kPathPassPause)) {}

ProcedureManager::~ProcedureManager() {
    pathWorker_.reset();
    factories_.clear();
}

void ProcedureManager::addFactory(IProcedureFactory* factory) {
    factories_.emplace_back(factory);
}

IProcedureFactory* ProcedureManager::getFactory(int index) const {
    if (index < 0 || index >= getFactoryCount()) return nullptr;
    return factories_[static_cast<std::size_t>(index)].get();
}

void ProcedureManager::update(bool) {
    // The procedure chain is empty: no guidance, no warning, nothing to hand to the path worker.
}

void ProcedureManager::showProcedureDialog(IChartElement*, std::int32_t, std::int32_t) {}

bool ProcedureManager::runPathPass() {
    return false;
}

unsigned long ProcedureManager::getPathPassCount() const {
    return pathWorker_ ? pathWorker_->getPassCount() : 0;
}

}  // namespace altivue
