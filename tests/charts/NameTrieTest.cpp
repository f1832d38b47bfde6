// The name trie: insertion, the prefix search and its limit rule, removal, and Names.dat.

#include "charts/IIndexCorrectionCallback.h"
#include "charts/NameTrie.h"
#include "core/ByteStream.h"
#include "tests/support/TestFiles.h"
#include "tools/chartgen/ChartSetWriter.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <cstdio>
#include <functional>
#include <memory>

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

    // A chain of nested single children cut off before its end: the nodes read so far hold no name.
    ByteWriter deep;
    for (int i = 0; i < 100000; ++i) {
        deep.s32(1);
        deep.u8('A');
    }
    NameTrie trie;
    ByteReader in(deep.data().data(), deep.size());
    EXPECT_FALSE(trie.load(in, nullptr));
    EXPECT_TRUE(trie.getAllKeys("").empty());
}

namespace {

// Runs the function on a thread with a small stack (256 KiB): work that recursed once per character of a
// long name would overflow it.
void onSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Names.dat bytes of one name, "B" followed by depth - 1 times "A", with the id.
std::vector<std::uint8_t> deepNamesFile(int depth, std::int32_t id) {
    ByteWriter out;
    out.s32(1);
    out.u8('B');
    for (int i = 1; i < depth; ++i) {
        out.s32(1);
        out.u8('A');
    }
    out.s32(0);  // the last node: no children, one pass, the id
    out.s32(1);
    out.s32(1);
    out.s32(id);
    for (int i = 0; i < depth; ++i) {
        out.s32(1);  // every node above: one pass, no ids
        out.s32(0);
    }
    return out.data();
}

}  // namespace

TEST(NameTrieTest, NamesOfAnyLengthLoadAndWalkWithoutRecursion) {
    constexpr int kDepth = 100000;
    const std::vector<std::uint8_t> file = deepNamesFile(kDepth, 5);
    const std::string name = "B" + std::string(kDepth - 1, 'A');
    onSmallStack([&] {
        auto trie = std::make_unique<NameTrie>();
        AddOffset callback;
        ByteReader in(file.data(), file.size());
        ASSERT_TRUE(trie->load(in, &callback));
        EXPECT_TRUE(in.atEnd());
        trie->insert("BA", 6);
        trie->insert(name + "Z", 7);
        EXPECT_TRUE(trie->contains(name));
        EXPECT_EQ(trie->findPrefix("B", 10), (Ids{6, (1 << 20) | 5, 7}));
        EXPECT_EQ(trie->findPrefix(name, 0), Ids{(1 << 20) | 5});
        EXPECT_EQ(trie->getAllIds(), (Ids{6, (1 << 20) | 5, 7}));
        EXPECT_EQ(trie->getAllKeys("x"), (std::vector<std::string>{"xBA", "x" + name, "x" + name + "Z"}));
        EXPECT_FALSE(trie->removeId(7));
        EXPECT_FALSE(trie->contains(name + "Z"));
        EXPECT_TRUE(trie->contains(name));
        EXPECT_FALSE(trie->removeId((1 << 20) | 5));
        EXPECT_EQ(trie->getAllKeys(""), std::vector<std::string>{"BA"});
        EXPECT_TRUE(trie->removeId(6));
        // A long chain is deleted by the destructor too.
        trie->insert(name, 8);
        trie.reset();
    });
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

TEST(NameTrieTest, FilesAreReadAsTheyWereWhenLoadedAndInOrderWithInsertions) {
    const std::vector<std::uint8_t> first = namesFile({{"EDDF", 0}, {"EDDK", 5}});
    const std::vector<std::uint8_t> second = namesFile({{"EDDF", 7}, {"LSZH", 8}});
    testing_files::TempFolder folder;
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        testing_files::writeFile(folder.file(name), std::string(bytes.begin(), bytes.end()));
        return folder.file(name);
    };
    AddOffset callback;
    NameTrie loaded;
    ASSERT_TRUE(loaded.loadFile(write("first.dat", first), &callback));
    loaded.insert("EDDF", -1);
    ASSERT_TRUE(loaded.loadFile(write("second.dat", second), nullptr));
    // Both files replaced before the first use: what was loaded stays.
    for (const char* name : {"first.dat", "second.dat"}) {
        const std::string other = write("other.dat", namesFile({{"XXXX", 9}}));
        ASSERT_EQ(std::rename(other.c_str(), folder.file(name).c_str()), 0);
    }

    NameTrie read;
    ByteReader in1(first.data(), first.size());
    ASSERT_TRUE(read.load(in1, &callback));
    read.insert("EDDF", -1);
    ByteReader in2(second.data(), second.size());
    ASSERT_TRUE(read.load(in2, nullptr));
    EXPECT_EQ(loaded.findPrefix("EDDF", 0), (Ids{1 << 20, -1, 7}));
    EXPECT_EQ(loaded.getAllKeys(""), read.getAllKeys(""));
    EXPECT_EQ(loaded.getAllIds(), read.getAllIds());
    EXPECT_EQ(loaded.getPassCount(), read.getPassCount());
    EXPECT_FALSE(loaded.contains("XXXX"));

    // A damaged file is refused at once, with what comes before the damage; no file, a folder: refused.
    NameTrie damaged;
    const std::vector<std::uint8_t> cut(second.begin(), second.end() - 2);
    EXPECT_FALSE(damaged.loadFile(write("cut.dat", cut), nullptr));
    EXPECT_TRUE(damaged.contains("EDDF"));
    EXPECT_FALSE(damaged.loadFile(folder.file("missing.dat"), nullptr));
    EXPECT_FALSE(damaged.loadFile(folder.path(), nullptr));
}

TEST(NameTrieTest, ManyFilesKeepTheirOrder) {
    // More files than are kept open: the later ones are merged at once, after those waiting.
    testing_files::TempFolder folder;
    NameTrie trie;
    Ids expected;
    for (std::int32_t i = 0; i < 150; ++i) {
        const std::vector<std::uint8_t> bytes = namesFile({{"EDDF", i}});
        const std::string path = folder.file(std::to_string(i) + ".dat");
        testing_files::writeFile(path, std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(trie.loadFile(path, nullptr)) << i;
        expected.push_back(i);
        if (i % 40 == 0) {
            trie.insert("EDDF", -i - 1);
            expected.push_back(-i - 1);
        }
    }
    EXPECT_EQ(trie.findPrefix("EDDF", 0), expected);
}

TEST(NameTrieTest, MeasureAgreesWithLoad) {
    const std::vector<std::uint8_t> whole = namesFile({{"AB", 1}, {"AC", 2}, {"C", 3}, {"C", 4}});
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        std::size_t nodes = 0;
        std::size_t ids = 0;
        ByteReader probe(whole.data(), size);
        NameTrie trie;
        ByteReader in(whole.data(), size);
        EXPECT_EQ(NameTrie::measure(probe, nodes, ids), trie.load(in, nullptr)) << size;
        if (size == whole.size()) {
            EXPECT_EQ(nodes, 4u);
            EXPECT_EQ(ids, 4u);
            EXPECT_TRUE(probe.atEnd());
        }
    }
}
