#pragma once
// The chart database over the installed chart data sets (one SubChart per .sci file, grouped by vendor),
// the world grid of the spatial queries, the name trie, the element cache and the custom elements, which
// are kept as one ini file each ("e-1.ini", "e-2.ini", ...) without gaps in their numbering.

#include "charts/AreaTree.h"
#include "charts/BackgroundTiles.h"
#include "charts/ChartContext.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "charts/NameTrie.h"
#include "charts/SubChart.h"
#include "core/LruCache.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace altivue {

class IProgressCallback;
class WaitIndicator;

// The files of a folder whose names end in the extension, folded byte order (the order of the sub-charts).
// Folders so named go to misnamed when it is given; listError gets the errno of a folder that cannot be listed
// (0 when it can).
std::vector<std::string> listChartFiles(const std::string& folder, const char* extension,
                                        std::vector<std::string>* misnamed = nullptr, int* listError = nullptr);

// The least-recently-used cache that owns every element the chart hands out.
using ElementCache = LruCache<IChartElement>;

class ExtendedChart : public IChart, public ISubChartOwner {
public:
    // Stops the program when data/data.ini is missing. progress may be null.
    ExtendedChart(ChartContext* context, bool startUp, IProgressCallback* progress, int elementCacheCapacity,
                  int textureCacheCapacity);
    ~ExtendedChart() override;

    IChartElement* getElement(irr::s32 index) override;
    IArea* getArea(std::int32_t index) override { return areas_ ? areas_->getArea(index) : nullptr; }
    std::vector<std::int32_t> getElementsInRadius(bool airportsOnly, double longitude, double latitude,
                                                  double radius) override;
    std::vector<std::int32_t> getAreasInRect(double west, double north, double east, double south,
                                             double factor) override;

    void onLowMemory() override;
    TerrainManager* getTerrainManager() override { return terrainManager_.get(); }
    void deleteCustomElement(std::int32_t index) override;
    IChartElementFactory* getElementFactory(std::int32_t type) override;
    std::uint32_t getElementCount() override;
    std::uint32_t getCustomElementCount() override { return static_cast<std::uint32_t>(customCount_); }
    std::vector<std::int32_t> findByName(const std::string& prefix, std::int32_t limit) override;
    void clearCaches() override;
    std::int32_t addCustomElement(IChartElement* element) override;
    std::int32_t appendCustomElement(IniFile& ini) override;
    void saveCustomElement(IniFile& ini, std::int32_t index) override;
    std::int32_t getVendorCount() override { return static_cast<std::int32_t>(vendorNames_.size()); }
    std::string getVendorName(std::int32_t position) override;
    void selectVendor(std::int32_t position) override;
    std::int32_t getCurrentVendorIndex() override;
    std::string getCurrentVendorName() override;
    irr::video::ITexture* getBackgroundTexture(std::int32_t kind, std::int32_t index) override;
    void loadBackgrounds(const std::string& vendor) override;
    void unloadBackgrounds() override;
    void dirtyCheckAndSync(bool force) override;

    // The data sets of the current vendor in sub-chart order.
    const std::vector<std::unique_ptr<SubChart>>* getCurrentSets() const;
    const ElementCache& getElementCache() const { return cache_; }
    std::uint64_t getElementGeneration() const override { return cache_.getGeneration(); }
    // The file of a custom index.
    std::string getCustomElementPath(std::int32_t index) const;
    // A new element from an ini form, by its Type; null when no factory has that type name.
    std::unique_ptr<IChartElement> createCustomElement(IniFile& ini);
    // The error boxes raised while loading, in order.
    const std::vector<std::string>& getLoadErrors() const { return loadErrors_; }

    // The tile sets of each vendor and the vendor whose tiles are drawn (empty when none).
    using BackgroundSets = std::vector<std::unique_ptr<VendorBackgrounds>>;
    const std::map<std::string, BackgroundSets>& getBackgroundVendors() const { return backgroundVendors_; }
    std::string getCurrentBackgroundVendor() const { return hasBackgroundVendor_ ? backgroundVendor_ : std::string(); }
    const TextureCache& getTextureCache(std::int32_t kind) const { return *textureCaches_[kind]; }
    // Rebuilds the coarse tiles of one vendor's sets; false when cancelled.
    bool regenerateMipMaps(const BackgroundSets& sets);
    bool isRegenerationCancelled() const { return regenerationCancelled_; }
    // Replaces the wait indicator's progress display during regeneration (tests).
    void setTileProgress(TileProgress progress) { tileProgress_ = std::move(progress); }

private:
    void init(bool startUp, IProgressCallback* progress);
    void loadSCIs(const std::string& vendor);
    void buildAreaTree();
    void buildTrie();
    void loadCustomElements();
    std::unique_ptr<IChartElement> loadCustomElement(std::int32_t index, bool testFirst);
    void addNamesToTrie(IChartElement& element, std::int32_t index);
    void fileCustomElement(IChartElement& element, std::int32_t index);
    void unfileIndex(std::int32_t index);
    bool writeCustomFile(IniFile& ini, std::int32_t index);
    void runDevice();
    void secureVendorPointer(const std::string& vendor);
    void setWaitVisible(bool visible);
    bool reportTileProgress(const std::wstring& text, float progress);
    void showError(const std::string& text);
    bool readSetDescription(const std::string& path, IniFile& sci);
    // reason: why the file cannot be read (the system's words); empty when its bytes are damaged.
    void noteDamage(const std::string& setName, const std::string& path, const std::string& reason = std::string());
    void noteDamage(SubChart& set);
    // Folders of set files (an ElementOffsets.dat) under the chart data folder that no description names.
    void noteFoldersWithoutDescription(const std::set<std::string>& described);
    void reportDamage();
    // The set of a global index of the current vendor; null for custom and unknown indices.
    SubChart* setOf(std::int32_t index);
    bool liesIn(IChartElement& element, std::int32_t cell);
    bool leavesMatchElements(SubChart& set, const std::uint8_t* data, std::size_t size);
    // The set's names or leaves name elements of another set: they are no longer served, and the pilot is told.
    void dropNames(SubChart& set);
    void dropLeaves(SubChart& set, std::int32_t subChart);

    ChartContext* context_;
    IChartElementFactory** factories_;
    std::string chartDataFolder_;
    std::string customFolder_;
    std::vector<std::string> loadErrors_;
    struct Damage {
        std::string set;
        ChartFileFault file;
    };
    std::vector<Damage> damage_;  // not yet reported
    std::int32_t elementCacheFloor_;
    ElementCache cache_;
    std::unique_ptr<AreaTree> areas_;
    std::vector<std::string> vendorNames_;
    std::map<std::string, std::vector<std::unique_ptr<SubChart>>> chartVendors_;
    std::string currentVendor_;
    bool hasCurrentVendor_ = false;
    std::unique_ptr<NameTrie> trie_;
    std::int32_t customCount_ = 0;
    std::string imagesFolder_;
    std::int32_t textureCacheFloor_;
    std::array<std::unique_ptr<TextureCache>, 4> textureCaches_;
    std::map<std::string, BackgroundSets> backgroundVendors_;
    std::string backgroundVendor_;
    bool hasBackgroundVendor_ = false;
    bool mipMapDirtyChecked_ = false;
    bool regenerationCancelled_ = false;
    std::unique_ptr<WaitIndicator> waitIndicator_;
    TileProgress tileProgress_;
    TerrainManagerPtr terrainManager_;
};

}  // namespace altivue
