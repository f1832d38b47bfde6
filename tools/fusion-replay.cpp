// Runs the fusion engine over recordings of motion and prints its errors against the recorded truth.
//   fusion-replay FILE [--out OUT.csv] [--mode N] [--seed N]
//                                           one recording as recorded (with --seed: with the MEMS noise of that
//                                           seed), in the automatic mode or in entry N of the settings' mode list
//                                           (lmodeSelected)
//   fusion-replay --report DIR [--seed N]   the accuracy report over every recording of DIR (see
//                                           fusion/lab/AccuracyReport.h), with the figures beside their goals
// The recording's format and the tablet's mounting are described in fusion/lab/MotionReplay.h. With --out, one
// row per input row: t, roll, pitch, heading (deg) and turn_rate (deg/s) as the engine published them then.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/Text.h"
#include "fusion/lab/AccuracyReport.h"
#include "fusion/lab/MotionReplay.h"

using namespace altivue;

namespace {

int usage() {
    std::cerr << "usage: fusion-replay FILE [--out OUT.csv] [--mode N] [--from S] [--to S] [--seed N]\n"
                 "       fusion-replay --report DIR [--seed N]\n";
    return 2;
}

void printFigures(const AccuracyFigures& f, std::ostream& out) {
    char line[600];
    std::snprintf(line, sizeof line,
                  "all (%d rows): roll RMS %.2f max %.2f, pitch RMS %.2f max %.2f, heading RMS %.2f (deg), "
                  "turn rate RMS %.2f deg/s\nturns (%d rows): roll RMS %.2f, pitch RMS %.2f (deg)\n"
                  "published as the heading (%d rows): RMS %.2f; as the track (%d rows): RMS %.2f against the track\n",
                  f.rows, f.rollRms, f.rollMax, f.pitchRms, f.pitchMax, f.headingRms, f.turnRateRms, f.turnRows,
                  f.rollTurnRms, f.pitchTurnRms, f.headingLabelledRows, f.headingLabelledRms, f.trackLabelledRows,
                  f.trackLabelledRms);
    out << line;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path, outPath, reportFolder;
    std::uint32_t seed = 1;
    bool noisy = false;
    std::int32_t mode = 0;
    double from = 0.0, to = 1e300;  // the span of the figures, seconds of the recording
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            outPath = argv[++i];
        } else if (arg == "--report" && i + 1 < argc) {
            reportFolder = argv[++i];
        } else if (arg == "--mode" && i + 1 < argc) {
            mode = static_cast<std::int32_t>(stringToUnsigned(argv[++i]));
        } else if (arg == "--from" && i + 1 < argc) {
            from = std::atof(argv[++i]);
        } else if (arg == "--to" && i + 1 < argc) {
            to = std::atof(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = stringToUnsigned(argv[++i]);
            noisy = true;
        } else if (path.empty() && arg.rfind("--", 0) != 0) {
            path = arg;
        } else {
            return usage();
        }
    }
    if (!reportFolder.empty()) return path.empty() && printAccuracyReport(reportFolder, seed, std::cout) ? 0 : 1;
    if (path.empty()) return usage();

    std::vector<MotionRow> rows;
    std::string error;
    std::size_t skipped = 0;
    if (!readMotionRecording(path, rows, error, &skipped)) {
        std::cerr << "fusion-replay: " << error << "\n";
        return 1;
    }
    if (rows.empty()) {
        std::cerr << "fusion-replay: no motion rows in " << path << "\n";
        return 1;
    }
    std::ofstream out;
    if (!outPath.empty()) {
        out.open(outPath);
        if (!out) {
            std::cerr << "fusion-replay: cannot write " << outPath << "\n";
            return 1;
        }
        out << replayCsvHeader();
    }
    std::vector<MotionRow> input = rows;
    if (noisy) addMotionNoise(input, MotionNoise::mems(seed));
    const std::vector<ReplayOutput> outputs = replayRows(input, mode);
    if (out.is_open()) {
        for (const ReplayOutput& o : outputs) out << replayCsvLine(o);
    }
    std::cout << path << ": " << rows.size() << " rows";
    if (noisy) std::cout << ", MEMS noise seed " << seed;
    if (skipped) std::cout << " (" << skipped << " unreadable rows skipped)";
    std::cout << "\n";
    // The figures over the rows of the span (the replay itself runs from the start).
    std::vector<MotionRow> spanRows;
    std::vector<ReplayOutput> spanOutputs;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].t < from || rows[i].t > to) continue;
        spanRows.push_back(rows[i]);
        spanOutputs.push_back(outputs[i]);
    }
    printFigures(computeAccuracy(spanRows, spanOutputs, 0.0, false), std::cout);
    return 0;
}
