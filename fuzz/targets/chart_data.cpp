// A chart data set's index files: the first byte picks AreaLeafes.dat (even) or Names.dat (odd), the rest is
// the file. The first byte's upper seven bits less one give the set's element count (-1: unknown), which the
// leaves and the names are checked against.
// Damaged files are refused without harm; what a name index holds can be listed and searched; the entries
// sampled for a check against the elements are ones the file holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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
    const std::int32_t elementCount = (data[0] >> 1) - 1;
    if (data[0] % 2 == 0) {
        const std::vector<std::uint8_t> bytes(data + 1, data + size);
        AreaTree& tree = areaTree();
        for (const AreaTree::LeafEntry& entry : AreaTree::sampleAreaLeafes(bytes.data(), bytes.size(), 16))
            fuzz::require(tree.getLeaf(entry.cell) != nullptr, "a sampled entry names a leaf");
        const bool whole = tree.readAreaLeafes(bytes, 1, elementCount);
        fuzz::require(!whole || (!bytes.empty() && bytes[0] == 1), "a whole file has the version");
        const bool everyFiled = AreaTree::filesEveryElement(bytes.data(), bytes.size(), elementCount);
        fuzz::require(!everyFiled || elementCount <= 0 || (!bytes.empty() && bytes[0] == 1),
                      "leaves that file every element have the version");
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

    // The check of a set's names: ids beyond the set disagree, and every sampled entry is a name of the file.
    NameFileCheck check;
    check.idCount = elementCount;
    check.samples = 8;
    std::vector<std::pair<std::string, std::int32_t>> sampled;
    check.agrees = [&sampled](const std::string& text, std::int32_t id) {
        sampled.emplace_back(text, id);
        return true;
    };
    ByteReader checked(data + 1, size - 1);
    std::size_t checkedNodes = 0;
    std::size_t checkedIds = 0;
    bool disagrees = false;
    fuzz::require(NameTrie::measure(checked, checkedNodes, checkedIds, check, disagrees) == whole,
                  "the check finds the damage the walk finds");
    fuzz::require(sampled.size() <= check.samples, "no more samples than asked for");
    if (!whole) return 0;
    fuzz::require(checkedNodes == nodes && checkedIds == ids, "the check walks the whole file");
    for (const auto& [text, id] : sampled) {
        fuzz::require(names.contains(text), "a sampled name is in the file");
        const std::vector<std::int32_t> found = names.findPrefix(text, 0x7fffffff);
        fuzz::require(std::find(found.begin(), found.end(), id) != found.end(), "a sampled id is under its name");
    }
    if (elementCount >= 0 && !disagrees)
        for (std::int32_t id : names.getAllIds())
            fuzz::require(id < elementCount, "ids of agreeing names lie in the set or name custom elements");
    return 0;
}
