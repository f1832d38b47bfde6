#pragma once
// The context of the flight procedures and every layer above them: the chart context with the procedure
// manager.

#include "charts/ChartContext.h"

namespace altivue {

class ProcedureManager;

class ProcedureContext : public ChartContext {
public:
    ProcedureContext();
    ~ProcedureContext() override;

    std::unique_ptr<ProcedureManager> procedureManager;
};

}  // namespace altivue
