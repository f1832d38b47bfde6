#pragma once
// The kinds of flight procedure, one row each in registration order (append only: the order is the
// factories' index in the procedure manager).

#include "procedures/IProcedure.h"

#include <array>
#include <memory>

namespace altivue {

class IProcedureFactory;
class ProcedureContext;
class ProcedureManager;

struct ProcedureKindRow {
    ProcedureKind kind;  // the kind of the procedures the factory makes
    const char* name;    // the factory's name
    std::unique_ptr<IProcedureFactory> (*make)(ProcedureContext* context);
};

// Every kind but kNullProcedure once, at the place of its value (row 0: kind 1); the build refuses a table that
// misses a kind, a row without name or factory and a name used twice.
const std::array<ProcedureKindRow, kProcedureKindCount>& procedureKinds();
// Registers one factory of every kind with the manager, in the table's order.
void addProcedureFactories(ProcedureManager& manager, ProcedureContext* context);

}  // namespace altivue
