/*
 * Ties each procedure kind to its name and to a function that builds its factory, in one constant
 * table checked while compiling. Registration walks the table and hands every new factory over to
 * the manager.
 */
#include "procedures/ProcedureKinds.h"

#include "core/KindTables.h"
#include "procedures/ApproachProcedureFactory.h"
#include "procedures/DirectProcedureFactory.h"
#include "procedures/HoldingProcedureFactory.h"
#include "procedures/InterceptProcedureFactory.h"
#include "procedures/ProcedureManager.h"

namespace altivue {

namespace {

// Gives every factory type a function of the same signature, so that its address fits a constant
// table row.
template <typename Factory>
std::unique_ptr<IProcedureFactory> make(ProcedureContext* context) {
    return std::make_unique<Factory>(context);
}

// Append a row for a new kind (its value added to ProcedureKind and counted in kProcedureKindCount).
constexpr std::array<ProcedureKindRow, kProcedureKindCount> kKinds = {{
    {kDirectProcedure, "Direct", make<DirectProcedureFactory>},
    {kHoldingProcedure, "Holding", make<HoldingProcedureFactory>},
    {kApproachProcedure, "Approach", make<ApproachProcedureFactory>},
    {kInterceptProcedure, "Intercept Airway/Radial", make<InterceptProcedureFactory>},
}};

// Row 0 must hold kind 1 and row 3 kind 4, so a kind's value minus 1 is its row.
constexpr bool everyKindAtItsPlace() {
    for (int i = 0; i < kProcedureKindCount; ++i)
        if (kKinds[i].kind != i + 1) return false;
    return true;
}

static_assert(everyKindAtItsPlace(), "row i holds the procedure kind of value i + 1");
static_assert(namesEveryRowOnce(kKinds), "every procedure kind has a name of its own and a factory");

}  // namespace

const std::array<ProcedureKindRow, kProcedureKindCount>& procedureKinds() {
    return kKinds;
}

// release() gives up ownership here because addFactory() takes a raw pointer and wraps it again.
void addProcedureFactories(ProcedureManager& manager, ProcedureContext* context) {
    for (const ProcedureKindRow& kind : procedureKinds()) manager.addFactory(kind.make(context).release());
}

}  // namespace altivue
