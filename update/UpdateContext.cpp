/*
 * Defines constructor and destructor where UpdateManager is complete, as destroying its unique_ptr
 * requires.
 */
#include "update/UpdateContext.h"

#include "update/UpdateManager.h"

namespace altivue {

UpdateContext::UpdateContext() = default;
UpdateContext::~UpdateContext() = default;

}  // namespace altivue
