// Stand-in until the application context lands: only the path resolution the sensor side calls. Paths are
// taken as they are.
#include "core/AppContext.h"

namespace altivue {

std::string AppContext::getFullPath(const std::string& relativePath) const { return relativePath; }

}  // namespace altivue
