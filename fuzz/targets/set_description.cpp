// A chart set's .sci description as the chart database judges it: a description cut inside its last line is
// refused, so no cut of a written description is taken with a vendor, location or area other than its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "charts/SubChart.h"
#include "core/IniFile.h"

using namespace altivue;

namespace {

constexpr const char* kKeys[] = {"Vendor", "Location", "AreaName", "Expires", "ChartVersion"};
// Every cut of a written description is tried up to this size; longer ones at a stride.
constexpr std::size_t kEveryCutUpTo = 1024;

IniFile parsed(const std::string& text) {
    IniFile ini;
    ini.parseText(text.c_str());
    return ini;
}

bool cutShort(const std::string& text) {
    return isCutShortDescription(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    cutShort(input);
    // The description as the installer writes it is whole.
    const std::string written = parsed(input).toString();
    fuzz::require(!cutShort(written), "a written description is not cut short");
    IniFile whole = parsed(written);
    const std::size_t stride = written.size() <= kEveryCutUpTo ? 1 : written.size() / 64;
    for (std::size_t cut = 1; cut < written.size(); cut += stride) {
        const std::string prefix = written.substr(0, cut);
        if (cutShort(prefix)) continue;
        IniFile kept = parsed(prefix);
        for (const char* key : kKeys)
            if (kept.hasKey("", key))
                fuzz::require(kept.getValue("", key) == whole.getValue("", key), "a kept cut keeps every value");
    }
    return 0;
}
