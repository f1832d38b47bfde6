#pragma once
// The session half of the data update: the exchanges with the data server (catalogue, descriptions),
// the package lists, the download queue and the installation of what the downloader finished. Runs on
// the main thread, one step per frame. What it shows goes through IUpdateUi; what it asks of the terrain
// and the chart database goes through IDataReload.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sensors/Socket.h"
#include "update/PackageDownloader.h"
#include "update/UpdateProtocol.h"

namespace altivue {

class IniFile;

// What the session shows. Sizes of message boxes are fractions of the screen.
class IUpdateUi {
public:
    virtual ~IUpdateUi() = default;
    virtual void showMessage(const std::string& text, float width, float height) = 0;
    // "All downloads are finished ..."; its Ok leads to UpdateSession::reloadData.
    virtual void showFinishedBox(const std::string& text) = 0;
    // Draws one frame with the text alone (before a blocking step).
    virtual void showWaitScreen(const std::string& text) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool askYesNo(const std::string& text) = 0;
    // The timed notice of packages that should be updated.
    virtual void showUpdateNotice(const std::string& text) = 0;
    // The available packages or their marks changed.
    virtual void availableChanged() = 0;
};

// The services of the lower layers that an installation needs.
class IDataReload {
public:
    virtual ~IDataReload() = default;
    // Pauses the terrain worker and waits for it, or resumes it.
    virtual void pauseTerrain(bool pause) = 0;
    // Rebuilds the terrain levels when the terrain folder is marked dirty.
    virtual void checkTerrainDirty() = 0;
    // Unloads and reloads the background tile sets and rebuilds marked ones.
    virtual void reloadBackgrounds() = 0;
    // Deletes the panels and the chart database.
    virtual void clearPanels() = 0;
    // Loads data/config.ini again: panels and a new chart database.
    virtual void loadConfiguration() = 0;
};

struct SessionSettings {
    std::string builtInHost;  // empty: no server configured
    int serverPort = kUpdateServerPort;
    double silenceTimeout = 5.0;
    double exchangeDeadline = 120.0;
    DataFolders folders;
    std::string packagesFolder;   // data/Packages/
    std::string dataIniPath;      // data/data.ini
    std::string renameListPath;   // data/datRenames
    std::string removalListPath;  // data/remList.txt: deleted at the next start
    DownloaderSettings downloader;
    bool startDownloadThread = true;
    // Whether an installed file was found damaged by its reader; such a package is offered again.
    std::function<bool(const std::string& path)> isDamagedFile;
};

class UpdateSession {
public:
    enum State { kIdle = 0, kWaitingCatalogue = 1, kWaitingDescriptions = 2, kDownloading = 3 };
    static constexpr std::uint32_t kReceiveArea = 0x80000;
    static constexpr int kConnectSeconds = 2;

    // Applies pending renames, scans the installed packages (queueing unfinished ones) and starts the
    // downloader. The account id is read from data/data.ini.
    UpdateSession(const SessionSettings& settings, IUpdateUi* ui, IDataReload* reload);
    ~UpdateSession();
    UpdateSession(const UpdateSession&) = delete;
    UpdateSession& operator=(const UpdateSession&) = delete;

    // The per-frame step.
    void update();
    // Starts the download phase when packages are queued and the session is idle; asks first when ask.
    void askToDownload(bool ask);
    // Rebuilds the installed list from the descriptions and queues the unfinished ones. The caller holds
    // the downloader mutex or runs before the thread exists.
    void scanInstalledPackages();
    // Writes the account id as "SubId" of data/data.ini, readable by the owner only.
    void saveAccountId();
    // After the finished box: panels and chart database cleared, deferred renames done, configuration
    // loaded again, and a new check requested.
    void reloadData();
    // The download progress text, empty when nothing is drawn.
    std::string getProgressText();
    // The row text of an available package.
    static std::string rowText(const PackageEntry& entry);

    void setDataReload(IDataReload* reload) { reload_ = reload; }
    int getState() const { return state_; }
    void requestCheck() { checkRequested_ = true; }
    void requestDownload() { downloadRequested_ = true; }
    bool isCheckRequested() const { return checkRequested_; }
    const std::vector<PackageEntry>& getInstalled() const { return installed_; }
    void eraseInstalled(std::size_t index);
    // Removes the installed package: its description, index file and files are listed for deletion at
    // the next start, except those that another installed package lists too. False when the list cannot
    // be written.
    bool removeInstalled(std::size_t index);
    const std::vector<PackageEntry>& getAvailable() const { return available_; }
    bool isMarked(std::size_t index) const { return index < marked_.size() && marked_[index]; }
    void toggleMark(std::size_t index);
    // Drops the rows of the last check (they are no answer to what the server offers now).
    void forgetAvailable();
    const std::string& getAccountId() const { return accountId_; }
    void setAccountId(const std::string& id) { accountId_ = id; }
    std::size_t getQueueLength();
    PackageDownloader& getDownloader() { return *downloader_; }
    const SessionSettings& getSettings() const { return settings_; }

private:
    void endExchange();
    bool openConnection();
    bool send(const std::vector<std::uint8_t>& frame);
    void startCheck();
    void startDescriptionRequest();
    void handleCatalogue(const std::uint8_t* payload, std::uint32_t length);
    // False when the exchange ended.
    bool handleInfoFile(const std::uint8_t* payload, std::uint32_t length);
    void installStep();
    void tellMissingDescriptions();
    bool isDamaged(const std::string& name) const;
    bool needsRepair(const std::string& name);
    // Installs a finished package; empty on success, otherwise the reason.
    std::string installFinished(QueuedPackage& package);

    SessionSettings settings_;
    IUpdateUi* ui_;
    IDataReload* reload_;
    MessageBuffer messages_;
    bool checkRequested_ = false;
    bool downloadRequested_ = false;
    int state_ = kIdle;
    SocketPtr connection_;
    bool peerClosed_ = false;
    std::vector<std::uint8_t> receiveArea_;
    double lastData_ = 0;
    double exchangeStart_ = 0;
    std::vector<PackageEntry> installed_;
    std::vector<PackageEntry> available_;
    std::vector<bool> marked_;
    std::set<std::string> requested_;   // descriptions asked for and not yet received
    std::vector<std::string> refused_;  // descriptions refused in this exchange, told once at its end
    std::string accountId_;
    bool terrainPaused_ = false;
    bool runFailed_ = false;     // the download run since askToDownload met an error
    bool runInstalled_ = false;  // and installed a package
    std::map<std::string, std::vector<std::string>> installedFiles_;  // by package name
    std::unique_ptr<PackageDownloader> downloader_;                   // last: its thread stops first
};

// Package order: names starting "Data" first, then "Terrain", then the rest, each group byte-wise.
bool comparePackageNames(const PackageEntry& a, const PackageEntry& b);

}  // namespace altivue
