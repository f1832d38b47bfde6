// Runs the fusion engine over a recording of motion and prints its attitude errors against the recorded
// truth: fusion-replay FILE [--out OUT.csv]. The recording's format and the tablet's mounting are described in
// fusion/MotionReplay.h. With --out, one row per input row: t, roll, pitch, heading (deg) and turn_rate
// (deg/s) as the engine published them at that time.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fusion/MotionReplay.h"

using namespace altivue;

int main(int argc, char** argv) {
    std::string input;
    std::string outPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            outPath = argv[++i];
        } else if (input.empty() && arg.rfind("--", 0) != 0) {
            input = arg;
        } else {
            input.clear();
            break;
        }
    }
    if (input.empty()) {
        std::cerr << "usage: fusion-replay FILE [--out OUT.csv]\n";
        return 2;
    }
    std::vector<MotionRow> rows;
    std::string error;
    std::size_t skipped = 0;
    if (!readMotionRecording(input, rows, error, &skipped)) {
        std::cerr << "fusion-replay: " << error << "\n";
        return 1;
    }
    if (rows.empty()) {
        std::cerr << "fusion-replay: no motion rows in " << input << "\n";
        return 1;
    }
    std::ofstream out;
    if (!outPath.empty()) {
        out.open(outPath);
        if (!out) {
            std::cerr << "fusion-replay: cannot write " << outPath << "\n";
            return 1;
        }
        out << "t,roll,pitch,heading,turn_rate\n";
    }
    ReplayErrors errors;
    {
        MotionReplayer replayer(FusionSettings(), rows.front().t);
        for (const MotionRow& row : rows) {
            const ReplayOutput o = replayer.step(row);
            errors.add(row, o);
            if (out.is_open()) {
                char line[160];
                std::snprintf(line, sizeof line, "%.4f,%.4f,%.4f,%.4f,%.4f\n", o.t, o.roll, o.pitch, o.heading,
                              o.turnRate);
                out << line;
            }
        }
    }
    std::cout << input << ": " << rows.size() << " rows";
    if (skipped) std::cout << " (" << skipped << " unreadable rows skipped)";
    std::cout << "\n";
    errors.print(std::cout);
    return 0;
}
