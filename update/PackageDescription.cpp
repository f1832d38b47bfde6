/*
 * Turns description text into a PackageDescription, checks it and derives from it the paths where
 * a package's files go. Server text first passes filterServerDescription(), which keeps known keys
 * only; fromIni() then fills the fields without judging them. The path functions join names as
 * they stand, so checkNames() or checkForDownload() has to accept a description before its paths
 * are used.
 */
#include "update/PackageDescription.h"

#include <cstdlib>

#include "core/IniFile.h"
#include "core/Text.h"
#include "update/UpdateProtocol.h"

namespace altivue {

namespace {

// The keys of a description that the update reads; everything else a server sends is dropped.
const char* const kDescriptionKeys[] = {"Type",      "Name",   "Vendor", "Version",      "FileNames",
                                        "CheckSums", "Mirror", "Suffix", "MirrorPrefix", "Expires"};

// Looks up with find() so that a missing section or key gives an empty string and the file stays
// unchanged.
std::string rootValue(const IniFile& ini, const char* key) {
    const auto section = ini.getSections().find("");
    if (section == ini.getSections().end()) return {};
    const auto entry = section->second.find(key);
    return entry == section->second.end() ? std::string() : entry->second;
}

// A URL path prefix that cannot change the request line or add a header.
bool isSafeUrlPrefix(const std::string& prefix) {
    for (char c : prefix) {
        const auto u = static_cast<unsigned char>(c);
        // Refuses spaces, line ends and other control characters as well as DEL and everything
        // beyond ASCII; an empty prefix passes.
        if (u <= 0x20 || u >= 0x7F) return false;
    }
    return true;
}

}  // namespace

PackageDescription PackageDescription::fromIni(const IniFile& ini) {
    PackageDescription d;
    d.type = rootValue(ini, "Type");
    d.name = rootValue(ini, "Name");
    d.vendor = rootValue(ini, "Vendor");
    d.suffix = rootValue(ini, "Suffix");
    d.expires = rootValue(ini, "Expires");
    d.version = stringToUnsigned(rootValue(ini, "Version"));
    const std::string size = rootValue(ini, kDownloadSizeKey);
    // A size that is missing, not all digits or longer than 19 digits stays 0, and byteLimit()
    // then falls back to the ceiling.
    if (!size.empty() && isDigits(size) && size.size() <= 19) d.downloadSize = std::strtoull(size.c_str(), nullptr, 10);
    if (d.downloadSize == 0xFFFFFFFFFFFFFFFFull) d.downloadSize = 0;
    // The lists belong together by index: a file with its checksum, a mirror with its prefix.
    // Their lengths may still differ here; checkForDownload() compares them.
    d.fileNames = split(rootValue(ini, "FileNames"), '$');
    d.checkSums = split(rootValue(ini, "CheckSums"), '$');
    d.mirrors = split(rootValue(ini, "Mirror"), '$');
    d.mirrorPrefixes = split(rootValue(ini, "MirrorPrefix"), '$');
    return d;
}

std::string PackageDescription::baseFolder(const DataFolders& folders) const {
    if (isTerrain()) return folders.terrain;
    if (isBackground()) return folders.images;
    return folders.chartData;
}

// Background packages of one vendor share a folder, while a DATA package gets its own: vendor "V"
// and name "N" give "V_N/" below the chart data. Terrain and unknown types put their files
// straight into the base folder.
std::string PackageDescription::packageFolder(const DataFolders& folders) const {
    if (isBackground()) return folders.images + vendor + "_Backgrounds/";
    if (isData()) return folders.chartData + vendor + "_" + name + "/";
    return baseFolder(folders);
}

// The index lies in the base folder, beside a package's own folder and not inside it. Types other
// than background and terrain all get the ".sci" form.
std::string PackageDescription::indexFile(const DataFolders& folders) const {
    if (isBackground()) return folders.images + name + ".bg";
    if (isTerrain()) return folders.terrain + name + ".ti";
    return folders.chartData + vendor + "_" + name + ".sci";
}

std::string PackageDescription::markerFolder(const DataFolders& folders) const {
    if (isBackground() || isTerrain()) return packageFolder(folders);
    return {};
}

std::uint64_t PackageDescription::byteLimit() const {
    return downloadSize ? downloadSize : kUnknownSizeCeiling;
}

// The index must be below fileNames.size(). The suffix is joined without adding a dot, and the
// pending ending is left for the caller to add.
std::string PackageDescription::filePath(const DataFolders& folders, std::size_t i) const {
    return packageFolder(folders) + fileNames[i] + suffix;
}

std::string PackageDescription::checkNames() const {
    if (!isSafePathComponent(name)) return "bad Name";
    if (!isSafePathComponent(vendor)) return "bad Vendor";
    // A suffix is only the tail of a file name, so it is tested behind a letter and not as a name
    // of its own.
    if (!suffix.empty() && !isSafePathComponent("x" + suffix)) return "bad Suffix";
    for (const std::string& file : fileNames)
        if (!isSafePathComponent(file) || !isSafePathComponent(file + suffix)) return "bad file name";
    return {};
}

// The downloader relies on these checks: it indexes checkSums by file and mirrorPrefixes by
// mirror, and takes a remainder by the number of mirrors, which must not be zero.
std::string PackageDescription::checkForDownload() const {
    const std::string names = checkNames();
    if (!names.empty()) return names;
    if (fileNames.empty()) return "no files";
    if (checkSums.size() != fileNames.size()) return "CheckSums and FileNames differ in length";
    if (mirrors.empty()) return "no mirror";
    if (mirrorPrefixes.size() != mirrors.size()) return "Mirror and MirrorPrefix differ in length";
    for (const std::string& mirror : mirrors)
        if (!isSafeHostName(mirror)) return "bad mirror";
    for (const std::string& prefix : mirrorPrefixes)
        if (!isSafeUrlPrefix(prefix)) return "bad mirror prefix";
    return {};
}

IniFile filterServerDescription(const std::string& text) {
    IniFile parsed;
    parsed.parseText(text.c_str());
    IniFile kept;
    for (const char* key : kDescriptionKeys) {
        // A key the server did not send stays absent instead of being stored as empty.
        if (!parsed.hasKey("", key)) continue;
        std::string value = rootValue(parsed, key);
        // A carriage return left at the end would turn the type into "TERRAIN\r", which
        // isTerrain() does not match.
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        kept.setValue("", key, value);
    }
    return kept;
}

bool writeDirtyMarker(const std::string& folder) {
    IniFile marker;
    marker.setValue("", "dirty", "1");
    return marker.save(folder + "dirty.ini");
}

}  // namespace altivue
