#pragma once
// A data package's description (data/Packages/NAME.ini) and where its files, index file and rebuild
// marker lie. Downloading, installing and removing a package all place files through these functions.

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

class IniFile;

// The ending of a downloaded file or a new description that is not installed yet.
inline constexpr const char* kPendingSuffix = ".000";

// The resolved data folders, each ending in '/'.
struct DataFolders {
    std::string terrain;    // "Terrain/"
    std::string images;     // "Images/"
    std::string chartData;  // "ChartData/"
};

struct PackageDescription {
    // The key under which the client keeps the package's size from the catalogue; a server's text never
    // sets it (filterServerDescription drops it).
    static constexpr const char* kDownloadSizeKey = "DownloadSize";
    // The most a file may hold when the catalogue gave no size: 2 GiB.
    static constexpr std::uint64_t kUnknownSizeCeiling = 0x80000000ull;

    std::string type;  // "TERRAIN", "BACKGROUND", "DATA" or anything else
    std::string name;
    std::string vendor;
    std::string suffix;
    std::string expires;
    std::uint32_t version = 0;
    std::uint64_t downloadSize = 0;  // from the catalogue; 0 when unknown
    std::vector<std::string> fileNames;
    std::vector<std::string> checkSums;
    std::vector<std::string> mirrors;
    std::vector<std::string> mirrorPrefixes;

    // Reads the keys of the root section (none is created).
    static PackageDescription fromIni(const IniFile& ini);

    bool isTerrain() const { return type == "TERRAIN"; }
    bool isBackground() const { return type == "BACKGROUND"; }
    bool isData() const { return type == "DATA"; }

    // Base folder by type: terrain, images, or chart data for any other type.
    std::string baseFolder(const DataFolders& folders) const;
    // The folder of the package's files.
    std::string packageFolder(const DataFolders& folders) const;
    // The index file the installation writes, or empty for a type without one.
    std::string indexFile(const DataFolders& folders) const;
    // The folder whose dirty.ini marks it for a rebuild, or empty for a type without a marker.
    std::string markerFolder(const DataFolders& folders) const;
    // The total bytes the package's files may hold: the catalogue's size, or the ceiling without one.
    std::uint64_t byteLimit() const;
    // Final path of the i-th file.
    std::string filePath(const DataFolders& folders, std::size_t i) const;

    // Empty when every name is a safe path component, every list agrees in length with FileNames and a
    // mirror is given; otherwise why the description is refused.
    std::string checkForDownload() const;
    // Empty when the names that place files (Name, Vendor, FileNames, Suffix) are safe.
    std::string checkNames() const;
};

// The description kept from a server's text: only the keys the update reads, from the root section.
IniFile filterServerDescription(const std::string& text);

// Writes the rebuild marker dirty.ini ("dirty" = "1") into the folder.
bool writeDirtyMarker(const std::string& folder);

}  // namespace altivue
