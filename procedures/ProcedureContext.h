#pragma once
// The context of the flight procedures and every layer above them: the chart context with the procedure
// manager.

#include "charts/ChartContext.h"

namespace altivue {

class IChart;
class ProcedureManager;

class ProcedureContext : public ChartContext {
public:
    ProcedureContext();
    ~ProcedureContext() override;

    // The loaded chart database (the application implements it); null while none is loaded.
    virtual IChart* getChart() { return nullptr; }

    std::unique_ptr<ProcedureManager> procedureManager;
};

}  // namespace altivue
