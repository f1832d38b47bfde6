#pragma once
// The file work of installing and removing data packages: final names for downloaded ".000" files,
// the index files and rebuild markers that make a package visible, the deferred renames of chart data
// files (data/datRenames) and the pending-deletion list of a removal (data/remList.txt).
//
// A file only ever replaces its old version by one rename once the new copy is complete, so an
// interruption at any point leaves either the old or the new file in place.

#include <set>
#include <string>
#include <vector>

#include "update/PackageDescription.h"

namespace altivue {

class IniFile;

// Installs one finished package whose files wait as ".000" files. Every one must be there; then the
// ".dat" files (chart data in use until the reload) are added to the rename list (DATA), the others take
// their final names, the index file and the rebuild marker are written, and only then is the description
// marked installed ("Downloaded" = "1", saved to its path). False, with the reason in why and the
// description unmarked, when a file is missing, a name is unsafe or a write fails.
bool installPackage(const std::string& descriptionPath, IniFile& description, const DataFolders& folders,
                    const std::string& renameListPath, std::string& why);

// Removes the package's ".000" files (after a failed installation).
void removePendingFiles(const IniFile& description, const DataFolders& folders);

// True when every file of an installed package and its index file are in place, ".dat" files possibly
// still waiting for their deferred rename.
bool isPackageComplete(const IniFile& description, const DataFolders& folders);

// Why writing into the folder failed, in the pilot's words: no space (with what is free) or no rights.
std::string writeFailureText(const std::string& folder);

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
// The non-empty lines of a list file; none when it is missing.
std::vector<std::string> readLines(const std::string& listPath);
// Takes the lines out of the list (deleted when nothing is left); false when it cannot be rewritten.
bool removeLines(const std::string& listPath, const std::vector<std::string>& lines);

// Removes what a killed or failed installation left: the temporary files of interrupted atomic writes in
// the data folders and the other folders given, and chart set descriptions whose set folder (relative to
// the chart data folder) does not exist, except those of installed packages (in keep): a damaged set is
// told by the chart database, not removed.
void removeInstallLeftovers(const DataFolders& folders, const std::vector<std::string>& otherFolders,
                            const std::set<std::string>& keep);

// True when the path names an entry strictly inside one of the data folders (links and ".." resolved).
bool isInsideDataFolders(const std::string& path, const DataFolders& folders);

}  // namespace altivue
