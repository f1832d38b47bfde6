#pragma once
// The four procedure factories, registered in this order. The procedures and their dialogs are not part of
// the program yet: the factories offer nothing.

#include "procedures/IProcedureFactory.h"

namespace altivue {

class ProcedureContext;

#define ALTIVUE_PROCEDURE_FACTORY(ClassName)                                 \
    class ClassName : public IProcedureFactory {                             \
    public:                                                                  \
        explicit ClassName(ProcedureContext* context) : context_(context) {} \
                                                                             \
    private:                                                                 \
        ProcedureContext* context_;                                          \
    };

ALTIVUE_PROCEDURE_FACTORY(DirectProcedureFactory)
ALTIVUE_PROCEDURE_FACTORY(HoldingProcedureFactory)
ALTIVUE_PROCEDURE_FACTORY(ApproachProcedureFactory)
ALTIVUE_PROCEDURE_FACTORY(InterceptProcedureFactory)

#undef ALTIVUE_PROCEDURE_FACTORY

}  // namespace altivue
