#pragma once
// Writes chart data sets (a .sci file and the set's folder with ElementOffsets.dat, Elements.dat,
// Names.dat and AreaLeafes.dat) from a plain text list of elements. Written from the description of the
// file formats alone and sharing no code with the program's readers, so that a misreading on either side
// shows up as a failing test instead of cancelling out.
//
// The list: one entry per line, fields separated by '|', every field "name=value"; blank lines and lines
// starting with '#' are ignored. Numbers are decimal; flags are 0 or 1; a missing field takes its default
// (0, empty text, flags 0 except pub=1).
//
//   set|file=Acme_Alps.sci|Vendor=Acme|AreaName=Alps|ChartVersion=3|Expires=2027/1/31|Location=Acme_Alps
//       the set the following elements go to; file names the .sci file in the output folder; the other
//       fields are written into the .sci as they stand (absent ones are left out). The set's files go to
//       the folder named by Location under the output folder.
//   mark|lat=|lon=|name=|rem=
//   waypoint|lat=|lon=|ident=|rem=|high=|low=|airways=|pub=|rp=
//   obstruction|lat=|lon=|group=|agl=|msl=|lit=|accurate=|rem=
//   ndb|lat=|lon=|freq=(kHz)|ident=|name=|rem=|high=|low=|airways=|magvar=
//   vor|lat=|lon=|mhz=|khz=|ident=|name=|fss=|rem=|kind=|tacan=|high=|low=|airways=|magvar=
//   airport|lat=|lon=|ident=|name=|rem=|ele=|fuel=|closed=|heli=|private=|glider=|towered=|military=
//          |tpalt=|accuracy=|freq=TWR:118.275,INFO:123.5|rwy=09/27:2000:45,...  (designators:length:width,
//          then options, see writeRunway)
//   airspace|class=|name=|rem=|top=|bot=|excludes=|mslTop=|mslBot=|vertices=lon:lat;lon:lat;...
//   airway|startLon=|startLat=|endLon=|endLat=|sd=|name=|rem=|mea=|moca=|maa=|high=|low=
//
// Searchable names (Names.dat, upper-cased, each once per element): mark name; waypoint ident when pub;
// airport ident, name and their words (see addWords); NDB and VOR ident and name; airspaces, airways and
// obstructions none. Cells (AreaLeafes.dat), by the format's rule: an element goes into every half-degree
// leaf that holds one of its points or one of the points every 10 km along its edges (a polygon's edges
// run around all its points, a line has one edge, edges longer than 5,000 km are not sampled); a point
// within 0.0001 degrees of a leaf's edge lies in both leaves, and longitudes compare as angles, so that
// an edge from 179.5 to -179.5 is one degree long.

#include "tools/chartgen/ChartSetAreas.h"

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace chartgen {

// Little-endian bytes, written by hand.
struct Bytes {
    std::vector<unsigned char> data;
    void i32(std::int32_t v) {
        const std::uint32_t u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<unsigned char>((u >> (8 * i)) & 0xff));
    }
    void u8(unsigned v) { data.push_back(static_cast<unsigned char>(v & 0xff)); }
    void f64(double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i) data.push_back(static_cast<unsigned char>((u >> (8 * i)) & 0xff));
    }
    void f32(float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<unsigned char>((u >> (8 * i)) & 0xff));
    }
    void text(const std::string& s) {
        i32(static_cast<std::int32_t>(s.size()));
        data.insert(data.end(), s.begin(), s.end());
    }
};

using Fields = std::map<std::string, std::string>;

inline std::string field(const Fields& f, const std::string& key, const std::string& fallback = "") {
    const auto it = f.find(key);
    return it == f.end() ? fallback : it->second;
}
inline double num(const Fields& f, const std::string& key) {
    return std::atof(field(f, key).c_str());
}
inline std::int32_t integer(const Fields& f, const std::string& key) {
    return static_cast<std::int32_t>(std::atol(field(f, key).c_str()));
}
inline unsigned flag(const Fields& f, const std::string& key, const char* fallback = "0") {
    return std::atoi(field(f, key, fallback).c_str()) != 0 ? 1 : 0;
}

inline std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

inline std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

struct TrieNode {
    std::map<signed char, std::unique_ptr<TrieNode>> children;
    std::int32_t passes = 0;
    std::vector<std::int32_t> ids;

    void add(const std::string& name, std::int32_t id) {
        TrieNode* node = this;
        for (char c : name) {
            ++node->passes;
            auto& child = node->children[static_cast<signed char>(c)];
            if (!child) child = std::make_unique<TrieNode>();
            node = child.get();
        }
        ++node->passes;
        node->ids.push_back(id);
    }
    void write(Bytes& out) const {
        out.i32(static_cast<std::int32_t>(children.size()));
        for (const auto& child : children) {
            out.u8(static_cast<unsigned char>(child.first));
            child.second->write(out);
        }
        out.i32(passes);
        out.i32(static_cast<std::int32_t>(ids.size()));
        for (std::int32_t id : ids) out.i32(id);
    }
};

// The words of an airport's ident or name that are searchable besides the whole text: a word ended by a
// separator counts from two characters on; the last word counts from one character, and only when the text
// held a separator at all.
inline void addWords(const std::string& text, std::vector<std::string>& out) {
    static const std::string separators = "\t #&'()*+,-./:;<=>[\\]_{|}~";
    std::string word;
    bool separated = false;
    for (char c : text) {
        if (separators.find(c) != std::string::npos) {
            separated = true;
            if (word.size() >= 2) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (separated && !word.empty()) out.push_back(word);
}

// One runway record from "NAME0/NAME1:length:width" followed by any of the ':'-separated options
// surface=, dir= (default: the first designator's number times ten), tp0=, tp1=, light=, thr0=lon/lat,
// thr1=lon/lat, ele0=, ele1=, slope0=, slope1=, app0=NAME/MHZ/KHZ+NAME/MHZ/KHZ..., app1=..., accuracy=.
// Absent options: surface 0, traffic-pattern sides 0, no lights, nothing present, no approaches.
inline void writeRunway(Bytes& b, const std::string& spec) {
    const std::vector<std::string> parts = splitOn(spec, ':');
    const std::vector<std::string> ends = splitOn(parts.empty() ? "" : parts[0], '/');
    Fields o;
    for (std::size_t i = 3; i < parts.size(); ++i) {
        const std::size_t eq = parts[i].find('=');
        if (eq != std::string::npos) o[parts[i].substr(0, eq)] = parts[i].substr(eq + 1);
    }
    const auto point = [&](const char* key, double& lon, double& lat) {
        const std::vector<std::string> xy = splitOn(field(o, key), '/');
        lon = xy.size() > 0 ? std::atof(xy[0].c_str()) : 0;
        lat = xy.size() > 1 ? std::atof(xy[1].c_str()) : 0;
        return o.count(key) ? 1u : 0u;
    };
    b.i32(integer(o, "surface"));
    b.i32(parts.size() > 1 ? std::atoi(parts[1].c_str()) : 0);  // length
    b.i32(parts.size() > 2 ? std::atoi(parts[2].c_str()) : 0);  // width
    b.i32(o.count("dir") ? integer(o, "dir") : (ends.empty() ? 0 : std::atoi(ends[0].c_str()) * 10));
    b.i32(integer(o, "tp0"));
    b.i32(integer(o, "tp1"));
    b.u8(flag(o, "light"));
    for (const char* key : {"thr0", "thr1"}) {
        double lon = 0, lat = 0;
        const unsigned present = point(key, lon, lat);
        b.f64(lon);
        b.f64(lat);
        b.u8(present);
    }
    for (const char* key : {"ele0", "ele1"}) {
        b.i32(integer(o, key));
        b.u8(o.count(key) ? 1 : 0);
    }
    for (const char* key : {"slope0", "slope1"}) {
        b.f32(static_cast<float>(num(o, key)));
        b.u8(o.count(key) ? 1 : 0);
    }
    b.text(ends.size() > 0 ? ends[0] : "");
    b.text(ends.size() > 1 ? ends[1] : "");
    for (const char* key : {"app0", "app1"}) {
        const std::vector<std::string> list = o.count(key) ? splitOn(field(o, key), '+') : std::vector<std::string>();
        b.i32(static_cast<std::int32_t>(list.size()));
        for (const std::string& entry : list) {
            const std::vector<std::string> f = splitOn(entry, '/');
            b.text(f.size() > 0 ? f[0] : "");
            b.i32(f.size() > 1 ? std::atoi(f[1].c_str()) : 0);
            b.i32(f.size() > 2 ? std::atoi(f[2].c_str()) : 0);
        }
    }
    b.u8(static_cast<unsigned>(integer(o, "accuracy")));
}

struct SetBuilder {
    Fields sci;
    Bytes elements;
    std::vector<std::int32_t> offsets;
    TrieNode names;
    std::map<std::int32_t, std::vector<std::int32_t>> leaves;

    void file(std::int32_t id, const std::vector<std::pair<double, double>>& points) {
        for (std::int32_t leaf : shapeLeaves(points)) leaves[leaf].push_back(id);
    }

    // Appends one element; false with a message for an unknown kind.
    bool add(const std::string& kind, const Fields& f, std::string& error) {
        const std::int32_t id = static_cast<std::int32_t>(offsets.size());
        offsets.push_back(static_cast<std::int32_t>(elements.data.size()));
        Bytes& b = elements;
        std::vector<std::string> searchNames;
        const double lat = num(f, "lat");
        const double lon = num(f, "lon");
        bool point = true;
        if (kind == "mark") {
            b.i32(4);
            b.f64(lat);
            b.f64(lon);
            b.text(field(f, "name", "unnamed"));
            b.text(field(f, "rem"));
            searchNames.push_back(field(f, "name", "unnamed"));
        } else if (kind == "waypoint") {
            b.i32(3);
            b.f64(lat);
            b.f64(lon);
            b.text(field(f, "ident"));
            b.text(field(f, "rem"));
            for (const char* k : {"high", "low", "airways"}) b.u8(flag(f, k));
            b.u8(flag(f, "pub", "1"));
            b.u8(flag(f, "rp"));
            if (flag(f, "pub", "1")) searchNames.push_back(field(f, "ident"));
        } else if (kind == "obstruction") {
            b.i32(2);
            b.f64(lat);
            b.f64(lon);
            b.u8(flag(f, "group"));
            b.i32(integer(f, "agl"));
            b.i32(integer(f, "msl"));
            b.u8(flag(f, "lit"));
            b.u8(flag(f, "accurate"));
            b.text(field(f, "rem"));
        } else if (kind == "ndb") {
            b.i32(5);
            b.f64(lat);
            b.f64(lon);
            b.i32(integer(f, "freq"));
            b.text(field(f, "ident"));
            b.text(field(f, "name"));
            b.text(field(f, "rem"));
            for (const char* k : {"high", "low", "airways"}) b.u8(flag(f, k));
            b.f32(static_cast<float>(num(f, "magvar")));
            searchNames.push_back(field(f, "ident"));
            searchNames.push_back(field(f, "name"));
        } else if (kind == "vor") {
            b.i32(6);
            b.f64(lat);
            b.f64(lon);
            b.i32(integer(f, "mhz"));
            b.i32(integer(f, "khz"));
            b.text(field(f, "ident"));
            b.text(field(f, "name"));
            b.text(field(f, "fss"));
            b.text(field(f, "rem"));
            b.i32(integer(f, "kind"));
            b.text(field(f, "tacan"));
            for (const char* k : {"high", "low", "airways"}) b.u8(flag(f, k));
            b.f32(static_cast<float>(num(f, "magvar")));
            searchNames.push_back(field(f, "ident"));
            searchNames.push_back(field(f, "name"));
        } else if (kind == "airport") {
            b.i32(7);
            b.f64(lat);
            b.f64(lon);
            b.text(field(f, "rem"));
            const std::vector<std::string> runways = splitOn(field(f, "rwy"), ',');
            b.i32(static_cast<std::int32_t>(runways.size()));
            for (const std::string& runway : runways) writeRunway(b, runway);
            b.i32(f.count("ele") ? integer(f, "ele") : -6000);
            b.text(field(f, "ident"));
            b.text(field(f, "name"));
            b.text(field(f, "fuel"));
            std::map<std::string, std::vector<std::pair<std::int32_t, std::int32_t>>> groups;
            for (const std::string& entry : splitOn(field(f, "freq"), ',')) {
                const std::vector<std::string> parts = splitOn(entry, ':');
                if (parts.size() != 2) continue;
                const double mhz = std::atof(parts[1].c_str());
                const auto whole = static_cast<std::int32_t>(std::floor(mhz));
                groups[parts[0]].push_back({whole, static_cast<std::int32_t>(std::lround((mhz - whole) * 1000))});
            }
            b.i32(static_cast<std::int32_t>(groups.size()));
            for (const auto& group : groups) {
                b.text(group.first);
                b.i32(static_cast<std::int32_t>(group.second.size()));
                for (const auto& pair : group.second) {
                    b.i32(pair.first);
                    b.i32(pair.second);
                }
            }
            for (const char* k : {"closed", "heli", "private", "glider", "towered", "military"}) b.u8(flag(f, k));
            b.i32(integer(f, "tpalt"));
            b.u8(static_cast<unsigned>(integer(f, "accuracy")));
            if (!field(f, "ident").empty()) searchNames.push_back(field(f, "ident"));
            if (!field(f, "name").empty()) searchNames.push_back(field(f, "name"));
            addWords(field(f, "ident"), searchNames);
            addWords(field(f, "name"), searchNames);
        } else if (kind == "airspace") {
            point = false;
            b.i32(0);
            b.u8(flag(f, "excludes"));
            b.u8(flag(f, "mslTop"));
            b.u8(flag(f, "mslBot"));
            b.i32(integer(f, "top"));
            b.i32(integer(f, "bot"));
            b.text(field(f, "class"));
            b.text(field(f, "name"));
            b.text(field(f, "rem"));
            std::vector<std::pair<double, double>> vertices;
            for (const std::string& v : splitOn(field(f, "vertices"), ';')) {
                const std::vector<std::string> parts = splitOn(v, ':');
                if (parts.size() == 2) vertices.push_back({std::atof(parts[0].c_str()), std::atof(parts[1].c_str())});
            }
            b.i32(static_cast<std::int32_t>(vertices.size()));
            for (const auto& v : vertices) {
                b.f64(v.first);
                b.f64(v.second);
            }
            file(id, vertices);
        } else if (kind == "airway") {
            point = false;
            const double sLon = num(f, "startLon"), sLat = num(f, "startLat");
            const double eLon = num(f, "endLon"), eLat = num(f, "endLat");
            b.i32(1);
            b.f64(sLon);
            b.f64(sLat);
            b.f64(eLon);
            b.f64(eLat);
            b.u8(flag(f, "sd"));
            b.text(field(f, "name"));
            b.text(field(f, "rem"));
            for (const char* k : {"mea", "moca", "maa"}) {
                b.i32(integer(f, k));
                b.u8(f.count(k) ? 1 : 0);
            }
            b.u8(flag(f, "high"));
            b.u8(flag(f, "low"));
            file(id, {{sLon, sLat}, {eLon, eLat}});
        } else {
            offsets.pop_back();
            error = "unknown element kind: " + kind;
            return false;
        }
        if (point) file(id, {{lon, lat}});
        std::vector<std::string> filed;  // each name once per element
        for (const std::string& name : searchNames)
            if (std::find(filed.begin(), filed.end(), upper(name)) == filed.end()) filed.push_back(upper(name));
        for (const std::string& name : filed) names.add(name, id);
        return true;
    }
};

inline bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

inline bool writeSet(const SetBuilder& set, const std::string& outFolder, std::string& error) {
    const std::string folder = outFolder + "/" + field(set.sci, "Location");
    ::mkdir(folder.c_str(), 0770);
    std::string sciText;
    for (const auto& entry : set.sci)
        if (entry.first != "file") sciText += entry.first + " = " + entry.second + "\n";
    Bytes offsets;
    offsets.i32(2);
    offsets.i32(static_cast<std::int32_t>(set.offsets.size()));
    for (std::int32_t offset : set.offsets) offsets.i32(offset);
    Bytes names;
    set.names.write(names);
    Bytes leaves;
    leaves.u8(1);
    for (const auto& leaf : set.leaves) {
        leaves.i32(leaf.first);
        leaves.i32(static_cast<std::int32_t>(leaf.second.size()));
        for (std::int32_t id : leaf.second) leaves.i32(id);
    }
    const std::vector<unsigned char> sciBytes(sciText.begin(), sciText.end());
    if (!writeFile(outFolder + "/" + field(set.sci, "file", "set.sci"), sciBytes) ||
        !writeFile(folder + "/ElementOffsets.dat", offsets.data) ||
        !writeFile(folder + "/Elements.dat", set.elements.data) || !writeFile(folder + "/Names.dat", names.data) ||
        !writeFile(folder + "/AreaLeafes.dat", leaves.data)) {
        error = "cannot write the set into " + folder;
        return false;
    }
    return true;
}

// Writes every set of the list into the folder (the ChartData folder). False with a message on a bad line
// or a write failure.
inline bool writeChartSets(const std::string& list, const std::string& outFolder, std::string& error) {
    std::vector<std::unique_ptr<SetBuilder>> sets;
    std::istringstream lines(list);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> parts = splitOn(line, '|');
        Fields fields;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::size_t eq = parts[i].find('=');
            if (eq == std::string::npos) {
                error = "line " + std::to_string(number) + ": field without '=': " + parts[i];
                return false;
            }
            fields[parts[i].substr(0, eq)] = parts[i].substr(eq + 1);
        }
        if (parts[0] == "set") {
            sets.push_back(std::make_unique<SetBuilder>());
            sets.back()->sci = fields;
            continue;
        }
        if (sets.empty()) {
            error = "line " + std::to_string(number) + ": element before the first set";
            return false;
        }
        if (!sets.back()->add(parts[0], fields, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    for (const auto& set : sets)
        if (!writeSet(*set, outFolder, error)) return false;
    return true;
}

// A list of one set with about `count` elements of realistic density: clusters of airports with navaids,
// waypoints and obstacles around them, airways between neighbouring clusters and airspaces with long
// polygons around the clusters, all over central Europe. Spread over the world, the clusters are smaller
// and lie anywhere between 60 degrees south and 70 degrees north, as in charts of several continents.
inline std::string syntheticList(int count, unsigned seed, const std::string& vendor = "Synth",
                                 const std::string& location = "Synth_Europe", bool overTheWorld = false) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> spread(0.0, 0.15);
    std::ostringstream out;
    out << "set|file=" << location << ".sci|Vendor=" << vendor << "|AreaName=Europe|ChartVersion=1|Expires=2030/1/1"
        << "|Location=" << location << "\n";
    const auto ident = [&](int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += static_cast<char>('A' + static_cast<int>(unit(random) * 26) % 26);
        return s;
    };
    const int clusters = std::max(1, count / (overTheWorld ? 2 : 120));
    std::vector<std::pair<double, double>> centres;
    for (int c = 0; c < clusters; ++c)
        centres.push_back(overTheWorld
                              ? std::pair<double, double>{-180.0 + unit(random) * 360.0, -60.0 + unit(random) * 130.0}
                              : std::pair<double, double>{-5.0 + unit(random) * 30.0, 40.0 + unit(random) * 15.0});
    int written = 0;
    for (int c = 0; written < count; c = (c + 1) % clusters) {
        const double lon0 = centres[c].first, lat0 = centres[c].second;
        const auto lon = [&] { return lon0 + spread(random); };
        const auto lat = [&] { return lat0 + spread(random) * 0.7; };
        const double roll = unit(random);
        out.precision(9);
        if (roll < 0.15) {
            out << "airport|lat=" << lat() << "|lon=" << lon() << "|ident=ED" << ident(2) << "|name=" << ident(7)
                << " Field|ele=" << static_cast<int>(unit(random) * 2000)
                << "|rwy=09/27:" << 600 + static_cast<int>(unit(random) * 2500)
                << ":30|freq=TWR:118.275,INFO:123.5|private=" << (unit(random) < 0.1 ? 1 : 0)
                << "|heli=" << (unit(random) < 0.05 ? 1 : 0) << "\n";
        } else if (roll < 0.22) {
            out << "vor|lat=" << lat() << "|lon=" << lon() << "|mhz=" << 108 + static_cast<int>(unit(random) * 10)
                << "|khz=500|ident=" << ident(3) << "|name=" << ident(6) << "|magvar=2.5\n";
        } else if (roll < 0.28) {
            out << "ndb|lat=" << lat() << "|lon=" << lon() << "|freq=" << 200 + static_cast<int>(unit(random) * 300)
                << "|ident=" << ident(2) << "|name=" << ident(6) << "|magvar=2.5\n";
        } else if (roll < 0.60) {
            out << "waypoint|lat=" << lat() << "|lon=" << lon() << "|ident=" << ident(5) << "|pub=1\n";
        } else if (roll < 0.88) {
            out << "obstruction|lat=" << lat() << "|lon=" << lon()
                << "|agl=" << 100 + static_cast<int>(unit(random) * 500)
                << "|msl=" << 1000 + static_cast<int>(unit(random) * 3000) << "|lit=1\n";
        } else if (roll < 0.94) {
            out << "airway|startLon=" << lon() << "|startLat=" << lat() << "|endLon=" << lon0 + (unit(random) - 0.5) * 2
                << "|endLat=" << lat0 + (unit(random) - 0.5) * 1.5 << "|name=" << (unit(random) < 0.5 ? "L" : "UN")
                << static_cast<int>(unit(random) * 999) << "|mea=5000\n";
        } else {
            const int vertices = 20 + static_cast<int>(unit(random) * 180);
            const double radius = 0.05 + unit(random) * 0.4;
            out << "airspace|class="
                << "CDE"[static_cast<int>(unit(random) * 3) % 3] << "|name=" << ident(4)
                << " CTR|top=" << 2500 + static_cast<int>(unit(random) * 8000) << "|bot=0|vertices=";
            for (int v = 0; v < vertices; ++v) {
                const double a = 2 * M_PI * v / vertices;
                out << (v ? ";" : "") << lon0 + radius * std::cos(a) / std::cos(lat0 * M_PI / 180) << ":"
                    << lat0 + radius * std::sin(a);
            }
            out << "\n";
        }
        ++written;
    }
    return out.str();
}

}  // namespace chartgen
