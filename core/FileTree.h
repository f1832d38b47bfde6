#pragma once
// Small file-system services: existence tests, whole-file writes that never leave a partial file,
// folder creation, block sizes, and walking, measuring and copying folder trees.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace irr {
namespace io {
class IFileSystem;
}
}  // namespace irr

namespace altivue {

// True when the file can be opened for reading.
bool fileExists(const std::string& path);

// Replaces the file's contents with the bytes: they go to a temporary file in the same folder, which is
// flushed to the disk and renamed over the target, so a failure leaves the old file as it was. An
// existing file keeps its access mode; a symbolic link keeps pointing at the file it names. True on
// success.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

// Removes the temporary files that writeFileAtomically left in the folder when its process was killed
// (NAME.tmpPID-N of another process). Returns how many were removed.
int removeAtomicWriteLeftovers(const std::string& folder);

// Creates or empties the file and writes the text's bytes unchanged (an empty text leaves an empty
// file). True on success.
bool writeTextFile(const std::string& path, const std::string& text);

// Creates every missing folder along the path with mode 0770; prefixes of up to three characters
// ("/", "C:/", "/a/") are never created. True when a folder was created or the last one already
// existed; a path of three characters or fewer is true when it names an existing folder.
bool createPath(const std::string& path);

// The preferred input/output block size of the file system holding the path; 0 when the path cannot
// be examined.
std::uint32_t getBlockSize(const std::string& path);

// Visitor of walkFolder.
class IFileOperator {
public:
    virtual ~IFileOperator() = default;
    // Every entry the file system lists, folders and ".." included.
    virtual void file(const std::string& fullPath, const std::string& name, std::uint32_t size, bool isFolder) = 0;
    // A folder's name before the walk descends into it, and ".." when the walk of a folder is done.
    virtual void directory(const std::string& name) = 0;
};

// Adds every listed entry to the count and its size to the total.
class FileSizeCounter : public IFileOperator {
public:
    void file(const std::string& fullPath, const std::string& name, std::uint32_t size, bool isFolder) override;
    void directory(const std::string&) override {}

    std::uint64_t total = 0;
    std::uint64_t count = 0;
};

using CopyList = std::vector<std::pair<std::string, std::string>>;  // (source path, target path)

// Mirrors the walked tree under a target folder: creates the target folders and collects one
// (source, target) pair per file.
class FileCopier : public IFileOperator {
public:
    explicit FileCopier(const std::string& targetFolder);
    void file(const std::string& fullPath, const std::string& name, std::uint32_t size, bool isFolder) override;
    void directory(const std::string& name) override;

    const CopyList& getPairs() const { return pairs_; }

private:
    std::string currentTarget_;
    CopyList pairs_;
};

// Walks the folder through the engine's file system, whose working directory it changes while it runs
// and restores afterwards. Every directory(name) is matched by a later directory(".."), and the walk
// ends with one more directory(".."). A folder that cannot be entered is visited not at all (the
// outermost one) or listed but not descended into; a folder reached a second time (through a link) is
// not descended into again.
void walkFolder(irr::io::IFileSystem* fileSystem, IFileOperator& visitor, const std::string& folder);

// Number of listed entries (folders and ".." included); their total size in bytes goes to totalBytes.
std::uint64_t getFolderSize(irr::io::IFileSystem* fileSystem, const std::string& folder, std::uint64_t& totalBytes);

// Copies one file in 512-byte chunks. False when either file cannot be opened, reading or writing fails,
// fewer bytes arrive than the source holds, or the target cannot be closed.
bool copyFile(const std::string& source, const std::string& target);

// Receives the progress text of copyFolder, for the caller to show.
using CopyProgress = std::function<void(const std::wstring& message)>;

// Copies the source tree under the target folder. Before each file, once more than one percent of the
// files are done, the progress gets "Copying files: N%". Returns the (source, target) pairs of all
// copied files, or an empty list when the target cannot be created, nothing was found, or any file
// failed to copy completely; whatever was copied stays at the target.
CopyList copyFolder(irr::io::IFileSystem* fileSystem, const std::string& source, const std::string& target,
                    const CopyProgress& progress);

}  // namespace altivue
