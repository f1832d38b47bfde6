#include "maps/ElementMemo.h"

#include "charts/IChart.h"

namespace altivue {

IChartElement* ElementMemo::get(IChart& chart, std::int32_t index) {
    const std::uint64_t generation = chart.getElementGeneration();
    if (generation == 0) return chart.getElement(index);
    if (&chart != chart_ || slots_.empty()) {
        slots_.assign(kSlots, Slot());
        chart_ = &chart;
    }
    Slot& slot = slots_[static_cast<std::uint32_t>(index) & (kSlots - 1)];
    if (slot.generation == generation && slot.index == index) return slot.element;
    IChartElement* element = chart.getElement(index);
    // A lookup that read the element may have deleted others (and changed the generation): this slot holds from
    // the generation after it on.
    slot = Slot{index, element, chart.getElementGeneration()};
    return element;
}

void ElementMemo::clear() {
    slots_.clear();
    chart_ = nullptr;
}

}  // namespace altivue
