#include "ui/HelpPage.h"

#include "core/Logger.h"

namespace altivue {

void showHelpPage(AppContext* context, const std::string& page)
{
    // The screen manager's help window is not part of the program yet: say what was asked for.
    (void)context;
    logMessage("Help page requested: " + page + "\n");
}

}  // namespace altivue
