#include "procedures/ProcedureManager.h"

#include "core/WorkerThread.h"
#include "procedures/IProcedureFactory.h"

#include <iterator>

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

IProcedure* ProcedureManager::getCurrentProcedure() {
    return current_ == chain_.end() ? &nullProcedure_ : current_->get();
}

void ProcedureManager::insertProcedure(IProcedure* procedure) {
    if (!procedure) return;
    const Chain::iterator after = current_ == chain_.end() ? chain_.end() : std::next(current_);
    current_ = chain_.emplace(after, procedure);
}

void ProcedureManager::selectProcedure(int n) {
    if (n < 0 || n >= static_cast<int>(chain_.size())) return;
    current_ = std::next(chain_.begin(), n);
}

void ProcedureManager::moveCurrentUp() {
    if (current_ == chain_.end() || current_ == chain_.begin()) return;
    chain_.splice(std::prev(current_), chain_, current_);
}

void ProcedureManager::moveCurrentDown() {
    if (current_ == chain_.end()) return;
    const Chain::iterator next = std::next(current_);
    if (next == chain_.end()) return;
    chain_.splice(current_, chain_, next);
}

void ProcedureManager::deleteCurrentProcedure() {
    if (current_ == chain_.end()) return;
    current_ = chain_.erase(current_);
    if (current_ == chain_.end() && !chain_.empty()) current_ = std::prev(chain_.end());
}

void ProcedureManager::nextProcedure() {
    if (current_ != chain_.end() && std::next(current_) != chain_.end()) ++current_;
}

void ProcedureManager::previousProcedure() {
    if (current_ != chain_.end() && current_ != chain_.begin()) --current_;
}

void ProcedureManager::clearProcedures() {
    chain_.clear();
    current_ = chain_.end();
}

bool ProcedureManager::runPathPass() {
    return false;
}

unsigned long ProcedureManager::getPathPassCount() const {
    return pathWorker_ ? pathWorker_->getPassCount() : 0;
}

}  // namespace altivue
