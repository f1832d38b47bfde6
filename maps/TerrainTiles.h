#pragma once
// The installed terrain tiles of one terrain folder: which tile ids the index files list, and the cache of
// loaded tiles. Used by one thread at a time (the terrain worker, or the main thread while it is paused).

#include "core/LruCache.h"
#include "maps/TerrainNode.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace altivue {

class TerrainTiles : public ITerrainTileSource {
public:
    // folder gets a trailing "/"; capacity is at least kMinTileCapacity.
    TerrainTiles(const std::string& folder, std::int32_t capacity);

    MMData* getTileData(ITerrainNode* node) override;
    const std::string& getTerrainFolder() const override { return folder_; }
    // Marks every id listed by a ".ti" file of the folder; ids outside the tree are ignored.
    void scanTerrainIndex() override;
    void showMessage(const wchar_t* text) override;
    void setMessageHandler(std::function<void(const wchar_t*)> handler) { messageHandler_ = std::move(handler); }

    bool isAvailable(std::int32_t id) const;
    // Empties the cache; the capacity falls to 90 percent, truncated, but not below 45 percent of the first.
    void onLowMemory();
    void clearCache() { cache_.clear(); }
    const LruCache<MMData>& getCache() const { return cache_; }

private:
    std::string folder_;
    std::vector<std::uint8_t> availability_;
    std::int32_t minCapacity_;
    LruCache<MMData> cache_;
    std::function<void(const wchar_t*)> messageHandler_;
};

}  // namespace altivue
