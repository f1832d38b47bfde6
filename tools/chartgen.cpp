// Writes chart data sets from a text list of elements (format in chartgen/ChartSetWriter.h), or a
// synthetic list of realistic density for benchmarks.
//
//   chartgen <list.txt> <ChartData folder>
//   chartgen --synthetic <element count> <seed> <list.txt>

#include "tools/chartgen/ChartSetWriter.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--synthetic") {
        std::ofstream out(argv[4]);
        out << chartgen::syntheticList(std::atoi(argv[2]), static_cast<unsigned>(std::atoi(argv[3])));
        return out ? 0 : 1;
    }
    if (argc != 3) {
        std::cerr << "usage: chartgen <list.txt> <ChartData folder>\n"
                     "       chartgen --synthetic <element count> <seed> <list.txt>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream list;
    list << in.rdbuf();
    std::string error;
    if (!chartgen::writeChartSets(list.str(), argv[2], error)) {
        std::cerr << error << "\n";
        return 1;
    }
    return 0;
}
