#pragma once
// Opening a help page from a dialog: the page is loaded into the screen manager's help window, which is
// shown and run until the user closes it.

#include <string>

namespace altivue {

class AppContext;

// Returns when the help window is closed again (or the device stopped).
void showHelpPage(AppContext* context, const std::string& page);

}  // namespace altivue
