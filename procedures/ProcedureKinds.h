#pragma once
// The kinds of flight procedure, one row each in registration order (append only: the order is the
// factories' index in the procedure manager).

#include <memory>
#include <vector>

namespace altivue {

class IProcedureFactory;
class ProcedureContext;
class ProcedureManager;

struct ProcedureKindRow {
    const char* name;  // the factory's name
    std::unique_ptr<IProcedureFactory> (*make)(ProcedureContext* context);
};

const std::vector<ProcedureKindRow>& procedureKinds();
// Registers one factory of every kind with the manager, in the table's order.
void addProcedureFactories(ProcedureManager& manager, ProcedureContext* context);

}  // namespace altivue
