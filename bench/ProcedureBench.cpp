// Cost of rebuilding the route of each procedure kind (run for the whole chain whenever the chain or the
// settings change) and of tracking the aircraft along a route (run every frame for the current procedure).

#include <benchmark/benchmark.h>

#include <memory>

#include "procedures/ApproachProcedures.h"
#include "procedures/DirectProcedure.h"
#include "procedures/HoldingProcedure.h"
#include "procedures/InterceptProcedure.h"

using namespace altivue;

namespace {

constexpr double kLon = 8.5;
constexpr double kLat = 47.4;

ChartTarget fix(double lon, double lat) {
    ChartTarget t;
    t.found = true;
    t.index = 1;
    t.displayName = "FIX";
    t.longitude = lon;
    t.latitude = lat;
    return t;
}

ApproachRunway runway() {
    ApproachRunway r;
    r.airportIdent = "LSZX";
    r.designator = "36";
    r.lengthFeet = 2625;
    r.airportAccuracy = r.runwayAccuracy = 3;
    r.thresholdLongitude = kLon;
    r.thresholdLatitude = kLat;
    r.thresholdKnown = true;
    r.thresholdElevationFeet = 1000.0;
    r.farEndLongitude = kLon;
    r.farEndLatitude = kLat + 0.0072;
    return r;
}

FafDefinition faf() {
    FafDefinition f;
    f.finalLength = 3.0;
    f.altitude = 304.8 + 300.0;
    return f;
}

std::unique_ptr<IProcedure> make(int kind) {
    ApproachSelection s;
    switch (kind) {
        case 0:
            return std::make_unique<DirectProcedure>(fix(13.4, 52.5));
        case 1:
            return std::make_unique<InterceptProcedure>(fix(kLon + 0.3, kLat + 0.2), true, 270.0, 30.0);
        case 2:
            return std::make_unique<HoldingProcedure>(nullptr, fix(kLon + 0.3, kLat + 0.2), 1, 180.0, 1.0);
        case 3:
            return std::make_unique<FinalApproach>(nullptr, s, runway(), faf());
        case 4:
            return std::make_unique<IAFApproach>(nullptr, s, runway(), faf(), kLon - 0.1, kLat - 0.15);
        default:
            return std::make_unique<TrafficPatternApproach>(nullptr, s, runway(), faf(), 0, 304.8 + 300.0);
    }
}

// From 40 km south-west of the fix or runway, flying north.
void BM_RebuildRoute(benchmark::State& state) {
    const std::unique_ptr<IProcedure> procedure = make(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        procedure->rebuildRoute(kLon - 0.3, kLat - 0.2, 1000.0, 0.0);
        benchmark::DoNotOptimize(procedure->route.data());
    }
    state.counters["points"] = static_cast<double>(procedure->route.size());
}
BENCHMARK(BM_RebuildRoute)->DenseRange(0, 5)->ArgNames({"kind"});

// Guidance along the route of each kind, the aircraft halfway along it.
void BM_Update(benchmark::State& state) {
    const std::unique_ptr<IProcedure> procedure = make(static_cast<int>(state.range(0)));
    procedure->rebuildRoute(kLon - 0.3, kLat - 0.2, 1000.0, 0.0);
    const RoutePoint& mid = procedure->route[procedure->route.size() / 2];
    for (auto _ : state) {
        procedure->update(mid.longitude + 0.001, mid.latitude, mid.altitude, 110.0, mid.course);
        benchmark::DoNotOptimize(procedure->getCourse());
    }
    state.counters["points"] = static_cast<double>(procedure->route.size());
}
BENCHMARK(BM_Update)->DenseRange(0, 5)->ArgNames({"kind"});

}  // namespace
