/*
 * Holds the world as a tree of tiles, coarse at the root and fine at the leaves, and answers
 * height queries from the finest level that is not denser than asked and has data. Queries get
 * their tiles through the owner. buildLevels fills the coarser levels from the leaves: it averages
 * upwards, writes the index, then copies border samples between neighbours and across the 360
 * degree line. Those steps depend on each other's files and must run in this order. Tile files are
 * named after the node ids, which follow from the order in which the tree is constructed.
 */
#include "maps/TerrainNode.h"

#include "core/FileTree.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "maps/TerrainIndex.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace altivue {

// Children per node, level by level. From a root of 400 by 200 degrees they lead through 80 by 40,
// 16 by 8, 8 by 4, 4 by 2 and 2 by 1 to leaves of 1 by 1 degree. Changing a number renumbers the
// nodes, and the files on disk would no longer match their ids.
const std::vector<int> kTerrainColumnGrids = {5, 5, 2, 2, 2, 2};
const std::vector<int> kTerrainRowGrids = {5, 5, 2, 2, 2, 1};

namespace {

constexpr double kSamplesPerTile = double(kTileSamples) * kTileSamples;  // 1,442,401
constexpr double kEdgeTolerance = 0.0001;

const wchar_t* const kLevelsText =
    L"Calculating terrain levels. This will take a long time.\nPerhaps it is a good idea to do this over night.";
const wchar_t* const kEdgesText = L"Synchronizing terrain data. This will take a long time.";
const wchar_t* const kSeamText = L"Finalizing terrain data...";

// Samples per unit of real surface, counting only the part of the node that lies on the globe. For
// the root that is 64,800 of 80,000 square degrees, so 81 percent of its samples count. A node
// wholly outside gets 0, which also avoids dividing by an area of zero.
double nodeDensity(double west, double north, double east, double south) {
    const double cw = std::clamp(west, 0.0, 360.0);
    const double ce = std::clamp(east, 0.0, 360.0);
    const double cn = std::clamp(north, -90.0, 90.0);
    const double cs = std::clamp(south, -90.0, 90.0);
    const double clampedArea = std::fabs(ce - cw) * std::fabs(cn - cs);
    if (clampedArea < 0.0001) return 0.0;
    const double fullArea = std::fabs(east - west) * std::fabs(north - south);
    return clampedArea * kSamplesPerTile / fullArea / getSphericalArea(cw, cn, ce, cs);
}

int roundHalfAway(float value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

std::string tileFileName(std::uint32_t id) {
    return uintToString(id) + ".terr";
}

MMTerrainNode::MMTerrainNode(ITerrainTileSource* owner, const std::vector<int>& columnGrids,
                             const std::vector<int>& rowGrids, std::size_t level, std::uint32_t& idCounter,
                             MMTerrainNode* parent, double west, double north, double east, double south)
    : owner_(owner), west_(west), north_(north), east_(east), south_(south), id_(idCounter++), parent_(parent) {
    // Ids are handed out depth first, parent before children, so the root is 0 and its first child
    // 1. Past the last grid entry the node stays a leaf.
    density_ = nodeDensity(west, north, east, south);
    if (level >= columnGrids.size() || level >= rowGrids.size()) return;
    columns_ = columnGrids[level];
    rows_ = rowGrids[level];
    children_.reserve(static_cast<std::size_t>(columns_ * rows_));
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            // Both neighbours work out a shared edge from the same fraction of the parent's edges,
            // so no gap opens between them.
            const double c0 = double(c) / columns_, c1 = double(c + 1) / columns_;
            const double r0 = double(r) / rows_, r1 = double(r + 1) / rows_;
            children_.push_back(std::make_unique<MMTerrainNode>(
                owner, columnGrids, rowGrids, level + 1, idCounter, this, east * c0 + west * (1 - c0),
                south * r0 + north * (1 - r0), east * c1 + west * (1 - c1), south * r1 + north * (1 - r1)));
        }
}

// The root reaches past the globe to 400 degrees east and to 100 degrees north and south, which
// makes the leaves come out at whole degrees. Nodes that cross longitude 360 are the reason for
// syncSeam.
std::unique_ptr<MMTerrainNode> MMTerrainNode::createTree(ITerrainTileSource* owner) {
    std::uint32_t counter = 0;
    return std::make_unique<MMTerrainNode>(owner, kTerrainColumnGrids, kTerrainRowGrids, 0, counter, nullptr, 0.0,
                                           100.0, 400.0, -100.0);
}

ITerrainNode* MMTerrainNode::getChild(int index) {
    if (index < 0 || index >= getChildCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)].get();
}

MMTerrainNode* MMTerrainNode::childAt(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return nullptr;
    return children_[static_cast<std::size_t>(row * columns_ + column)].get();
}

// Brings the position into the range the tree covers and turns a void into 0, so callers cannot
// tell missing data from sea level.
float MMTerrainNode::heightAt(const Vector2d& position, double density, bool interpolate) {
    const int height = lookupHeight(wrap360(position.X), foldLatitude(position.Y), density, interpolate);
    return height == kVoidHeight ? 0.0f : static_cast<float>(height);
}

// Goes down only into children less dense than asked, so the answer comes from the deepest such
// level and no tile finer than needed is loaded. A void there falls back level by level to coarser
// tiles. The starting node is sampled whatever its density, as the last resort.
int MMTerrainNode::lookupHeight(double lon, double lat, double density, bool interpolate) {
    // Where children share an edge, each one that holds the point is asked before falling back to this level.
    for (const auto& child : children_) {
        if (!child->contains(lon, lat) || child->density_ >= density) continue;
        const int height = child->lookupHeight(lon, lat, density, interpolate);
        if (height != kVoidHeight) return height;
    }
    return ownSample(lon, lat, interpolate);
}

int MMTerrainNode::ownSample(double lon, double lat, bool interpolate) {
    const MMData* tile = owner_->getTileData(this);
    if (!tile || !tile->hasHeights()) return kVoidHeight;
    // A sample of a computed level is the mean of a block of its children's samples that starts at the
    // sample: its place is the block's centre, columns - 1 halves of a child sample further east (and south).
    // Read as lying at the block's start, a coarse level would draw its terrain shifted west and north, a
    // copy beside the finer one wherever the finer level has no data.
    const float blockX = columns_ > 0 ? float(columns_ - 1) / float(2 * columns_) : 0.0f;
    // With 5 children per side the shift is 4 / 10 = 0.4 of a sample, with 2 it is 0.25, and with
    // one child or none it is 0. Close to the west or north edge fx or fy can therefore be
    // slightly negative, which the clamps below catch.
    const float blockY = rows_ > 0 ? float(rows_ - 1) / float(2 * rows_) : 0.0f;
    const float fx = static_cast<float>((lon - west_) / (east_ - west_)) * float(kTileLast) - blockX;
    const float fy = static_cast<float>((lat - north_) / (south_ - north_)) * float(kTileLast) - blockY;
    const auto nearest = [&]() -> int {
        const int column = std::clamp(roundHalfAway(fx), 0, kTileLast);
        const int row = std::clamp(roundHalfAway(fy), 0, kTileLast);
        return tile->at(column, row);
    };
    if (!interpolate) return nearest();

    const int x0 = std::clamp(static_cast<int>(fx), 0, kTileLast);
    const int y0 = std::clamp(static_cast<int>(fy), 0, kTileLast);
    const int x1 = std::clamp(static_cast<int>(std::ceil(fx) + 0.25f), 0, kTileLast);
    const int y1 = std::clamp(static_cast<int>(std::ceil(fy) + 0.25f), 0, kTileLast);
    const int h00 = tile->at(x0, y0), h10 = tile->at(x1, y0), h01 = tile->at(x0, y1), h11 = tile->at(x1, y1);
    // The void marker is a number like the others and would spoil the average. The nearest sample
    // may be void too; the caller then looks elsewhere.
    if (h00 == kVoidHeight || h10 == kVoidHeight || h01 == kVoidHeight || h11 == kVoidHeight) return nearest();
    const auto distance = [&](int x, int y) { return std::hypot(fx - float(x), fy - float(y)); };
    const float d00 = distance(x0, y0), d10 = distance(x1, y0), d01 = distance(x0, y1), d11 = distance(x1, y1);
    // Weights by inverse distance, multiplied through by all four distances so that nothing
    // divides by a zero distance. A point 0.3 east and 0.4 south of the first sample has distances
    // of 0.5, 0.81, 0.67 and 0.92, and that sample gets about 34 percent.
    const float w00 = d10 * d01 * d11, w10 = d00 * d01 * d11, w01 = d00 * d10 * d11, w11 = d00 * d10 * d01;
    const float sum = w00 + w10 + w01 + w11;
    if (sum == 0.0f) return h00;  // the point lies on a sample
    return roundHalfAway((w00 * h00 + w10 * h10 + w01 * h01 + w11 * h11) / sum);
}

// Never returns null: a tile without heights stands for no data. A file that cannot be opened
// clears available_, so later calls skip the disk until the flag is set again; a corrupted file
// leaves the flag alone and is read again next time.
std::unique_ptr<MMData> MMTerrainNode::loadTile(const std::string& folder) {
    auto tile = std::make_unique<MMData>();
    if (!available_) return tile;
    const std::string path = folder + tileFileName(id_);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        available_ = false;
        return tile;
    }
    std::int32_t size = 0;
    std::int32_t produced = 0;
    const auto bytes = readCompressed(file, size, kTileBytes, produced);
    if (size != kTileBytes || (bytes && produced != kTileBytes)) {
        logMessage("Corrupted file: " + path + "\n");
        return tile;
    }
    if (bytes) tile->heights = bytesToHeights(*bytes);
    return tile;
}

// An empty tile writes nothing and leaves a file already there in place. Compression goes to
// memory first, so a failure in it does not touch the old file.
void MMTerrainNode::saveTile(const std::string& folder, const MMData& data) {
    if (!data.hasHeights()) return;
    const std::string path = folder + tileFileName(id_);
    const std::vector<std::uint8_t> bytes = heightsToBytes(data.heights);
    std::ostringstream out(std::ios::binary);
    if (writeCompressed(out, bytes.data(), static_cast<std::int32_t>(bytes.size())) != 0) {
        logMessage("Error compressing: " + path + "\n");
        return;
    }
    if (!writeFileAtomically(path, out.str())) logMessage("Error writing file: " + path + "\n");
}

// Needed before a rebuild: loadTile does not even look for the file of a node whose flag was
// cleared earlier.
void MMTerrainNode::markAllAvailable() {
    available_ = true;
    for (const auto& child : children_) child->markAllAvailable();
}

// Cancelling is final: once update has returned true it is not called again, and every step of the
// build sees the flag. Without a progress object the build cannot be cancelled here.
bool MMTerrainNode::reportProgress(LevelBuild& build, float progress, const wchar_t* text) {
    if (!build.cancelled && build.progress && build.progress->update(progress, text)) build.cancelled = true;
    return build.cancelled;
}

// The levels must be on disk and indexed before syncEdges, which reads them through the owner, and
// syncSeam comes last because it loads the files syncEdges saved. The folder has to be the owner's
// terrain folder, since syncEdges saves there. After a cancel both sync steps return at once and
// the result is false.
bool MMTerrainNode::buildLevels(const std::string& folder, ILevelProgress* progress) {
    owner_->showMessage(L"Calculating terrain levels...");
    LevelBuild build;
    build.folder = folder;
    build.progress = progress;
    markAllAvailable();
    computeLevel(build, 0.0f, 1.0f);
    writeTerrainIndex(folder + "common.ti", "N/A", build.ids, "N/A");
    owner_->scanTerrainIndex();
    syncEdges(build, nullptr, nullptr, nullptr, true, 0.0f, 1.0f);
    owner_->showMessage(L"Finalizing terrain data...");
    syncSeam(build, true, 0.0f, 1.0f);
    return !build.cancelled;
}

// Works from the leaves up: each node keeps its children's tiles in memory, up to 25 of them,
// until its own is averaged. Leaves are only loaded, never written, and their ids do not go into
// build.ids.
std::unique_ptr<MMData> MMTerrainNode::computeLevel(LevelBuild& build, float progress, float step) {
    if (children_.empty()) return loadTile(build.folder);

    const float childStep = step / float(children_.size());
    std::vector<std::unique_ptr<MMData>> tiles;
    tiles.reserve(children_.size());
    for (const auto& child : children_) {
        if (build.cancelled) break;
        tiles.push_back(child->computeLevel(build, progress, childStep));
        progress += childStep;
        if (reportProgress(build, progress, kLevelsText)) break;
    }
    const bool anyData = std::any_of(tiles.begin(), tiles.end(), [](const auto& t) { return t->hasHeights(); });
    // A node with no data beneath it is not looked for on disk afterwards.
    available_ = anyData;
    auto tile = std::make_unique<MMData>();
    // After a cancel tiles may be shorter than children_, so the indexing below must not be
    // reached.
    if (build.cancelled || !anyData) return tile;

    tile->heights.assign(static_cast<std::size_t>(kTileSamples) * kTileSamples, kVoidHeight);
    // With 5 columns each child fills 240 of the 1200 columns, child 1 those from 240 to 479, and
    // each sample averages 5 by 5 child samples. The last column and row, index 1200, belong to
    // the next tile and stay void until syncEdges fills them.
    const int blockColumns = kTileLast / columns_;
    const int blockRows = kTileLast / rows_;
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            const MMData& childTile = *tiles[static_cast<std::size_t>(r * columns_ + c)];
            if (!childTile.hasHeights()) continue;
            for (int j = 0; j < blockRows; ++j)
                for (int i = 0; i < blockColumns; ++i) {
                    long sum = 0;
                    int count = 0;
                    for (int y = j * rows_; y < (j + 1) * rows_; ++y)
                        for (int x = i * columns_; x < (i + 1) * columns_; ++x) {
                            const int h = childTile.at(x, y);
                            if (h != kVoidHeight) {
                                sum += h;
                                ++count;
                            }
                        }
                    // Voids are left out of the mean; a block of nothing but voids stays void.
                    if (count > 0)
                        tile->at(c * blockColumns + i, r * blockRows + j) =
                            static_cast<std::int16_t>(std::lround(double(sum) / count));
                }
        }
    saveTile(build.folder, *tile);
    build.ids.push_back(static_cast<std::int32_t>(id_));
    return tile;
}

// Gives each tile the first column, first row and first corner sample of its east, south and
// south-east neighbours as its own last ones, so that interpolation runs on to the border. Only
// the last column and row are written and only samples outside them are read, so the order in
// which the nodes are visited does not change the result.
void MMTerrainNode::syncEdges(LevelBuild& build, MMTerrainNode* east, MMTerrainNode* south, MMTerrainNode* southEast,
                              bool skipLeaves, float progress, float step) {
    if (build.cancelled || (skipLeaves && children_.empty())) return;
    const float childStep = children_.empty() ? 0.0f : step / float(children_.size());
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            const bool lastColumn = c == columns_ - 1;
            const bool lastRow = r == rows_ - 1;
            // Inside this node the neighbour is a sibling; in the last column it is the first
            // child in the same row of the east neighbour. At the edge of the tree it is null and
            // that border stays as it is.
            MMTerrainNode* childEast = !lastColumn ? childAt(c + 1, r) : east ? east->childAt(0, r) : nullptr;
            MMTerrainNode* childSouth = !lastRow ? childAt(c, r + 1) : south ? south->childAt(c, 0) : nullptr;
            MMTerrainNode* childSouthEast = nullptr;
            if (!lastColumn && !lastRow)
                childSouthEast = childAt(c + 1, r + 1);
            else if (lastRow && !lastColumn)
                childSouthEast = south ? south->childAt(c + 1, 0) : nullptr;
            else if (lastColumn && !lastRow)
                childSouthEast = east ? east->childAt(0, r + 1) : nullptr;
            else
                childSouthEast = southEast ? southEast->childAt(0, 0) : nullptr;
            childAt(c, r)->syncEdges(build, childEast, childSouth, childSouthEast, skipLeaves, progress, childStep);
            progress += childStep;
        }
    if (reportProgress(build, progress, kEdgesText)) return;

    MMData* tile = owner_->getTileData(this);
    if (!tile->hasHeights()) return;
    const auto neighbourTile = [this](MMTerrainNode* node) -> MMData* {
        if (!node) return nullptr;
        MMData* data = owner_->getTileData(node);
        return data->hasHeights() ? data : nullptr;
    };
    // Each neighbour is fetched just before use, as a fetch may evict an earlier one from the cache; this
    // node's tile stays cached since the cache holds at least kMinTileCapacity tiles.
    if (MMData* eastTile = neighbourTile(east))
        for (int row = 0; row < kTileLast; ++row) tile->at(kTileLast, row) = eastTile->at(0, row);
    if (MMData* southTile = neighbourTile(south))
        for (int column = 0; column < kTileLast; ++column) tile->at(column, kTileLast) = southTile->at(column, 0);
    if (MMData* southEastTile = neighbourTile(southEast)) tile->at(kTileLast, kTileLast) = southEastTile->at(0, 0);
    saveTile(owner_->getTerrainFolder(), *tile);
}

// Longitude 360 is the same meridian as 0, so tiles that reach it take over the samples at 0.
// Works on the files directly, not through the owner's tiles.
void MMTerrainNode::syncSeam(LevelBuild& build, bool skipLeaves, float progress, float step) {
    if (build.cancelled || (skipLeaves && children_.empty())) return;
    double east = east_;
    while (east < west_) east += 360.0;
    if (west_ > 360.0 + kEdgeTolerance || east < 360.0 - kEdgeTolerance)
        return;  // does not reach the 360 degree line, nor do its children
    std::unique_ptr<MMData> tile = loadTile(build.folder);
    if (tile->hasHeights()) {
        // The column that lies on 360 degrees: 1080 in the root, 600 in a node from 320 to 400,
        // and 1200 in one that ends there.
        const int k =
            std::clamp(static_cast<int>(std::floor((360.0 - west_) / (east - west_) * kTileLast)), 0, kTileLast);
        MMTerrainNode* root = this;
        while (root->parent_) root = root->parent_;
        // The twin has the same size and latitudes but starts at longitude 0: for 320 to 400 it is
        // 0 to 80. The root is its own twin and needs the special case, because findNode only
        // looks below its start.
        MMTerrainNode* twin = id_ == 0 ? this : findNode(root, Vector2d(0.0, north_), Vector2d(east - west_, south_));
        if (!twin) {
            logMessage("No corresponding node for node " + uintToString(id_) + " for 0-Synchronization found.\n");
        } else {
            const std::unique_ptr<MMData> twinTile = twin->loadTile(build.folder);
            if (twinTile->hasHeights()) {
                for (int row = 0; row < kTileSamples; ++row) {
                    tile->at(k, row) = twinTile->at(0, row);
                    // The column after the line gets the same heights, so interpolating between
                    // the two does not run into a void where the twin has data. When k is the last
                    // column there is none.
                    if (k + 1 <= kTileLast) tile->at(k + 1, row) = twinTile->at(0, row);
                }
            }
            saveTile(build.folder, *tile);
        }
    }
    const float childStep = children_.empty() ? 0.0f : step / float(children_.size());
    for (const auto& child : children_) {
        child->syncSeam(build, skipLeaves, progress, childStep);
        progress += childStep;
    }
    reportProgress(build, progress, kSeamText);
}

// Goes down through the first child that encloses the rectangle until one matches it on all four
// edges. Returns null when no child encloses it, as with a rectangle that fits no level. The edges
// are computed fractions, hence the tolerance in each comparison.
MMTerrainNode* MMTerrainNode::findNode(MMTerrainNode* start, const Vector2d& topLeft, const Vector2d& bottomRight) {
    const double west = topLeft.X, north = topLeft.Y, south = bottomRight.Y;
    double east = bottomRight.X;
    while (east < west) east += 360.0;
    MMTerrainNode* node = start;
    while (node) {
        MMTerrainNode* inside = nullptr;
        for (const auto& child : node->children_) {
            if (west >= child->west_ - kEdgeTolerance && east <= child->east_ + kEdgeTolerance &&
                north <= child->north_ + kEdgeTolerance && south >= child->south_ - kEdgeTolerance) {
                inside = child.get();
                break;
            }
        }
        if (!inside) return nullptr;
        if (std::fabs(west - inside->west_) <= kEdgeTolerance && std::fabs(east - inside->east_) <= kEdgeTolerance &&
            std::fabs(north - inside->north_) <= kEdgeTolerance && std::fabs(south - inside->south_) <= kEdgeTolerance)
            return inside;
        node = inside;
    }
    return nullptr;
}

}  // namespace altivue
