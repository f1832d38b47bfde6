/*
 * Checks how DataLocation maps program paths to folders, prepares those folders on a first start
 * and carries out the remove list. The fixture's context has already performed a first start in
 * temporary folders, so most tests begin with its results. They then change files on disk and
 * either build a new DataLocation over the same folders or call its methods directly. A marker
 * file decides between a first and a later start, which is why two tests delete it.
 */
#include "tests/support/AppTestSupport.h"

#include "app/DataLocation.h"
#include "app/DefaultConfig.h"
#include "core/FileTree.h"
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace altivue {
namespace {

using testing_files::readFile;
using testing_files::TempFolder;
using testing_files::writeFile;

bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

TEST(DataLocation, ResolvesEveryKindOfPath) {
    test::AppFixture app;
    const DataLocation& location = *app.context->dataLocation;
    const std::string home = app.folders.home();
    const std::string data = home + "Altivue/";
    const std::string logs = app.folders.logs();
    // A folder prefix counts only with its slash and its exact case: Images/x.bg goes into the
    // data folder, but Images and images/x go below home. Likewise media/ is left as it is, while
    // mediax/y is not taken for it. The empty path gives home itself, and paths that start with a
    // slash or a drive letter pass through unchanged.
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"media/font/fonts.ini", "media/font/fonts.ini"},
        {"", home},
        {"Logs/", logs},
        {"Logs/a.DAT", logs + "a.DAT"},
        {"Images/", data + "Images/"},
        {"Images/x.bg", data + "Images/x.bg"},
        {"Terrain/t.ti", data + "Terrain/t.ti"},
        {"ChartData/Elements.dat", data + "ChartData/Elements.dat"},
        {"data/config.ini", home + "data/config.ini"},
        {"C:/x", "C:/x"},
        {"C:\\x", "C:\\x"},
        {"/tmp/x", "/tmp/x"},
        {"images/x", home + "images/x"},
        {"Images", home + "Images"},
        {"mediax/y", home + "mediax/y"},
    };
    for (const auto& c : cases) EXPECT_EQ(location.resolvePath(c.path), c.expected) << c.path;
}

TEST(DataLocation, FirstStartWritesTheDefaultsTheDataFoldersAndTheMarker) {
    test::AppFixture app;
    const std::string home = app.folders.home();
    const struct {
        const char* file;
        const char* text;
    } defaults[] = {
        {"data/config.ini", kDefaultConfigIni},
        {"data/calibration.ini", kDefaultCalibrationIni},
        {"data/extSensorConfig.ini", kDefaultExtSensorConfigIni},
        {"data/hotspot.ini", kDefaultHotspotIni},
        {"data/aircrafts.ini", kDefaultAircraftsIni},
    };
    for (const auto& d : defaults) EXPECT_EQ(readFile(home + d.file), d.text) << d.file;
    EXPECT_TRUE(exists(home + DataLocation::kMarkerPath));

    IniFile data(home + "data/data.ini");
    EXPECT_EQ(data.getValue("", "Vendor"), "Altivue");
    // data.ini records parent folders, so all four keys hold home although images, terrain and
    // chart data lie in Altivue/ below it.
    for (const char* key : {"Backgrounds", "Terrain", "Data", "Logs"}) EXPECT_EQ(data.getValue("", key), home) << key;
    for (const char* folder : {"customElements", "Screenshots", "data/Packages", "Altivue/Images", "Altivue/Terrain",
                               "Altivue/ChartData", "Logs"})
        EXPECT_TRUE(isFolder(home + folder)) << folder;
    EXPECT_TRUE(isFolder(app.folders.logs()));
}

// Starts the data location once more over the same folders.
void restart(test::AppFixture& app) {
    // The reset comes first, because a plain assignment would construct the new object while the
    // old one still lives.
    app.context->dataLocation.reset();
    app.context->dataLocation = std::make_unique<DataLocation>(app.context.get(), app.context->renderer2D.get());
    app.context->skin = app.context->dataLocation->getSkin();
}

TEST(DataLocation, WithTheMarkerPresentNoDefaultIsWritten) {
    test::AppFixture app;
    const std::string home = app.folders.home();
    // The marker stays in place, so the restart must neither bring back the deleted file nor touch
    // the edited one.
    ASSERT_EQ(std::remove((home + "data/config.ini").c_str()), 0);
    writeFile(home + "data/hotspot.ini", "SSID = mine\n");
    restart(app);
    EXPECT_FALSE(exists(home + "data/config.ini"));
    EXPECT_EQ(readFile(home + "data/hotspot.ini"), "SSID = mine\n");
}

TEST(DataLocation, FirstStartKeepsExistingAircraftsAndDataFiles) {
    test::AppFixture app;
    const std::string home = app.folders.home();
    TempFolder elsewhere;
    // Without the marker the restart counts as a first start. It overwrites config.ini with the
    // default but keeps the existing aircrafts.ini and data.ini.
    ASSERT_EQ(std::remove((home + DataLocation::kMarkerPath).c_str()), 0);
    writeFile(home + "data/aircrafts.ini", "aircraftCount = 0\n");
    writeFile(home + "data/data.ini", "Backgrounds = " + elsewhere.path() + "/\n");
    writeFile(home + "data/config.ini", "PanelCount = 0\n");
    restart(app);
    EXPECT_EQ(readFile(home + "data/aircrafts.ini"), "aircraftCount = 0\n");
    EXPECT_EQ(readFile(home + "data/data.ini"), "Backgrounds = " + elsewhere.path() + "/\n");
    EXPECT_FALSE(exists(elsewhere.path() + "/Altivue"));
    EXPECT_EQ(readFile(home + "data/config.ini"), kDefaultConfigIni);
    EXPECT_TRUE(exists(home + DataLocation::kMarkerPath));
}

TEST(DataLocation, MarkerStaysMissingWhileADefaultFileCannotBeWritten) {
    test::AppFixture app;
    const std::string home = app.folders.home();
    ASSERT_EQ(std::remove((home + DataLocation::kMarkerPath).c_str()), 0);
    ASSERT_EQ(std::remove((home + "data/hotspot.ini").c_str()), 0);
    ASSERT_EQ(mkdir((home + "data/hotspot.ini").c_str(), 0700), 0);  // a folder where the file belongs
    // One file that cannot be written makes the call return false and leave the marker out, so the
    // next start counts as a first one again.
    EXPECT_FALSE(app.context->dataLocation->prepareFirstStart());
    EXPECT_FALSE(exists(home + DataLocation::kMarkerPath));
    EXPECT_EQ(readFile(home + "data/config.ini"), kDefaultConfigIni);

    ASSERT_EQ(rmdir((home + "data/hotspot.ini").c_str()), 0);
    EXPECT_TRUE(app.context->dataLocation->prepareFirstStart());
    EXPECT_EQ(readFile(home + "data/hotspot.ini"), kDefaultHotspotIni);
}

TEST(DataLocation, RemoveListDeletesOnlyInsideTheDataFolders) {
    test::AppFixture app;
    const std::string home = app.folders.home();
    TempFolder outside;
    const std::string keep = outside.file("keep.txt");
    writeFile(keep, "user data");
    // Lies outside home, but a listed path that begins with home reaches it through its .. parts.
    const std::string escape = app.folders.root.path() + "/support/escape";
    writeFile(escape, "beside the data");
    // A second way out of home: link/keep.txt below home begins with the right folder as text, yet
    // it is the file in the outside folder.
    ASSERT_EQ(symlink(outside.path().c_str(), (home + "link").c_str()), 0);
    for (const char* name : {"a.dat", "b.dat", "c.dat", "Altivue/Images/x.bg"}) writeFile(home + name, "old");
    // Besides files inside the data folders, the list has an empty line, a path straight outside,
    // one through the link and one through .. parts. The last line has no line break and must
    // still be read. b.dat is not listed, so it has to stay.
    writeFile(home + "data/remList.txt", home + "a.dat\n\n" + home + "Altivue/Images/x.bg\n" + keep + "\n" + home +
                                             "link/keep.txt\n" + home + "data/../../" +
                                             "com.TarvekAero.Altivue/../escape\n" + home + "c.dat");
    app.context->dataLocation->processRemoveList();
    EXPECT_FALSE(exists(home + "a.dat"));
    EXPECT_FALSE(exists(home + "Altivue/Images/x.bg"));
    EXPECT_FALSE(exists(home + "c.dat"));
    EXPECT_TRUE(exists(home + "b.dat"));
    EXPECT_EQ(readFile(keep), "user data");
    EXPECT_EQ(readFile(escape), "beside the data");
    EXPECT_FALSE(exists(home + "data/remList.txt"));
    EXPECT_TRUE(isFolder(home + "data"));
}

TEST(DataLocation, RemoveListMayNameTheDataFoldersThatDataIniRecords) {
    test::AppFixture app;
    const std::string home = app.folders.home();
    TempFolder moved;
    ASSERT_EQ(mkdir((moved.path() + "/Altivue").c_str(), 0700), 0);
    writeFile(moved.path() + "/Altivue/t.terr", "tile");
    writeFile(moved.path() + "/other.txt", "not ours");
    IniFile data(home + "data/data.ini");
    data.setValue("", "Terrain", moved.path() + "/");
    ASSERT_TRUE(data.save(home + "data/data.ini"));
    // Terrain in data.ini names the parent, so the folder opened up for deletion is the Altivue
    // folder inside it; other.txt lies beside that folder and stays.
    writeFile(home + "data/remList.txt", moved.path() + "/Altivue/t.terr\n" + moved.path() + "/other.txt\n");
    app.context->dataLocation->processRemoveList();
    EXPECT_FALSE(exists(moved.path() + "/Altivue/t.terr"));
    EXPECT_TRUE(exists(moved.path() + "/other.txt"));
}

TEST(DataLocation, SaveFoldersRecordsTheParentsOfTheDataFolders) {
    test::AppFixture app;
    const std::string home = app.folders.home();
    DataLocation& location = *app.context->dataLocation;
    // A folder ending in Altivue/ is recorded by its parent, so this one gives /media/card/. The
    // terrain folder has another last part, and home is recorded for it. Logs holds the logs
    // folder itself after saving, where the first start wrote home.
    location.setImagesFolder("/media/card/Altivue/");
    location.setTerrainFolder("/media/card/elsewhere/");
    location.saveFolders();
    IniFile data(home + "data/data.ini");
    EXPECT_EQ(data.getValue("", "Backgrounds"), "/media/card/");
    EXPECT_EQ(data.getValue("", "Terrain"), home);
    EXPECT_EQ(data.getValue("", "Data"), home);
    EXPECT_EQ(data.getValue("", "Logs"), app.folders.logs());
}

TEST(DataLocation, CreateFolderTellsWhetherItMadeOne) {
    test::ScopedDataFolders folders;
    const std::string folder = folders.root.path() + "/new";
    EXPECT_TRUE(DataLocation::createFolder(folder));
    EXPECT_FALSE(DataLocation::createFolder(folder));
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022, the expected mode is 0770 & ~022 = 0750.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0770 & ~mask);
}

TEST(DataLocationDeathTest, TooLittleMemoryShowsTheMessageUntilTheDeviceStops) {
    test::ScopedDataFolders folders;
    // Runs in a child, so neither the memory override nor the exit reaches other tests. An amount
    // equal to the minimum already counts as too little. The frame limit is set before the context
    // is made, since the construction itself shows the message and ends the program with code 0; 3
    // would mean that it returned.
    EXPECT_EXIT(
        {
            setPhysicalMemoryOverride(DataLocation::kMinimumMemory);
            PlatformDevice* device = test::createNullDevice();
            device->limitFrames(5);
            AppContext context(device);
            std::_Exit(3);  // not reached
        },
        ::testing::ExitedWithCode(0), "");
    // Home has been made but data/ has not, so the memory check comes before the first-start files
    // are written.
    EXPECT_TRUE(isFolder(folders.home()));
    EXPECT_FALSE(exists(folders.home() + "data"));
}

}  // namespace
}  // namespace altivue
