/*
 * Serves one vendor's chart elements by index, by name and by position, out of chart sets on disk
 * and custom elements kept as ini files. At start the descriptions are read into sets per vendor;
 * then the area tree and the name trie are built for the current vendor, in that order, since
 * loading the custom elements at the end of the trie build files them in both. An index from 0 up
 * packs a set's position and an element number within it, while negative indices are custom
 * elements numbered from -1 without gaps. Lookups go through one element cache. Files that prove
 * damaged or foreign are collected along the way and reported once per set.
 */
#include "charts/ExtendedChart.h"

#include "charts/AirportElement.h"
#include "charts/DataFile.h"
#include "charts/IChartElementFactory.h"
#include "core/FileTree.h"
#include "core/Geo.h"
#include "core/IProgressCallback.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "ui/CMBox.h"
#include "ui/WaitIndicator.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

namespace altivue {

namespace {

constexpr double kMetresPerNauticalMile = 1852.0;
// Keeps the cosine used as a divisor in the radius search away from zero at the poles.
constexpr double kMaxCosineLatitude = 89.9;
constexpr double kLowMemoryShrink = 0.9;
// Share of the starting capacity below which low-memory handling does not shrink a cache: a cache
// of 1000 goes to 900, then 810, and stops at 400.
constexpr double kCacheFloorShare = 0.4;
constexpr const char* kOutdatedMessage = "Error: Chart data and/or Altivue Update required.\n";
constexpr const wchar_t* kLowMemoryText = L"Please wait: Device has low memory. Clearing caches...";
constexpr int kTerrainTileCacheCapacity = 22;
// Entries of a set's names and leaves compared with the elements they name at opening: enough to tell a file
// of another set, few enough that opening stays fast.
constexpr std::size_t kSampledNames = 16;
constexpr std::size_t kSampledLeaves = 16;

// Custom elements keep their indices as they are.
class CallbackForCustoms : public IIndexCorrectionCallback {
public:
    // The chart is borrowed, not owned, and must outlive the callback.
    explicit CallbackForCustoms(IChart* chart) : chart_(chart) {}
    void correctIndex(std::int32_t& out, std::int32_t local) override { out = local; }
    IChartElement* getElement(std::int32_t index) override { return chart_->getElement(index); }

private:
    IChart* chart_;
};

std::string withSlash(std::string folder) {
    // An empty folder stays empty, so that it does not turn into the root folder "/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Byte order with ASCII letters folded to lower case; a path that is a prefix of another comes first.
bool foldedLess(const std::string& a, const std::string& b) {
    // This order decides the position of each set within its vendor, and with it the indices of
    // its elements.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto fold = [](char c) {
            // Plain char may be signed; without the cast, bytes from 0x80 up would sort before the
            // ASCII letters.
            const auto u = static_cast<unsigned char>(c);
            return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
        };
        return fold(x) < fold(y);
    });
}

}  // namespace

// The files of the folder ending in the extension, in sub-chart order. Listed without changing the working
// directory.
std::vector<std::string> listChartFiles(const std::string& folder, const char* extension,
                                        std::vector<std::string>* misnamed, int* listError) {
    // The list error is written in either case, 0 meaning that the folder could be opened. Folders
    // that bear the extension go to the misnamed list, if the caller passes one, and never into
    // the result.
    std::vector<std::string> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (listError) *listError = error.value();
    if (error) {
        logMessage("Chart data folder cannot be listed: " + folder + ": " + error.message() + "\n", 3, 0);
        return files;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string path = it->path().string();
        if (!endsWith(path, extension)) continue;
        // An entry whose kind cannot be determined counts as a file here, so that the later
        // attempt to read it brings up the problem.
        if (!it->is_directory(error))
            files.push_back(path);
        else if (misnamed)
            misnamed->push_back(path);
    }
    std::sort(files.begin(), files.end(), foldedLess);
    if (misnamed) std::sort(misnamed->begin(), misnamed->end(), foldedLess);
    return files;
}

namespace {

// The name a set is told by: its vendor and area (or, without an area name, its folder).
std::string setName(const SubChart& set) {
    return set.getVendor() + " " + (set.getAreaName().empty() ? set.getLocation() : set.getAreaName());
}

bool isCutShort(const std::string& path) {
    // A file that does not open counts as not cut short; the caller has already dealt with
    // descriptions that cannot be loaded.
    const DataFile file(path);
    return file.isOpen() && isCutShortDescription(file.data(), file.size());
}

// Why a set's names or leaves are dropped.
constexpr const char* kNotTheElementsOfTheSet = "does not match Elements.dat";
constexpr const char* kNoDescription = "no description (.sci) names this set folder";

// Whether one of the element's names holds the text. Letters compare without case; bytes beyond ASCII only as
// such, since data and callers may upper-case them differently.
bool bearsName(IChartElement& element, const std::string& text) {
    // The match may start anywhere in the name, so "abc" is found in "XABC". A two-byte letter
    // beyond ASCII matches any other two such bytes, which can let a wrong name pass but does not
    // reject a right one over its case.
    const auto same = [](char a, char b) {
        const auto x = static_cast<unsigned char>(a);
        const auto y = static_cast<unsigned char>(b);
        if (x >= 0x80 || y >= 0x80) return x >= 0x80 && y >= 0x80;
        return std::toupper(x) == std::toupper(y);
    };
    const std::int32_t count = element.getNameCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string name = element.getName(i);
        if (std::search(name.begin(), name.end(), text.begin(), text.end(), same) != name.end()) return true;
    }
    return false;
}

bool fileMissing(const std::string& path) {
    // True only if the system says for certain that nothing is there. When the check itself fails,
    // for instance on a folder without access, the answer is false, so that callers do not take
    // the file for deleted.
    std::error_code error;
    return !std::filesystem::exists(path, error) && !error;
}

}  // namespace

ExtendedChart::ExtendedChart(ChartContext* context, bool startUp, IProgressCallback* progress, int elementCacheCapacity,
                             int textureCacheCapacity)
    : context_(context),
      factories_(context->getChartElementFactories()),
      elementCacheFloor_(static_cast<std::int32_t>(kCacheFloorShare * elementCacheCapacity)),
      cache_(std::max(elementCacheCapacity, 1)),
      textureCacheFloor_(static_cast<std::int32_t>(kCacheFloorShare * textureCacheCapacity)),
      mipMapDirtyChecked_(!startUp) {
    // Without a device, as when the chart runs with no window, there is no indicator and errors
    // only go to the log and the error list.
    if (context->device) waitIndicator_ = std::make_unique<WaitIndicator>(context);
    // The maps look up thousands of elements a frame, most of them the last frame's.
    cache_.setRelaxed(true);
    // A capacity of at least 1 is forced here as for the element cache, while the floors are
    // worked out from the capacity the caller passed.
    for (auto& textures : textureCaches_) textures = std::make_unique<TextureCache>(std::max(textureCacheCapacity, 1));
    context->fatalFileMissing(context->getFullPath("data/data.ini"));
    chartDataFolder_ = withSlash(context->getFullPath("ChartData/"));
    imagesFolder_ = withSlash(context->getFullPath("Images/"));
    customFolder_ = withSlash(context->getFullPath("customElements/"));
    // Must come last: loading reads the folder members set just above.
    init(startUp, progress);
}

ExtendedChart::~ExtendedChart() {
    // The cached elements and the trie, which was handed raw pointers to the sets, go before the
    // sets themselves.
    cache_.clear();
    trie_.reset();
    areas_.reset();
    chartVendors_.clear();
    unloadBackgrounds();
    terrainManager_.reset();
}

void ExtendedChart::runDevice() {
    // Irrlicht's run() handles the pending window events. It is called between the slow loading
    // steps so that the window keeps reacting.
    if (context_->device) context_->device->run();
}

void ExtendedChart::showError(const std::string& text) {
    // The text is kept as well as shown, so it is still available when there is no device to open
    // a box on.
    loadErrors_.push_back(text);
    logMessage(text, 3, 0);
    // The box stays until the user closes it; loading goes on meanwhile.
    if (context_->device) new CMBox(context_->device, toWide(text).c_str(), L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
}

void ExtendedChart::init(bool startUp, IProgressCallback* progress) {
    // The loading screen's steps, named in the log so that a start that hangs shows where.
    const auto step = [progress](const char* text) {
        if (!progress) return;
        progress->step();
        logMessage(text, 3, 0);
    };
    IniFile dataIni(context_->getFullPath("data/data.ini"));
    const std::string vendor = dataIni.getValue("", "Vendor");
    // Reads the sets and also builds the area tree and the trie, so searches have their data
    // before backgrounds and terrain are set up.
    loadSCIs(vendor);
    step("loadBackgrounds\n");
    loadBackgrounds(vendor);
    step("secureVendorPointer\n");
    secureVendorPointer(vendor);
    dirtyCheckAndSync(false);
    step("new TerrainManager\n");
    terrainManager_ =
        context_->createTerrainManager(context_->getFullPath("Terrain/"), startUp, 0, kTerrainTileCacheCapacity);
}

// A description that cannot be read, is cut short, or lacks the vendor or the location of the set's files,
// or whose set folder is missing, serves no set.
bool ExtendedChart::readSetDescription(const std::string& path, IniFile& sci) {
    // Damage is noted under the file's own name, since vendor and area may be just what the
    // description fails to give.
    const std::string name = std::filesystem::path(path).stem().string();
    if (!sci.load(path)) {
        const DataFile file(path);
        // The system's reason is given only if the file does not open. If it opens but does not
        // parse, the reason stays empty and the message says "is damaged".
        noteDamage(name, path, file.isOpen() ? std::string() : std::strerror(file.error()));
        return false;
    }
    if (!sci.hasKey("", "Vendor") || !sci.hasKey("", "Location") || isCutShort(path)) {
        noteDamage(name, path);
        return false;
    }
    const std::string location = sci.getValue("", "Location");
    // A location starting with a slash is taken as an absolute path, any other as relative to the
    // chart data folder.
    const std::string folder = !location.empty() && location[0] == '/' ? location : chartDataFolder_ + location;
    // Opening the folder, rather than asking whether it exists, also catches one that is there but
    // may not be listed.
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) {
        noteDamage(name, path, "its set folder " + location + ": " + std::strerror(errno));
        return false;
    }
    ::closedir(listing);
    return true;
}

void ExtendedChart::loadSCIs(const std::string& vendor) {
    std::vector<std::string> misnamed;
    int listError = 0;
    const std::vector<std::string> files = listChartFiles(chartDataFolder_, ".sci", &misnamed, &listError);
    // Without its folder no set is served: the pilot learns why the map and the search are empty.
    if (listError)
        showError(
            "Error: The chart data folder " +
            std::filesystem::path(chartDataFolder_).parent_path().filename().string() + " cannot be read (" +
            std::strerror(listError) +
            "): the map and name search show no chart data. Please check the folder or download the data again.\n");
    for (const std::string& path : misnamed) noteDamage(std::filesystem::path(path).stem().string(), path);
    // A folder that bears the extension counts as a description that could not be read, and so
    // also rules out the search for folders without one.
    bool everyDescriptionRead = misnamed.empty();
    std::set<std::string> described;  // the set folders the descriptions name
    bool outdated = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        IniFile sci;
        if (!readSetDescription(files[i], sci)) {
            everyDescriptionRead = false;
            continue;
        }
        // The vendor's entry is created here on its first readable description, so each vendor in
        // the map has at least one set.
        auto& sets = chartVendors_[sci.getValue("", "Vendor")];
        runDevice();
        // The size before the insertion becomes the set's number, which therefore equals its
        // position in the vector. Index decoding relies on this, so sets must not be reordered or
        // removed later.
        sets.push_back(std::make_unique<SubChart>(this, sci, chartDataFolder_, static_cast<std::int32_t>(sets.size())));
        SubChart& set = *sets.back();
        // Normalised like the folders it is compared with later, so that "a/./b" and "a/b" count
        // as the same folder.
        described.insert(std::filesystem::path(set.getLocation()).lexically_normal().string());
        noteDamage(set);
        outdated = outdated || set.isOutdated();
        if (set.isOversized())
            showError("Error: Chart data set " + set.getAreaName() + " has more than " +
                      intToString(kMaxElementsPerSet) + " elements and cannot be used.\n");
    }
    if (outdated) showError(kOutdatedMessage);
    // A damaged description may have named any folder; with every one read, a folder of set files that none
    // names lost its description.
    if (!listError && everyDescriptionRead) noteFoldersWithoutDescription(described);

    hasCurrentVendor_ = !chartVendors_.empty();
    // The requested vendor is used if it has sets, otherwise the first one in the map. This must
    // be settled before the tree and the trie are built, as both take their sets from the current
    // vendor.
    if (hasCurrentVendor_) currentVendor_ = chartVendors_.count(vendor) ? vendor : chartVendors_.begin()->first;

    buildAreaTree();
    runDevice();
    buildTrie();
    runDevice();
}

const std::vector<std::unique_ptr<SubChart>>* ExtendedChart::getCurrentSets() const {
    // Null means that there is no vendor to serve. Callers test for it and then work with custom
    // elements alone.
    if (!hasCurrentVendor_) return nullptr;
    const auto found = chartVendors_.find(currentVendor_);
    return found == chartVendors_.end() ? nullptr : &found->second;
}

// Whether the point element lies in the cell: the cells of a set's leaves hold its elements' points.
bool ExtendedChart::liesIn(IChartElement& element, std::int32_t cell) {
    IArea* area = areas_->getArea(cell);
    // Only elements with a single point can be judged. With an unknown cell, or an element of
    // several points, the answer is true, so that a set is not dropped without proof.
    if (!area || element.getPointCount() != 1) return true;
    const Vector2d p = element.getPoint(0);
    return area->contains(wrap360(p.X), foldLatitude(p.Y));
}

// Leaves of another set file elements where they do not lie; a sample of point elements shows it.
bool ExtendedChart::leavesMatchElements(SubChart& set, const std::uint8_t* data, std::size_t size) {
    // The sample is read straight from the set and not through the element cache, since the tree
    // is still being built. An element that cannot be read says nothing about the leaves and is
    // passed over; a single point outside its cell is enough to reject the file.
    for (const AreaTree::LeafEntry& entry : AreaTree::sampleAreaLeafes(data, size, kSampledLeaves)) {
        const std::unique_ptr<IChartElement> element = set.readElement(entry.local);
        if (element && !liesIn(*element, entry.cell)) return false;
    }
    return true;
}

void ExtendedChart::buildAreaTree() {
    areas_ = std::make_unique<AreaTree>();
    if (const auto* sets = getCurrentSets()) {
        // Skipped sets still use up their position: p is the upper part of the element indices and
        // must match the set's place in the vector.
        for (std::size_t p = 0; p < sets->size(); ++p) {
            runDevice();
            SubChart& set = *(*sets)[p];
            if (set.isOversized()) continue;
            // An outdated set's table is not read, so its count bounds nothing.
            const std::int32_t count = set.isOutdated() ? -1 : set.getElementCount();
            // Its leaves would name elements it does not hold, or (dropped) of another set.
            if (set.isUnreadable() || set.isRefused() || set.areLeavesDropped()) continue;
            const DataFile leaves(set.getAreaLeafesPath());
            if (!leaves.isOpen()) {
                // The three outcomes differ in weight: a file that does not open or is incomplete
                // is only noted, while one that belongs to another set also has its leaves marked
                // as dropped.
                noteDamage(setName(set), set.getAreaLeafesPath(), std::strerror(leaves.error()));
            } else if (!leavesMatchElements(set, leaves.data(), leaves.size())) {
                set.dropLeaves();
                noteDamage(setName(set), set.getAreaLeafesPath(), kNotTheElementsOfTheSet);
            } else if (!areas_->readAreaLeafes(leaves.data(), leaves.size(), static_cast<std::int32_t>(p), count) ||
                       !AreaTree::filesEveryElement(leaves.data(), leaves.size(), count)) {
                // A file cut between two records reads whole, but the elements of the lost records lie nowhere.
                noteDamage(setName(set), set.getAreaLeafesPath());
            }
            noteDamage(set);
        }
    }
}

void ExtendedChart::buildTrie() {
    // Needs the area tree to exist already, because the custom elements loaded at the end are
    // filed in both.
    trie_ = std::make_unique<NameTrie>();
    if (const auto* sets = getCurrentSets()) {
        for (const auto& set : *sets) {
            if (set->isOversized() || set->isUnreadable() || set->isRefused() || set->areNamesDropped()) continue;
            runDevice();
            // Names of another set lead to elements without them, or to none.
            NameFileCheck check;
            check.idCount = set->isOutdated() ? -1 : set->getElementCount();
            check.samples = kSampledNames;
            SubChart* subChart = set.get();
            // An element that cannot be read counts as agreeing, because it proves nothing about
            // the names file. The sample bypasses the element cache, as it does for the leaves.
            check.agrees = [subChart](const std::string& text, std::int32_t local) {
                const std::unique_ptr<IChartElement> element = subChart->readElement(local);
                return !element || bearsName(*element, text);
            };
            int openError = 0;
            bool disagrees = false;
            if (!trie_->loadFile(set->getNamesPath(), set.get(), &openError, &check, &disagrees)) {
                // Only a mismatch costs the set its names. A file that cannot be opened or is
                // damaged is noted without that mark.
                if (disagrees) set->dropNames();
                noteDamage(setName(*set), set->getNamesPath(),
                           disagrees   ? kNotTheElementsOfTheSet
                           : openError ? std::strerror(openError)
                                       : "");
            }
            noteDamage(*set);
        }
    }
    runDevice();
    loadCustomElements();
    // Reported only now, so that faults found in descriptions, leaves and names of one set end up
    // in a single message.
    reportDamage();
}

void ExtendedChart::noteFoldersWithoutDescription(const std::set<std::string>& described) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(chartDataFolder_, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path folder = it->path().lexically_normal();
        // A separate error variable for the checks on one entry: a folder that cannot be examined
        // is passed over, while an error in the listing itself ends the loop.
        std::error_code ignored;
        if (!it->is_directory(ignored) || described.count(folder.string()) ||
            !std::filesystem::exists(folder / "ElementOffsets.dat", ignored))
            continue;
        noteDamage(folder.filename().string(), folder.string(), kNoDescription);
    }
}

void ExtendedChart::dropNames(SubChart& set) {
    // A set is dropped and reported once, however many of its names turn out wrong. The trie keeps
    // the entries; findByName filters them out by the mark set here.
    if (set.areNamesDropped()) return;
    set.dropNames();
    noteDamage(setName(set), set.getNamesPath(), kNotTheElementsOfTheSet);
    noteDamage(set);
    reportDamage();
}

void ExtendedChart::dropLeaves(SubChart& set, std::int32_t subChart) {
    if (set.areLeavesDropped()) return;
    set.dropLeaves();
    // Unlike dropped names, the set's leaves are taken out of the tree at once. The mark is still
    // needed for searches that have already collected candidates from it.
    if (areas_) areas_->removeSubChart(subChart);
    noteDamage(setName(set), set.getAreaLeafesPath(), kNotTheElementsOfTheSet);
    noteDamage(set);
    reportDamage();
}

SubChart* ExtendedChart::setOf(std::int32_t index) {
    const auto* sets = getCurrentSets();
    // Bits 20 to 30 hold the set's position and the lower 20 bits the element within it. Index
    // 3145733 is 3 * 1048576 + 5, so element 5 of the set at position 3. Custom elements have
    // negative indices and give null.
    const std::size_t subChart = static_cast<std::size_t>((index >> 20) & 0x7ff);
    return index >= 0 && sets && subChart < sets->size() ? (*sets)[subChart].get() : nullptr;
}

void ExtendedChart::noteDamage(const std::string& setName, const std::string& path, const std::string& reason) {
    // A reason is the system's word on a file that cannot be read, which other file it does not match, or that
    // no description names the folder.
    const bool mismatch = reason.rfind("does not match", 0) == 0 || reason == kNoDescription;
    logMessage("Chart data set " + setName + ": " + path +
                   (reason.empty() ? " is damaged" : (mismatch ? " " : " cannot be read: ") + reason) + "\n",
               3, 0);
    damage_.push_back({setName, {path, reason}});
}

void ExtendedChart::noteDamage(SubChart& set) {
    // Brings the faults a set has recorded about its own files into the common list. Nothing is
    // shown until reportDamage runs.
    for (const ChartFileFault& fault : set.takeDamagedFiles()) noteDamage(setName(set), fault.path, fault.reason);
}

// One message per damaged set, naming it; a file already reported (unchanged since) is not reported again,
// also not by the charts of later configuration loads.
void ExtendedChart::reportDamage() {
    std::vector<Damage> damage;
    // Swapping empties the list, so the next report starts with new faults only.
    damage.swap(damage_);
    for (std::size_t i = 0; i < damage.size(); ++i) {
        const std::string& set = damage[i].set;
        // The first entry of a set gathers all the later ones, which are then skipped here.
        if (std::any_of(damage.begin(), damage.begin() + static_cast<std::ptrdiff_t>(i),
                        [&set](const Damage& earlier) { return earlier.set == set; }))
            continue;
        std::string files;
        bool known = true;
        for (const Damage& entry : damage) {
            if (entry.set != set) continue;
            files += (files.empty() ? "" : "; ") + std::filesystem::path(entry.file.path).filename().string();
            if (!entry.file.reason.empty()) files += ": " + entry.file.reason;
            // The call stands before "&& known" on purpose: the other way round, the first new
            // file would stop the rest from being registered, and they would be reported again
            // later.
            known = !context_->noteDamagedChartFile(entry.file.path) && known;
        }
        if (known) continue;
        showError("Error: Chart data set " + set + " is damaged (" + files +
                  "): name search and the map miss some or all of its elements. Please download it again.\n");
    }
}

IChartElementFactory* ExtendedChart::getElementFactory(std::int32_t type) {
    // Null for a type out of range, a missing factory table or an empty slot in it, so callers
    // need just one test.
    if (type < 0 || type >= kChartElementTypeCount || !factories_) return nullptr;
    return factories_[type];
}

IChartElement* ExtendedChart::getElement(irr::s32 index) {
    // The cache owns the elements and callers get a borrowed pointer, which must not be deleted or
    // kept across a call that clears the cache.
    if (IChartElement* cached = cache_.get(index)) return cached;
    std::unique_ptr<IChartElement> element;
    if (index < 0) {
        // With three custom elements the valid indices are -1 to -3. The count alone decides, so
        // the file need not be tested for first.
        if (index < -customCount_) return nullptr;
        element = loadCustomElement(index, false);
    } else {
        const auto* sets = getCurrentSets();
        const std::size_t subChart = static_cast<std::size_t>((index >> 20) & 0x7ff);
        if (!sets || subChart >= sets->size()) return nullptr;
        SubChart& set = *(*sets)[subChart];
        element = set.readElement(index & 0xfffff);
        if (!element) {
            // A failed read may have shown the set's files to be damaged. This happens long after
            // loading, so it is reported at once.
            noteDamage(set);
            reportDamage();
        }
    }
    if (!element) return nullptr;
    // Taken before the move, which leaves the smart pointer empty.
    IChartElement* result = element.get();
    cache_.put(index, std::move(element));
    return result;
}

std::uint32_t ExtendedChart::getElementCount() {
    std::uint32_t count = 0;
    if (const auto* sets = getCurrentSets())
        for (const auto& set : *sets) count += static_cast<std::uint32_t>(set->getElementCount());
    return count;
}

std::vector<std::int32_t> ExtendedChart::getAreasInRect(double west, double north, double east, double south,
                                                        double factor) {
    return areas_ ? areas_->getAreasInRect(west, north, east, south, factor) : std::vector<std::int32_t>();
}

std::vector<std::int32_t> ExtendedChart::getElementsInRadius(bool airportsOnly, double longitude, double latitude,
                                                             double radius) {
    const double r = radius * kMetresPerNauticalMile;
    const double h = r / kMetresPerDegree;
    const double cosLatitude = std::cos(toRadians(std::clamp(latitude, -kMaxCosineLatitude, kMaxCosineLatitude)));
    // A degree of longitude shrinks with the cosine of the latitude, so the box must be wider in
    // degrees than it is high: at 60 degrees the cosine is 0.5 and g is twice h.
    const double g = r / cosLatitude / kMetresPerDegree;
    std::vector<std::int32_t> candidates;
    std::vector<std::int32_t> cellOf;  // the cell each candidate was filed under
    for (std::int32_t cell :
         getAreasInRect(wrap360(longitude - g), wrap360(latitude + h), wrap180(longitude + g), latitude - h, 1.0)) {
        areas_->collectElements(cell, candidates);
        // Gives the candidates just added their cell and leaves the earlier ones alone: if the
        // list grew from 3 to 5, entries 3 and 4 get this cell. Both vectors must stay the same
        // length.
        cellOf.resize(candidates.size(), cell);
    }
    const auto dropped = [this](std::int32_t index) {
        const SubChart* set = setOf(index);
        return set && set->areLeavesDropped();
    };
    std::vector<std::int32_t> found;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::int32_t index = candidates[i];
        // Asked for each candidate, because an earlier one in this very loop may have caused its
        // set to be dropped.
        if (dropped(index)) continue;
        IChartElement* element = getElement(index);
        if (!element) continue;
        // Custom elements are exempt: the chart filed them itself, and they belong to no set that
        // could be dropped, so the dereference of setOf below needs this test.
        if (index >= 0 && !liesIn(*element, cellOf[i])) {
            dropLeaves(*setOf(index), (index >> 20) & 0x7ff);
            continue;
        }
        if (element->getType() == AIRPORT) {
            auto* airport = static_cast<AirportElement*>(element);
            // Private heliports are left out of each search, not just of those limited to
            // airports.
            if (airport->isPrivate && airport->heliport) continue;
        } else if (airportsOnly) {
            continue;
        }
        const Vector2d p = element->getPosition();
        // The cells cover at least a rectangle around the circle, so the true distance decides, in
        // metres on both sides.
        if (getDistance(longitude, latitude, p.X, p.Y) <= r) found.push_back(index);
    }
    // Elements accepted before their set was found out are removed here, so the result does not
    // depend on the order of the candidates.
    found.erase(std::remove_if(found.begin(), found.end(), dropped), found.end());
    return found;
}

void ExtendedChart::onLowMemory() {
    // Terrain is paused before the caches are touched and released only once they have shrunk.
    context_->pauseTerrainForLowMemory(terrainManager_.get());
    context_->showMessageScreen(kLowMemoryText);
    cache_.clear();
    // Each call takes a tenth off the capacity until the floor is reached, so repeated shortages
    // leave room for other data without disabling the cache.
    cache_.setCapacity(
        std::max(elementCacheFloor_, static_cast<std::int32_t>(cache_.getCapacity() * kLowMemoryShrink)));
    cache_.shrinkToCapacity();
    for (auto& textures : textureCaches_) {
        textures->clear();
        textures->setCapacity(
            std::max(textureCacheFloor_, static_cast<std::int32_t>(textures->getCapacity() * kLowMemoryShrink)));
        textures->shrinkToCapacity();
    }
    context_->releaseTerrainAfterLowMemory(terrainManager_.get());
}

void ExtendedChart::clearCaches() {
    cache_.clear();
    for (auto& textures : textureCaches_) textures->clear();
}

// Each element found is checked to bear the name: a set whose names lead elsewhere loses them all.
std::vector<std::int32_t> ExtendedChart::findByName(const std::string& prefix, std::int32_t limit) {
    if (!trie_) return {};
    std::vector<std::int32_t> found = trie_->findPrefix(prefix, limit);
    const auto dropped = [this](std::int32_t index) {
        const SubChart* set = setOf(index);
        return set && set->areNamesDropped();
    };
    // Custom names were filed by the chart itself and need no check. Once a set is dropped its
    // other hits are passed over, which saves reading their elements.
    for (std::int32_t index : found) {
        if (index < 0 || dropped(index)) continue;
        IChartElement* element = getElement(index);
        if (element && !bearsName(*element, prefix)) dropNames(*setOf(index));
    }
    // Also removes hits that came before the one that gave the set away. The result can thus be
    // shorter than the limit even if more names match.
    found.erase(std::remove_if(found.begin(), found.end(), dropped), found.end());
    return found;
}

std::string ExtendedChart::getVendorName(std::int32_t position) {
    if (position < 0 || position >= getVendorCount()) return std::string();
    return vendorNames_[static_cast<std::size_t>(position)];
}

std::string ExtendedChart::getCurrentVendorName() {
    return hasCurrentVendor_ ? currentVendor_ : "n/A";
}

std::int32_t ExtendedChart::getCurrentVendorIndex() {
    const std::string current = getCurrentVendorName();
    for (std::int32_t i = 0; i < getVendorCount(); ++i)
        if (getVendorName(i) == current) return i;
    // Reached if there is no current vendor or its name is not in the list of vendor names.
    return -1;
}

void ExtendedChart::selectVendor(std::int32_t position) {
    if (getCurrentVendorIndex() == position) return;
    const std::string name = getVendorName(position);
    // A vendor without sets cannot be selected; the current one then stays with all its data.
    if (!chartVendors_.count(name)) return;
    // If the new vendor has no backgrounds, those selected before stay in use.
    if (backgroundVendors_.count(name)) {
        backgroundVendor_ = name;
        hasBackgroundVendor_ = true;
    }
    context_->clearProcedures();
    // The same index means another element under another vendor, so cached elements must go before
    // the switch, together with the tree and the trie that hold the old indices.
    clearCaches();
    areas_.reset();
    trie_.reset();
    currentVendor_ = name;
    hasCurrentVendor_ = true;
    buildAreaTree();
    // Loads the custom elements again as well, since they were filed in the tree and trie just
    // discarded.
    buildTrie();
}

// Custom elements.

std::string ExtendedChart::getCustomElementPath(std::int32_t index) const {
    // The sign is part of the name: index -3 is stored in "e-3.ini".
    return customFolder_ + "e" + intToString(index) + ".ini";
}

std::unique_ptr<IChartElement> ExtendedChart::createCustomElement(IniFile& ini) {
    const std::string type = ini.getValue("", "Type");
    // The type is stored by its name, which is compared with each factory's. An unknown type gives
    // null.
    for (std::int32_t i = 0; i < kChartElementTypeCount; ++i) {
        IChartElementFactory* factory = getElementFactory(i);
        if (!factory || factory->getTypeName() != type) continue;
        // Lives only until this method returns, so an element must not hold on to it.
        CallbackForCustoms callback(this);
        std::unique_ptr<IChartElement> element = factory->createElement(&callback);
        element->readIni(ini);
        return element;
    }
    return nullptr;
}

std::unique_ptr<IChartElement> ExtendedChart::loadCustomElement(std::int32_t index, bool testFirst) {
    const std::string path = getCustomElementPath(index);
    // Testing first lets the loading loop find the end of the numbering without parsing a file
    // that is not there.
    if (testFirst && !fileExists(path)) return nullptr;
    IniFile ini(path);
    return createCustomElement(ini);
}

void ExtendedChart::addNamesToTrie(IChartElement& element, std::int32_t index) {
    if (!trie_) return;
    const std::int32_t count = element.getNameCount();
    // Names are filed in upper case, and an element with several names gets an entry for each
    // under the same index.
    for (std::int32_t i = 0; i < count; ++i) trie_->insert(toUpper(element.getName(i)), index);
}

void ExtendedChart::fileCustomElement(IChartElement& element, std::int32_t index) {
    if (areas_) areas_->insertElement(0, element, index);
}

void ExtendedChart::unfileIndex(std::int32_t index) {
    if (areas_) areas_->removeElement(index);
    if (trie_) trie_->removeId(index);
}

void ExtendedChart::loadCustomElements() {
    customCount_ = 0;
    // Stops at the first number that gives no element. With e-1, e-2 and e-4 present the count is
    // 2 and e-4 is not loaded; the next new element becomes -3, and the one after that finds e-4
    // in its way, which writeCustomFile handles.
    for (std::int32_t index = -1;; --index) {
        std::unique_ptr<IChartElement> element = loadCustomElement(index, true);
        if (!element) break;
        addNamesToTrie(*element, index);
        fileCustomElement(*element, index);
        // The cache may drop the element later; getElement then reads it again from its file.
        cache_.put(index, std::move(element));
        ++customCount_;
    }
}

bool ExtendedChart::writeCustomFile(IniFile& ini, std::int32_t index) {
    const std::string path = getCustomElementPath(index);
    // Only a new element, one past the last, is protected this way. For an index in use the
    // existing file is the element's own and is meant to be replaced.
    if (index == -(customCount_ + 1) && fileExists(path)) {
        // A file beyond a gap in the numbering was never loaded: keep it under another name instead of
        // overwriting it.
        std::string aside = path + ".unloaded";
        // Looks for a free name so that files kept earlier survive too: ".unloaded", then
        // ".unloaded1", ".unloaded2" and so on.
        for (int n = 1; fileExists(aside); ++n) aside = path + ".unloaded" + intToString(n);
        if (std::rename(path.c_str(), aside.c_str()) != 0) {
            logMessage("Custom element file " + path + " cannot be moved aside: " + std::strerror(errno) + "\n", 3, 0);
            // False means that nothing was written, and callers then leave count, tree and trie as
            // they are.
            return false;
        }
        logMessage("Custom element file " + path + " was not loaded; kept as " + aside + "\n", 3, 0);
    }
    if (!ini.save(path)) logMessage("Custom element file " + path + " cannot be written\n", 3, 0);
    return true;
}

// Takes ownership of the element whatever the outcome, so the caller must not delete it. Returns
// the new index, which is negative, or 0 if nothing was added.
std::int32_t ExtendedChart::addCustomElement(IChartElement* element) {
    if (!element) return 0;
    const std::int32_t index = -(customCount_ + 1);
    IniFile ini;
    element->writeIni(ini);
    if (!writeCustomFile(ini, index)) {
        delete element;  // the chart took it over
        return 0;
    }
    ++customCount_;
    fileCustomElement(*element, index);
    cache_.put(index, std::unique_ptr<IChartElement>(element));
    return index;
}

std::int32_t ExtendedChart::appendCustomElement(IniFile& ini) {
    const std::int32_t index = -(customCount_ + 1);
    saveCustomElement(ini, index);
    return index;
}

void ExtendedChart::saveCustomElement(IniFile& ini, std::int32_t index) {
    // Allows the existing indices and the one just past them, which appends: with a count of 2,
    // that is -1 to -3. Anything else would leave a gap in the numbering.
    if (index >= 0 || index < -(customCount_ + 1)) return;
    if (!writeCustomFile(ini, index)) return;
    // Built only to file its position and names, and gone when the method returns. Later lookups
    // load it from the file written above.
    std::unique_ptr<IChartElement> element = createCustomElement(ini);
    if (!element) return;
    if (index == -(customCount_ + 1)) {
        ++customCount_;
        fileCustomElement(*element, index);
        addNamesToTrie(*element, index);
        return;
    }
    // The cache may still hold the old version. The old entries must also go before the new ones
    // are filed, because unfileIndex works by index alone and would remove both.
    cache_.clear();
    unfileIndex(index);
    fileCustomElement(*element, index);
    addNamesToTrie(*element, index);
}

void ExtendedChart::deleteCustomElement(std::int32_t index) {
    if (index >= 0 || index < -customCount_) return;
    const std::string path = getCustomElementPath(index);
    const std::int32_t last = -customCount_;
    if (index == last) {
        // A file that is already gone counts as deleted, so the element can still be removed from
        // the chart.
        if (std::remove(path.c_str()) != 0 && !fileMissing(path)) {
            logMessage("Custom element file " + path + " cannot be deleted: " + std::strerror(errno) + "\n", 3, 0);
            return;
        }
        cache_.clear();
        unfileIndex(index);
        --customCount_;
        return;
    }
    // The last element takes the index's place. The old file is only moved aside until the move succeeded,
    // so a failure leaves every file and the count as they were.
    const std::string lastPath = getCustomElementPath(last);
    const std::string aside = path + ".deleting";
    const bool hadFile = std::rename(path.c_str(), aside.c_str()) == 0;
    if (!hadFile && !fileMissing(path)) {
        logMessage("Custom element file " + path + " cannot be deleted: " + std::strerror(errno) + "\n", 3, 0);
        return;
    }
    if (std::rename(lastPath.c_str(), path.c_str()) != 0) {
        logMessage("Custom element file " + lastPath + " cannot be renamed: " + std::strerror(errno) + "\n", 3, 0);
        // Puts the element's own file back, so that it is found under its index again.
        if (hadFile) std::rename(aside.c_str(), path.c_str());
        return;
    }
    // A file left behind here does no harm to the numbering, since its name ends in ".deleting"
    // and is not one the loading loop looks for.
    if (hadFile && std::remove(aside.c_str()) != 0)
        logMessage("Custom element file " + aside + " cannot be deleted\n", 3, 0);
    cache_.clear();
    unfileIndex(index);
    // The moved element still has entries under its old number, which would otherwise point past
    // the new count.
    unfileIndex(last);
    --customCount_;
    // Read from its new file name and filed under the index it has taken over. If the file gives
    // no element, nothing is filed for it.
    if (std::unique_ptr<IChartElement> moved = loadCustomElement(index, true)) {
        fileCustomElement(*moved, index);
        addNamesToTrie(*moved, index);
    }
}

}  // namespace altivue
