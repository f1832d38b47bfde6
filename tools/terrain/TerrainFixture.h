#pragma once
// Writes terrain folders for tests and demonstrations: leaf tiles (".terr") sampled from a height function or
// taken from SRTM-style ".hgt" grids, their index (".ti"), and the computed coarse levels with "common.ti".
// Written from the file format and the level rules alone; it shares no code with the program's reader.

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace altivue::fixture {

constexpr int kSide = 1201;
constexpr int kLast = 1200;
constexpr std::int16_t kVoid = -32768;
using Tile = std::vector<std::int16_t>;  // kSide x kSide, row 0 north, column 0 west

inline Tile voidTile() {
    return Tile(static_cast<std::size_t>(kSide) * kSide, kVoid);
}
inline std::int16_t& at(Tile& t, int column, int row) {
    return t[static_cast<std::size_t>(row) * kSide + column];
}
inline std::int16_t at(const Tile& t, int column, int row) {
    return t[static_cast<std::size_t>(row) * kSide + column];
}

// The tile tree: root 0..400 east, 100..-100 north; per level a grid of columns x rows, ids in pre-order.
struct Node {
    std::uint32_t id = 0;
    double west = 0, north = 0, east = 0, south = 0;
    int level = 0;
    int columns = 0, rows = 0;
    std::vector<std::uint32_t> children;  // row by row from the north, west to east in a row
};

class Tree {
public:
    Tree() { add(0.0, 100.0, 400.0, -100.0, 0); }
    const Node& node(std::uint32_t id) const { return nodes_.at(id); }
    std::size_t size() const { return nodes_.size(); }

    // The leaf (1 x 1 degree) whose west and north edges are these whole degrees (west in [0, 360)).
    std::uint32_t leafAt(int west, int north) const {
        std::uint32_t id = 0;
        const double lon = west + 0.5, lat = north - 0.5;
        while (!nodes_[id].children.empty()) {
            const Node& n = nodes_[id];
            const int c = static_cast<int>((lon - n.west) / ((n.east - n.west) / n.columns));
            const int r = static_cast<int>((n.north - lat) / ((n.north - n.south) / n.rows));
            id = n.children[static_cast<std::size_t>(r * n.columns + c)];
        }
        return id;
    }

    // The node of the same size whose rectangle starts at (west, north), if any.
    bool find(int level, double west, double north, std::uint32_t& id) const {
        for (const Node& n : nodes_)
            if (n.level == level && std::fabs(n.west - west) < 1e-6 && std::fabs(n.north - north) < 1e-6) {
                id = n.id;
                return true;
            }
        return false;
    }

private:
    static constexpr int kColumns[] = {5, 5, 2, 2, 2, 2};
    static constexpr int kRows[] = {5, 5, 2, 2, 2, 1};

    std::uint32_t add(double west, double north, double east, double south, int level) {
        const auto id = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back(Node{id, west, north, east, south, level, 0, 0, {}});
        if (level < 6) {
            const int columns = kColumns[level], rows = kRows[level];
            const double width = (east - west) / columns, height = (north - south) / rows;
            std::vector<std::uint32_t> children;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    children.push_back(add(west + c * width, north - r * height, west + (c + 1) * width,
                                           north - (r + 1) * height, level + 1));
            nodes_[id].columns = columns;
            nodes_[id].rows = rows;
            nodes_[id].children = children;
        }
        return id;
    }

    std::vector<Node> nodes_;
};

// The bytes of a tile file: size 2,884,802 as 4 bytes little-endian, then the zlib stream (level 9) of the
// heights as little-endian 16-bit values. truncated: the stream stops after a full flush, without its last
// block and checksum. sizeField replaces the stored size (for damaged files).
inline std::string encodeTile(const Tile& tile, bool truncated = false, std::int32_t sizeField = kSide * kSide * 2) {
    std::string raw;
    raw.reserve(tile.size() * 2);
    for (std::int16_t h : tile) {
        const auto u = static_cast<std::uint16_t>(h);
        raw.push_back(static_cast<char>(u & 0xff));
        raw.push_back(static_cast<char>(u >> 8));
    }
    std::string out;
    const auto s = static_cast<std::uint32_t>(sizeField);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((s >> (8 * i)) & 0xff));
    z_stream z{};
    deflateInit(&z, 9);
    z.next_in = reinterpret_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    std::vector<char> area(1 << 16);
    const int flush = truncated ? Z_FULL_FLUSH : Z_FINISH;
    int result = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(area.data());
        z.avail_out = static_cast<uInt>(area.size());
        result = deflate(&z, flush);
        out.append(area.data(), area.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    deflateEnd(&z);
    return out;
}

inline bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

inline std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// "0", the name, one id per line, then the trailer without a newline.
inline bool writeIndex(const std::string& path, const std::string& name, const std::vector<std::uint32_t>& ids,
                       const std::string& trailer) {
    std::string text = "0\n" + name + "\n";
    for (std::uint32_t id : ids) text += std::to_string(id) + "\n";
    return writeFile(path, text + trailer);
}

// A leaf sampled from a height function of (longitude, latitude): sample (column, row) lies at
// west + column / 1200, north - row / 1200.
inline Tile sampleLeaf(const Node& leaf, const std::function<double(double, double)>& height) {
    Tile tile = voidTile();
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column) {
            const double h = height(leaf.west + (leaf.east - leaf.west) * column / kLast,
                                    leaf.north + (leaf.south - leaf.north) * row / kLast);
            at(tile, column, row) = std::isnan(h) ? kVoid : static_cast<std::int16_t>(std::lround(h));
        }
    return tile;
}

// An SRTM-style grid: 1201 x 1201 big-endian 16-bit heights, row 0 north; the name ("N47E008.hgt") gives the
// south-west corner. False when the name or the size does not fit.
inline bool readHgt(const std::string& path, Tile& tile, int& west, int& north) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    int lat = 0, lon = 0;
    char ns = 0, ew = 0;
    if (std::sscanf(name.c_str(), "%c%d%c%d", &ns, &lat, &ew, &lon) != 4) return false;
    if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return false;
    lat = ns == 'S' ? -lat : lat;
    lon = ew == 'W' ? -lon : lon;
    const std::string bytes = readFile(path);
    if (bytes.size() != static_cast<std::size_t>(kSide) * kSide * 2) return false;
    tile.assign(static_cast<std::size_t>(kSide) * kSide, 0);
    for (std::size_t i = 0; i < tile.size(); ++i)
        tile[i] = static_cast<std::int16_t>((static_cast<std::uint8_t>(bytes[2 * i]) << 8) |
                                            static_cast<std::uint8_t>(bytes[2 * i + 1]));
    west = (lon + 360) % 360;
    north = lat + 1;
    return true;
}

// Collects leaves and writes them with their index and, on request, the coarse levels.
class Writer {
public:
    explicit Writer(std::string folder) : folder_(std::move(folder)) {
        if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
    }

    const Tree& tree() const { return tree_; }
    const std::string& folder() const { return folder_; }
    std::string tilePath(std::uint32_t id) const { return folder_ + std::to_string(id) + ".terr"; }

    void addLeaf(int west, int north, Tile tile) { leaves_[tree_.leafAt(west, north)] = std::move(tile); }
    void addLeaf(int west, int north, const std::function<double(double, double)>& height) {
        const std::uint32_t id = tree_.leafAt(west, north);
        leaves_[id] = sampleLeaf(tree_.node(id), height);
    }
    bool addHgt(const std::string& path) {
        Tile tile;
        int west = 0, north = 0;
        if (!readHgt(path, tile, west, north)) return false;
        addLeaf(west, north, std::move(tile));
        return true;
    }

    // The leaf tiles and "<name>.ti" listing them (no trailer, as an installation writes it).
    bool writeLeaves(const std::string& name) const {
        std::vector<std::uint32_t> ids;
        bool ok = true;
        for (const auto& [id, tile] : leaves_) {
            ok = writeFile(tilePath(id), encodeTile(tile)) && ok;
            ids.push_back(id);
        }
        return writeIndex(folder_ + name + ".ti", name, ids, "") && ok;
    }

    // Every coarser tile that has data below it: block means of its children (voids left out), its last row
    // and column taken from the first row and column of its neighbours of the same level, and the column at
    // longitude 360 (and the next one) from column 0 of the tile of the same size at longitude 0. Written with
    // "common.ti" listing them children first.
    bool writeCoarseLevels() {
        computed_.clear();
        order_.clear();
        compute(0);
        for (std::uint32_t id : order_) syncEdges(id);
        for (std::uint32_t id : order_) syncSeam(id);
        bool ok = true;
        for (std::uint32_t id : order_) ok = writeFile(tilePath(id), encodeTile(computed_.at(id))) && ok;
        return writeIndex(folder_ + "common.ti", "N/A", order_, "N/A") && ok;
    }

    // The tile of a computed level, after writeCoarseLevels; null when the node has no data.
    const Tile* computed(std::uint32_t id) const {
        const auto found = computed_.find(id);
        return found == computed_.end() ? nullptr : &found->second;
    }

private:
    const Tile* tileOf(std::uint32_t id) const {
        if (const auto leaf = leaves_.find(id); leaf != leaves_.end()) return &leaf->second;
        return computed(id);
    }

    bool compute(std::uint32_t id) {
        const Node& node = tree_.node(id);
        if (node.children.empty()) return leaves_.count(id) > 0;
        bool any = false;
        for (std::uint32_t child : node.children) any = compute(child) || any;
        if (!any) return false;
        Tile tile = voidTile();
        const int bw = kLast / node.columns, bh = kLast / node.rows;
        for (int r = 0; r < node.rows; ++r)
            for (int c = 0; c < node.columns; ++c) {
                const Tile* child = tileOf(node.children[static_cast<std::size_t>(r * node.columns + c)]);
                if (!child) continue;
                for (int j = 0; j < bh; ++j)
                    for (int i = 0; i < bw; ++i) {
                        double sum = 0;
                        int n = 0;
                        for (int y = 0; y < node.rows; ++y)
                            for (int x = 0; x < node.columns; ++x) {
                                const std::int16_t h = at(*child, i * node.columns + x, j * node.rows + y);
                                if (h != kVoid) {
                                    sum += h;
                                    ++n;
                                }
                            }
                        if (n) at(tile, c * bw + i, r * bh + j) = static_cast<std::int16_t>(std::lround(sum / n));
                    }
            }
        computed_[id] = std::move(tile);
        order_.push_back(id);
        return true;
    }

    const Tile* neighbour(const Node& node, double west, double north) const {
        std::uint32_t id = 0;
        return tree_.find(node.level, west, north, id) ? tileOf(id) : nullptr;
    }

    void syncEdges(std::uint32_t id) {
        const Node& node = tree_.node(id);
        Tile& tile = computed_.at(id);
        if (const Tile* east = neighbour(node, node.east, node.north))
            for (int row = 0; row < kLast; ++row) at(tile, kLast, row) = at(*east, 0, row);
        if (const Tile* south = neighbour(node, node.west, node.south))
            for (int column = 0; column < kLast; ++column) at(tile, column, kLast) = at(*south, column, 0);
        if (const Tile* southEast = neighbour(node, node.east, node.south))
            at(tile, kLast, kLast) = at(*southEast, 0, 0);
    }

    void syncSeam(std::uint32_t id) {
        const Node& node = tree_.node(id);
        if (node.west > 360.0001 || node.east < 359.9999) return;
        const Tile* twin = id == 0 ? &computed_.at(0) : neighbour(node, 0.0, node.north);
        if (!twin) return;
        const Tile column0 = [&] {
            Tile c(kSide);
            for (int row = 0; row < kSide; ++row) c[static_cast<std::size_t>(row)] = at(*twin, 0, row);
            return c;
        }();
        Tile& tile = computed_.at(id);
        const int k =
            std::clamp(static_cast<int>(std::floor((360.0 - node.west) / (node.east - node.west) * kLast)), 0, kLast);
        for (int row = 0; row < kSide; ++row) {
            at(tile, k, row) = column0[static_cast<std::size_t>(row)];
            if (k + 1 <= kLast) at(tile, k + 1, row) = column0[static_cast<std::size_t>(row)];
        }
    }

    std::string folder_;
    Tree tree_;
    std::map<std::uint32_t, Tile> leaves_;
    std::map<std::uint32_t, Tile> computed_;
    std::vector<std::uint32_t> order_;
};

}  // namespace altivue::fixture
