// Reading and writing the largest configuration text, the default data/config.ini.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/DefaultConfig.h"
#include "core/IniFile.h"
#include "core/Text.h"

using namespace altivue;

namespace {

// Times the INI class on the built-in default configuration: parsing it, turning it back into
// text, looking up values for each panel, and loading, changing and saving it on disk. The text
// and lookup benchmarks parse before their timed loops, so parsing stays out of their figures. The
// disk benchmark works in a folder made here and removes its file and folder afterwards.
std::string temporaryFolder() {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array; the
    // returned string copies the path before the array goes away.
    char pattern[] = "/tmp/altivue-inibench-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    return folder ? folder : "/tmp";
}

void ParseDefaultConfig(benchmark::State& state) {
    const std::string text = kDefaultConfigIni;
    for (auto _ : state) {
        IniFile ini;
        ini.parseText(kDefaultConfigIni);
        benchmark::DoNotOptimize(ini);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ParseDefaultConfig);

void WriteDefaultConfigText(benchmark::State& state) {
    IniFile ini;
    ini.parseText(kDefaultConfigIni);
    for (auto _ : state) {
        std::string text = ini.toString();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(WriteDefaultConfigText);

// A reader's typical pass: every panel's factory index and viewport as numbers.
void ReadPanelNumbers(benchmark::State& state) {
    IniFile ini;
    ini.parseText(kDefaultConfigIni);
    // Read once, outside the timing; a count of 3 makes the loop visit sections P0, P1 and P2.
    const int count = toInt(ini.getValue("", "PanelCount"));
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            const std::string section = "P" + intToString(i);
            sum += toInt(ini.getValue(section, "FactoryIndex"));
            sum += toDouble(ini.getValue(section, "ViewPortSX")) + toDouble(ini.getValue(section, "ViewPortTY"));
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(ReadPanelNumbers);

// Load and save through the file system, as every settings writer does (the save syncs to the disk).
void LoadAndSaveDefaultConfig(benchmark::State& state) {
    const std::string folder = temporaryFolder();
    const std::string path = folder + "/config.ini";
    IniFile initial;
    initial.parseText(kDefaultConfigIni);
    // After SkipWithError the timed loop runs no iterations, and control still reaches the cleanup
    // below.
    if (!initial.save(path)) state.SkipWithError("cannot write the temporary file");
    for (auto _ : state) {
        // Loading inside the loop makes each iteration read the file that the previous one saved.
        IniFile ini(path);
        ini.setValue("", "optimized", "2");
        benchmark::DoNotOptimize(ini.save(path));
    }
    // rmdir removes only an empty folder, so the file goes first.
    std::remove(path.c_str());
    ::rmdir(folder.c_str());
}
BENCHMARK(LoadAndSaveDefaultConfig)->Unit(benchmark::kMicrosecond);

}  // namespace
