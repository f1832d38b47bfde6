#pragma once
// Chart data for the damage tests: two sets of one vendor (each case damages North, South stays whole), another
// North whose files are each valid alone, and a data folder holding sets as the program finds it.

#include "tests/support/TestFiles.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace altivue::test {

inline const char* const kTwoSets = R"(set|file=North.sci|Vendor=Acme|AreaName=North|Location=Acme_North
airport|lat=47.37|lon=8.55|ident=LSZH|name=Zurich|freq=TWR:118.1
vor|lat=47.4|lon=8.6|ident=KLO|mhz=114|khz=850
ndb|lat=47.5|lon=8.7|ident=ZH|freq=367
waypoint|lat=47.6|lon=8.8|ident=GIPOL
waypoint|lat=48.6|lon=9.8|ident=ALBIX
airspace|class=D|name=ZURICH CTR|top=4500|vertices=8.4:47.3;8.7:47.3;8.7:47.6;8.4:47.6
airway|startLon=8.5|startLat=47.3|endLon=9.5|endLat=48.0|name=UN850|mea=5000
set|file=South.sci|Vendor=Acme|AreaName=South|Location=Acme_South
airport|lat=46.5|lon=7.5|ident=LSGS|name=Sion
waypoint|lat=46.6|lon=7.6|ident=SOUTH
)";

// Another North of the same vendor, region and element count: its files are each valid alone, but its
// element order, names and places differ from the North of kTwoSets. GIPOL (North's element 3) is not in it.
inline const char* const kForeignNorth = R"(set|file=North.sci|Vendor=Acme|AreaName=North|Location=Acme_North
waypoint|lat=47.15|lon=8.25|ident=KUDES
airport|lat=47.48|lon=9.56|ident=LSZR|name=Altenrhein|freq=TWR:118.1
vor|lat=47.1|lon=8.1|ident=KOL|mhz=115|khz=200
ndb|lat=46.9|lon=8.2|ident=KN|freq=311
airspace|class=D|name=KLOTEN TMA|top=9500|vertices=8.0:47.0;8.3:47.0;8.3:47.2;8.0:47.2
airway|startLon=8.0|startLat=47.0|endLon=8.4|endLat=47.2|name=UL613|mea=6000
waypoint|lat=47.2|lon=8.0|ident=KELIP
)";

// A data folder's chart data as the program finds it: the sets of `list` under ChartData/ (returned), the
// vendor chosen in data.ini. Empty, with the writer's reason in `error`, when the sets could not be written.
inline std::string writeChartData(const testing_files::TempFolder& folder, const std::string& vendor,
                                  const std::string& list, std::string& error) {
    const std::string chartData = folder.file("ChartData");
    ::mkdir(chartData.c_str(), 0770);
    ::mkdir(folder.file("data").c_str(), 0770);
    testing_files::writeFile(folder.file("data/data.ini"), "Vendor = " + vendor + "\n");
    return chartgen::writeChartSets(list, chartData, error) ? chartData : std::string();
}

inline std::uint32_t getU32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The start of each record of AreaLeafes.dat bytes: a u8 version, then cell, count and count indices.
inline std::vector<std::size_t> leafRecordStarts(const std::string& bytes) {
    std::vector<std::size_t> starts;
    for (std::size_t at = 1; at + 8 <= bytes.size(); at += 8 + 4 * std::size_t{getU32(bytes, at + 4)})
        starts.push_back(at);
    return starts;
}

}  // namespace altivue::test
