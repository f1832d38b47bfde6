/*
 * Tests the way from finished downloads to an installed package and back to its removal, on real
 * files in temporary folders. Description text is parsed into an IniFile, from which the installer
 * learns the type, the names and the files. Downloads wait beside their final names with the
 * ending .000 until installPackage renames them; chart .dat files are only listed there, and
 * applyDatRenames moves them later. The last tests cover what is taken over from a server's
 * description and when a download is refused.
 */
#include "update/PackageInstaller.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/FileTree.h"
#include "core/IniFile.h"
#include "tests/support/TestFiles.h"

namespace altivue {
namespace {

using testing_files::readFile;
using testing_files::TempFolder;
using testing_files::writeFile;

// A home folder with the three data folders below it.
struct DataHome {
    TempFolder home;
    DataFolders folders;
    DataHome() {
        // The folder paths end in a slash because file names are appended to them directly.
        folders = {home.file("Terrain/"), home.file("Images/"), home.file("ChartData/")};
        for (const std::string* f : {&folders.terrain, &folders.images, &folders.chartData}) createPath(*f);
        // This also creates data/, where the tests keep the rename list and the removal list.
        createPath(home.file("data/Packages/"));
    }
};

// The keys stand before any section header, so they are read back under the empty section name.
IniFile description(const std::string& text) {
    IniFile ini;
    ini.parseText(text.c_str());
    return ini;
}

// The index has one value per line: vendor, name, kind, a 0, then the tile numbers. For
// ifrh_7$ifrh_x8 the kind is ifrh and the prefix ifrh_ is cut off, which leaves 7 and x8; x8 is
// not a number and gets no line. For map_5 no kind is recognised, yet four characters are cut,
// which leaves 5.
TEST(PackageInstaller, BackgroundIndexListsTheTileIndices) {
    struct Case {
        std::string files;
        std::string expected;
    };
    const Case cases[] = {
        {"vfr_10$vfr_11", "V\nN\nvfr\n0\n10\n11\n"},
        {"ifrh_7$ifrh_x8", "V\nN\nifrh\n0\n7\n"},
        {"ifr_3", "V\nN\nifr\n0\n3\n"},
        {"map_5", "V\nN\n0\n5\n"},  // no kind line; the first four characters still go
        {"vfr", "V\nN\nvfr\n0\n"},  // nothing left after the kind: no line
        {"", ""},                   // no files: an empty index
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps an N.bg of the case before from passing as the result.
        TempFolder folder;
        const PackageDescription package =
            PackageDescription::fromIni(description("Vendor = V\nName = N\nFileNames = " + c.files + "\n"));
        ASSERT_TRUE(writeBackgroundIndex(folder.file("N.bg"), package));
        EXPECT_EQ(readFile(folder.file("N.bg")), c.expected) << c.files;
    }
}

// Unlike the background index, the terrain index starts with the 0 and has no vendor line. Of the
// file names only 1042 and 1043 are listed, since x1 is not a number. In the chart description,
// Location joins vendor and name to V_Alps, the same form as the folder that a DATA package's
// files go into.
TEST(PackageInstaller, TerrainIndexAndChartDescription) {
    TempFolder folder;
    const PackageDescription package = PackageDescription::fromIni(
        description("Vendor = V\nName = Alps\nFileNames = 1042$1043$x1\nExpires = 2027-01-01\n"));
    ASSERT_TRUE(writeTerrainIndex(folder.file("Alps.ti"), package));
    EXPECT_EQ(readFile(folder.file("Alps.ti")), "0\nAlps\n1042\n1043\n");
    ASSERT_TRUE(writeChartDescription(folder.file("V_Alps.sci"), package));
    EXPECT_EQ(readFile(folder.file("V_Alps.sci")),
              "AreaName = Alps\nChartVersion = 0\nExpires = 2027-01-01\nLocation = V_Alps\nVendor = V\n\n");
}

// The type decides the folder, the index and the marker: backgrounds go to a folder named after
// the vendor, terrain directly into the terrain folder, and data into a folder named after vendor
// and name. The DATA case uses .idx files because these are renamed at once, while .dat files
// would still be waiting after the install.
TEST(PackageInstaller, InstallsEachTypeWithIndexAndMarker) {
    DataHome data;
    struct Case {
        std::string text;
        std::vector<std::string> files;  // final paths relative to home
        std::string index;
        std::string marker;  // empty: none
    };
    const Case cases[] = {
        {"Type = BACKGROUND\nVendor = V\nName = N\nFileNames = vfr_10$vfr_11\nSuffix = .png\n",
         {"Images/V_Backgrounds/vfr_10.png", "Images/V_Backgrounds/vfr_11.png"},
         "Images/N.bg",
         "Images/V_Backgrounds/dirty.ini"},
        {"Type = TERRAIN\nVendor = V\nName = T\nFileNames = 1042$1043\nSuffix = .terr\n",
         {"Terrain/1042.terr", "Terrain/1043.terr"},
         "Terrain/T.ti",
         "Terrain/dirty.ini"},
        {"Type = DATA\nVendor = V\nName = D\nFileNames = Elements$Names\nSuffix = .idx\n",
         {"ChartData/V_D/Elements.idx", "ChartData/V_D/Names.idx"},
         "ChartData/V_D.sci",
         ""},
    };
    for (const Case& c : cases) {
        IniFile ini = description(c.text);
        for (const std::string& file : c.files) {
            // Cutting after the last slash keeps the slash: Images/V_Backgrounds/vfr_10.png gives
            // Images/V_Backgrounds/. The folder must be there before the download can be placed in
            // it.
            createPath(data.home.file(file.substr(0, file.rfind('/') + 1)));
            writeFile(data.home.file(file) + ".000", "new");
        }
        // All cases save to the same description path, so each install also has to replace the
        // description of the one before.
        const std::string path = data.home.file("data/Packages/P.ini");
        std::string why;
        ASSERT_TRUE(installPackage(path, ini, data.folders, data.home.file("data/datRenames"), why)) << c.text << why;
        // The description is read again from disk, which shows that Downloaded was saved and not
        // just set in memory.
        EXPECT_EQ(IniFile(path).getValue("", "Downloaded"), "1");
        for (const std::string& file : c.files) EXPECT_EQ(readFile(data.home.file(file)), "new") << file;
        EXPECT_TRUE(fileExists(data.home.file(c.index))) << c.index;
        if (!c.marker.empty()) {
            EXPECT_EQ(IniFile(data.home.file(c.marker)).getValue("", "dirty"), "1") << c.marker;
        }
    }
}

// An install is all or nothing. The first attempt lacks 1043 and must leave everything as it was;
// the second uses the same arguments after the missing file has arrived.
TEST(PackageInstaller, FilesTakeTheirPlaceOnlyWhenTheWholePackageIsThere) {
    DataHome data;
    writeFile(data.folders.terrain + "1042.terr", "old");
    writeFile(data.folders.terrain + "1042.terr.000", "new");  // 1043 was not downloaded
    IniFile ini = description("Type = TERRAIN\nName = T\nVendor = V\nFileNames = 1042$1043\nSuffix = .terr\n");
    const std::string path = data.home.file("data/Packages/Terrain_T.ini");
    std::string why;
    EXPECT_FALSE(installPackage(path, ini, data.folders, data.home.file("data/datRenames"), why));
    // Only the file name is looked for, so the wording of the reason may change, but it must say
    // which file is missing.
    EXPECT_NE(why.find("1043.terr"), std::string::npos) << why;
    EXPECT_EQ(readFile(data.folders.terrain + "1042.terr"), "old");
    // Neither the description nor the index may appear after a refusal, or the package would look
    // installed while 1042.terr still has its old content.
    EXPECT_FALSE(fileExists(path));
    EXPECT_FALSE(fileExists(data.folders.terrain + "T.ti"));

    writeFile(data.folders.terrain + "1043.terr.000", "new 1043");
    ASSERT_TRUE(installPackage(path, ini, data.folders, data.home.file("data/datRenames"), why)) << why;
    EXPECT_EQ(readFile(data.folders.terrain + "1042.terr"), "new");
    EXPECT_FALSE(fileExists(data.folders.terrain + "1042.terr.000"));
    EXPECT_EQ(IniFile(path).getValue("", "Downloaded"), "1");
    EXPECT_TRUE(isPackageComplete(ini, data.folders));
    // Completeness depends on the files on disk: with 1043.terr deleted the answer turns to false,
    // although the saved description still says Downloaded = 1.
    std::remove((data.folders.terrain + "1043.terr").c_str());
    EXPECT_FALSE(isPackageComplete(ini, data.folders));
}

// Chart .dat files are not replaced during the install. Their .000 paths are written to a list,
// and the old Elements.dat stays readable until applyDatRenames works through that list.
TEST(PackageInstaller, ChartDataFilesWaitForTheDeferredRename) {
    DataHome data;
    const std::string folder = data.folders.chartData + "V_D/";
    createPath(folder);
    writeFile(folder + "Elements.dat", "old");
    writeFile(folder + "Elements.dat.000", "new elements");
    writeFile(folder + "Names.dat.000", "new names");

    const std::string list = data.home.file("data/datRenames");
    // There is no Suffix here, so the names in FileNames carry .dat themselves.
    IniFile ini = description("Type = DATA\nName = D\nVendor = V\nFileNames = Elements.dat$Names.dat\n");
    std::string why;
    ASSERT_TRUE(installPackage(data.home.file("data/Packages/Data_D.ini"), ini, data.folders, list, why)) << why;
    EXPECT_EQ(readFile(folder + "Elements.dat"), "old");  // until the reload
    // The list holds full paths of the downloads, one per line in the order of FileNames; the
    // target is the same path without .000.
    EXPECT_EQ(readFile(list), folder + "Elements.dat.000\n" + folder + "Names.dat.000\n");
    // A waiting download counts as present: Names.dat does not exist yet, only Names.dat.000 does.
    EXPECT_TRUE(isPackageComplete(ini, data.folders));

    ASSERT_TRUE(applyDatRenames(list, data.folders));
    EXPECT_EQ(readFile(folder + "Elements.dat"), "new elements");
    EXPECT_EQ(readFile(folder + "Names.dat"), "new names");
    // The list is deleted once nothing is left to rename, so the next start does not repeat it.
    EXPECT_FALSE(fileExists(list));
}

// Each line of the list is checked before it is acted on: it must name an existing .000 file
// inside one of the data folders. Lines that fail this are dropped for good and do not stop the
// lines after them.
TEST(PackageInstaller, RenameListActsOnlyOnDownloadsInsideTheDataFolders) {
    DataHome data;
    TempFolder outside;
    writeFile(outside.file("victim.000"), "keep");
    writeFile(outside.file("victim"), "keep too");
    const std::string good = data.folders.chartData + "a.dat.000";
    writeFile(good, "a");
    // This path begins with the chart data folder, so comparing the beginning alone would accept
    // it; the .. parts have to be refused as well.
    const std::string traversal = data.folders.chartData + "../../" + outside.path().substr(1) + "/victim.000";
    // Last line without a line end; a ".." path; a path outside; a missing file; a file that is no download.
    writeFile(data.folders.chartData + "plain.dat", "x");
    const std::string list = data.home.file("data/datRenames");
    // The good entry comes last, so its rename proves both that the four entries before it were
    // passed over and that a final line without a line end is still read.
    writeFile(list, outside.file("victim.000") + "\n" + traversal + "\n" + data.folders.chartData + "gone.dat.000\n" +
                        data.folders.chartData + "plain.dat\n" + good);
    ASSERT_TRUE(applyDatRenames(list, data.folders));
    EXPECT_EQ(readFile(data.folders.chartData + "a.dat"), "a");
    EXPECT_EQ(readFile(outside.file("victim")), "keep too");
    EXPECT_EQ(readFile(outside.file("victim.000")), "keep");
    EXPECT_FALSE(fileExists(list));
}

// A rename that fails is kept for another try, unlike a refused line, which is dropped.
TEST(PackageInstaller, FailedRenamesStayListedForTheNextStart) {
    DataHome data;
    const std::string folder = data.folders.chartData + "V_D/";
    createPath(folder);
    writeFile(folder + "a.dat.000", "a");
    createPath(folder + "b.dat/inside");  // a non-empty folder cannot be replaced by a file
    writeFile(folder + "b.dat.000", "b");
    const std::string list = data.home.file("data/datRenames");
    writeFile(list, folder + "a.dat.000\n" + folder + "b.dat.000\n");
    // The result is true although b.dat could not be replaced, so a caller cannot tell from it
    // that every rename went through; the list that remains shows this.
    EXPECT_TRUE(applyDatRenames(list, data.folders));
    EXPECT_EQ(readFile(folder + "a.dat"), "a");
    // The list is rewritten with the failed entry alone; a.dat.000 is done and must not come back.
    EXPECT_EQ(readFile(list), folder + "b.dat.000\n");
}

// The order is fixed: the description, then the index, then the files. An unknown type has no
// index, and its files are looked for directly in the chart data folder. If a name or file name is
// no plain path component, such as ../../etc/passwd, only the description is listed and even the
// index is left out.
TEST(PackageInstaller, RemovalListsTheDescriptionIndexAndFiles) {
    DataHome data;
    const DataFolders& f = data.folders;
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Type = BACKGROUND\nName = N\nVendor = V\nFileNames = a$b\nSuffix = S\n",
         {"D", f.images + "N.bg", f.images + "V_Backgrounds/aS", f.images + "V_Backgrounds/bS"}},
        {"Type = TERRAIN\nName = N\nVendor = V\nFileNames = 1$2\n",
         {"D", f.terrain + "N.ti", f.terrain + "1", f.terrain + "2"}},
        {"Type = DATA\nName = N\nVendor = V\nFileNames = x\nSuffix = .dat\n",
         {"D", f.chartData + "V_N.sci", f.chartData + "V_N/x.dat"}},
        {"Type = DATA\nName = N\nVendor = V\n", {"D", f.chartData + "V_N.sci"}},
        {"Type = OTHER\nName = N\nVendor = V\nFileNames = x\n", {"D", f.chartData + "x"}},
        {"Type = TERRAIN\nName = N\nVendor = V\nFileNames = ../../etc/passwd\n", {"D"}},
        {"Type = DATA\nName = ..\nVendor = V\nFileNames = x\n", {"D"}},
    };
    for (const Case& c : cases) EXPECT_EQ(removalPaths("D", description(c.text), f), c.lines) << c.text;

    // A newer description still waiting for its download goes with the package.
    const std::string installed = data.home.file("data/Packages/Terrain_T.ini");
    // The .000 description is listed because it exists on disk, and it comes directly after the
    // installed one. The cases above have no such file beside D and therefore no such line.
    writeFile(installed + ".000", "Type = TERRAIN\nVersion = 2\n");
    EXPECT_EQ(removalPaths(installed, description("Type = TERRAIN\nName = N\nVendor = V\n"), f),
              (std::vector<std::string>{installed, installed + ".000", f.terrain + "N.ti"}));

    const std::string list = data.home.file("data/remList.txt");
    // The first call creates the file and the second adds to its end. A missing folder is not
    // created, so the last call fails.
    ASSERT_TRUE(appendLines(list, {"one"}));
    ASSERT_TRUE(appendLines(list, {"two", "three"}));
    EXPECT_EQ(readFile(list), "one\ntwo\nthree\n");
    EXPECT_FALSE(appendLines(data.home.file("missing/remList.txt"), {"x"}));
}

// Downloaded is the installer's own record, so a server must not be able to set it. Sections are
// dropped whole, which keeps the FileNames under [Other] from replacing the package's own.
TEST(PackageDescription, ServerTextKeepsOnlyTheKeysTheUpdateReads) {
    const IniFile kept = filterServerDescription(
        "Type = DATA\r\nName = D\nDownloaded = 1\nVendor = V\n[Other]\nFileNames = evil\nSubId = x\n");
    EXPECT_FALSE(kept.hasKey("", "Downloaded"));
    EXPECT_FALSE(kept.hasKey("", "SubId"));
    EXPECT_FALSE(kept.hasSection("Other"));
    // The Type line ends in CR LF, and the value has to come back without the CR.
    EXPECT_EQ(PackageDescription::fromIni(kept).type, "DATA");
}

// A download needs one checksum for each file, exactly one mirror, and names that can stand in a
// path. With a$b and the single checksum 1 the counts are 2 and 1, so it is refused; two empty
// lists match in length but are refused too.
TEST(PackageDescription, DownloadIsRefusedForInconsistentDescriptions) {
    const std::string base = "Type = DATA\nName = D\nVendor = V\n";
    struct Case {
        std::string keys;
        bool accepted;
    };
    const Case cases[] = {
        {"FileNames = a$b\nCheckSums = 1$2\nMirror = m\nMirrorPrefix = /p/\n", true},
        {"FileNames = a$b\nCheckSums = 1\nMirror = m\nMirrorPrefix = /p/\n", false},
        {"FileNames = a\nCheckSums = 1$2\nMirror = m\nMirrorPrefix = /p/\n", false},
        {"FileNames = a\nCheckSums = 1\nMirrorPrefix = /p/\n", false},
        {"FileNames = a\nCheckSums = 1\nMirror = m$n\nMirrorPrefix = /p/\n", false},
        {"FileNames = ../a\nCheckSums = 1\nMirror = m\nMirrorPrefix = /p/\n", false},
        {"FileNames = a\nCheckSums = 1\nMirror = m\nMirrorPrefix = /p/\nSuffix = /x\n", false},
        {"FileNames = a\nCheckSums = 1\nMirror = m\r\nHost: x\nMirrorPrefix = /p/\n", true},  // the line ends the value
        {"FileNames = a\nCheckSums = 1\nMirror = m x\nMirrorPrefix = /p/\n", false},
        {"FileNames = a\nCheckSums = 1\nMirror = m\nMirrorPrefix = /p/ HTTP/1.0\n", false},
        {"FileNames = \nCheckSums = \nMirror = m\nMirrorPrefix = /p/\n", false},
    };
    for (const Case& c : cases) {
        // The text passes through the filter first, as a server's would. This is why the Host line
        // in one case does no harm: it becomes a key of its own and is dropped, leaving m as the
        // mirror.
        const PackageDescription package = PackageDescription::fromIni(filterServerDescription(base + c.keys));
        // checkForDownload returns the reason for a refusal, so an empty text means accepted.
        EXPECT_EQ(package.checkForDownload().empty(), c.accepted) << c.keys;
    }
}

}  // namespace
}  // namespace altivue
