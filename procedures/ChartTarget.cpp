/*
 * Resolves an element index through the context's screen; the index is kept even when the lookup
 * fails, so callers must test found.
 */
#include "procedures/ChartTarget.h"

#include "procedures/ProcedureContext.h"
#include "ui/IScreen.h"

namespace altivue {

ChartTarget lookUpChartTarget(ProcedureContext* context, std::int32_t index) {
    ChartTarget target;
    target.index = index;
    target.found =
        context && context->screen &&
        context->screen->describeChartElement(index, false, target.displayName, target.longitude, target.latitude);
    return target;
}

}  // namespace altivue
