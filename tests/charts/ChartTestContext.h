#pragma once
// A chart context over a temporary folder, without a device: data/data.ini, ChartData/ and
// customElements/ lie under the folder, and the services of the layers above are recorded.

#include "charts/ChartContext.h"
#include "charts/ChartElementFactories.h"
#include "charts/IChartElementFactory.h"

#include <memory>
#include <string>
#include <vector>

namespace altivue::test {

class ChartTestContext : public ChartContext {
public:
    explicit ChartTestContext(std::string root)
        : root_(std::move(root)), factories_(createChartElementFactories(this)) {
        for (std::size_t i = 0; i < factories_.size(); ++i) chartElementFactories[i] = factories_[i].get();
    }

    std::string getFullPath(const std::string& relativePath) const override { return root_ + "/" + relativePath; }
    void waitWhileInactive() override {}
    void fatalFileMissing(const std::string& path) override { missingFiles.push_back(path); }
    void showInMaps(double, double) override {}
    void showMessageScreen(const wchar_t*) override { ++messageScreens; }
    void clearProcedures() override { ++procedureClears; }
    void pauseTerrainForLowMemory(TerrainManager*) override { lowMemorySteps.push_back("pause"); }
    void releaseTerrainAfterLowMemory(TerrainManager*) override { lowMemorySteps.push_back("release"); }

    std::vector<std::string> missingFiles;
    int messageScreens = 0;
    int procedureClears = 0;
    std::vector<std::string> lowMemorySteps;

private:
    std::string root_;
    std::vector<std::unique_ptr<IChartElementFactory>> factories_;
};

}  // namespace altivue::test
