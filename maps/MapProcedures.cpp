/*
 * Answers the 2D map's questions about the flight procedures from the context's procedure manager.
 * Each method fetches the manager anew and falls back to an empty list, null, false or no action
 * while there is none, so the object may exist before the manager does. The lookups hand out raw
 * pointers into the manager's chain, while directTo changes that chain and then has it
 * recalculated.
 */
#include "maps/MapProcedures.h"

#include "procedures/DirectProcedure.h"
#include "procedures/IProcedureFactory.h"
#include "procedures/ProcedureContext.h"
#include "procedures/ProcedureManager.h"

namespace altivue {

std::vector<IProcedure*> ManagerMapProcedures::getSucceeding(int limit) {
    std::vector<IProcedure*> succeeding;
    ProcedureManager* manager = context_->procedureManager.get();
    if (!manager) return succeeding;
    const ProcedureManager::Chain& chain = manager->getProcedureList();
    ProcedureManager::Chain::const_iterator node = manager->getCurrentNode();
    if (node == chain.end()) return succeeding;
    // The walk starts one past the current node; the check above keeps it from stepping beyond the
    // end. With a limit of 2 and five procedures left it stops after two.
    for (++node; node != chain.end(); ++node) {
        if (limit > 0 && static_cast<int>(succeeding.size()) >= limit) break;
        succeeding.push_back(node->get());
    }
    return succeeding;
}

IProcedure* ManagerMapProcedures::getCurrent() {
    ProcedureManager* manager = context_->procedureManager.get();
    if (!manager) return nullptr;
    IProcedure* current = manager->getCurrentProcedure();
    return current == manager->getNullProcedure() ? nullptr : current;
}

bool ManagerMapProcedures::acceptsElement(IChartElement* element, irr::s32 elementIndex) {
    (void)elementIndex;
    ProcedureManager* manager = context_->procedureManager.get();
    if (!manager || !element) return false;
    for (int i = 0; i < manager->getFactoryCount(); ++i)
        if (manager->getFactory(i)->accepts(element)) return true;
    return false;
}

void ManagerMapProcedures::showProcedureDialog(IChartElement* element, irr::s32 elementIndex) {
    if (ProcedureManager* manager = context_->procedureManager.get())
        manager->showProcedureDialog(element, elementIndex, true);
}

void ManagerMapProcedures::directTo(double longitude, double latitude) {
    ProcedureManager* manager = context_->procedureManager.get();
    if (!manager) return;
    manager->insertProcedure(new DirectProcedure(longitude, latitude));
    manager->recalculate();
}

}  // namespace altivue
