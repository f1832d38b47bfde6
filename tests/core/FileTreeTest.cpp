/*
 * Exercises the file helpers on a real temporary folder: text files, path creation, block size,
 * folder walks, folder sizes and copies. Walks, sizes and folder copies go through the file system
 * of an Irrlicht null device, which the fixture creates for each test and whose working directory
 * must be the same afterwards. The walk tests turn visitor calls into text and compare or count
 * them. The copy tests check file contents, the returned source and target pairs and the progress
 * messages, then provoke failures with blocked targets and a file size limit.
 */
#include "core/FileTree.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#include <irrlicht.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include "tests/support/TestFiles.h"

using namespace altivue;
using namespace altivue::testing_files;

namespace {

// Bytes that no simple off-by-one or truncation keeps intact.
std::string patternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Since 131 * 256 is a multiple of 256, the first term alone would repeat every 256 bytes; i /
    // 256 shifts each block by one more, so a block copied twice or skipped shows up.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 256) & 0xff);
    return bytes;
}

bool isFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as a folder; a missing path gives
    // false.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class FileTreeTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = folder_.path();
        device_ = irr::createDevice(irr::video::EDT_NULL);
        ASSERT_NE(device_, nullptr);
        fileSystem_ = device_->getFileSystem();
        startDirectory_ = fileSystem_->getWorkingDirectory().c_str();
    }
    void TearDown() override {
        // Runs after each test, so a helper that changes the engine's working directory and does
        // not restore it fails here.
        EXPECT_EQ(std::string(fileSystem_->getWorkingDirectory().c_str()), startDirectory_);
        device_->drop();
    }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    // Makes one level only, so parents come first. A failed ASSERT here leaves this helper but not
    // the calling test.
    void makeFolder(const std::string& relative) const { ASSERT_EQ(::mkdir(path(relative).c_str(), 0770), 0); }

    TempFolder folder_;
    std::string root_;
    irr::IrrlichtDevice* device_ = nullptr;
    irr::io::IFileSystem* fileSystem_ = nullptr;
    std::string startDirectory_;
};

// Records the visitor calls as text, one per call.
class Recorder : public IFileOperator {
public:
    explicit Recorder(std::string root) : root_(std::move(root)) {}
    void file(const std::string& fullPath, const std::string& name, std::uint32_t size, bool folder) override {
        // Cutting off the temporary root lets the expected text be fixed, such as "file /top/f.txt
        // f.txt 5"; a path outside the root is kept whole.
        std::string shortPath = fullPath.substr(0, root_.size()) == root_ ? fullPath.substr(root_.size()) : fullPath;
        // A folder's size depends on the file system; only file sizes are recorded.
        calls.push_back("file " + shortPath + " " + name + (folder ? " folder" : " " + std::to_string(size)));
    }
    void directory(const std::string& name) override { calls.push_back("directory " + name); }

    std::vector<std::string> calls;

private:
    std::string root_;
};

}  // namespace

TEST_F(FileTreeTest, FileExistsAndTextFiles) {
    EXPECT_FALSE(fileExists(path("missing")));
    EXPECT_TRUE(writeTextFile(path("a.ini"), "k = v\r\nx\n"));
    EXPECT_TRUE(fileExists(path("a.ini")));
    EXPECT_EQ(readFile(path("a.ini")), "k = v\r\nx\n");
    // Writing an empty text must truncate the existing file, not skip the write or remove the
    // file.
    EXPECT_TRUE(writeTextFile(path("a.ini"), ""));
    EXPECT_TRUE(fileExists(path("a.ini")));
    EXPECT_EQ(readFile(path("a.ini")), "");
    EXPECT_FALSE(writeTextFile(path("no/such/folder.ini"), "x"));
}

TEST_F(FileTreeTest, CreatePath) {
    EXPECT_TRUE(createPath(root_));  // existing, longer than three characters
    EXPECT_TRUE(createPath(path("y/z/")));
    EXPECT_TRUE(isFolder(path("y")));
    EXPECT_TRUE(isFolder(path("y/z")));
    EXPECT_TRUE(createPath(path("y/z")));  // nothing new, the last one existed
    struct stat info {};
    ASSERT_EQ(::stat(path("y/z").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0707, 0700u);  // 0770 less whatever the umask takes of the group

    writeFile(path("file"), "x");
    // A regular file in the middle of the path cannot hold a folder, so creation must fail.
    EXPECT_FALSE(createPath(path("file/sub")));
    EXPECT_TRUE(createPath("/"));
    EXPECT_FALSE(createPath(""));
}

TEST_F(FileTreeTest, BlockSize) {
    EXPECT_GE(getBlockSize(root_), 512u);
    EXPECT_EQ(getBlockSize(root_) % 512, 0u);
    EXPECT_EQ(getBlockSize(path("missing")), 0u);
}

// A subfolder is reported as an entry, then entered with "directory sub" and left with "directory
// ..". The starting folder has no entering call but does get the closing one, so one subfolder
// gives two returns.
TEST_F(FileTreeTest, WalkVisitsEntriesAndPairsDirectoryCalls) {
    makeFolder("top");
    makeFolder("top/sub");
    writeFile(path("top/f.txt"), "12345");
    Recorder recorder(root_);
    walkFolder(fileSystem_, recorder, path("top/"));
    // The engine lists "..", then folders, then files.
    const std::vector<std::string> expected = {
        "file /top/.. .. folder", "file /top/sub sub folder", "directory sub", "file /top/sub/.. .. folder",
        "directory ..",           "file /top/f.txt f.txt 5",  "directory ..",
    };
    EXPECT_EQ(recorder.calls, expected);

    Recorder nothing(root_);
    // A folder that is not there gives no calls at all, not even the closing "directory ..".
    walkFolder(fileSystem_, nothing, path("missing"));
    EXPECT_TRUE(nothing.calls.empty());
}

TEST_F(FileTreeTest, WalkDoesNotFollowALinkBackIntoTheTree) {
    makeFolder("top");
    makeFolder("top/sub");
    ASSERT_EQ(::symlink(path("top").c_str(), path("top/sub/loop").c_str()), 0);
    Recorder recorder(root_);
    walkFolder(fileSystem_, recorder, path("top"));
    int descents = 0, returns = 0;
    for (const std::string& call : recorder.calls) {
        // The return must be tested first, because "directory .." also begins with "directory "
        // and would count as a descent.
        if (call == "directory ..")
            ++returns;
        else if (call.rfind("directory ", 0) == 0)
            ++descents;
    }
    // Only sub is entered. Following the link would add a "directory loop" descent and its return.
    EXPECT_EQ(descents, 1);
    EXPECT_EQ(returns, 2);
}

TEST_F(FileTreeTest, FolderSizeCountsEntries) {
    makeFolder("two");
    writeFile(path("two/a"), std::string(10, 'a'));
    writeFile(path("two/b"), std::string(20, 'b'));
    // Starts at 99 to show that the total is overwritten, not added to: 10 + 20 = 30. The count of
    // 3 takes in the ".." entry beside the two files.
    std::uint64_t total = 99;
    EXPECT_EQ(getFolderSize(fileSystem_, path("two"), total), 3u);
    EXPECT_EQ(total, 30u);
}

TEST_F(FileTreeTest, CopyFolderCopiesTreeExactly) {
    makeFolder("src");
    makeFolder("src/Terrain");
    makeFolder("src/Terrain/deep");
    makeFolder("src/empty");
    struct Entry {
        const char* name;
        std::size_t size;
    };
    // The sizes cover an empty file, exactly 512 bytes, one byte more, and several times that. The
    // index seeds the pattern, so mixed-up contents would be noticed.
    const Entry entries[] = {
        {"src/zero.bin", 0}, {"src/exact.bin", 512}, {"src/Terrain/over.bin", 513}, {"src/Terrain/deep/big.bin", 5000}};
    for (std::size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) {
        writeFile(path(entries[i].name), patternBytes(entries[i].size, static_cast<unsigned>(i)));
    }
    std::vector<std::wstring> messages;
    // Neither dst nor dst/moved exists yet, so the copy has to create both.
    const CopyList pairs = copyFolder(fileSystem_, path("src"), path("dst/moved/"),
                                      [&](const std::wstring& text) { messages.push_back(text); });
    ASSERT_EQ(pairs.size(), 4u);
    for (std::size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) {
        const std::string relative = std::string(entries[i].name).substr(4);
        EXPECT_EQ(readFile(path("dst/moved/" + relative)), patternBytes(entries[i].size, static_cast<unsigned>(i)))
            << relative;
        bool listed = false;
        // Searched rather than compared by position, so the order of the pairs is left open.
        for (const auto& pair : pairs) {
            listed = listed || (pair.first == path(entries[i].name) && pair.second == path("dst/moved/" + relative));
        }
        EXPECT_TRUE(listed) << relative;
    }
    // No pair mentions the empty folder, yet it must be created.
    EXPECT_TRUE(isFolder(path("dst/moved/empty")));
    // 4 files: no message before the first, 25 % before the second and so on.
    EXPECT_EQ(messages,
              (std::vector<std::wstring>{L"Copying files: 25%", L"Copying files: 50%", L"Copying files: 75%"}));
}

TEST_F(FileTreeTest, CopyProgressBeginsAfterOnePercent) {
    makeFolder("many");
    for (int i = 0; i < 100; ++i) writeFile(path("many/f" + std::to_string(1000 + i)), "x");
    std::vector<std::wstring> messages;
    const CopyList pairs =
        copyFolder(fileSystem_, path("many"), path("out"), [&](const std::wstring& text) { messages.push_back(text); });
    EXPECT_EQ(pairs.size(), 100u);
    // With 100 files the percentage equals the number already copied: 0 and 1 stay silent, 2 to 99
    // give 98 messages.
    ASSERT_EQ(messages.size(), 98u);  // none before the first and the second file
    EXPECT_EQ(messages.front(), L"Copying files: 2%");
    EXPECT_EQ(messages.back(), L"Copying files: 99%");
}

TEST_F(FileTreeTest, CopyFailuresAreReported) {
    EXPECT_FALSE(copyFile(path("missing"), path("target")));
    writeFile(path("data.bin"), patternBytes(3000, 1));
    // The device opens normally, so the error comes from writing; for small data it may surface
    // only when buffers are flushed.
    EXPECT_FALSE(copyFile(path("data.bin"), "/dev/full"));  // every write fails
    EXPECT_FALSE(copyFile(root_, path("from-folder")));     // reading a folder fails
    EXPECT_FALSE(copyFile(path("data.bin"), path("no/such/target")));
    EXPECT_TRUE(copyFile(path("data.bin"), path("copy.bin")));
    EXPECT_EQ(readFile(path("copy.bin")), patternBytes(3000, 1));
    {
        // Limits files to 1024 bytes within this block, so the 3000-byte copy ends short and must
        // be reported as failed.
        FileSizeLimit limit(1024);
        EXPECT_FALSE(copyFile(path("data.bin"), path("short.bin")));
    }

    // Nothing to copy, or a target file that cannot be opened.
    makeFolder("none");
    EXPECT_TRUE(copyFolder(fileSystem_, path("none"), path("none-out"), nullptr).empty());
    makeFolder("src");
    writeFile(path("src/a.bin"), "abc");
    makeFolder("blocked");
    // A folder already holds the target file's name, so a.bin cannot be opened for writing.
    makeFolder("blocked/a.bin");
    EXPECT_TRUE(copyFolder(fileSystem_, path("src"), path("blocked"), nullptr).empty());
    EXPECT_TRUE(copyFolder(fileSystem_, path("src"), path("data.bin/below"), nullptr).empty());
}

// a.bin fits under the limit and b.bin does not. One failure empties the whole list, so a caller
// never gets pairs for a partly copied folder.
TEST_F(FileTreeTest, ShortCopyInFolderListsNothing) {
    makeFolder("src");
    writeFile(path("src/a.bin"), patternBytes(100, 2));
    writeFile(path("src/b.bin"), patternBytes(4000, 3));
    CopyList pairs;
    {
        // Set only after the sources are written, since b.bin itself exceeds 1024 bytes.
        FileSizeLimit limit(1024);
        pairs = copyFolder(fileSystem_, path("src"), path("dst"), nullptr);
    }
    EXPECT_TRUE(pairs.empty());
}
