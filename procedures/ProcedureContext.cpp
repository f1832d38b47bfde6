#include "procedures/ProcedureContext.h"

#include "procedures/ProcedureManager.h"

namespace altivue {

ProcedureContext::ProcedureContext() = default;
ProcedureContext::~ProcedureContext() = default;

}  // namespace altivue
