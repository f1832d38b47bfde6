// The index file of background tile sets over any bytes: the fields read are well formed, and an index
// written from them reads back the same.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "charts/BackgroundTiles.h"

using namespace altivue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BgIndex index = parseBgIndex(std::string(reinterpret_cast<const char*>(data), size));
    fuzz::require(index.kind >= 0 && (index.kind <= 2 || index.kind == 4), "kind 0 to 2, or 4 when missing");
    fuzz::require(index.vendor.find('\n') == std::string::npos, "vendor is one line");
    for (const std::int32_t cell : index.indices) fuzz::require(cell >= 0, "cell indices are not negative");
    if (index.vendor.empty()) return 0;

    const std::int32_t kind = index.kind == 4 ? 2 : index.kind;
    const BgIndex back = parseBgIndex(formatBgIndex(index.vendor, kind, index.generated, index.indices));
    fuzz::require(back.vendor == index.vendor, "vendor reads back");
    fuzz::require(back.kind == kind, "kind reads back");
    fuzz::require(back.generated == index.generated, "flag reads back");
    fuzz::require(back.indices == index.indices, "cells read back");
    fuzz::require(!back.reserved.empty(), "reserved line is not empty");
    return 0;
}
