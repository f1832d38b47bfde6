#pragma once
// Lists in the chart set list format (ChartSetWriter.h) of many point elements in and around the 2D map's
// start view (around 9.1 E 48.52 N at the default scale): the dense data of the map benchmarks and of the
// drag in the running program.

#include <ostream>
#include <random>
#include <sstream>
#include <string>

namespace chartgen {

// Where the elements of a list that are not in the view lie.
enum class Rest {
    Far,     // far outside the view and its tile grid
    Around,  // around the view, within a view each way (three by three views): what a pan or a zoom out shows
};

// The view the lists fill: 1.4 degrees of longitude by 0.68 of latitude.
constexpr double kViewWest = 8.4, kViewEast = 9.8, kViewSouth = 48.18, kViewNorth = 48.86;

// A list of one set: inView elements in the view, the rest of `total` as `rest` says. writeElement(out, i,
// lon, lat, ident, random) writes element i's line; random is the generator of the places, for any further
// draws of its own.
template <typename WriteElement>
std::string chartList(int inView, int total, WriteElement&& writeElement, Rest rest = Rest::Far) {
    std::mt19937 random(7);
    const double west = kViewWest, east = kViewEast, south = kViewSouth, north = kViewNorth;
    std::uniform_real_distribution<double> lon(west, east), lat(south, north), farLon(20, 30), farLat(38, 46);
    std::uniform_real_distribution<double> aroundLon(2 * west - east, 2 * east - west),
        aroundLat(2 * south - north, 2 * north - south);
    std::ostringstream out;
    out.precision(9);
    out << "set|file=Bench.sci|Vendor=Bench|AreaName=Bench|ChartVersion=1|Expires=2030/1/1|Location=Bench\n";
    for (int i = 0; i < total; ++i) {
        double x = 0, y = 0;
        if (i < inView) {
            x = lon(random);
            y = lat(random);
        } else if (rest == Rest::Far) {
            x = farLon(random);
            y = farLat(random);
        } else {
            do {
                x = aroundLon(random);
                y = aroundLat(random);
            } while (x >= west && x <= east && y >= south && y <= north);
        }
        writeElement(out, i, x, y, "B" + std::to_string(i), random);
    }
    return out.str();
}

// NDBs, VORs and waypoints on airways (shown by the default layers).
inline std::string pointChartList(int inView, int total, Rest rest = Rest::Far) {
    return chartList(
        inView, total,
        [](std::ostream& out, int i, double x, double y, const std::string& ident, std::mt19937&) {
            switch (i % 5) {
                case 0:
                    out << "ndb|lat=" << y << "|lon=" << x << "|freq=350|ident=" << ident << "|airways=1|low=1\n";
                    break;
                case 1:
                    out << "vor|lat=" << y << "|lon=" << x << "|mhz=112|khz=500|ident=" << ident
                        << "|airways=1|low=1\n";
                    break;
                default:
                    out << "waypoint|lat=" << y << "|lon=" << x << "|ident=" << ident << "|pub=1|airways=1|low=1\n";
            }
        },
        rest);
}

}  // namespace chartgen
