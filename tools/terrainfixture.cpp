// Writes a terrain folder: leaf tiles from SRTM-style .hgt grids or from a named height function, their
// index, and with --levels the computed coarse levels and common.ti.
//
//   terrainfixture FOLDER [--levels] [--name NAME] hgt FILE.hgt...
//   terrainfixture FOLDER [--levels] [--name NAME] function hills|plane WEST NORTH [WEST NORTH]...
//
// WEST and NORTH are the whole degrees of a leaf's north-west corner (west in 0..359).

#include "tools/terrain/TerrainFixture.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

double hills(double lon, double lat) {
    return 600.0 + 400.0 * std::sin(lon * 6.0) * std::cos(lat * 5.0);
}

double plane(double lon, double lat) {
    return 100.0 + 50.0 * (lon - std::floor(lon)) + 20.0 * (lat - std::floor(lat));
}

int usage() {
    std::cerr << "usage: terrainfixture FOLDER [--levels] [--name NAME] hgt FILE.hgt...\n"
                 "       terrainfixture FOLDER [--levels] [--name NAME] function hills|plane WEST NORTH...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    altivue::fixture::Writer writer(argv[1]);
    bool levels = false;
    std::string name = "fixture";
    int i = 2;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--levels")
            levels = true;
        else if (arg == "--name" && i + 1 < argc)
            name = argv[++i];
        else
            break;
    }
    if (i >= argc) return usage();
    const std::string kind = argv[i++];
    if (kind == "hgt") {
        for (; i < argc; ++i)
            if (!writer.addHgt(argv[i])) {
                std::cerr << "not an SRTM grid of 1201 x 1201 samples: " << argv[i] << "\n";
                return 1;
            }
    } else if (kind == "function" && i < argc) {
        const std::string function = argv[i++];
        const auto height = function == "plane" ? plane : hills;
        for (; i + 1 < argc; i += 2) writer.addLeaf(std::atoi(argv[i]), std::atoi(argv[i + 1]), height);
    } else {
        return usage();
    }
    if (!writer.writeLeaves(name) || (levels && !writer.writeCoarseLevels())) {
        std::cerr << "cannot write into " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
