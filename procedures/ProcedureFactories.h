#pragma once
// The four procedure factories, registered in this order: direct-to, holding, approach and intercept.

#include "procedures/ApproachProcedureFactory.h"
#include "procedures/DirectProcedureFactory.h"
#include "procedures/HoldingProcedureFactory.h"
#include "procedures/InterceptProcedureFactory.h"
