#pragma once
// Chart element pointers kept for passes that look the same elements up again and again (a tile's census, survey,
// drawing and labels): a slot per index, found without the chart's cache, its hash table and its recency list. A
// slot holds while the chart's element generation stays (IChart.h); a chart without one is asked every time.

#include <cstdint>
#include <vector>

namespace altivue {

class IChart;
class IChartElement;

class ElementMemo {
public:
    // The element of `index` (null as the chart answers), from its slot while that still holds.
    IChartElement* get(IChart& chart, std::int32_t index);
    // Forgets every slot: the next lookups ask the chart.
    void clear();

private:
    struct Slot {
        std::int32_t index = 0;
        IChartElement* element = nullptr;
        std::uint64_t generation = 0;  // 0: empty
    };
    // Slots by the index's low bits: a tile's few thousand elements seldom share one.
    static constexpr std::size_t kSlots = 1 << 15;
    std::vector<Slot> slots_;
    const IChart* chart_ = nullptr;
};

}  // namespace altivue
