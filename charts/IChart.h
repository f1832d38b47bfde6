#pragma once
// The chart database: elements by global index, area, radius and name, custom elements and vendors.
// Element pointers belong to the chart's element cache: callers never delete them and use them at once,
// since a later lookup, a cache clear or a custom element edit can delete them; or keep them while
// getElementGeneration() answers the same non-zero value as when they were obtained.

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

class IArea;
class IChartElement;
class IChartElementFactory;
class IniFile;
class TerrainManager;

class IChartElementSource {
public:
    virtual ~IChartElementSource() = default;
    // The element of a global element index (negative: custom elements); null when there is none.
    virtual IChartElement* getElement(irr::s32 index) = 0;
    // Changes (to a value never answered before) whenever an element object is deleted; 0 when element
    // pointers must not be kept at all.
    virtual std::uint64_t getElementGeneration() const { return 0; }
    // The grid cell of an index 0 to 431,575; null outside.
    virtual IArea* getArea(std::int32_t index) {
        (void)index;
        return nullptr;
    }
    // Global indices of the elements within the radius (nautical miles) of the point, in visiting order
    // and possibly repeated; airportsOnly leaves out everything but public airports.
    virtual std::vector<std::int32_t> getElementsInRadius(bool airportsOnly, double longitude, double latitude,
                                                          double radius) {
        (void)airportsOnly, (void)longitude, (void)latitude, (void)radius;
        return {};
    }
    // Cell indices covering the rectangle: leaves and the largest cells not bigger than its size x factor.
    virtual std::vector<std::int32_t> getAreasInRect(double west, double north, double east, double south,
                                                     double factor) {
        (void)west, (void)north, (void)east, (void)south, (void)factor;
        return {};
    }
};

class IChart : public IChartElementSource {
public:
    // Frees memory by emptying and shrinking the chart's caches.
    virtual void onLowMemory() = 0;
    // Null only for a chart built without a terrain manager.
    virtual TerrainManager* getTerrainManager() = 0;
    // Deletes the custom element; the last one takes its index, so the numbering stays without gaps.
    virtual void deleteCustomElement(std::int32_t index) { (void)index; }
    virtual IChartElementFactory* getElementFactory(std::int32_t type) {
        (void)type;
        return nullptr;
    }
    // Elements of the current vendor's data sets.
    virtual std::uint32_t getElementCount() { return 0; }
    virtual std::uint32_t getCustomElementCount() { return 0; }
    // Global indices of the elements whose names start with the prefix. When more than `limit` names pass
    // through it, only the elements named exactly so. In no particular order, possibly with repeats; empty
    // when no chart data is loaded.
    virtual std::vector<std::int32_t> findByName(const std::string& prefix, std::int32_t limit) = 0;
    virtual std::string getName() { return "Extended Chart"; }
    virtual void clearCaches() {}
    // Stores a new custom element, which the chart then owns; its index, 0 for none.
    virtual std::int32_t addCustomElement(IChartElement* element) {
        (void)element;
        return 0;
    }
    // Stores the ini form as a new custom element; its index.
    virtual std::int32_t appendCustomElement(IniFile& ini) {
        (void)ini;
        return 0;
    }
    // Stores the ini form under the custom index (-(count + 1) adds one).
    virtual void saveCustomElement(IniFile& ini, std::int32_t index) {
        (void)ini;
        (void)index;
    }
    virtual bool customElementsInAreaTree() { return true; }
    virtual std::int32_t getVendorCount() { return 0; }
    virtual std::string getVendorName(std::int32_t position) {
        (void)position;
        return std::string();
    }
    virtual void selectVendor(std::int32_t position) { (void)position; }
    virtual std::int32_t getCurrentVendorIndex() { return -1; }
    virtual std::string getCurrentVendorName() { return "n/A"; }

    // The background tile of a cell in kind 0 vfr, 1 ifr or 2 ifrh from the current background vendor; null
    // when there is none. The chart keeps the texture.
    virtual irr::video::ITexture* getBackgroundTexture(std::int32_t kind, std::int32_t index) {
        (void)kind, (void)index;
        return nullptr;
    }
    // Reads the tile sets of the Images folder; the named vendor's become current.
    virtual void loadBackgrounds(const std::string& vendor) { (void)vendor; }
    virtual void unloadBackgrounds() {}
    // Rebuilds the coarse tiles of vendors whose tile folder is marked dirty; runs once per chart unless forced.
    virtual void dirtyCheckAndSync(bool force) { (void)force; }
};

}  // namespace altivue
