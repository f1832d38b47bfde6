// The name trie: insertion, the prefix search and its limit rule, removal, and Names.dat.

#include "charts/IIndexCorrectionCallback.h"
#include "charts/NameTrie.h"
#include "core/ByteStream.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <gtest/gtest.h>

using namespace altivue;

namespace {

using Ids = std::vector<std::int32_t>;

class AddOffset : public IIndexCorrectionCallback {
public:
    void correctIndex(std::int32_t& out, std::int32_t local) override { out = makeGlobalIndex(1, local); }
    IChartElement* getElement(std::int32_t) override { return nullptr; }
};

std::vector<std::uint8_t> namesFile(const std::vector<std::pair<std::string, std::int32_t>>& names) {
    chartgen::TrieNode root;
    for (const auto& entry : names) root.add(entry.first, entry.second);
    chartgen::Bytes bytes;
    root.write(bytes);
    return bytes.data;
}

}  // namespace

TEST(NameTrieTest, PrefixSearchAndItsLimit) {
    NameTrie trie;
    trie.insert("EDDF", 1);
    trie.insert("EDDK", 2);
    EXPECT_EQ(trie.getPassCount(), 2);
    struct Case {
        const char* prefix;
        std::int32_t limit;
        Ids expected;
    };
    for (const Case& c : {Case{"EDD", 5, {1, 2}}, Case{"EDD", 2, {1, 2}}, Case{"EDD", 1, {}}, Case{"EDDF", 0, {1}},
                          Case{"EDDX", 9, {}}, Case{"", 9, {1, 2}}})
        EXPECT_EQ(trie.findPrefix(c.prefix, c.limit), c.expected) << c.prefix << " " << c.limit;
    EXPECT_TRUE(trie.contains("EDDF"));
    EXPECT_FALSE(trie.contains("EDD"));
    EXPECT_FALSE(trie.contains(""));
}

TEST(NameTrieTest, RepeatsRemovalAndKeys) {
    NameTrie trie;
    trie.insert("EDDF", 1);
    trie.insert("EDDF", 1);
    trie.insert("EDDK", 2);
    EXPECT_EQ(trie.getAllIds(), (Ids{1, 1, 2}));
    EXPECT_FALSE(trie.removeId(1));
    EXPECT_FALSE(trie.contains("EDDF"));
    // Pass counts stay: 3 insertions passed EDD.
    EXPECT_EQ(trie.findPrefix("EDD", 2), Ids{});
    EXPECT_EQ(trie.findPrefix("EDD", 3), Ids{2});
    EXPECT_TRUE(trie.removeId(2));

    NameTrie tiles;
    tiles.insert("7", 1);
    tiles.insert("123", 2);
    EXPECT_EQ(tiles.getAllKeys("vfr_"), (std::vector<std::string>{"vfr_123", "vfr_7"}));
    tiles.insert("", 3);
    EXPECT_TRUE(tiles.contains(""));
}

TEST(NameTrieTest, HighBytesSortBeforeAscii) {
    NameTrie trie;
    trie.insert("A", 1);
    trie.insert("\xC4", 2);
    EXPECT_EQ(trie.getAllIds(), (Ids{2, 1}));
}

TEST(NameTrieTest, LoadsAndMergesNamesFiles) {
    const std::vector<std::uint8_t> first = namesFile({{"EDDF", 0}, {"EDDK", 5}});
    const std::vector<std::uint8_t> second = namesFile({{"EDDF", 7}});
    NameTrie trie;
    AddOffset callback;
    ByteReader in1(first.data(), first.size());
    ASSERT_TRUE(trie.load(in1, &callback));
    EXPECT_TRUE(in1.atEnd());
    ByteReader in2(second.data(), second.size());
    ASSERT_TRUE(trie.load(in2, nullptr));
    EXPECT_EQ(trie.findPrefix("EDDF", 0), (Ids{1 << 20, 7}));
    EXPECT_EQ(trie.findPrefix("EDDK", 0), (Ids{(1 << 20) | 5}));
    EXPECT_EQ(trie.getPassCount(), 3);
}

TEST(NameTrieTest, DamagedNamesFilesStopCleanly) {
    // Cut short: what was read before stays.
    const std::vector<std::uint8_t> whole = namesFile({{"AB", 1}, {"C", 2}});
    NameTrie cut;
    ByteReader cutIn(whole.data(), whole.size() - 2);
    EXPECT_FALSE(cut.load(cutIn, nullptr));
    EXPECT_TRUE(cut.contains("AB"));

    // A huge child count and a huge id count allocate nothing.
    for (const std::vector<std::int32_t>& words :
         {std::vector<std::int32_t>{0x7fffffff}, std::vector<std::int32_t>{0, 0, 0x7fffffff}, {-1}}) {
        ByteWriter out;
        for (std::int32_t w : words) out.s32(w);
        NameTrie trie;
        ByteReader in(out.data().data(), out.size());
        EXPECT_FALSE(trie.load(in, nullptr));
    }

    // A chain of a million nested single children is refused at the depth limit, without recursion.
    ByteWriter deep;
    for (int i = 0; i < 1000000; ++i) {
        deep.s32(1);
        deep.u8('A');
    }
    NameTrie trie;
    ByteReader in(deep.data().data(), deep.size());
    EXPECT_FALSE(trie.load(in, nullptr));
    EXPECT_TRUE(trie.getAllKeys("").empty());

    NameTrie longNames;
    longNames.insert(std::string(100000, 'X'), 1);
    EXPECT_EQ(longNames.findPrefix(std::string(NameTrie::kMaxDepth - 1, 'X'), 0), Ids{1});
}

TEST(NameTrie, RepeatedChildrenSumTheirPassCountsWithoutOverflow) {
    // Two children with the same character merge into one node and their pass counts add up; a crafted pair
    // near the limit saturates, so the merged node still counts as passed too often to list in full.
    ByteWriter out;
    out.s32(2);
    out.u8('A');
    out.s32(0);  // no children
    out.s32(0x7ffffff0);
    out.s32(1);
    out.s32(1);
    out.u8('A');
    out.s32(1);  // one child: "AB" with id 3
    out.u8('B');
    out.s32(0);
    out.s32(1);
    out.s32(1);
    out.s32(3);
    out.s32(0x7ffffff0);
    out.s32(1);
    out.s32(2);
    out.s32(0);  // root passes
    out.s32(0);  // root ids
    NameTrie trie;
    ByteReader in(out.data().data(), out.size());
    ASSERT_TRUE(trie.load(in, nullptr));
    EXPECT_EQ(trie.findPrefix("A", 0x7ffffffe), (Ids{1, 2}));
    EXPECT_EQ(trie.findPrefix("AB", 5), Ids{3});
}
