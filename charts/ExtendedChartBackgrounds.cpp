// The chart's background tile sets: loading, the texture caches and the regeneration of the coarse tiles.
#include "charts/ExtendedChart.h"

#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "ui/IScreen.h"
#include "ui/WaitIndicator.h"

#include <cstdio>
#include <set>

namespace altivue {

namespace {

// Passed unchanged to every buildMipMapLevels call, so the same text serves each kind being
// composed.
constexpr const wchar_t* kMipMapMessage =
    L"Calculating MipMap levels for Background Charts...\nThis may take a long time. Perhaps it is a good idea to do "
    L"this over night.\n";

// The generated set's index file: the first kind keeps the vendor's "Common.bg", other kinds get their own.
std::string commonIndexName(const std::string& vendor, std::int32_t kind, std::int32_t firstKind) {
    // With vendor "Acme" and kind 0 first, kind 0 gets "AcmeCommon.bg", while another kind gets
    // "AcmeCommon-", its kind name and ".bg". The separate names keep one kind's index from
    // overwriting another's.
    return kind == firstKind ? vendor + "Common.bg" : vendor + "Common-" + kindName(kind) + ".bg";
}

}  // namespace

// Sets are appended to those already held, so a reload has to call unloadBackgrounds first or each
// set would be listed twice.
void ExtendedChart::loadBackgrounds(const std::string& vendor) {
    for (const std::string& path : listChartFiles(imagesFolder_, ".bg")) {
        auto set = std::make_unique<VendorBackgrounds>(context_, path, imagesFolder_);
        // One device step per file keeps the display responsive while many sets load.
        runDevice();
        // The vendor name becomes part of a file name in commonIndexName, so a set with an
        // unusable one is dropped here.
        if (!isSafeVendorName(set->getVendor())) {
            logMessage("Background set refused, its vendor name is not usable in a path: " + path + "\n", 3, 0);
            continue;
        }
        backgroundVendors_[set->getVendor()].push_back(std::move(set));
    }
    // A vendor without sets falls back to the first in map order: asking for "B" when only "A" and
    // "C" exist selects "A".
    hasBackgroundVendor_ = !backgroundVendors_.empty();
    if (hasBackgroundVendor_)
        backgroundVendor_ = backgroundVendors_.count(vendor) ? vendor : backgroundVendors_.begin()->first;
}

// The textures go together with the sets, because a cached answer, including a cached null, would
// otherwise hide the tiles of the sets loaded next.
void ExtendedChart::unloadBackgrounds() {
    for (auto& textures : textureCaches_)
        if (textures) textures->clear();
    backgroundVendors_.clear();
    backgroundVendor_.clear();
    hasBackgroundVendor_ = false;
}

irr::video::ITexture* ExtendedChart::getBackgroundTexture(std::int32_t kind, std::int32_t index) {
    // The range matches the four slots of textureCaches_.
    if (kind < 0 || kind > 3) return nullptr;
    TextureCache& textures = *textureCaches_[static_cast<std::size_t>(kind)];
    // An entry holding a null texture is a hit too, so a cell known to have no tile is not
    // searched again while its entry stays cached.
    if (const TextureEntry* cached = textures.get(index)) return cached->texture;
    irr::video::ITexture* texture = nullptr;
    const auto found = hasBackgroundVendor_ ? backgroundVendors_.find(backgroundVendor_) : backgroundVendors_.end();
    if (found != backgroundVendors_.end()) {
        for (const auto& set : found->second) {
            // The first set in load order that has the tile decides; later sets are not tried,
            // even if its texture turns out null.
            if (!set->hasTile(kind, index)) continue;
            texture = set->loadTileTexture(kind, index);
            break;
        }
    }
    irr::video::IVideoDriver* driver = context_->device ? context_->device->getVideoDriver() : nullptr;
    textures.put(index, std::make_unique<TextureEntry>(texture, driver));
    return texture;
}

// Gives the chart and background maps the same vendor keys, adding empty entries where one side
// lacks a vendor. Chart vendors A and B with background vendors B and C leave A, B and C in both.
// If the requested vendor had to be added to a side, it also becomes current there, with no sets
// behind it.
void ExtendedChart::secureVendorPointer(const std::string& vendor) {
    for (const auto& entry : chartVendors_) {
        if (backgroundVendors_.count(entry.first)) continue;
        backgroundVendors_[entry.first];
        if (entry.first == vendor) {
            backgroundVendor_ = vendor;
            hasBackgroundVendor_ = true;
        }
    }
    for (const auto& entry : backgroundVendors_) {
        if (chartVendors_.count(entry.first)) continue;
        chartVendors_[entry.first];
        if (entry.first == vendor) {
            currentVendor_ = vendor;
            hasCurrentVendor_ = true;
        }
    }
    // Rebuilt from the sorted map after both loops, so vendor positions follow name order and
    // include vendors that have only backgrounds.
    vendorNames_.clear();
    for (const auto& entry : chartVendors_) vendorNames_.push_back(entry.first);
}

void ExtendedChart::setWaitVisible(bool visible) {
    if (waitIndicator_) waitIndicator_->setVisible(visible);
}

// A callback given through setTileProgress takes precedence, and the indicator is then not
// updated. With neither present the answer is false.
bool ExtendedChart::reportTileProgress(const std::wstring& text, float progress) {
    if (tileProgress_) return tileProgress_(text, progress);
    return waitIndicator_ && waitIndicator_->update(text.c_str(), progress) != 0;
}

void ExtendedChart::dirtyCheckAndSync(bool force) {
    if (mipMapDirtyChecked_ && !force) return;
    // Set before the work, so a cancelled run is not repeated by the next unforced call.
    mipMapDirtyChecked_ = true;
    bool regenerated = false;
    for (const auto& entry : backgroundVendors_) {
        // secureVendorPointer can leave vendors without sets, for which front() would be
        // undefined.
        if (entry.second.empty()) continue;
        const std::string path = entry.second.front()->getTileFolder() + "dirty.ini";
        IniFile dirty(path);
        const bool isDirty = toInt(dirty.getValue("", "dirty")) != 0;
        if (!isDirty) continue;
        logMessage("Background map tiles marked dirty are rebuilt: " + path + "\n", 3, 0);
        setWaitVisible(true);
        if (context_->screen) {
            context_->screen->hidePanelControls();
            context_->screen->setMenuBarVisible(false);
        }
        regenerationCancelled_ = false;
        const bool completed = regenerateMipMaps(entry.second);
        if (context_->screen) context_->screen->setMenuBarVisible(true);
        setWaitVisible(false);
        // Leaving before the flag is written keeps the folder marked dirty, so a later forced call
        // or a new chart starts the rebuild again.
        if (!completed) return;
        dirty.setValue("", "dirty", "0");
        if (!dirty.save(path)) logMessage("Cannot write " + path + "\n", 3, 0);
        regenerated = true;
    }
    // The reload waits until the loop has ended, since unloading clears the map being iterated.
    // The vendor name is copied first because unloading clears that as well.
    if (!regenerated) return;
    const std::string vendor = getCurrentBackgroundVendor();
    unloadBackgrounds();
    loadBackgrounds(vendor);
}

// Removes the old generated tiles, then composes each kind separately and writes its index file. A
// failed index write is only logged and the result stays true; false means cancelled.
bool ExtendedChart::regenerateMipMaps(const BackgroundSets& sets) {
    if (sets.empty()) return true;
    for (const auto& set : sets)
        if (set->isGenerated()) set->removeGenerated();
    const VendorBackgrounds& first = *sets.front();
    // Each kind is composed from its own downloaded tiles; the first set's kind always gets its index file.
    std::set<std::int32_t> kinds{first.getKind()};
    // Generated sets add no kind of their own, as they are output of an earlier run and not a
    // source.
    for (const auto& set : sets)
        if (!set->isGenerated()) kinds.insert(set->getKind());
    // The composition needs the world grid even if no area tree has been built yet.
    if (!areas_) areas_ = std::make_unique<AreaTree>();
    irr::video::IVideoDriver* driver = context_->device ? context_->device->getVideoDriver() : nullptr;
    for (const std::int32_t kind : kinds) {
        // The set sorts the indices and removes repeats: tiles {9, 5} and {5, 2} from two sets
        // become 2, 5, 9.
        std::set<std::int32_t> downloaded;
        for (const auto& set : sets) {
            if (set->isGenerated() || set->getKind() != kind) continue;
            for (const std::int32_t index : set->getTileIndices()) downloaded.insert(index);
        }
        const std::vector<std::int32_t> indices(downloaded.begin(), downloaded.end());
        const MipMapResult result = buildMipMapLevels(
            indices, kComposedTileSize, first.getTileFolder() + tilePrefix(kind), *areas_, driver, kMipMapMessage,
            [this](const std::wstring& text, float progress) { return reportTileProgress(text, progress); }, indices);
        // Index files of kinds finished before the cancel stay written; this kind gets none.
        if (result.cancelled) {
            regenerationCancelled_ = true;
            return false;
        }
        const std::string path = imagesFolder_ + commonIndexName(first.getVendor(), kind, first.getKind());
        if (!writeBgFile(path, first.getVendor(), kind, true, result.composed))
            logMessage("Cannot write " + path + "\n", 3, 0);
    }
    context_->showMessageScreen(L"Please wait...");
    return true;
}

}  // namespace altivue
