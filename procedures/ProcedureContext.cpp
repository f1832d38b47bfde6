/*
 * Holds the context's fallbacks: clearing does nothing without a manager, and a profile request is
 * deleted at once.
 */
#include "procedures/ProcedureContext.h"

#include "procedures/ProcedureManager.h"
#include "procedures/ProfileRequest.h"

namespace altivue {

// Defined here because the unique_ptr member needs the complete ProcedureManager to delete it.
ProcedureContext::ProcedureContext() = default;
ProcedureContext::~ProcedureContext() = default;

void ProcedureContext::clearProcedures() {
    if (procedureManager) procedureManager->clearProcedures();
}

void ProcedureContext::queueProfileRequest(ProfileRequest* request) {
    delete request;
}

irr::u32 ProcedureContext::profileTerrainColor(float, float, float, float) {
    return 0xff808080;
}

}  // namespace altivue
