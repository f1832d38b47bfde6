#pragma once
// The four procedure factories, registered in this order. The procedures and their dialogs are not part of
// the program yet: the factories offer nothing.

#include "procedures/IProcedureFactory.h"

namespace altivue {

class AppContext;

#define ALTIVUE_PROCEDURE_FACTORY(ClassName)                                \
    class ClassName : public IProcedureFactory {                            \
    public:                                                                 \
        explicit ClassName(AppContext* context) : context_(context) {}      \
                                                                            \
    private:                                                                \
        AppContext* context_;                                               \
    };

ALTIVUE_PROCEDURE_FACTORY(DirectProcedureFactory)
ALTIVUE_PROCEDURE_FACTORY(HoldingProcedureFactory)
ALTIVUE_PROCEDURE_FACTORY(ApproachProcedureFactory)
ALTIVUE_PROCEDURE_FACTORY(InterceptProcedureFactory)

#undef ALTIVUE_PROCEDURE_FACTORY

}  // namespace altivue
