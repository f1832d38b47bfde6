#pragma once
// A chart database of a few elements built in the test, and a procedure whose guidance values the test sets.

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "maps/MapContext.h"
#include "procedures/IProcedure.h"
#include "tests/support/NullRenderer.h"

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
    // Elements whose first name begins with the prefix, in index order.
    std::vector<std::int32_t> findByName(const std::string& prefix, std::int32_t limit) override {
        std::vector<std::int32_t> found;
        for (const auto& [index, element] : elements_)
            if (static_cast<std::int32_t>(found.size()) < limit && element->getName(0).rfind(prefix, 0) == 0)
                found.push_back(index);
        return found;
    }

private:
    std::map<std::int32_t, std::unique_ptr<IChartElement>> elements_;
};

// Records the icons and side-view boxes it is asked to draw.
class RecordingRenderer : public NullRenderer {
public:
    struct Call {
        IChartElement* element;
        irr::core::recti rect;
    };
    void drawIcon(IChartElement* element, const irr::core::recti& rect) override { icons.push_back({element, rect}); }
    void drawSideView(IChartElement* element, const irr::core::recti& rect) override {
        boxes.push_back({element, rect});
    }
    std::vector<Call> icons;
    std::vector<Call> boxes;
};

// Replaces the context's renderer of the type by a recording one (the context owns and deletes it).
inline RecordingRenderer* recordRenderer(MapContext& context, ChartElementType type) {
    auto* renderer = new RecordingRenderer;
    delete context.chartElementRenderers[type];
    context.chartElementRenderers[type] = renderer;
    return renderer;
}

// A procedure whose guidance the test writes into its public fields.
class SetProcedure : public IProcedure {
public:
    void rebuildRoute(double, double, double, double) override {}
    std::string getName() const override { return "Set"; }
    ProcedureKind getKind() const override { return kDirectProcedure; }
};

}  // namespace altivue::test
