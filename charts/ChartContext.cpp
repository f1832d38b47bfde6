#include "charts/ChartContext.h"

namespace altivue {

ChartContext::ChartContext() = default;
ChartContext::~ChartContext() = default;

TerrainManagerPtr ChartContext::createTerrainManager(const std::string&, bool, int, int) {
    return nullptr;
}

}  // namespace altivue
