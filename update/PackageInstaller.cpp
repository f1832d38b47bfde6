/*
 * Turns pending downloads into installed files and keeps the lists that postpone renames and
 * deletions. installPackage checks names and files first, queues ".dat" paths in the rename list,
 * renames the rest, writes the index and saves the description last. applyDatRenames later works
 * through that queue and keeps the lines it could not carry out. For a removal, removalPaths
 * collects paths for a list that appendLines extends and removeLines shortens. No state is held in
 * memory between calls: the files on disk carry the work from one call to the next.
 */
#include "update/PackageInstaller.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/FileTree.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "update/UpdateProtocol.h"

namespace altivue {

namespace {

// Resolves links and ".." and ends the result with '/', so that a prefix test compares whole
// folder names: "/d/Images2/" does not start with "/d/Images/". A path that does not exist gives
// an empty string, because realpath fails on it.
std::string realFolder(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return {};
    std::string folder = resolved;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// "/a/b" gives "/a", "/b" gives "/" rather than an empty string, and a bare "b" gives ".", the
// working folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The new file's bytes reach the disk before it takes the installed name, and the rename itself after:
// a power cut leaves the old file or the whole new one.
bool renameOver(const std::string& from, const std::string& to) {
    syncPath(from, 0);
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        logMessage("Error: Cannot rename " + from + "\n");
        return false;
    }
    syncPath(folderOf(to), O_DIRECTORY);
    return true;
}

}  // namespace

// Resolves the parent folder alone, so the entry itself need not exist yet and a link in the last
// place is not followed. "/d/Images/../x" has the parent "/d/", which does not start with
// "/d/Images/", so it is refused unless another data folder holds it.
bool isInsideDataFolders(const std::string& path, const DataFolders& folders) {
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos) return false;
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    const std::string parent = realFolder(slash == 0 ? std::string("/") : path.substr(0, slash));
    if (parent.empty()) return false;
    for (const std::string* folder : {&folders.terrain, &folders.images, &folders.chartData}) {
        const std::string root = realFolder(*folder);
        // A data folder that cannot be resolved is skipped; as an empty prefix it would match any
        // parent.
        if (!root.empty() && startsWith(parent, root)) return true;
    }
    return false;
}

bool writeBackgroundIndex(const std::string& path, const PackageDescription& package) {
    if (package.fileNames.empty()) {
        logMessage("ERROR: No files in package.\n");
        return writeFileAtomically(path, "");
    }
    std::string text = package.vendor + "\n" + package.name + "\n";
    // Length of the prefix before the number: three letters and a separator, so "ifr_12" becomes
    // "12". With "ifrh_12" the prefix is one longer and cut becomes 5. The first file name decides
    // this for the whole package.
    std::size_t cut = 4;
    {
        const std::string& first = package.fileNames.front();
        // Tested before "ifr", which would match these names too.
        if (startsWith(first, "ifrh")) {
            text += "ifrh\n";
            cut = 5;
        } else if (startsWith(first, "ifr")) {
            text += "ifr\n";
        } else if (startsWith(first, "vfr")) {
            text += "vfr\n";
        }
    }
    text += "0\n";
    for (const std::string& name : package.fileNames) {
        const std::string index = name.size() > cut ? name.substr(cut) : std::string();
        // A name no longer than the prefix gives an empty index. Such a name is logged and left
        // out, while the remaining ones are still written.
        if (index.empty() || !isDigits(index)) {
            logMessage("ERROR: Invalid file index bg file:" + index + "\n");
            continue;
        }
        text += index + "\n";
    }
    return writeFileAtomically(path, text);
}

bool writeTerrainIndex(const std::string& path, const PackageDescription& package) {
    std::string text = "0\n" + package.name + "\n";
    for (const std::string& name : package.fileNames) {
        if (!isDigits(name)) {
            logMessage("ERROR: Invalid file index terrain file:" + name + "\n");
            continue;
        }
        text += name + "\n";
    }
    return writeFileAtomically(path, text);
}

bool writeChartDescription(const std::string& path, const PackageDescription& package) {
    IniFile sci;
    sci.setValue("", "AreaName", package.name);
    sci.setValue("", "ChartVersion", "0");
    sci.setValue("", "Expires", package.expires);
    // Relative to the chart data folder: removeInstallLeftovers reads it back and looks for that
    // folder there.
    sci.setValue("", "Location", package.vendor + "_" + package.name);
    sci.setValue("", "Vendor", package.vendor);
    return sci.save(path);
}

bool appendLines(const std::string& listPath, const std::vector<std::string>& lines) {
    std::FILE* list = std::fopen(listPath.c_str(), "ab");
    if (!list) return false;
    bool ok = true;
    // fprintf stands before "&& ok", so a failed line does not stop the later ones from being
    // tried. Buffered text may fail only when it is flushed, so the result of fclose counts as
    // well.
    for (const std::string& line : lines) ok = std::fprintf(list, "%s\n", line.c_str()) >= 0 && ok;
    return std::fclose(list) == 0 && ok;
}

// Meant for the moment after a failed write. It finds the cause by elimination: a read-only file
// system, then missing rights, and otherwise lack of space is assumed.
std::string writeFailureText(const std::string& folder) {
    struct statvfs info {};
    const bool known = ::statvfs(folder.c_str(), &info) == 0;
    if (known && (info.f_flag & ST_RDONLY))
        return "The folder " + folder + " cannot be written (read-only file system).";
    if (::access(folder.c_str(), W_OK) != 0) return "The folder " + folder + " cannot be written.";
    // Widened to 64 bits before multiplying, so the product fits where the fields are 32 bits
    // wide: 2,000,000 blocks of 4,096 bytes are 8,192,000,000 bytes. When statvfs failed, 0 is
    // reported.
    const std::uint64_t free = known ? static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize : 0;
    return "Not enough free space in " + folder + " (" + formatByteSize(free) + " free).";
}

void removePendingFiles(const IniFile& description, const DataFolders& folders) {
    const PackageDescription package = PackageDescription::fromIni(description);
    if (!package.checkNames().empty()) return;
    for (std::size_t i = 0; i < package.fileNames.size(); ++i)
        std::remove((package.filePath(folders, i) + kPendingSuffix).c_str());
}

void removeInstallLeftovers(const DataFolders& folders, const std::vector<std::string>& otherFolders,
                            const std::set<std::string>& keep) {
    for (const std::string* folder : {&folders.terrain, &folders.images, &folders.chartData})
        removeAtomicWriteLeftovers(*folder);
    for (const std::string& folder : otherFolders) removeAtomicWriteLeftovers(folder);
    std::error_code error;
    // The error_code overloads end the loop instead of throwing, also when the chart data folder
    // cannot be opened.
    for (std::filesystem::directory_iterator it(folders.chartData, error), end; !error && it != end;
         it.increment(error)) {
        const std::string path = it->path().string();
        if (!endsWith(path, ".sci") || keep.count(path) || !it->is_regular_file(error)) continue;
        const std::string location = IniFile(path).getValue("", "Location");
        // An empty or absolute location does not name a folder below the chart data folder, so
        // nothing can be concluded from it and the description stays.
        if (location.empty() || location[0] == '/' ||
            std::filesystem::is_directory(folders.chartData + location, error))
            continue;
        if (std::remove(path.c_str()) == 0)
            logMessage("Removed a chart set description without its set folder: " + path + "\n");
    }
}

bool isPackageComplete(const IniFile& description, const DataFolders& folders) {
    const PackageDescription package = PackageDescription::fromIni(description);
    if (!package.checkNames().empty()) return true;  // nothing of it can be checked or repaired
    if (!fileExists(package.indexFile(folders))) return false;
    for (std::size_t i = 0; i < package.fileNames.size(); ++i) {
        const std::string file = package.filePath(folders, i);
        if (!fileExists(file) && !(endsWith(file, ".dat") && fileExists(file + kPendingSuffix))) return false;
    }
    return true;
}

// On success why is empty and description holds the marked copy. A failure after the first rename
// undoes nothing: files already renamed keep their final names, and queued ".dat" lines stay in
// the list.
bool installPackage(const std::string& descriptionPath, IniFile& description, const DataFolders& folders,
                    const std::string& renameListPath, std::string& why) {
    const PackageDescription package = PackageDescription::fromIni(description);
    why = package.checkNames();
    if (!why.empty()) {
        logMessage("ERROR: Package not installed (" + why + "): " + descriptionPath + "\n");
        return false;
    }
    // Nothing takes its place before every file of the package is there.
    std::string datRenames;
    std::vector<std::string> renames;
    for (std::size_t i = 0; i < package.fileNames.size(); ++i) {
        const std::string pending = package.filePath(folders, i) + kPendingSuffix;
        if (!fileExists(pending)) {
            why = "file missing: " + package.fileNames[i] + package.suffix;
            logMessage("ERROR: Package not installed, " + why + "\n");
            return false;
        }
        if (endsWith(removeExtension(pending), ".dat"))
            datRenames += pending + "\n";
        else
            renames.push_back(pending);
    }
    const std::string packageFolder = package.packageFolder(folders);
    if (!datRenames.empty()) {
        // Earlier lines go in front of the new ones, so renames still queued by another package
        // are kept; a missing list reads as empty. This comes before the direct renames: if the
        // list cannot be written, all files are still pending.
        if (!writeFileAtomically(renameListPath, readWholeFile(renameListPath) + datRenames)) {
            why = writeFailureText(folderOf(renameListPath));
            logMessage("ERROR: Cannot write " + renameListPath + "\n");
            return false;
        }
        logLine("datRenames:" + datRenames);
    }
    for (const std::string& pending : renames) {
        if (!renameOver(pending, removeExtension(pending))) {
            why = "cannot rename " + pending;
            return false;
        }
        logPrintf("Renaming %s -> %s\n", pending.c_str(), removeExtension(pending).c_str());
    }
    createPath(packageFolder);
    const std::string index = package.indexFile(folders);
    bool written = true;
    if (package.isBackground())
        written = writeBackgroundIndex(index, package);
    else if (package.isTerrain())
        written = writeTerrainIndex(index, package);
    else
        written = writeChartDescription(index, package);
    // The marker follows the index, so that a rebuild it triggers finds the new one. Chart
    // packages get no marker, nor do background packages without files.
    if (written && (package.isTerrain() || package.isBackground()) &&
        !(package.isBackground() && package.fileNames.empty()))
        written = writeDirtyMarker(package.markerFolder(folders));
    if (!written) {
        why = writeFailureText(folderOf(index));
        logMessage("ERROR: Cannot write the index of " + descriptionPath + "\n");
        return false;
    }
    // Marked on a copy, so the caller's description stays unmarked when saving fails.
    IniFile marked = description;
    marked.setValue("", "Downloaded", "1");
    if (!marked.save(descriptionPath)) {
        why = writeFailureText(folderOf(descriptionPath));
        logMessage("ERROR: Cannot write " + descriptionPath + "\n");
        return false;
    }
    description = marked;
    return true;
}

// A last line without a newline still counts: "a\n\nb" gives "a" and "b". A carriage return would
// stay part of its line.
std::vector<std::string> readLines(const std::string& listPath) {
    std::ifstream list(listPath, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    char c = 0;
    while (list.get(c)) {
        if (c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool removeLines(const std::string& listPath, const std::vector<std::string>& lines) {
    const std::vector<std::string> listed = readLines(listPath);
    std::string text;
    bool changed = false;
    for (const std::string& line : listed) {
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
            changed = true;
            continue;
        }
        text += line + "\n";
    }
    // Nothing matched, so the file is left untouched; a missing list also ends here as a success.
    if (!changed) return true;
    if (text.empty()) return std::remove(listPath.c_str()) == 0;
    return writeFileAtomically(listPath, text);
}

bool applyDatRenames(const std::string& renameListPath, const DataFolders& folders) {
    if (!fileExists(renameListPath)) return false;
    const std::vector<std::string> lines = readLines(renameListPath);

    bool anyRenamed = false;
    std::vector<std::string> kept;
    for (const std::string& path : lines) {
        // The paths come from a file on disk, so each is checked before use. A refused line is not
        // kept, or it would come up again on the next call.
        if (!endsWith(path, kPendingSuffix) || !isInsideDataFolders(path, folders)) {
            logMessage("Error: Rename refused, not a download in the data folders: " + path + "\n");
            continue;
        }
        const std::string target = removeExtension(path);
        // Can happen when a path is listed twice, as installPackage does not look for duplicates:
        // the first line renames the file and the second finds nothing. The line is dropped.
        if (!fileExists(path)) {
            logMessage("Error: File to rename does not exist.\n");
            continue;
        }
        logLine("Renaming: " + path + " -> " + target);
        if (renameOver(path, target))
            anyRenamed = true;
        else
            kept.push_back(path);
    }
    if (!lines.empty()) logMessage(anyRenamed ? "Rename successful\n" : "Rename unsuccessful\n");
    // The list changes after all renames are done. If an interruption comes before that, the next
    // call meets the finished lines again and drops them as missing files.
    if (kept.empty()) {
        std::remove(renameListPath.c_str());
    } else {
        std::string text;
        for (const std::string& path : kept) text += path + "\n";
        writeFileAtomically(renameListPath, text);
    }
    return anyRenamed;
}

std::vector<std::string> removalPaths(const std::string& descriptionPath, const IniFile& description,
                                      const DataFolders& folders) {
    std::vector<std::string> lines{descriptionPath};
    // A newer description waiting for its download goes too, or the next start would download it.
    if (fileExists(descriptionPath + kPendingSuffix)) lines.push_back(descriptionPath + kPendingSuffix);
    const PackageDescription package = PackageDescription::fromIni(description);
    // A package without files may go on although checkNames objects, provided name and vendor are
    // acceptable path components: the index file is then the one path still to be added.
    if (!package.checkNames().empty() &&
        !(package.fileNames.empty() && isSafePathComponent(package.name) && isSafePathComponent(package.vendor))) {
        logMessage("ERROR: Unsafe names in " + descriptionPath + "; only the description is removed\n");
        return lines;
    }
    if (package.isBackground() || package.isTerrain() || package.isData()) lines.push_back(package.indexFile(folders));
    for (std::size_t i = 0; i < package.fileNames.size(); ++i) lines.push_back(package.filePath(folders, i));
    return lines;
}

}  // namespace altivue
