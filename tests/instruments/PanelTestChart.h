#pragma once
// A chart database of a few elements built in the test, and a procedure whose guidance values the test sets.

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "procedures/IProcedure.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altivue::test {

class ElementChart : public IChart {
public:
    // Takes the element.
    void put(std::int32_t index, IChartElement* element) { elements_[index].reset(element); }
    IChartElement* getElement(irr::s32 index) override {
        const auto it = elements_.find(index);
        return it == elements_.end() ? nullptr : it->second.get();
    }
    void onLowMemory() override {}
    TerrainManager* getTerrainManager() override { return nullptr; }
    std::vector<std::int32_t> findByName(const std::string&, std::int32_t) override { return {}; }

private:
    std::map<std::int32_t, std::unique_ptr<IChartElement>> elements_;
};

// A procedure whose guidance the test writes into its public fields.
class SetProcedure : public IProcedure {
public:
    void rebuildRoute(double, double, double, double) override {}
    std::string getName() const override { return "Set"; }
    ProcedureKind getKind() const override { return kDirectProcedure; }
};

}  // namespace altivue::test
