#include "charts/ChartContext.h"

#include <sys/stat.h>

#include <filesystem>

namespace altivue {

ChartContext::ChartContext() = default;
ChartContext::~ChartContext() = default;

TerrainManagerPtr ChartContext::createTerrainManager(const std::string&, bool, int, int) {
    return nullptr;
}

namespace {

// The path with the file's size and time of change: a changed file has another key.
std::string damageKey(const std::string& path) {
    struct stat info {};
    std::string key = std::filesystem::path(path).lexically_normal().string();
    if (::stat(path.c_str(), &info) == 0)
        key += "|" + std::to_string(info.st_size) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
               std::to_string(info.st_mtim.tv_nsec);
    return key;
}

}  // namespace

bool ChartContext::noteDamagedChartFile(const std::string& path) {
    return damagedChartFiles_.insert(damageKey(path)).second;
}

bool ChartContext::isDamagedChartFile(const std::string& path) const {
    return damagedChartFiles_.count(damageKey(path)) > 0;
}

}  // namespace altivue
