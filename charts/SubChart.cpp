#include "charts/SubChart.h"

#include "charts/DataFile.h"
#include "charts/IChartElement.h"
#include "charts/IChartElementFactory.h"
#include "core/ByteStream.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace altivue {

namespace {

constexpr std::int32_t kOffsetTableVersion = 2;
constexpr std::uint32_t kNoExpiryYear = 2999;
// A record whose end is not bounded by a following record is read in at most this many bytes.
constexpr std::size_t kMaxRecordBytes = 64u << 20;
// Records read at opening, spread over the table, to tell an element file of another set. One damaged record
// among them is just that record's damage; more, or half of a small set's, mean the table and the file do
// not belong together.
constexpr std::int32_t kSampledRecords = 9;
constexpr std::int32_t kMaxFailedSamples = 1;

}  // namespace

bool isCutShortDescription(const std::uint8_t* data, std::size_t size) {
    return size > 0 && data[size - 1] != '\n';
}

SubChart::SubChart(ISubChartOwner* chart, IniFile& sci, const std::string& chartDataFolder, std::int32_t number)
    : chart_(chart), number_(number) {
    const std::string expires = sci.getValue("", "Expires");
    const std::vector<std::string> parts = split(expires, '/');
    if (expires == "-") {
        expiryYear_ = expiryMonth_ = expiryDay_ = 0;
    } else if (parts.size() == 3) {
        expiryYear_ = static_cast<std::uint32_t>(toInt(parts[0]));
        expiryMonth_ = static_cast<std::uint32_t>(toInt(parts[1]));
        expiryDay_ = static_cast<std::uint32_t>(toInt(parts[2]));
    } else {
        expiryYear_ = kNoExpiryYear;
        expiryMonth_ = expiryDay_ = 1;
    }
    chartVersion_ = toInt(sci.getValue("", "ChartVersion"));
    vendor_ = sci.getValue("", "Vendor");
    areaName_ = sci.getValue("", "AreaName");

    const std::string location = sci.getValue("", "Location");
    if (location.empty())
        location_.clear();
    else if (location[0] == '/')
        location_ = location;
    else
        location_ = chartDataFolder + location;
    if (!location_.empty() && location_.back() == '/') location_.pop_back();

    readOffsets(location_ + "/ElementOffsets.dat");
    elements_ = std::fopen((location_ + "/Elements.dat").c_str(), "rb");
    if (!elements_) elementsError_ = errno;
    if (elements_ && std::fseek(elements_, 0, SEEK_END) == 0) {
        const long size = std::ftell(elements_);
        elementsSize_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
    checkOffsets();
    checkRecords();
}

void SubChart::noteDamage(const std::string& file, const std::string& reason) {
    const std::string path = location_ + "/" + file;
    if (std::find(toldFiles_.begin(), toldFiles_.end(), path) != toldFiles_.end()) return;
    toldFiles_.push_back(path);
    damagedFiles_.push_back({path, reason});
}

std::vector<ChartFileFault> SubChart::takeDamagedFiles() {
    std::vector<ChartFileFault> files;
    files.swap(damagedFiles_);
    return files;
}

// An element file shorter than the table says was cut: the records beyond its end are lost.
void SubChart::checkOffsets() {
    if (!elements_ && !outdated_ && !oversized_) {
        logMessage(
            "Chart data set " + location_ + ": Elements.dat cannot be read: " + std::strerror(elementsError_) + "\n", 3,
            0);
        noteDamage("Elements.dat", std::strerror(elementsError_));
        return;
    }
    if (offsets_.empty()) return;
    const bool beyond = !elements_ || (!sortedOffsets_.empty() && sortedOffsets_.back() >= elementsSize_);
    if (!beyond) return;
    // Either file may be the damaged one: a cut element file or an offset changed beyond its end.
    logMessage("Chart data set " + location_ + ": Elements.dat is missing or shorter than its offset table\n", 3, 0);
    noteDamage("ElementOffsets.dat");
    noteDamage("Elements.dat");
}

void SubChart::checkRecords() {
    const auto count = static_cast<std::int32_t>(offsets_.size());
    if (!elements_ || count == 0) return;
    const std::int32_t samples = std::min(count, kSampledRecords);
    std::int32_t failed = 0;
    for (std::int32_t k = 0; k < samples; ++k) {
        const auto local =
            static_cast<std::int32_t>(static_cast<std::int64_t>(k) * (count - 1) / std::max(samples - 1, 1));
        bool damaged = false;
        parseRecord(local, damaged);
        if (damaged) ++failed;
    }
    if (failed <= kMaxFailedSamples && 2 * failed < samples) return;
    logMessage("Chart data set " + location_ + ": " + intToString(failed) + " of " + intToString(samples) +
                   " sampled elements cannot be read: ElementOffsets.dat and Elements.dat do not match; refused\n",
               3, 0);
    refused_ = true;
    offsets_.clear();
    sortedOffsets_.clear();
    noteDamage("ElementOffsets.dat", "does not match Elements.dat");
    noteDamage("Elements.dat", "does not match ElementOffsets.dat");
}

SubChart::~SubChart() {
    if (elements_) std::fclose(elements_);
}

void SubChart::readOffsets(const std::string& path) {
    const DataFile file(path);
    if (!file.isOpen()) {
        unreadable_ = true;
        logMessage("Chart data set " + path + " cannot be read: " + std::strerror(file.error()) + "\n", 3, 0);
        noteDamage("ElementOffsets.dat", std::strerror(file.error()));
        return;
    }
    ByteReader in(file.data(), file.size());
    const std::int32_t version = in.s32();
    if (!in.ok()) {
        noteDamage("ElementOffsets.dat");  // too short for its version
        return;
    }
    if (version != kOffsetTableVersion) {
        outdated_ = true;
        return;
    }
    std::int32_t count = in.s32();
    if (!in.ok() || count < 0) {
        // Cut before its count, or a count no table can have.
        noteDamage("ElementOffsets.dat");
        count = 0;
    }
    // A count the file does not hold is damage, however large: only a whole table is judged by its size.
    if (static_cast<std::size_t>(count) > in.remaining() / 4) {
        logMessage("Chart data set " + path + " is cut off: " + intToString(count) + " offsets announced, " +
                       intToString(static_cast<std::int32_t>(in.remaining() / 4)) + " present\n",
                   3, 0);
        count = static_cast<std::int32_t>(in.remaining() / 4);
        noteDamage("ElementOffsets.dat");
    } else if (in.remaining() != static_cast<std::size_t>(count) * 4) {
        logMessage("Chart data set " + path + " has bytes after its " + intToString(count) + " offsets\n", 3, 0);
        noteDamage("ElementOffsets.dat");
    }
    if (count > kMaxElementsPerSet) {
        // Local indices have 20 bits: more elements would collide with those of the next set.
        oversized_ = true;
        logMessage("Chart data set " + path + " holds " + intToString(count) + " elements, more than " +
                       intToString(kMaxElementsPerSet) + ": refused\n",
                   3, 0);
        return;
    }
    offsets_.resize(static_cast<std::size_t>(count));
    for (std::uint32_t& offset : offsets_) offset = in.u32();
    sortedOffsets_ = offsets_;
    std::sort(sortedOffsets_.begin(), sortedOffsets_.end());
    sortedOffsets_.erase(std::unique(sortedOffsets_.begin(), sortedOffsets_.end()), sortedOffsets_.end());
}

void SubChart::correctIndex(std::int32_t& out, std::int32_t local) {
    out = local < 0 ? local : makeGlobalIndex(number_, local);
}

IChartElement* SubChart::getElement(std::int32_t index) {
    return chart_->getElement(index);
}

std::size_t SubChart::recordSizeHint(std::uint32_t offset) const {
    const auto next = std::upper_bound(sortedOffsets_.begin(), sortedOffsets_.end(), offset);
    const std::uint64_t end = next != sortedOffsets_.end() && *next < elementsSize_ ? *next : elementsSize_;
    return static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, kMaxRecordBytes));
}

std::unique_ptr<IChartElement> SubChart::readElement(std::int32_t local) {
    bool damaged = false;
    std::unique_ptr<IChartElement> element = parseRecord(local, damaged);
    if (damaged) {
        logMessage("Chart data set " + location_ + ": element " + intToString(local) + " is damaged and skipped\n", 3,
                   0);
        noteDamage("Elements.dat");
    }
    return element;
}

std::unique_ptr<IChartElement> SubChart::parseRecord(std::int32_t local, bool& damaged) {
    damaged = false;
    if (local < 0 || local >= getElementCount() || !elements_) return nullptr;
    const std::uint32_t offset = offsets_[static_cast<std::size_t>(local)];
    if (offset >= elementsSize_) return nullptr;
    const std::size_t rest = static_cast<std::size_t>(std::min<std::uint64_t>(elementsSize_ - offset, kMaxRecordBytes));
    std::size_t size = recordSizeHint(offset);
    for (;;) {
        // Every read starts from a clean stream, so one bad record cannot spoil the ones after it.
        std::clearerr(elements_);
        buffer_.resize(size);
        if (std::fseek(elements_, static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fread(buffer_.data(), 1, size, elements_) != size)
            break;
        ByteReader in(buffer_.data(), size);
        const std::int32_t type = in.s32();
        IChartElementFactory* factory = chart_->getElementFactory(type);
        if (!in.ok() || type < 0 || type >= kChartElementTypeCount) break;  // no record starts so
        if (!factory) return nullptr;
        std::unique_ptr<IChartElement> element = factory->createElement(this);
        element->readBinary(in);
        if (in.ok()) return element;
        if (size >= rest) break;
        size = rest;  // the record runs past the next one's start: read up to the end of the file
    }
    damaged = true;
    return nullptr;
}

}  // namespace altivue
