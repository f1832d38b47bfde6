#pragma once
// One installed chart data set: its .sci description, its offset table and its element file.

#include "charts/IIndexCorrectionCallback.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class IChartElement;
class IChartElementFactory;
class IniFile;

// A file of a data set found damaged or unreadable.
struct ChartFileFault {
    std::string path;
    // Why it cannot be read, in the system's words, or "does not match" and the file of the set it disagrees
    // with; empty when its bytes are damaged.
    std::string reason;
};

// What a data set needs of its chart.
class ISubChartOwner {
public:
    virtual ~ISubChartOwner() = default;
    virtual IChartElementFactory* getElementFactory(std::int32_t type) = 0;
    virtual IChartElement* getElement(std::int32_t index) = 0;
};

// Whether a set description's bytes end inside a line: descriptions are written line by line, each line
// ended, so such a file was cut in its last field ("Vendor = Ve" would move the set to another vendor).
bool isCutShortDescription(const std::uint8_t* data, std::size_t size);

class SubChart : public IIndexCorrectionCallback {
public:
    // chartDataFolder is the full path of the ChartData folder, ending in "/".
    SubChart(ISubChartOwner* chart, IniFile& sci, const std::string& chartDataFolder, std::int32_t number);
    ~SubChart() override;
    SubChart(const SubChart&) = delete;
    SubChart& operator=(const SubChart&) = delete;

    void correctIndex(std::int32_t& out, std::int32_t local) override;
    IChartElement* getElement(std::int32_t index) override;

    // A new element read from the set, or null: index out of range, missing file, unknown type or a
    // damaged record (logged).
    std::unique_ptr<IChartElement> readElement(std::int32_t local);

    std::string getNamesPath() const { return location_ + "/Names.dat"; }
    std::string getAreaLeafesPath() const { return location_ + "/AreaLeafes.dat"; }
    const std::string& getLocation() const { return location_; }
    const std::string& getVendor() const { return vendor_; }
    const std::string& getAreaName() const { return areaName_; }
    std::int32_t getChartVersion() const { return chartVersion_; }
    std::uint32_t getExpiryYear() const { return expiryYear_; }
    // The offset table has a version other than 2.
    bool isOutdated() const { return outdated_; }
    // The set numbers more elements than a global index can address; it holds none.
    bool isOversized() const { return oversized_; }
    // The offset table cannot be read (missing, no rights): the set holds no elements, so its names and
    // leaves would lead nowhere.
    bool isUnreadable() const { return unreadable_; }
    // The offset table and the element file are of different sets (several sampled records do not parse):
    // the set holds no elements.
    bool isRefused() const { return refused_; }
    // The set's names or leaves were found to name elements of another set: they are no longer served.
    bool areNamesDropped() const { return namesDropped_; }
    bool areLeavesDropped() const { return leavesDropped_; }
    void dropNames() { namesDropped_ = true; }
    void dropLeaves() { leavesDropped_ = true; }
    std::int32_t getElementCount() const { return static_cast<std::int32_t>(offsets_.size()); }
    // The files of the set found damaged or unreadable since the last call: the offset table or element
    // file missing or without rights, the table cut or with bytes after it, offsets beyond the element
    // file, records that cannot be read. Each file is given once.
    std::vector<ChartFileFault> takeDamagedFiles();

private:
    void readOffsets(const std::string& path);
    void checkOffsets();
    void checkRecords();
    // The element of the record, or null when it does not parse (damaged is then set) or is of a type without
    // a factory.
    std::unique_ptr<IChartElement> parseRecord(std::int32_t local, bool& damaged);
    void noteDamage(const std::string& file, const std::string& reason = std::string());
    std::size_t recordSizeHint(std::uint32_t offset) const;

    ISubChartOwner* chart_;
    std::int32_t number_;
    std::uint32_t expiryDay_ = 0;
    std::uint32_t expiryMonth_ = 0;
    std::uint32_t expiryYear_ = 0;
    std::int32_t chartVersion_ = 0;
    std::string vendor_;
    std::string areaName_;
    std::string location_;
    bool outdated_ = false;
    bool oversized_ = false;
    bool unreadable_ = false;
    bool refused_ = false;
    bool namesDropped_ = false;
    bool leavesDropped_ = false;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint32_t> sortedOffsets_;  // to bound each record by the next one
    std::FILE* elements_ = nullptr;
    std::uint64_t elementsSize_ = 0;
    int elementsError_ = 0;  // errno of the element file's failed open
    std::vector<std::uint8_t> buffer_;
    std::vector<ChartFileFault> damagedFiles_;  // noted, not yet taken
    std::vector<std::string> toldFiles_;        // noted once already
};

}  // namespace altivue
