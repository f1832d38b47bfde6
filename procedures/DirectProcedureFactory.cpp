/*
 * Turns a point-like chart element into a direct-to in three steps: getProcedures offers an entry,
 * runDialog remembers its element, and createProcedure builds from that.
 */
#include "procedures/DirectProcedureFactory.h"

#include "charts/IChartElement.h"
#include "procedures/DirectProcedure.h"
#include "procedures/PointElementKinds.h"

namespace altivue {

std::list<ProcedureEntry> DirectProcedureFactory::getProcedures(IChartElement* element, std::uint32_t elementId) {
    if (!accepts(element)) return {};
    return {ProcedureEntry{elementId, "Direct", this, {}}};
}

bool DirectProcedureFactory::accepts(IChartElement* element) {
    return element && isPointElement(element->getType(), true);
}

bool DirectProcedureFactory::runDialog(const ProcedureEntry& entry, IChartElement*) {
    elementId_ = entry.elementId;
    return true;
}

// Needs runDialog first, which sets elementId_. The new object is not kept here, so the caller
// must take it over.
IProcedure* DirectProcedureFactory::createProcedure() {
    auto* procedure = new DirectProcedure(context_, static_cast<std::int32_t>(elementId_));
    applyGeneralSettings(*procedure);
    setElementDestination(*procedure, static_cast<std::int32_t>(elementId_));
    return procedure;
}

}  // namespace altivue
