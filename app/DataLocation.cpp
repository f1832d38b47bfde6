/*
 * Sets up the folders the program works in, writes the default files on a first start, installs
 * the skin and turns the program's relative paths into full ones. The constructor does the work in
 * a fixed order: home folder, memory check, skin and storage dialog, first-start files, pending
 * deletions, then the data folders. Folder members end in a slash, because paths are formed by
 * plain concatenation. The file data.ini stores the parents of the data folders, so the common
 * folder name is taken off when saving and put back when the deletable folders are listed.
 */
#include "app/DataLocation.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/DefaultConfig.h"
#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "ui/ComboBox.h"
#include "ui/DialogLayout.h"
#include "ui/FontSet.h"
#include "ui/Skin.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace altivue {

namespace {

// Full access for owner and group and none for others, further reduced by the process's umask.
constexpr mode_t kFolderMode = 0770;
// The folder made under each storage place; saveFolders strips this name again, so the two uses
// must stay the same.
constexpr const char* kDataRootName = "Altivue";
constexpr const char* kLowMemoryFont = "BPG_Arial";
constexpr const char* kSlogan = "Your sky at a glance";
constexpr std::int32_t kLowMemoryPauseMs = 100;

// The storage-location dialog, in the layout syntax (sections and keys in the order a store writes them).
const char* const kStorageLayout =
    "EleCount = 14\n"
    "Ratio = 1.77778\n"
    "\n"
    "[E0]\n"
    "HAlign = Center\n"
    "Id = driveText\n"
    "Rect = 0,0.125,0.5,0.21875\n"
    "Text = Logfile location:\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E1]\n"
    "HAlign = \n"
    "Id = logBox\n"
    "Rect = 0.5,0.125,1,0.21875\n"
    "Text = \n"
    "Type = ComboBox\n"
    "VAlign = \n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E10]\n"
    "HAlign = \n"
    "Id = imageBox\n"
    "Rect = 0.5,0.5,1,0.59375\n"
    "Text = \n"
    "Type = ComboBox\n"
    "VAlign = \n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E11]\n"
    "HAlign = Center\n"
    "Id = chartText\n"
    "Rect = 0,0.6875,0.5,0.78125\n"
    "Text = Chart Data location:\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E12]\n"
    "HAlign = Center\n"
    "Id = chartFreeText\n"
    "Rect = 0.5,0.78125,1,0.875\n"
    "Text = Free Space\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E13]\n"
    "HAlign = \n"
    "Id = chartBox\n"
    "Rect = 0.5,0.6875,1,0.78125\n"
    "Text = \n"
    "Type = ComboBox\n"
    "VAlign = \n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E2]\n"
    "HAlign = Center\n"
    "Id = Text\n"
    "Rect = 0,0,1,0.09375\n"
    "Text = Setup: Please select the location for your data:\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E3]\n"
    "HAlign = Center\n"
    "Id = logFreeText\n"
    "Rect = 0.5,0.21875,1,0.3125\n"
    "Text = Free Space XY MB of UV MB\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E4]\n"
    "HAlign = \n"
    "Id = okButton\n"
    "Rect = 0.25,0.90625,0.75,1\n"
    "Text = Ok\n"
    "Type = Button\n"
    "VAlign = \n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E5]\n"
    "HAlign = Center\n"
    "Id = terrainText\n"
    "Rect = 0,0.3125,0.5,0.40625\n"
    "Text = Terrain location:\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E6]\n"
    "HAlign = \n"
    "Id = terrainBox\n"
    "Rect = 0.5,0.3125,1,0.40625\n"
    "Text = \n"
    "Type = ComboBox\n"
    "VAlign = \n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E7]\n"
    "HAlign = Center\n"
    "Id = terrainFreeText\n"
    "Rect = 0.5,0.40625,1,0.5\n"
    "Text = Free Space\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E8]\n"
    "HAlign = Center\n"
    "Id = imageText\n"
    "Rect = 0,0.5,0.5,0.59375\n"
    "Text = Image Charts location:\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n"
    "[E9]\n"
    "HAlign = Center\n"
    "Id = imageFreeText\n"
    "Rect = 0.5,0.59375,1,0.6875\n"
    "Text = Free space\n"
    "Type = Text\n"
    "VAlign = Center\n"
    "VisibilityDomain = 0\n"
    "\n";

// Adds a slash only where one is missing: "/data" and "/data/" both give "/data/", and an empty
// string gives "/".
std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The real path of an existing folder, with a final '/'; empty when it does not exist.
std::string realFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    // realpath follows links and removes "." and ".." parts, which lets processRemoveList compare
    // folders by their plain text.
    if (!realpath(folder.c_str(), resolved)) return std::string();
    return withSlash(resolved);
}

}  // namespace

// The context must already hold its device. Its own dataLocation pointer is still null while this
// runs, so the paths here are built from homeFolder_ and not through AppContext::getFullPath.
DataLocation::DataLocation(AppContext* context, Renderer2D* renderer) : context_(context), device_(context->device) {
    const std::string support = getApplicationSupportFolder();
    struct stat info {};
    // A support folder that cannot be made is only reported; the start goes on.
    if (stat(support.c_str(), &info) != 0 && !createPath(support)) writeSystemLog(std::strerror(errno));

    homeFolder_ = withSlash(support) + kHomeFolderName;
    // The result is ignored, since on every start but the first the folder exists and mkdir fails.
    // The slash is added afterwards, and the code below relies on it.
    createFolder(homeFolder_);
    homeFolder_ += '/';

    const std::uint64_t memory = getPhysicalMemory();
    logMessage("actualRam: " + ulongToString(memory) + " bytes\n");
    // A memory size equal to the minimum counts as too little. The call ends the process, so the
    // skin and the dialog are built only on devices above the limit.
    if (memory <= kMinimumMemory) showLowMemoryScreen(memory);

    irr::gui::IGUIEnvironment* gui = device_->getGUIEnvironment();
    // Both skins are held by a reference of this object, which the destructor drops. The classic
    // one is kept because Skin is built on it and because it takes over again at the end.
    classicSkin_ = gui->createSkin(irr::gui::EGST_WINDOWS_CLASSIC);
    skin_ = new Skin(classicSkin_, device_, renderer, this);
    gui->setSkin(skin_);
    buildStorageDialog();

    const std::string marker = homeFolder_ + kMarkerPath;
    logMessage("apphome: " + homeFolder_ + " ss: " + marker + "\n");
    // A failure shows one message frame and the start continues; prepareFirstStart does its work
    // again at the next start because the marker is still missing.
    if (!prepareFirstStart()) {
        context_->waitWhileInactive();
        drawMessageFrame(device_, L"Unknown error: data could not be created.");
    }

    // Runs before the folders below are created, so that a listed empty folder such as Images is
    // deleted first and then made anew.
    processRemoveList();

    // All three begin as the same folder below the home folder. Images, Terrain and ChartData are
    // subfolders of it, so resolvePath can append a path such as "Images/a.png" unchanged.
    imagesFolder_ = terrainFolder_ = chartDataFolder_ = homeFolder_ + kDataRootName + "/";
    logsFolder_ = withSlash(getDocumentsFolder());
    for (const std::string* folder : {&imagesFolder_, &terrainFolder_, &chartDataFolder_})
        createFolder(folder->substr(0, folder->size() - 1));
    // A documents folder of a desktop may be missing with its parents (or be a chosen nested folder).
    createPath(logsFolder_.substr(0, logsFolder_.size() - 1));
    // createFolder makes a single level, so these calls depend on the parents created just above.
    createFolder(imagesFolder_ + "Images");
    createFolder(terrainFolder_ + "Terrain");
    createFolder(chartDataFolder_ + "ChartData");
}

// The layout goes before the window that holds its elements. The GUI environment is switched back
// to the classic skin before this object gives up its references, so it is never left with a
// deleted skin.
DataLocation::~DataLocation() {
    storageLayout_.reset();
    if (storageWindow_) storageWindow_->remove();
    if (skin_) {
        device_->getGUIEnvironment()->setSkin(classicSkin_);
        skin_->drop();
    }
    if (classicSkin_) classicSkin_->drop();
}

// Keeps the message on screen until the window is closed, then ends the process with status 0. The
// font has to be set first, because the message frame draws with the current skin's font.
void DataLocation::showLowMemoryScreen(std::uint64_t memory) {
    const irr::core::dimension2du screen = device_->getVideoDriver()->getScreenSize();
    std::unique_ptr<FontSet> fonts = loadFontSet(device_, kLowMemoryFont, memory);
    fonts->setSkinFont(
        fonts->pickSize(8, static_cast<irr::s32>(screen.Width / 10), static_cast<irr::s32>(screen.Height * 0.0625)));
    // Integer division turns bytes into whole megabytes and drops the rest: 536870912 bytes are
    // shown as 512MB.
    const std::string text = "Error: Not enough memory (" + std::to_string(memory / 1048576ull) +
                             "MB RAM) installed.\nAt least 1024MB RAM are required to run Altivue - \"" + kSlogan +
                             "\".";
    while (device_->run()) {
        // Drawn anew in each round, so the message returns after the window was covered or
        // inactive.
        showMessageScreen(device_, toWide(text).c_str());
        sleepMs(kLowMemoryPauseMs);
    }
    fonts.reset();
    endProcess(0);
}

// Builds the dialog from the layout text above inside a window that covers the screen, and leaves
// it hidden. The GUI environment owns the elements; the members are plain pointers into it and are
// valid only while the window exists.
void DataLocation::buildStorageDialog() {
    irr::gui::IGUIEnvironment* gui = device_->getGUIEnvironment();
    const irr::core::dimension2du screen = device_->getVideoDriver()->getScreenSize();
    const irr::s32 width = static_cast<irr::s32>(screen.Width);
    const irr::s32 height = static_cast<irr::s32>(screen.Height);
    IniFile layout;
    layout.parseText(kStorageLayout);
    storageWindow_ = gui->addWindow(irr::core::recti(0, 0, width, height), false, L"", nullptr, -1);
    storageWindow_->getCloseButton()->setVisible(false);
    storageWindow_->setDrawTitlebar(false);
    storageLayout_ = std::make_unique<DialogLayout>(gui, layout, irr::core::recti(10, 10, width - 20, height - 20),
                                                    storageWindow_, 1);
    // Ties each member to an Id in the layout text. The names must match exactly, so an Id renamed
    // there has to be renamed here as well.
    const struct {
        irr::gui::IGUIElement** element;
        const char* name;
    } elements[] = {
        {&driveText_, "driveText"},
        {&logBox_, "logBox"},
        {&storageTitle_, "Text"},
        {&logFreeText_, "logFreeText"},
        {&terrainText_, "terrainText"},
        {&terrainBox_, "terrainBox"},
        {&terrainFreeText_, "terrainFreeText"},
        {&imageText_, "imageText"},
        {&imageFreeText_, "imageFreeText"},
        {&imageBox_, "imageBox"},
        {&chartText_, "chartText"},
        {&chartFreeText_, "chartFreeText"},
        {&chartBox_, "chartBox"},
        {&okButton_, "okButton"},
    };
    for (const auto& entry : elements) *entry.element = storageLayout_->getElement(entry.name);
    // One sixteenth of the screen height: 50 pixels on a screen 800 high.
    const irr::s32 rowHeight = static_cast<irr::s32>(height * 0.0625);
    // The type is tested because the cast to a combo box is unchecked; an element that is missing
    // or of another type keeps its default height.
    for (irr::gui::IGUIElement* box : {logBox_, terrainBox_, imageBox_, chartBox_})
        if (box && box->getType() == irr::gui::EGUIET_COMBO_BOX)
            setComboRowHeight(static_cast<irr::gui::IGUIComboBox*>(box), rowHeight);
    storageWindow_->setVisible(false);
}

// The marker file decides whether this is a first start, and it is written last. While it is
// missing, calibration, configuration, sensor and hotspot files are overwritten with their
// defaults, but existing aircrafts.ini and data.ini files are kept.
bool DataLocation::prepareFirstStart() const {
    const std::string marker = homeFolder_ + kMarkerPath;
    if (fileExists(marker)) return true;
    // "data" has to come before "data/Packages", since createFolder does not make missing parents.
    for (const char* folder : {"data", "customElements", "Screenshots", "data/Packages"})
        createFolder(homeFolder_ + folder);
    std::remove((homeFolder_ + "data/recent").c_str());

    bool written = writeTextFile(homeFolder_ + "data/calibration.ini", kDefaultCalibrationIni);
    // The write stands to the left of && here and below, so that it is attempted even after an
    // earlier one failed; one failure still makes the total false.
    written = writeDefaultConfig() && written;
    written = writeTextFile(homeFolder_ + "data/extSensorConfig.ini", kDefaultExtSensorConfigIni) && written;
    written = writeTextFile(homeFolder_ + "data/hotspot.ini", kDefaultHotspotIni) && written;
    const std::string aircrafts = homeFolder_ + "data/aircrafts.ini";
    if (!fileExists(aircrafts)) written = writeTextFile(aircrafts, kDefaultAircraftsIni) && written;

    const std::string dataIni = homeFolder_ + "data/data.ini";
    if (!fileExists(dataIni)) {
        IniFile data;
        data.setValue("", "Vendor", "Altivue");
        // Every storage place starts as the home folder. The value ends in a slash, which is why
        // the folder name can be appended directly below.
        for (const char* key : {"Backgrounds", "Terrain", "Data", "Logs"}) data.setValue("", key, homeFolder_);
        logMessage("Data saved at: " + dataIni + "\n");
        written = data.save(dataIni) && written;
        const std::string backgrounds = data.getValue("", "Backgrounds");
        const std::string terrain = data.getValue("", "Terrain");
        const std::string charts = data.getValue("", "Data");
        const std::string logs = data.getValue("", "Logs");
        // Parents are listed before their subfolders, because each call creates one level only.
        for (const std::string& folder : {backgrounds + kDataRootName, terrain + kDataRootName, charts + kDataRootName,
                                          backgrounds + kDataRootName + "/Images", terrain + kDataRootName + "/Terrain",
                                          charts + kDataRootName + "/ChartData", logs + "/Logs"})
            createFolder(folder);
    }

    // A default file that could not be written leaves the marker missing, so the work is tried again at the
    // next start instead of leaving a broken configuration behind for good.
    if (written) writeTextFile(marker, std::string());
    // Looks for the marker instead of returning the flag, so that a marker that could not be
    // written also counts as a failure.
    return fileExists(marker);
}

// The home folder is in the list without conditions. A stored place is added only as an absolute
// path and narrowed to the program's own folder: "/mnt/card" gives "/mnt/card/Altivue/", so other
// files on that card are not covered.
std::vector<std::string> DataLocation::getDeletableFolders() const {
    std::vector<std::string> folders{homeFolder_};
    IniFile data(homeFolder_ + "data/data.ini");
    for (const char* key : {"Backgrounds", "Terrain", "Data"}) {
        const std::string folder = data.getValue("", key);
        if (!folder.empty() && folder[0] == '/') folders.push_back(withSlash(folder) + kDataRootName + "/");
    }
    return folders;
}

// Carries out deletions noted in remList.txt, one path per line. The list itself is deleted at the
// end even when entries were refused or could not be removed, so each list is worked through once.
void DataLocation::processRemoveList() const {
    const std::string listPath = homeFolder_ + "data/remList.txt";
    std::ifstream list(listPath, std::ios::binary);
    if (list) {
        std::vector<std::string> roots;
        for (const std::string& folder : getDeletableFolders()) {
            // Roots that do not exist are left out. The final slash matters for the prefix test:
            // "/a/Altivue/" does not match a neighbour such as "/a/Altivue2/".
            const std::string real = realFolder(folder);
            if (!real.empty()) roots.push_back(real);
        }
        // Only a path strictly inside one of the data folders is deleted. The folder that holds the named
        // entry is resolved first, so that neither ".." nor a link in the path can lead outside.
        const auto removeListed = [&roots](const std::string& path) {
            if (path.empty()) return;
            // Splits at the last slash. A path without a slash, or one that ends in a slash, has
            // an empty name and is refused below.
            const std::size_t slash = path.rfind('/');
            const std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
            const std::string parent = realFolder(slash == 0 ? std::string("/") : path.substr(0, slash));
            bool inside = false;
            // With the root "/srv/app/", the path "/srv/app/../etc/f" has the real parent
            // "/srv/etc/" and is refused, while "/srv/app/data/f" is accepted.
            if (!path.empty() && path[0] == '/' && !name.empty() && name != "." && name != ".." && !parent.empty())
                for (const std::string& root : roots) inside = inside || startsWith(parent, root);
            if (!inside) {
                writeSystemLog("Not deleted, outside the data folders: " + path);
                return;
            }
            // Uses the resolved parent, the same text that was tested, and not the path as listed.
            // remove deletes a file or an empty folder; one with contents stays.
            std::remove((parent + name).c_str());
        };
        std::string path;
        char byte = 0;
        while (list.get(byte)) {
            // Only the newline ends an entry; spaces and a carriage return would remain part of
            // the path.
            if (byte == '\n') {
                removeListed(path);
                path.clear();
            } else {
                path += byte;
            }
        }
        // Handles a last line without a newline. After a final newline the path is empty and is
        // ignored.
        removeListed(path);
    }
    std::remove(listPath.c_str());
}

// Goes by the text alone and does not check that anything exists. Paths under media/ stay
// relative, absolute paths and those with a drive such as "C:/" are returned unchanged, and
// whatever matches no prefix belongs to the home folder. The prefixes are case-sensitive and need
// their slash.
std::string DataLocation::resolvePath(const std::string& path) const {
    if (startsWith(path, "media/")) return path;
    if (path.empty()) return homeFolder_;
    if (path[0] == '/' || (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))) return path;
    if (startsWith(path, "Images/")) return imagesFolder_ + path;
    if (startsWith(path, "Terrain/")) return terrainFolder_ + path;
    if (startsWith(path, "ChartData/")) return chartDataFolder_ + path;
    // The logs folder is itself the target, so the five characters of "Logs/" are cut off:
    // "Logs/a.txt" becomes "a.txt" in that folder, and "Logs/" alone gives the folder.
    if (startsWith(path, "Logs/")) return logsFolder_ + path.substr(5);
    return homeFolder_ + path;
}

// Loads the present file first, so that other keys such as Vendor survive the save.
void DataLocation::saveFolders() {
    const std::string path = homeFolder_ + "data/data.ini";
    IniFile data(path);
    const std::string suffix = std::string(kDataRootName) + "/";
    const struct {
        const std::string* folder;
        const char* key;
    } entries[] = {{&imagesFolder_, "Backgrounds"}, {&terrainFolder_, "Terrain"}, {&chartDataFolder_, "Data"}};
    for (const auto& entry : entries) {
        const std::string& folder = *entry.folder;
        // Stores the parent only: "/mnt/card/Altivue/" is saved as "/mnt/card/". A folder without
        // that ending leaves the stored value as it was. The size test comes first, since the
        // subtraction would wrap for a shorter string.
        if (folder.size() >= suffix.size() && folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) == 0)
            data.setValue("", entry.key, folder.substr(0, folder.size() - suffix.size()));
    }
    data.setValue("", "Logs", logsFolder_);
    data.save(path);
}

// Makes one level and also returns false when the folder already exists, so a false result alone
// does not mean that the folder is missing.
bool DataLocation::createFolder(const std::string& path) {
    return mkdir(path.c_str(), kFolderMode) == 0;
}

// Replaces an existing config.ini without asking.
bool DataLocation::writeDefaultConfig() const {
    return writeTextFile(homeFolder_ + "data/config.ini", kDefaultConfigIni);
}

std::vector<StorageLocation> getSortedEntries(const DataLocation&) {
    return {};
}

}  // namespace altivue
