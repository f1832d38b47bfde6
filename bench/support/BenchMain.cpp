// The benchmarks' entry: Google Benchmark's own, which also takes `--capture FILE` (or --capture=FILE), the
// PNG file a drawing benchmark writes its last frame to (Capture.h).
#include "bench/Capture.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    altivue::bench::takeCaptureOption(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
