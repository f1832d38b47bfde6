#pragma once
// Turns the local element indices stored in a data set's files into global indices.

#include <cstdint>

namespace altivue {

class IChartElement;

class IIndexCorrectionCallback {
public:
    virtual ~IIndexCorrectionCallback() = default;
    // Writes the global index of a local one; a negative index stays as it is.
    virtual void correctIndex(std::int32_t& out, std::int32_t local) = 0;
    // The chart's element of a global index, null when there is none.
    virtual IChartElement* getElement(std::int32_t index) = 0;
};

// Global index of a data set's element: sub-chart number in bits 30 to 20, local index in bits 19 to 0.
inline std::int32_t makeGlobalIndex(std::int32_t subChart, std::int32_t local) {
    const std::uint32_t high = (static_cast<std::uint32_t>(subChart) << 20) & 0x7fffffffu;
    return static_cast<std::int32_t>(high | (static_cast<std::uint32_t>(local) & 0xfffffu));
}

// The most elements one data set can number.
constexpr std::int32_t kMaxElementsPerSet = 1 << 20;

}  // namespace altivue
