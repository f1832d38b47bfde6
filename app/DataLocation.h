#pragma once
// Where the program's writable data lives, and its preparation at start-up: the data home folder, the
// memory check, the skin, the first-start default files, the deletions left by a data move and the data
// folders. Afterwards it resolves every relative path of the program to a file-system path.

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class AppContext;
class DialogLayout;
class Renderer2D;
class Skin;

// A storage location that the storage-location dialog offers besides the home folder.
struct StorageLocation {
    std::string name;
    std::string path;
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
};

class DataLocation {
public:
    // The name of the data home folder under the platform's application-support folder.
    static constexpr const char* kHomeFolderName = "com.TarvekAero.Altivue";
    // Marker of the first-start work of data version 2.4, under the home folder.
    static constexpr const char* kMarkerPath = "data/2.4_data_created";
    // Devices with this much memory or less cannot run the program.
    static constexpr std::uint64_t kMinimumMemory = 998999999ull;

    // Prepares the data folders (see the class comment). Ends the process on too little memory.
    DataLocation(AppContext* context, Renderer2D* renderer);
    ~DataLocation();
    DataLocation(const DataLocation&) = delete;
    DataLocation& operator=(const DataLocation&) = delete;

    // "media/..." and absolute paths unchanged; "Images/", "Terrain/", "ChartData/" under their data
    // folders; "Logs/" replaced by the logs folder; anything else under the home folder.
    std::string resolvePath(const std::string& path) const;
    Skin* getSkin() const { return skin_; }

    void setImagesFolder(const std::string& folder) { imagesFolder_ = folder; }
    void setTerrainFolder(const std::string& folder) { terrainFolder_ = folder; }
    // Stores the folders in data/data.ini for the next start.
    void saveFolders();
    // Creates one folder with mode 0770; true when it was created (false also when it existed).
    static bool createFolder(const std::string& path);
    // Writes the built-in default data/config.ini, replacing the file; true when it was written.
    bool writeDefaultConfig() const;

    // The first-start work when the marker is missing; true when the marker exists afterwards. Writes the
    // marker only when every default file was written.
    bool prepareFirstStart() const;
    // Deletes the files listed in data/remList.txt that lie inside the program's data folders (others are
    // logged and kept), then the list itself.
    void processRemoveList() const;

private:
    void showLowMemoryScreen(std::uint64_t memory);
    void buildStorageDialog();
    // The folders under which data/remList.txt may delete files.
    std::vector<std::string> getDeletableFolders() const;

    std::unique_ptr<DialogLayout> storageLayout_;
    irr::gui::IGUIWindow* storageWindow_ = nullptr;
    irr::gui::IGUIElement* driveText_ = nullptr;
    irr::gui::IGUIElement* logBox_ = nullptr;
    irr::gui::IGUIElement* storageTitle_ = nullptr;
    irr::gui::IGUIElement* logFreeText_ = nullptr;
    irr::gui::IGUIElement* terrainText_ = nullptr;
    irr::gui::IGUIElement* terrainBox_ = nullptr;
    irr::gui::IGUIElement* terrainFreeText_ = nullptr;
    irr::gui::IGUIElement* imageText_ = nullptr;
    irr::gui::IGUIElement* imageFreeText_ = nullptr;
    irr::gui::IGUIElement* imageBox_ = nullptr;
    irr::gui::IGUIElement* chartText_ = nullptr;
    irr::gui::IGUIElement* chartFreeText_ = nullptr;
    irr::gui::IGUIElement* chartBox_ = nullptr;
    irr::gui::IGUIElement* okButton_ = nullptr;

    std::string homeFolder_;
    std::string imagesFolder_;
    std::string terrainFolder_;
    std::string chartDataFolder_;
    std::string logsFolder_;
    Skin* skin_ = nullptr;
    irr::gui::IGUISkin* classicSkin_ = nullptr;
    AppContext* context_;
    irr::IrrlichtDevice* device_;
};

// The further storage locations besides the home folder, largest free space first; always empty here.
std::vector<StorageLocation> getSortedEntries(const DataLocation& dataLocation);

}  // namespace altivue
