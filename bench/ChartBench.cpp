// The chart database on a synthetic 50,000-element data set of realistic density (clusters of airports,
// navaids, waypoints and obstacles, long airspace polygons): opening (also as the first open of a fresh
// process, as at every start of the program), element loads, spatial queries and the name search (also the
// first one, which reads the names files). The first
// open is also measured on a set of the same size spread over the world, whose elements fill many more
// leaf cells.

#include <benchmark/benchmark.h>

#include "bench/Capture.h"
#include "charts/ChartElementFactories.h"
#include "charts/ExtendedChart.h"
#include "core/Logger.h"
#include "tests/charts/ChartTestContext.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace altivue;

namespace {

constexpr int kElementCount = 50000;

struct Fixture {
    explicit Fixture(bool overTheWorld) {
        char pattern[] = "/tmp/altivue-chartbench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        folder = made ? made : "/tmp";
        ::mkdir((folder + "/ChartData").c_str(), 0770);
        ::mkdir((folder + "/customElements").c_str(), 0770);
        ::mkdir((folder + "/data").c_str(), 0770);
        std::ofstream(folder + "/data/data.ini") << "Vendor = Synth\n";
        std::string error;
        const std::string list = chartgen::syntheticList(kElementCount, 1, "Synth",
                                                         overTheWorld ? "Synth_World" : "Synth_Europe", overTheWorld);
        if (!chartgen::writeChartSets(list, folder + "/ChartData", error)) std::fprintf(stderr, "%s\n", error.c_str());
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
    static Fixture f(false);
    return f;
}

Fixture& spreadFixture() {
    static Fixture f(true);
    return f;
}

// The leaf cells that hold elements: the records of the set's AreaLeafes.dat.
int leafCells(const std::string& folder, const std::string& location) {
    std::ifstream in(folder + "/ChartData/" + location + "/AreaLeafes.dat", std::ios::binary);
    char version = 0;
    if (!in.get(version)) return 0;
    int records = 0;
    std::int32_t head[2];
    while (in.read(reinterpret_cast<char*>(head), sizeof head) && head[1] >= 0) {
        ++records;
        in.seekg(static_cast<std::streamoff>(head[1]) * 4, std::ios::cur);
    }
    return records;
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

// The first open of a process: the benchmark starts itself again with --chart-open-once, whose only work is
// one open of the set. Each iteration's time is that open's CPU time in the new process.
constexpr const char* kOpenOnceOption = "--chart-open-once=";
constexpr int kResultFd = 3;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// In the started process: opens the chart under the folder once and writes "cpu wall" (seconds) to kResultFd.
int openOnce(const std::string& folder) {
    test::ChartTestContext context(folder);
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    auto chart = std::make_unique<ExtendedChart>(&context, false, nullptr, 200000, 80);
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    benchmark::DoNotOptimize(chart.get());
    const std::string line =
        std::to_string(cpu) + " " + std::to_string(wall) + " " + std::to_string(chart->getElementCount()) + "\n";
    return ::write(kResultFd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
}

// Starts the open in a new process; false when it failed. cpu and wall in seconds.
bool openInFreshProcess(const std::string& folder, double& cpu, double& wall, unsigned& elements) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fds[1], kResultFd);
        const std::string option = kOpenOnceOption + folder;
        char* const arguments[] = {const_cast<char*>("bench_ChartBench"), const_cast<char*>(option.c_str()), nullptr};
        ::execv("/proc/self/exe", arguments);
        ::_exit(127);
    }
    ::close(fds[1]);
    char text[256] = {};
    std::size_t length = 0;
    for (ssize_t n; length + 1 < sizeof text && (n = ::read(fds[0], text + length, sizeof text - 1 - length)) > 0;)
        length += static_cast<std::size_t>(n);
    ::close(fds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(text, "%lf %lf %u", &cpu, &wall, &elements) == 3;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void FirstOpenInFreshProcess(benchmark::State& state) {
    const bool spread = state.range(0) != 0;
    const std::string folder = spread ? spreadFixture().folder : fixture().folder;
    state.SetLabel(spread ? "spread over the world" : "clustered");
    std::vector<double> cpus;
    std::vector<double> walls;
    unsigned elements = 0;
    for (auto _ : state) {
        double cpu = 0, wall = 0;
        if (!openInFreshProcess(folder, cpu, wall, elements)) {
            state.SkipWithError("the open in a fresh process failed");
            return;
        }
        cpus.push_back(cpu);
        walls.push_back(wall);
        state.SetIterationTime(cpu);
    }
    for (const auto& [name, p] : {std::pair<const char*, double>{"p50", 0.5}, {"p95", 0.95}, {"max", 1.0}}) {
        state.counters[std::string("cpu_") + name + "_ms"] = percentile(cpus, p) * 1e3;
        state.counters[std::string("wall_") + name + "_ms"] = percentile(walls, p) * 1e3;
    }
    state.counters["elements"] = elements;
    state.counters["leaf_cells"] = leafCells(folder, spread ? "Synth_World" : "Synth_Europe");
}
BENCHMARK(FirstOpenInFreshProcess)->Arg(0)->Arg(1)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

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

// The first name search of an open chart, which merges the names files first.
void FirstNameSearch(benchmark::State& state) {
    const std::string prefix = sharedChart().getElement(0)->getName(0).substr(0, 3);
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto chart = fixture().open();
        state.ResumeTiming();
        found = chart->findByName(prefix, 10).size();
        state.PauseTiming();
        chart.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(FirstNameSearch)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kOpenOnceOption, std::strlen(kOpenOnceOption)) == 0)
            return openOnce(argv[i] + std::strlen(kOpenOnceOption));
    bench::takeCaptureOption(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
