// A chart data set as the database reads it: ElementOffsets.dat and Elements.dat. The first two bytes give the
// length of the offset table's file (little-endian), the rest after it is the element file. Every offset is
// followed, whatever it points at; each element read whole must be safe to show.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ChartFuzzSupport.h"
#include "charts/ChartElementFactories.h"
#include "charts/SubChart.h"
#include "core/IniFile.h"

using namespace altivue;

namespace {

class Owner : public ISubChartOwner {
public:
    Owner() : factories_(createChartElementFactories(nullptr)) {}
    IChartElementFactory* getElementFactory(std::int32_t type) override {
        return type >= 0 && type < kChartElementTypeCount ? factories_[static_cast<std::size_t>(type)].get() : nullptr;
    }
    IChartElement* getElement(std::int32_t) override { return nullptr; }

private:
    std::vector<std::unique_ptr<IChartElementFactory>> factories_;
};

// A folder of this process for the two files.
const std::string& setFolder() {
    static const std::string folder = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string made = base + "/altivue-fuzz-set-" + std::to_string(getpid());
        mkdir(made.c_str(), 0700);
        return made;
    }();
    return folder;
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t offsetsSize = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string& folder = setFolder();
    writeFile(folder + "/ElementOffsets.dat", data + 2, offsetsSize);
    writeFile(folder + "/Elements.dat", data + 2 + offsetsSize, size - 2 - offsetsSize);

    static Owner owner;
    IniFile sci;
    sci.parseText(("Vendor = Fuzz\nAreaName = Set\nLocation = " + folder + "\n").c_str());
    SubChart set(&owner, sci, "/nonexistent/", 1);
    fuzz::require(set.getElementCount() >= 0 && static_cast<std::size_t>(set.getElementCount()) <= offsetsSize / 4,
                  "no more elements than offsets");
    // A table of version 2 whose size is not that of its count is damage, told before any element is read;
    // so is a count beyond 20 bits that the file does not hold (these files are too short for any such table).
    if (offsetsSize >= 8 && (data[2] | data[3] << 8 | data[4] << 16 | static_cast<std::uint32_t>(data[5]) << 24) == 2) {
        const std::uint32_t count = data[6] | data[7] << 8 | data[8] << 16 | static_cast<std::uint32_t>(data[9]) << 24;
        const bool fits = count <= 0x100000 && offsetsSize == 8 + 4 * static_cast<std::size_t>(count);
        const bool told = !set.takeDamagedFiles().empty();
        if (!fits) fuzz::require(told, "a table of the wrong size is told");
    }
    // A set refused for records that do not parse where its table points holds no elements.
    fuzz::require(!set.isRefused() || set.getElementCount() == 0, "a refused set holds no elements");
    for (std::int32_t i = -1; i <= set.getElementCount(); ++i) {
        std::unique_ptr<IChartElement> element = set.readElement(i);
        if (i < 0 || i == set.getElementCount()) fuzz::require(element == nullptr, "no element outside the table");
        if (!element) continue;
        fuzz::exerciseChartElement(*element);
    }
    return 0;
}
