#pragma once
// The fixed tree of terrain tiles. The root covers longitude 0 to 400 and latitude 100 to -100; each level
// divides its nodes into a fixed grid of children down to the 1 x 1 degree leaves. A node can hold one tile
// of 1201 x 1201 heights spanning its rectangle; coarser tiles are computed from their children.

#include "core/Vector.h"
#include "maps/TerrainTile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class ITerrainNode;

// Level building holds up to four tiles of the cache at once, so a tile cache keeps at least this many.
constexpr int kMinTileCapacity = 4;

// What the tree needs of its owner (the terrain manager).
class ITerrainTileSource {
public:
    virtual ~ITerrainTileSource() = default;
    // The node's tile through the tile cache: never null, an empty tile where there is no data. The source
    // keeps ownership; the tile lives until a later call evicts it.
    virtual MMData* getTileData(ITerrainNode* node) = 0;
    // Ends in "/".
    virtual const std::string& getTerrainFolder() const = 0;
    // Rereads the index files, so that newly written tiles count as installed.
    virtual void scanTerrainIndex() = 0;
    // One frame with a text while levels are built.
    virtual void showMessage(const wchar_t* text) = 0;
};

// The busy indicator of level building: true once the user pressed Cancel.
class ILevelProgress {
public:
    virtual ~ILevelProgress() = default;
    virtual bool update(float progress, const wchar_t* text) = 0;
};

class ITerrainNode {
public:
    // Terrain height in metres at (longitude, latitude) from the coarsest tiles that reach the density
    // (samples per square kilometre); 0 where no tile has data.
    virtual float heightAt(const Vector2d& position, double density, bool interpolate) = 0;
    virtual Vector2d getTopLeft() const = 0;
    virtual Vector2d getBottomRight() const = 0;
    virtual std::uint32_t getId() const = 0;
    // The node's tile read from folder (ending in "/"); an empty tile when it is missing or damaged.
    virtual std::unique_ptr<MMData> loadTile(const std::string& folder) = 0;
    // Replaces the node's tile file; an empty tile writes nothing.
    virtual void saveTile(const std::string& folder, const MMData& data) = 0;
    virtual int getChildCount() const = 0;
    virtual ITerrainNode* getChild(int index) = 0;
    // Recomputes every level above the leaves from the leaf tiles in folder; false when cancelled.
    virtual bool buildLevels(const std::string& folder, ILevelProgress* progress) = 0;
    virtual ~ITerrainNode() = default;
};

constexpr std::int32_t kTerrainNodeCount = 133151;

// The grids of the tree, per level from the root.
extern const std::vector<int> kTerrainColumnGrids;
extern const std::vector<int> kTerrainRowGrids;

// The tile file name of a node: its id in decimal followed by ".terr".
std::string tileFileName(std::uint32_t id);

class MMTerrainNode : public ITerrainNode {
public:
    // Takes entry `level` of each grid list for its own children, which take the next; a level past the end of
    // either list makes a leaf. idCounter gives this node its id and counts every node made.
    MMTerrainNode(ITerrainTileSource* owner, const std::vector<int>& columnGrids, const std::vector<int>& rowGrids,
                  std::size_t level, std::uint32_t& idCounter, MMTerrainNode* parent, double west, double north,
                  double east, double south);
    // The whole tree of the terrain manager.
    static std::unique_ptr<MMTerrainNode> createTree(ITerrainTileSource* owner);

    float heightAt(const Vector2d& position, double density, bool interpolate) override;
    Vector2d getTopLeft() const override { return {west_, north_}; }
    Vector2d getBottomRight() const override { return {east_, south_}; }
    std::uint32_t getId() const override { return id_; }
    std::unique_ptr<MMData> loadTile(const std::string& folder) override;
    void saveTile(const std::string& folder, const MMData& data) override;
    int getChildCount() const override { return static_cast<int>(children_.size()); }
    ITerrainNode* getChild(int index) override;
    bool buildLevels(const std::string& folder, ILevelProgress* progress) override;

    double getDensity() const { return density_; }
    bool isAvailable() const { return available_; }
    void setAvailable(bool available) { available_ = available; }
    MMTerrainNode* getParent() const { return parent_; }
    int getRows() const { return rows_; }

    // The signed 16-bit height at a wrapped position, -32768 where no tile answers.
    int lookupHeight(double lon, double lat, double density, bool interpolate);
    // The descendant of start (never start itself) whose rectangle matches the target within 0.0001 degree.
    static MMTerrainNode* findNode(MMTerrainNode* start, const Vector2d& topLeft, const Vector2d& bottomRight);

private:
    struct LevelBuild {
        std::string folder;
        ILevelProgress* progress = nullptr;
        bool cancelled = false;
        std::vector<std::int32_t> ids;  // tiles written, in order
    };

    bool contains(double lon, double lat) const {
        return lon >= west_ && lon <= east_ && lat >= south_ && lat <= north_;
    }
    int ownSample(double lon, double lat, bool interpolate);
    void markAllAvailable();
    bool reportProgress(LevelBuild& build, float progress, const wchar_t* text);
    std::unique_ptr<MMData> computeLevel(LevelBuild& build, float progress, float step);
    void syncEdges(LevelBuild& build, MMTerrainNode* east, MMTerrainNode* south, MMTerrainNode* southEast,
                   bool skipLeaves, float progress, float step);
    void syncSeam(LevelBuild& build, bool skipLeaves, float progress, float step);
    MMTerrainNode* childAt(int column, int row) const;

    ITerrainTileSource* owner_;
    double west_, north_, east_, south_;
    std::uint32_t id_;
    double density_ = 0.0;
    MMTerrainNode* parent_;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::unique_ptr<MMTerrainNode>> children_;
    bool available_ = true;
};

}  // namespace altivue
