#pragma once
// A test chart that hands out copies of its elements from a least-recently-used cache, as the real chart does:
// a lookup can delete elements handed out before, and the cache's generation says when.

#include "core/LruCache.h"
#include "tests/maps/Map2DTestSupport.h"

#include <memory>

namespace altivue::test {

class CachingChart : public TestChart {
public:
    explicit CachingChart(std::int32_t capacity) : cache(capacity) {}
    IChartElement* getElement(irr::s32 index) override {
        ++lookups;
        if (IChartElement* kept = cache.get(index)) return kept;
        if (index < 0 || index >= static_cast<irr::s32>(elements.size())) return nullptr;
        const Element& source = *elements[index];
        auto copy = std::make_unique<Element>(source.type, source.position.X, source.position.Y);
        copy->name = source.name;
        IChartElement* result = copy.get();
        cache.put(index, std::move(copy));
        return result;
    }
    std::uint64_t getElementGeneration() const override { return cache.getGeneration(); }
    LruCache<IChartElement> cache;
};

}  // namespace altivue::test
