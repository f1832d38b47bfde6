#include "procedures/ProcedureManager.h"

#include "core/WorkerThread.h"
#include "procedures/IProcedureFactory.h"
#include "procedures/ProfileRequest.h"

namespace altivue {

ProcedureManager::ProcedureManager(ProcedureContext* context)
    : context_(context), pathWorker_(std::make_unique<WorkerThread>([this] { runPathPass(); }, kPathPassPause)) {}

ProcedureManager::~ProcedureManager() {
    pathWorker_.reset();
    factories_.clear();
}

IProcedure* ProcedureManager::getCurrentProcedure() {
    return chain_.empty() ? &nullProcedure_ : chain_[current_].get();
}

void ProcedureManager::insertProcedure(IProcedure* procedure) {
    if (chain_.empty()) {
        chain_.emplace_back(procedure);
        current_ = 0;
    } else {
        chain_.emplace(chain_.begin() + static_cast<std::ptrdiff_t>(current_ + 1), procedure);
        ++current_;
    }
}

void ProcedureManager::clearProcedures() {
    chain_.clear();
    current_ = 0;
}

void ProcedureManager::setTerrainProfile(ProfileRequest* profile, irr::video::ITexture* sideTexture) {
    terrainProfile_.reset(profile);
    sideTexture_ = sideTexture;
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
