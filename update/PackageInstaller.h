#pragma once
// The file work of installing and removing data packages: final names for downloaded ".000" files,
// the index files and rebuild markers that make a package visible, the deferred renames of chart data
// files (data/datRenames) and the pending-deletion list of a removal (data/remList.txt).
//
// A file only ever replaces its old version by one rename once the new copy is complete, so an
// interruption at any point leaves either the old or the new file in place.

#include <string>
#include <vector>

#include "update/PackageDescription.h"

namespace altivue {

class IniFile;

// Gives a completed ".000" file its final name, or, for chart data files (".dat"), appends the path to
// renameText for the deferred rename. False when the file is missing or cannot be renamed.
bool installCompletedFile(const std::string& path, std::string& renameText);

// Installs one finished package: appends pending ".dat" renames to the rename list (DATA), checks that
// every file is in place, then marks the description installed ("Downloaded" = "1", saved to its
// path) and writes the index file and the rebuild marker. False, with nothing marked, when a file is
// missing or a name is unsafe.
bool installPackage(const std::string& descriptionPath, IniFile& description, const DataFolders& folders,
                    std::string& renameText, const std::string& renameListPath);

// The index files: background tile set (".bg"), terrain tiles (".ti") and chart data set (".sci").
bool writeBackgroundIndex(const std::string& path, const PackageDescription& package);
bool writeTerrainIndex(const std::string& path, const PackageDescription& package);
bool writeChartDescription(const std::string& path, const PackageDescription& package);

// Carries out the renames listed in the rename list. Only ".000" files inside the data folders are
// renamed; lines whose rename failed while their file is still there stay in the list for the next
// call, everything else leaves it. True when at least one rename succeeded.
bool applyDatRenames(const std::string& renameListPath, const DataFolders& folders);

// The lines that removing the package appends to the pending-deletion list: the description, the
// index file and every file of the package. Only the description when a name in it is unsafe.
std::vector<std::string> removalPaths(const std::string& descriptionPath, const IniFile& description,
                                      const DataFolders& folders);
// Appends the lines to the list (created when missing); false when it cannot be opened.
bool appendLines(const std::string& listPath, const std::vector<std::string>& lines);

// True when the path names an entry strictly inside one of the data folders (links and ".." resolved).
bool isInsideDataFolders(const std::string& path, const DataFolders& folders);

}  // namespace altivue
