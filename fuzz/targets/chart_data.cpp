// A chart data set's index files: the first byte picks AreaLeafes.dat (even) or Names.dat (odd), the rest is
// the file. For AreaLeafes.dat the first byte's upper seven bits less one give the set's element count (-1:
// unknown).
// Damaged files are refused without harm; what a name index holds can be listed and searched.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "charts/AreaTree.h"
#include "charts/NameTrie.h"
#include "core/ByteStream.h"

using namespace altivue;

namespace {

// Building the tree costs far more than reading a file, so one tree takes a few hundred files.
AreaTree& areaTree() {
    static std::unique_ptr<AreaTree> tree;
    static int uses = 0;
    if (!tree || ++uses % 256 == 0) tree = std::make_unique<AreaTree>();
    return *tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 0) {
        const std::vector<std::uint8_t> bytes(data + 1, data + size);
        AreaTree& tree = areaTree();
        const std::int32_t elementCount = (data[0] >> 1) - 1;
        const bool whole = tree.readAreaLeafes(bytes, 1, elementCount);
        fuzz::require(!whole || (!bytes.empty() && bytes[0] == 1), "a whole file has the version");
        // A cell named by the first record, made from the records that waited for it, and every element filed.
        if (size >= 6) tree.getLeaf(static_cast<std::int32_t>((data[2] | data[3] << 8 | data[4] << 16) % kAreaCount));
        std::vector<std::int32_t> all;
        tree.collectElements(0, all);
        return 0;
    }
    ByteReader probe(data + 1, size - 1);
    std::size_t nodes = 0;
    std::size_t ids = 0;
    const bool whole = NameTrie::measure(probe, nodes, ids);
    ByteReader in(data + 1, size - 1);
    NameTrie names;
    fuzz::require(names.load(in, nullptr) == whole, "the check of the bytes agrees with their load");
    fuzz::require(!whole || in.position() == probe.position(), "the check reads the bytes the load reads");
    const std::vector<std::string> keys = names.getAllKeys("");
    for (const std::string& key : keys) fuzz::require(names.contains(key), "a listed name is found");
    names.findPrefix("A", 100);
    return 0;
}
