/*
 * Serves terrain tiles by node id from a cache in front of the tile files. scanTerrainIndex fills
 * the availability marks, and until it has run each uncached request yields an empty tile without
 * touching a file.
 */
#include "maps/TerrainTiles.h"

#include "core/Text.h"
#include "maps/TerrainIndex.h"

#include <dirent.h>

#include <algorithm>

namespace altivue {

// The floor for onLowMemory is truncated: capacity 50 gives 22, while capacity 8 gives 3, raised
// to 4.
TerrainTiles::TerrainTiles(const std::string& folder, std::int32_t capacity)
    : folder_(folder.empty() || folder.back() != '/' ? folder + "/" : folder),
      availability_(kTerrainNodeCount, 0),
      minCapacity_(std::max(kMinTileCapacity, static_cast<std::int32_t>(capacity * 0.45))),
      cache_(std::max(kMinTileCapacity, capacity)) {}

MMData* TerrainTiles::getTileData(ITerrainNode* node) {
    const auto id = static_cast<std::int32_t>(node->getId());
    if (MMData* cached = cache_.get(id)) return cached;
    auto tile = isAvailable(id) ? node->loadTile(folder_) : std::make_unique<MMData>();
    MMData* result = tile.get();
    // Empty tiles are cached too. A later scan changes only the marks, so they stay until evicted
    // or cleared.
    cache_.put(id, std::move(tile));
    return result;
}

void TerrainTiles::scanTerrainIndex() {
    // Clearing first drops ids whose index file is gone; an unreadable folder leaves none
    // available.
    std::fill(availability_.begin(), availability_.end(), 0);
    DIR* folder = ::opendir(folder_.c_str());
    if (!folder) return;
    std::vector<std::string> indexes;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (endsWith(name, ".ti")) indexes.push_back(folder_ + name);
    }
    ::closedir(folder);
    for (const std::string& path : indexes)
        for (std::int32_t id : readTerrainIndex(path, nullptr, nullptr))
            if (id >= 0 && id < kTerrainNodeCount) availability_[static_cast<std::size_t>(id)] = 1;
}

void TerrainTiles::showMessage(const wchar_t* text) {
    if (messageHandler_) messageHandler_(text);
}

bool TerrainTiles::isAvailable(std::int32_t id) const {
    return id >= 0 && id < kTerrainNodeCount && availability_[static_cast<std::size_t>(id)] != 0;
}

// Invalidates the pointers getTileData handed out. Capacity 50 falls to 45, then 40, then 36.
void TerrainTiles::onLowMemory() {
    cache_.clear();
    cache_.setCapacity(std::max(minCapacity_, static_cast<std::int32_t>(cache_.getCapacity() * 0.9)));
    cache_.shrinkToCapacity();
}

}  // namespace altivue
