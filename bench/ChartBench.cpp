// The chart database on a synthetic 50,000-element data set of realistic density (clusters of airports,
// navaids, waypoints and obstacles, long airspace polygons): opening, element loads, spatial queries and
// the name search.

#include <benchmark/benchmark.h>

#include "charts/ChartElementFactories.h"
#include "charts/ExtendedChart.h"
#include "core/Logger.h"
#include "tests/charts/ChartTestContext.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace altivue;

namespace {

constexpr int kElementCount = 50000;

struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/altivue-chartbench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        folder = made ? made : "/tmp";
        ::mkdir((folder + "/ChartData").c_str(), 0770);
        ::mkdir((folder + "/customElements").c_str(), 0770);
        ::mkdir((folder + "/data").c_str(), 0770);
        std::ofstream(folder + "/data/data.ini") << "Vendor = Synth\n";
        std::string error;
        if (!chartgen::writeChartSets(chartgen::syntheticList(kElementCount, 1), folder + "/ChartData", error))
            std::fprintf(stderr, "%s\n", error.c_str());
        context = std::make_unique<test::ChartTestContext>(folder);
    }
    ~Fixture() {
        const std::string command = "rm -rf '" + folder + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder.c_str());
    }

    std::unique_ptr<ExtendedChart> open(std::int32_t capacity = 200000) {
        return std::make_unique<ExtendedChart>(context.get(), false, nullptr, capacity, 80);
    }

    std::string folder;
    std::unique_ptr<test::ChartTestContext> context;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

ExtendedChart& sharedChart() {
    static std::unique_ptr<ExtendedChart> chart = fixture().open();
    return *chart;
}

// A place inside the densest part of the set: the first element's position.
Vector2d centre() {
    return sharedChart().getElement(0)->getPosition();
}

void OpenChart(benchmark::State& state) {
    fixture();
    for (auto _ : state) {
        auto chart = fixture().open();
        benchmark::DoNotOptimize(chart.get());
    }
}
BENCHMARK(OpenChart)->Unit(benchmark::kMillisecond);

// The part of opening (and of every vendor switch) that does not depend on the data: the world grid.
void CreateAreaTree(benchmark::State& state) {
    for (auto _ : state) {
        auto tree = std::make_unique<AreaTree>();
        benchmark::DoNotOptimize(tree.get());
    }
}
BENCHMARK(CreateAreaTree)->Unit(benchmark::kMillisecond);

void ElementLoadCold(benchmark::State& state) {
    // A one-element cache: every load reads the record from the set's file.
    auto chart = fixture().open(1);
    std::int32_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chart->getElement(index));
        index = (index + 7919) % kElementCount;
    }
}
BENCHMARK(ElementLoadCold)->Unit(benchmark::kMicrosecond);

void ElementLoadWarm(benchmark::State& state) {
    ExtendedChart& chart = sharedChart();
    for (std::int32_t i = 0; i < 1024; ++i) chart.getElement(i);
    std::int32_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chart.getElement(index));
        index = (index + 1) & 1023;
    }
}
BENCHMARK(ElementLoadWarm)->Unit(benchmark::kMicrosecond);

void RectangleQuery2x2(benchmark::State& state) {
    ExtendedChart& chart = sharedChart();
    const Vector2d c = centre();
    for (auto _ : state) {
        std::vector<std::int32_t> cells = chart.getAreasInRect(c.X - 1, c.Y + 1, c.X + 1, c.Y - 1, 1.0);
        benchmark::DoNotOptimize(cells.data());
    }
}
BENCHMARK(RectangleQuery2x2)->Unit(benchmark::kMicrosecond);

void RadiusQuery(benchmark::State& state) {
    ExtendedChart& chart = sharedChart();
    const Vector2d c = centre();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::int32_t> elements =
            chart.getElementsInRadius(false, c.X, c.Y, static_cast<double>(state.range(0)));
        found = elements.size();
        benchmark::DoNotOptimize(elements.data());
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(RadiusQuery)->Arg(5)->Arg(25)->Arg(50)->Unit(benchmark::kMicrosecond);

void NamePrefixSearch(benchmark::State& state) {
    ExtendedChart& chart = sharedChart();
    const std::string prefix = chart.getElement(0)->getName(0).substr(0, 3);
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::int32_t> ids = chart.findByName(prefix, 10);
        found = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(NamePrefixSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
