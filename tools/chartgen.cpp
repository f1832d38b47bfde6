// Writes chart data sets from a text list of elements (format in chartgen/ChartSetWriter.h), or a
// synthetic list of realistic density for benchmarks, or a dense list of point elements in and around the
// 2D map's start view (PointLists.h).
//
//   chartgen <list.txt> <ChartData folder>
//   chartgen --synthetic <element count> <seed> <list.txt>
//   chartgen --points <elements in view> <elements in all> <list.txt>

#include "tools/chartgen/ChartSetWriter.h"
#include "tools/chartgen/PointLists.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--synthetic") {
        std::ofstream out(argv[4]);
        out << chartgen::syntheticList(std::atoi(argv[2]), static_cast<unsigned>(std::atoi(argv[3])));
        return out ? 0 : 1;
    }
    if (argc == 5 && std::string(argv[1]) == "--points") {
        std::ofstream out(argv[4]);
        out << chartgen::pointChartList(std::atoi(argv[2]), std::atoi(argv[3]), chartgen::Rest::Around);
        return out ? 0 : 1;
    }
    if (argc != 3) {
        std::cerr << "usage: chartgen <list.txt> <ChartData folder>\n"
                     "       chartgen --synthetic <element count> <seed> <list.txt>\n"
                     "       chartgen --points <elements in view> <elements in all> <list.txt>\n";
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
