#pragma once
// The minimum safe altitude around the own aircraft for one frame: the terrain's height below plus its
// clearance, raised to the top of each chart element whose kind counts toward it plus the obstacle clearance.

namespace altivue {

class IChartElement;

class SafeAltitude {
public:
    static constexpr double kTerrainClearance = 110.0;  // metres
    static constexpr double kObstacleClearance = 61.0;  // metres

    // Starts a frame over terrain of this height (metres).
    void reset(double terrainHeight) { metres_ = terrainHeight + kTerrainClearance; }
    // Raises the altitude to the element's top plus the clearance where its kind counts.
    void add(IChartElement& element);
    double metres() const { return metres_; }
    // Takes a value worked out before (a frame that reuses an earlier one's elements).
    void restore(double metres) { metres_ = metres; }

private:
    double metres_ = kTerrainClearance;
};

}  // namespace altivue
