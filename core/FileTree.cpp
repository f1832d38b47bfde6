/*
 * Replaces files by writing a temporary and renaming it, creates folders, and walks, measures or
 * copies folder trees. A walk is driven by FolderWalk, which moves the engine's working directory
 * from folder to folder and reports what it finds to an IFileOperator. FileSizeCounter only adds
 * up, while FileCopier follows the directory calls to keep its target path in step, so it depends
 * on their order. A tree copy runs in two phases: the walk creates the target folders and gathers
 * the pairs, then copyFile works through that list.
 */
#include "core/FileTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <IFileList.h>
#include <IFileSystem.h>

#include "core/Logger.h"
#include "core/Text.h"

namespace altivue {
namespace {

// A single write may accept fewer bytes than asked, so the loop moves past what was taken and
// offers the rest.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // Interrupted by a signal before any byte was taken, so the same range is offered
            // again.
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// "a.txt" gives ".", "/a.txt" gives "/", and "/d/a.txt" gives "/d".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes a finished rename survive a power loss as well.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Not reported to the caller: the rename has already happened by now, so the new contents are
    // in place either way.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

constexpr mode_t kFolderMode = 0770;
constexpr std::size_t kCopyChunk = 512;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// One walk: the file system, the visitor and the folders entered so far, by device and inode.
struct FolderWalk {
    irr::io::IFileSystem* fileSystem;
    IFileOperator& visitor;
    // Inode numbers are unique only within one device, hence the pair.
    std::set<std::pair<dev_t, ino_t>> entered;

    // False when the folder was entered before (a link back into the tree) or cannot be examined.
    bool firstVisit(const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return false;
        return entered.insert({info.st_dev, info.st_ino}).second;
    }

    // Visits the entries of the working directory, descending into its folders.
    void visitWorkingDirectory() {
        irr::io::IFileList* list = fileSystem->createFileList();
        if (!list) return;
        for (irr::u32 i = 0; i < list->getFileCount(); ++i) {
            const std::string name = list->getFileName(i).c_str();
            const std::string fullPath = list->getFullFileName(i).c_str();
            const bool isFolder = list->isDirectory(i);
            visitor.file(fullPath, name, list->getFileSize(i), isFolder);
            // "." and ".." are reported to the visitor but not entered. The tests on the name come
            // first, so firstVisit records only folders that are candidates for descending.
            if (!isFolder || name == "." || name == ".." || !firstVisit(fullPath)) continue;
            // Each level keeps its own way back as a path; going to ".." instead would end in the
            // wrong parent after entering a folder through a link.
            const irr::io::path back = fileSystem->getWorkingDirectory();
            if (!fileSystem->changeWorkingDirectoryTo(name.c_str())) continue;
            visitor.directory(name);
            visitWorkingDirectory();
            fileSystem->changeWorkingDirectoryTo(back);
            visitor.directory("..");
        }
        list->drop();
    }
};

}  // namespace

bool fileExists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    std::string target = path;
    char resolved[PATH_MAX];
    // Fails for a file that does not exist yet, and the path is then used as given.
    if (::realpath(path.c_str(), resolved)) target = resolved;  // write through a symbolic link
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;

    static std::atomic<unsigned> sequence{0};
    // The process id separates programs and the sequence separates calls within one: the first
    // write of "/d/a.txt" by process 812 uses "/d/a.txt.tmp812-0". Staying in the target's folder
    // keeps the rename within one file system. atomicWriteOwner parses this form, so the two must
    // change together.
    const std::string temporary = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(sequence++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // The mode given to open is reduced by the umask, so the old one is set explicitly; the mask
    // drops the file type bits.
    if (existed) ::fchmod(fd, old.st_mode & 07777);
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    // Must precede the rename, or a power loss could leave the target's name on a file whose data
    // never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left so that it runs even after an earlier step failed.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folderOf(target));
    return true;
}

namespace {

// The process id of a NAME.tmpPID-N file name; -1 for any other name.
long atomicWriteOwner(const std::string& name) {
    const std::size_t tmp = name.rfind(".tmp");
    const std::size_t dash = name.rfind('-');
    // At least one character must lie between ".tmp" and the dash, one after the dash, and one
    // before ".tmp". In "a.txt.tmp812-0", tmp is 5 and dash is 12, which leaves "812" as the
    // process id.
    if (tmp == std::string::npos || tmp == 0 || dash == std::string::npos || dash < tmp + 5 || dash + 1 == name.size())
        return -1;
    const std::string pid = name.substr(tmp + 4, dash - tmp - 4);
    // Nine digits at most, so the value fits even a 32-bit long.
    if (!isDigits(pid) || !isDigits(name.substr(dash + 1)) || pid.size() > 9) return -1;
    return std::atol(pid.c_str());
}

}  // namespace

int removeAtomicWriteLeftovers(const std::string& folder) {
    int removed = 0;
    std::error_code error;
    // The error_code overloads report instead of throwing; a folder that cannot be opened sets
    // error, and the loop ends before its first pass.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const long owner = atomicWriteOwner(it->path().filename().string());
        // This process's own writes may be under way.
        if (owner < 0 || owner == static_cast<long>(::getpid()) || !it->is_regular_file(error)) continue;
        if (::unlink(it->path().c_str()) == 0) {
            logMessage("Removed the leftover of an interrupted write: " + it->path().string() + "\n");
            ++removed;
        }
    }
    return removed;
}

bool writeTextFile(const std::string& path, const std::string& text) {
    return writeFileAtomically(path, text);
}

bool createPath(const std::string& path) {
    bool created = false;
    bool attempted = false;
    bool lastExisted = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const std::size_t length = i + 1;
        // Each separator ends a prefix, and so does the end of the path: "/data/x" tries "/data/"
        // and then "/data/x", parents before children.
        if (!isSeparator(path[i]) && length != path.size()) continue;
        if (length <= 3) continue;
        const std::string prefix = path.substr(0, length);
        attempted = true;
        if (::mkdir(prefix.c_str(), kFolderMode) == 0) {
            created = true;
            lastExisted = false;
        } else {
            lastExisted = errno == EEXIST;
        }
    }
    if (!attempted) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return created || lastExisted;
}

std::uint32_t getBlockSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::uint32_t>(info.st_blksize);
}

void FileSizeCounter::file(const std::string&, const std::string&, std::uint32_t size, bool) {
    // The sum is 64 bits wide, so many 32-bit sizes can add up past 4 GiB without wrapping.
    total += size;
    ++count;
}

FileCopier::FileCopier(const std::string& targetFolder) : currentTarget_(targetFolder) {
    // file and directory put their own "/" in front of a name, so "/out/" and "/out" must start
    // out alike.
    if (!currentTarget_.empty() && isSeparator(currentTarget_.back())) currentTarget_.pop_back();
    logMessage("initpath: " + currentTarget_ + "\n");
}

void FileCopier::file(const std::string& fullPath, const std::string& name, std::uint32_t, bool isFolder) {
    if (isFolder) return;
    pairs_.emplace_back(fullPath, currentTarget_ + "/" + name);
    logMessage("toCopy: " + pairs_.back().first + " -> " + pairs_.back().second + "\n");
}

void FileCopier::directory(const std::string& name) {
    if (name == ".") return;
    if (name == "..") {
        // Undoes one descent: "/out/maps" becomes "/out". The walk's closing ".." also cuts the
        // target folder's own name, by which time the pairs are already stored.
        const std::size_t separator = currentTarget_.find_last_of("/\\");
        if (separator != std::string::npos) currentTarget_.erase(separator);
        logMessage("prev path: " + currentTarget_ + "\n");
        return;
    }
    currentTarget_ += "/" + name;
    // Created during the walk because copyFile, which runs later, does not create folders.
    createPath(currentTarget_);
    logMessage("makepath: " + currentTarget_ + "\n");
}

void walkFolder(irr::io::IFileSystem* fileSystem, IFileOperator& visitor, const std::string& folder) {
    if (!fileSystem) return;
    std::string path = folder;
    if (!path.empty() && path.back() == '/') path.pop_back();
    const irr::io::path back = fileSystem->getWorkingDirectory();
    if (!fileSystem->changeWorkingDirectoryTo(path.c_str())) return;
    FolderWalk walk{fileSystem, visitor, {}};
    // Records the starting folder itself, so a link inside the tree that leads back to it is not
    // followed. It has to come after the change of working directory, since "." is examined.
    walk.firstVisit(".");
    walk.visitWorkingDirectory();
    fileSystem->changeWorkingDirectoryTo(back);
    visitor.directory("..");
}

std::uint64_t getFolderSize(irr::io::IFileSystem* fileSystem, const std::string& folder, std::uint64_t& totalBytes) {
    FileSizeCounter counter;
    walkFolder(fileSystem, counter, folder);
    totalBytes = counter.total;
    return counter.count;
}

bool copyFile(const std::string& source, const std::string& target) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return false;
    struct stat info {};
    // The size is read before copying as the yardstick for completeness. For a source that is not
    // a regular file there is no such size, and the result is false.
    const bool sized = ::fstat(::fileno(in), &info) == 0 && S_ISREG(info.st_mode);
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char buffer[kCopyChunk];
    std::uint64_t copied = 0;
    bool ok = true;
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, in);
        if (count > 0 && std::fwrite(buffer, 1, count, out) != count) {
            ok = false;
            break;
        }
        copied += count;
        // fread returns a short count only at the end or on an error, which ferror tells apart
        // below. A file of 1300 bytes arrives as 512, 512 and 276; one of 1024 needs a third read
        // that returns 0.
        if (count < sizeof buffer) break;
    }
    ok = ok && !std::ferror(in) && sized && copied == static_cast<std::uint64_t>(info.st_size);
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;  // the last buffered bytes are written here
    return ok;
}

CopyList copyFolder(irr::io::IFileSystem* fileSystem, const std::string& source, const std::string& target,
                    const CopyProgress& progress) {
    if (!createPath(target)) return {};
    FileCopier copier(target);
    // The walk finishes before the first file is copied, so the number of files is known for the
    // percentage.
    walkFolder(fileSystem, copier, source);
    const CopyList& pairs = copier.getPairs();
    if (pairs.empty()) return {};
    const double total = static_cast<double>(pairs.size());
    for (std::size_t done = 0; done < pairs.size(); ++done) {
        const double fraction = static_cast<double>(done) / total;
        // With 250 files, the first message comes at done = 3 (0.012, shown as 1%); the last,
        // before the final file, rounds 99.6 up to 100%.
        if (fraction > 0.01 && progress) {
            const int percent = static_cast<int>(std::floor(fraction * 100.0 + 0.5));
            progress(L"Copying files: " + intToWideString(percent) + L"%");
        }
        // A failed or short copy must not count: the caller deletes the sources of the listed pairs.
        if (!copyFile(pairs[done].first, pairs[done].second)) return {};
    }
    return pairs;
}

}  // namespace altivue
