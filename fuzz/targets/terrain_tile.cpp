// Terrain files: the first byte picks a compressed height tile or a terrain index (.ti), the rest is the file.
// A tile is refused or gives at most its stated size; an index lists only what it holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "maps/TerrainIndex.h"
#include "maps/TerrainTile.h"

using namespace altivue;

namespace {

const std::string& indexPath() {
    static const std::string path = "/tmp/altivue-fuzz-" + std::to_string(::getpid()) + ".ti";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        constexpr std::int32_t kMax = 1 << 20;
        std::istringstream in(bytes);
        std::int32_t stated = 0, produced = 0;
        const auto tile = readCompressed(in, stated, kMax, produced);
        if (tile) {
            fuzz::require(stated > 0 && stated <= kMax, "size within the limit");
            fuzz::require(tile->size() == static_cast<std::size_t>(stated), "buffer of the stated size");
            fuzz::require(produced >= 0 && produced <= stated, "no more bytes than stated");
        }
        return 0;
    }
    std::FILE* file = std::fopen(indexPath().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::string name, trailer;
    const auto ids = readTerrainIndex(indexPath(), &name, &trailer);
    fuzz::require(ids.size() <= bytes.size() / 2 + 1, "no more ids than lines");
    std::remove(indexPath().c_str());
    return 0;
}
