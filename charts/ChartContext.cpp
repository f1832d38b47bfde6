#include "charts/ChartContext.h"

#include <sys/stat.h>

namespace altivue {

ChartContext::ChartContext() = default;
ChartContext::~ChartContext() = default;

TerrainManagerPtr ChartContext::createTerrainManager(const std::string&, bool, int, int) {
    return nullptr;
}

bool ChartContext::noteDamagedChartFile(const std::string& path) {
    struct stat info {};
    std::string key = path;
    if (::stat(path.c_str(), &info) == 0)
        key += "|" + std::to_string(info.st_size) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
               std::to_string(info.st_mtim.tv_nsec);
    return damagedChartFiles_.insert(key).second;
}

}  // namespace altivue
