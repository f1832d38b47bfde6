#include "procedures/ProcedureKinds.h"

#include "procedures/ApproachProcedureFactory.h"
#include "procedures/DirectProcedureFactory.h"
#include "procedures/HoldingProcedureFactory.h"
#include "procedures/InterceptProcedureFactory.h"
#include "procedures/ProcedureManager.h"

namespace altivue {

namespace {

template <typename Factory>
std::unique_ptr<IProcedureFactory> make(ProcedureContext* context) {
    return std::make_unique<Factory>(context);
}

}  // namespace

const std::vector<ProcedureKindRow>& procedureKinds() {
    // Append a row for a new kind.
    static const std::vector<ProcedureKindRow> rows = {
        {"Direct", make<DirectProcedureFactory>},
        {"Holding", make<HoldingProcedureFactory>},
        {"Approach", make<ApproachProcedureFactory>},
        {"Intercept Airway/Radial", make<InterceptProcedureFactory>},
    };
    return rows;
}

void addProcedureFactories(ProcedureManager& manager, ProcedureContext* context) {
    for (const ProcedureKindRow& kind : procedureKinds()) manager.addFactory(kind.make(context).release());
}

}  // namespace altivue
