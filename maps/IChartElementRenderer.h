#pragma once
// The renderer of one chart element type, kept in the context's table at the index of its type.

namespace altivue {

class IChartElementRenderer {
public:
    virtual ~IChartElementRenderer() = default;
};

}  // namespace altivue
