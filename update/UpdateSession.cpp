/*
 * Checks a server for data packages, lets the user choose among them, and has a background thread
 * download them before installing the result. The work is a state machine advanced by update(): a
 * catalogue exchange fills the list of available packages, a second exchange fetches descriptions
 * of the marked ones, and each accepted description joins a queue shared with the downloader. Both
 * exchanges use a fresh connection and finish in endExchange(), which returns to idle. The shared
 * queue and job state are guarded by the downloader's mutex, which is not recursive, so it matters
 * which methods lock it and which expect it held.
 */
#include "update/UpdateSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/ByteStream.h"
#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "update/HttpDownload.h"
#include "update/PackageInstaller.h"

namespace altivue {

namespace {

constexpr const char* kUnableToConnect = "Unable to connect to server. Please check your internet connection.";
constexpr const char* kUnreadableCatalogue =
    "Error: The list of packages from the update server could not be read.\nPlease try again later.";
constexpr const char* kNoServer =
    "No update server is set.\nEnter the account as \"source:SERVER/ACCOUNT\" or set UpdateServer in data/data.ini.";

void console(const std::string& text) {
    logMessage(text + "\n");
}

// Lower ranks sort first. Only the prefix counts, so any name beginning with "Data" gets 0.
int rank(const std::string& name) {
    if (startsWith(name, "Data")) return 0;
    if (startsWith(name, "Terrain")) return 1;
    return 2;
}

// Does no bounds check of its own: the caller must have made sure that four bytes are readable at
// p.
std::uint32_t readU32(const std::uint8_t* p) {
    ByteReader reader(p, 4);
    return reader.u32();
}

}  // namespace

// Orders by rank first and by bytes only within a rank, so "Terrain_B" comes before "Airports"
// although it is later in the alphabet.
bool comparePackageNames(const PackageEntry& a, const PackageEntry& b) {
    const int ra = rank(a.name);
    const int rb = rank(b.name);
    if (ra != rb) return ra < rb;
    return a.name < b.name;  // char_traits<char> compares bytes as unsigned values
}

UpdateSession::UpdateSession(const SessionSettings& settings, IUpdateUi* ui, IDataReload* reload)
    : settings_(settings), ui_(ui), reload_(reload), receiveArea_(kReceiveArea) {
    IniFile data(settings_.dataIniPath);
    accountId_ = data.getValue("", "SubId");
    // Renames run before the scan, so the check for complete packages looks at the folders as they
    // are afterwards.
    applyDatRenames(settings_.renameListPath, settings_.folders);
    // The thread starts idle, so it takes nothing before the scan has queued the unfinished packages.
    downloader_ = std::make_unique<PackageDownloader>(settings_.downloader, settings_.startDownloadThread);
    // Held to the end of the constructor because scanInstalledPackages() writes to the shared
    // queue without locking. The downloader must exist by then, since the queue belongs to it.
    std::lock_guard<std::mutex> lock(downloader_->getMutex());
    scanInstalledPackages();
    // Joins the file lists of all installed packages, so the cleanup is told which paths belong to
    // an installation.
    std::set<std::string> installedFiles;
    for (const auto& package : installedFiles_) installedFiles.insert(package.second.begin(), package.second.end());
    removeInstallLeftovers(settings_.folders,
                           {settings_.packagesFolder, std::filesystem::path(settings_.dataIniPath).parent_path()},
                           installedFiles);
}

UpdateSession::~UpdateSession() {
    downloader_.reset();
    connection_.reset();
}

// Takes the mutex itself, so it must not be called by code that already holds it.
std::size_t UpdateSession::getQueueLength() {
    std::lock_guard<std::mutex> lock(downloader_->getMutex());
    return downloader_->shared().queue.size();
}

// Common end of an exchange, successful or not. It may be called from any step, and afterwards the
// state is idle and a new request can start.
void UpdateSession::endExchange() {
    // Refusals are collected while descriptions arrive and shown here in one message. The list is
    // cleared so the next exchange does not repeat them.
    if (!refused_.empty()) {
        std::string text =
            "Error: These package descriptions from the server are invalid; the packages are not "
            "downloaded:";
        for (const std::string& line : refused_) text += "\n" + line;
        refused_.clear();
        ui_->showMessage(text, 0.75f, 0.75f);
    }
    connection_.reset();
    // Drops any half-received frame. Payload pointers obtained from the old buffer are invalid
    // from here on, so callers must not use them after endExchange().
    messages_ = MessageBuffer();
    peerClosed_ = false;
    requested_.clear();
    state_ = kIdle;
}

// On false the user has already been told why and the state is unchanged, so callers just return.
bool UpdateSession::openConnection() {
    const ServerAccount server = splitServerAccount(accountId_, settings_.builtInHost);
    if (server.host.empty()) {
        ui_->showMessage(kNoServer, 0.75f, 0.75f);
        return false;
    }
    connection_.reset(connectToFirstAddress(resolveHost(server.host), settings_.serverPort, kConnectSeconds, 0));
    if (!connection_) {
        ui_->showMessage(kUnableToConnect, 0.75f, 0.75f);
        return false;
    }
    peerClosed_ = false;
    messages_ = MessageBuffer();
    // Taken after connecting, so the time spent on connection attempts does not count against the
    // exchange deadline.
    exchangeStart_ = getSeconds();
    return true;
}

// A partial send counts as failure. An empty frame is how the request builders report a text that
// is too long, so it fails here as well. On false the exchange has already been ended.
bool UpdateSession::send(const std::vector<std::uint8_t>& frame) {
    if (frame.empty() ||
        connection_->send(frame.data(), static_cast<int>(frame.size())) != static_cast<std::int64_t>(frame.size())) {
        ui_->showMessage(kUnableToConnect, 0.75f, 0.75f);
        endExchange();
        return false;
    }
    // Silence is measured from the request, not from whatever arrived in an earlier exchange.
    lastData_ = getSeconds();
    return true;
}

// Handles at most one read and one frame per call, then takes one step of the current state. It
// has to be called repeatedly for an exchange or a run to progress.
void UpdateSession::update() {
    const double now = getSeconds();
    const std::uint8_t* payload = nullptr;
    std::uint32_t length = 0;
    if (connection_) {
        const std::uint8_t* bytes = nullptr;
        std::uint32_t count = 0;
        if (!peerClosed_) {
            // A positive result is a byte count, a negative one means the connection has ended,
            // and zero means nothing is waiting.
            const long n = receiveWaiting(connection_.get(), receiveArea_.data(), kReceiveArea);
            if (n > 0) {
                logPrintf("Data received: %i...\n", static_cast<int>(n));
                lastData_ = now;
                bytes = receiveArea_.data();
                count = static_cast<std::uint32_t>(n);
            } else if (n < 0) {
                // Only noted here: complete frames may still be buffered, and they are handled
                // before the closing is reported.
                peerClosed_ = true;
            }
        }
        // Called even without new bytes. If one read brought three frames, this call yields the
        // first and the next two calls yield the others with a count of 0.
        const int result = messages_.append(bytes, count);
        if (result == MessageBuffer::kOversize) {
            logPrintf("Security error: %i\n", 1);
            ui_->showMessage("Security error: The packages are corrupt. Please try again later.", 0.75f, 0.75f);
            endExchange();
            return;
        }
        if (result == MessageBuffer::kPayloadReady) {
            payload = messages_.getPayload();
            length = messages_.getPayloadLength();
            lastData_ = now;
        }
        // Two separate limits: arriving bytes or frames restart the silence time but not the
        // deadline, so a server that keeps sending a little at a time still cannot hold the
        // exchange open indefinitely.
        if (state_ != kIdle &&
            (now - lastData_ > settings_.silenceTimeout || now - exchangeStart_ > settings_.exchangeDeadline)) {
            logPrintf("Security error: %i\n", 0);
            ui_->showMessage("Timeout: Please try again later and check your internet connection.", 0.75f, 0.75f);
            endExchange();
            return;
        }
        // Reached with no payload only once the buffer has no complete frame left to give, so a
        // final reply sent just before closing is still processed.
        if (!payload && peerClosed_) {
            console("Connection closed by the update server");
            ui_->showMessage("Error: The update server closed the connection. Please try again later.", 0.75f, 0.75f);
            endExchange();
            return;
        }
        // endExchange() replaces the buffer the payload lies in, so the pointer is cleared and the
        // switch below sees no message.
        if (payload && length > 0 && payload[0] == kReplyError) {
            console("Error");
            ui_->showMessage("Error while connecting to update server.\nPlease check if you are using a valid account.",
                             0.75f, 0.75f);
            endExchange();
            payload = nullptr;
        }
    }
    // 0xFF stands for "no message" and matches none of the reply types. An empty payload is
    // treated the same way.
    const std::uint8_t type = payload && length > 0 ? payload[0] : 0xFF;
    switch (state_) {
        case kIdle:
            // A check takes precedence over a download. The download flag stays set and is served
            // by a later call that finds the state idle.
            if (checkRequested_)
                startCheck();
            else if (downloadRequested_)
                startDescriptionRequest();
            break;
        case kWaitingCatalogue:
            if (type == kReplySubscriptionData) handleCatalogue(payload, length);
            break;
        case kWaitingDescriptions:
            if (type == kReplyInfoFile) {
                handleInfoFile(payload, length);
            } else if (type == kReplyInfoFinished) {
                console("INFO_FINISHED received");
                // Must precede endExchange(), which clears the requested names. The exchange must
                // in turn end before askToDownload(), which does nothing unless the state is idle.
                tellMissingDescriptions();
                endExchange();
                askToDownload(false);
            }
            break;
        case kDownloading:
            installStep();
            break;
        default:
            break;
    }
}

// Packages asked for whose descriptions never came are not downloaded: the pilot is told which.
void UpdateSession::tellMissingDescriptions() {
    // Names leave this set as their descriptions arrive, including refused ones, so a refused
    // package is not also reported as missing.
    if (requested_.empty()) return;
    std::string text = "Error: The update server sent no description of these packages; they are not downloaded:";
    for (const std::string& name : requested_) text += "\n" + name;
    ui_->showMessage(text + "\nPlease try again later.", 0.75f, 0.5f);
}

void UpdateSession::startCheck() {
    // Cleared before connecting, so a failed attempt is reported once and not repeated by every
    // following update().
    checkRequested_ = false;
    console("Update...");
    ui_->showWaitScreen("Please wait...");
    if (!openConnection()) return;
    console("Sending REQUEST_SUBSCRIPTION_DATA");
    const ServerAccount server = splitServerAccount(accountId_, settings_.builtInHost);
    // The waiting state is entered only after a complete send; a failed one has already gone back
    // to idle.
    if (send(buildCatalogueRequest(server.account))) state_ = kWaitingCatalogue;
}

void UpdateSession::startDescriptionRequest() {
    downloadRequested_ = false;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < available_.size(); ++i)
        if (isMarked(i)) names.push_back(available_[i].name);
    if (names.empty()) {
        ui_->showMessage("No downloadable packages selected.", 0.5f, 0.25f);
        return;
    }
    if (!openConnection()) return;
    {
        std::lock_guard<std::mutex> lock(downloader_->getMutex());
        // Leftovers of earlier runs give way to the new selection. This comes after the connection
        // is made, so a failed connection leaves them available to resume. Their description files
        // stay on disk for a later scan.
        downloader_->shared().queue.clear();
    }
    console("Sending REQUEST_INFO_FILES");
    const ServerAccount server = splitServerAccount(accountId_, settings_.builtInHost);
    if (!send(buildInfoFilesRequest(server.account, names))) return;
    // Filled only after sending succeeds, since a failed send runs endExchange(), which would
    // leave no exchange for these names to belong to.
    requested_ = std::set<std::string>(names.begin(), names.end());
    state_ = kWaitingDescriptions;
}

std::string UpdateSession::rowText(const PackageEntry& entry) {
    // Units are decimal and the switch to GB comes at 100 million bytes: 50000000 is shown as 50
    // MB, 250000000 as 0.25 GB.
    const double size = static_cast<double>(entry.size);
    const std::string sizeText = entry.size > 99999999ull ? formatNumber(2, size / 1000000000.0) + "GB"
                                                          : formatNumber(2, size / 1000000.0) + "MB";
    return entry.name + " ~" + sizeText;
}

// The payload is the type byte, a u32 count and that many records. The whole catalogue is parsed
// before any of it is used, so one bad record rejects it all. Calls needsRepair(), so the mutex
// must not be held.
void UpdateSession::handleCatalogue(const std::uint8_t* payload, std::uint32_t length) {
    console("SUBSCRIPTION_DATA received");
    available_.clear();
    marked_.clear();
    std::vector<PackageEntry> received;
    bool ok = length >= 5;
    if (ok) {
        // With a payload of 35 bytes, (35 - 5) / 15 allows 2 records; a count of 3 is refused
        // before the loop starts, so a huge count causes no work.
        const std::uint32_t count = readU32(payload + 1);
        // Every record takes at least 15 bytes, so the payload bounds the count.
        ok = count <= (length - 5) / kMinPackageEntrySize;
        std::uint32_t position = 5;
        for (std::uint32_t i = 0; ok && i < count; ++i) {
            PackageEntry entry;
            ok = entry.read(payload, length, position);
            received.push_back(entry);
        }
    }
    if (!ok) {
        console("Message parsing error.");
        // The old list was emptied above, so the display has to be told even though nothing new
        // was read.
        ui_->availableChanged();
        ui_->showMessage(kUnreadableCatalogue, 0.75f, 0.5f);
        endExchange();
        return;
    }
    std::vector<std::string> outdated;
    for (const PackageEntry& entry : received) {
        // The name later becomes part of a file path. One bad name drops only its own record, not
        // the catalogue.
        if (!isSafePathComponent(entry.name)) {
            logMessage("Refused package with an unsafe name\n");
            continue;
        }
        const auto match = std::find_if(installed_.begin(), installed_.end(),
                                        [&entry](const PackageEntry& e) { return e.name == entry.name; });
        if (match == installed_.end()) {
            available_.push_back(entry);
        } else if (match->version < entry.version || isDamaged(entry.name)) {
            available_.push_back(entry);
            outdated.push_back(match->name);
        }
    }
    if (!outdated.empty()) {
        std::string text = "Fyi: The following data packages should be updated:";
        for (const std::string& name : outdated) text += "\n" + name;
        ui_->showUpdateNotice(text);
    }
    // Sorting comes before the marks are built because marks belong to packages by index alone.
    std::stable_sort(available_.begin(), available_.end(), comparePackageNames);
    for (const PackageEntry& entry : available_)
        marked_.push_back(startsWith(entry.name, "Data") || needsRepair(entry.name));
    ui_->availableChanged();
    if (available_.empty()) ui_->showMessage("No new updates available.", 0.5f, 0.25f);
    endExchange();
}

// The payload is the type byte, a u16-counted name, a u32 text length and the text. False means a
// malformed reply that ended the exchange; ignored or refused descriptions return true so the
// remaining ones are still received.
bool UpdateSession::handleInfoFile(const std::uint8_t* payload, std::uint32_t length) {
    console("INFO_FILE received");
    std::uint32_t position = 1;
    std::string name;
    // After a successful readString() the position is not past the length, so the unsigned
    // subtraction cannot wrap.
    bool ok = readString(payload, length, position, name) && length - position >= 4;
    std::uint32_t textLength = 0;
    if (ok) {
        textLength = readU32(payload + position);
        position += 4;
        // Compared by subtraction because position + textLength could overflow: a length of
        // 0xFFFFFFFF would wrap to a small sum and pass.
        ok = length - position >= textLength;
    }
    if (!ok) {
        ui_->showMessage("Error: Invalid reply from server.", 0.75f, 0.75f);
        endExchange();
        return false;
    }
    // Erasing also makes a second description of the same package count as not asked for.
    // Requested names come from the available list, which took only names that are valid path
    // components, so the name can be used in a path below.
    if (requested_.erase(name) == 0) {
        logMessage("Ignored a package description that was not asked for\n");
        return true;
    }
    const std::string text(reinterpret_cast<const char*>(payload + position), textLength);
    auto description = std::make_unique<IniFile>(filterServerDescription(text));
    const std::string refused = PackageDescription::fromIni(*description).checkForDownload();
    if (!refused.empty()) {
        logMessage("Refused package " + name + ": " + refused + "\n");
        refused_.push_back(name + " (" + refused + ")");
        return true;
    }
    const auto offered =
        std::find_if(available_.begin(), available_.end(), [&name](const PackageEntry& e) { return e.name == name; });
    // The size offered in the catalogue is stored with the description for the download. The
    // all-ones value means no size is known and is not stored.
    if (offered != available_.end() && offered->size != 0xFFFFFFFFFFFFFFFFull)
        description->setValue("", PackageDescription::kDownloadSizeKey, ulongToString(offered->size));
    createPath(settings_.packagesFolder);
    // The installed description stays as it is until the new files are installed.
    const std::string path = settings_.packagesFolder + name + ".ini";
    const std::string pending = path + kPendingSuffix;
    // Written to disk before queueing, so a run that is cut short can be picked up by the next
    // scan.
    description->save(pending);
    std::lock_guard<std::mutex> lock(downloader_->getMutex());
    downloader_->shared().queue.push_back({path, std::move(description), pending, std::string()});
    return true;
}

// Uses the file lists of the last scan. Without a damage check in the settings, or for a package
// that is not installed, the answer is false.
bool UpdateSession::isDamaged(const std::string& name) const {
    const auto files = installedFiles_.find(name);
    if (files == installedFiles_.end() || !settings_.isDamagedFile) return false;
    return std::any_of(files->second.begin(), files->second.end(), settings_.isDamagedFile);
}

// A damaged package, or one whose update failed or was cut short, is due again whatever its kind.
bool UpdateSession::needsRepair(const std::string& name) {
    if (isDamaged(name)) return true;
    const std::string description = settings_.packagesFolder + name + ".ini";
    std::lock_guard<std::mutex> lock(downloader_->getMutex());
    const std::deque<QueuedPackage>& queue = downloader_->shared().queue;
    return std::any_of(queue.begin(), queue.end(),
                       [&description](const QueuedPackage& q) { return q.path == description; });
}

void UpdateSession::askToDownload(bool ask) {
    // Counted before the lock below is taken, because getQueueLength() locks the same mutex. The
    // question to the user is thus also asked without blocking the downloader.
    const std::size_t queued = getQueueLength();
    if (queued == 0 || state_ != kIdle) return;
    // The queue outside a run holds only downloads that an earlier run left unfinished.
    if (ask && !ui_->askYesNo("The download of " + intToString(static_cast<std::int32_t>(queued)) +
                              (queued == 1 ? " update was" : " updates was") +
                              " interrupted before it finished.\nDo you wish to resume it now?"))
        return;
    lastData_ = getSeconds();
    state_ = kDownloading;
    // Results are collected over the many installStep() calls of one run, so they are reset only
    // here.
    runFailed_ = false;
    runInstalled_ = false;
    std::lock_guard<std::mutex> lock(downloader_->getMutex());
    // This releases the thread to work on the queue. Job state 2 makes the progress text show the
    // connecting message at first.
    downloader_->shared().idle = false;
    downloader_->shared().jobState = 2;
}

// Returns an empty text on success and otherwise the reason. Called by installStep() with the
// mutex held. On failure the pending description stays on disk, so a later scan can queue the
// package again.
std::string UpdateSession::installFinished(QueuedPackage& package) {
    if (!package.refused.empty()) {
        removePendingFiles(*package.ini, settings_.folders);
        return package.refused + "; the package is kept as it was and will be offered again";
    }
    // Terrain is paused at the first terrain package of a run and stays paused for the following
    // ones; installStep() resumes it when the queue is empty.
    if (PackageDescription::fromIni(*package.ini).isTerrain() && !terrainPaused_ && reload_) {
        reload_->pauseTerrain(true);
        terrainPaused_ = true;
    }
    std::string why;
    if (!installPackage(package.path, *package.ini, settings_.folders, settings_.renameListPath, why)) {
        removePendingFiles(*package.ini, settings_.folders);
        return why.empty() ? std::string("not installed") : why;
    }
    // Deleted only after the installation succeeded. If the program stops in between, the next
    // scan finds a pending description no newer than the installed one and removes it.
    if (!package.pending.empty()) std::remove(package.pending.c_str());
    // A removal of the same package earlier in this session must not delete the new install.
    std::vector<std::string> paths = removalPaths(package.path, *package.ini, settings_.folders);
    // The scan also looks for pending descriptions in the removal list, so that path has to be
    // taken off as well.
    paths.push_back(package.path + kPendingSuffix);
    removeLines(settings_.removalListPath, paths);
    return {};
}

// Holds the mutex throughout, so the methods it calls must not lock it. It installs whatever has
// finished since the last call, and closes the run once the queue is empty.
void UpdateSession::installStep() {
    std::lock_guard<std::mutex> lock(downloader_->getMutex());
    DownloadState& shared = downloader_->shared();
    std::vector<std::string> notInstalled;
    for (QueuedPackage& package : shared.finished) {
        const std::string why = installFinished(package);
        runInstalled_ = runInstalled_ || why.empty();
        if (!why.empty()) notInstalled.push_back(getFileName(removeExtension(package.path)) + ": " + why);
    }
    shared.finished.clear();
    // Job state 0 means the download gave up. Packages still queued stay there, and
    // askToDownload() can start them again.
    if (shared.jobState == 0) {
        ui_->showMessage(
            shared.notice.empty() ? std::string("ERROR: Download error. Please try again later...") : shared.notice,
            shared.notice.empty() ? 0.5f : 0.75f, shared.notice.empty() ? 0.25f : 0.5f);
        connection_.reset();
        state_ = kIdle;
    }
    // Earlier failures are kept, because packages of one run may finish in different calls.
    runFailed_ = runFailed_ || shared.jobState == 0 || !notInstalled.empty();
    if (!notInstalled.empty()) {
        std::string text = "ERROR: These packages could not be installed:";
        for (const std::string& line : notInstalled) text += "\n" + line;
        ui_->showMessage(text, 0.75f, 0.5f);
    }
    if (!shared.queue.empty()) return;
    // The scan can put incomplete or failed packages back into the queue. Setting idle before the
    // mutex is released keeps the thread from starting them until the user agrees.
    scanInstalledPackages();
    shared.idle = true;
    connection_.reset();
    state_ = kIdle;
    if (terrainPaused_) {
        terrainPaused_ = false;
        if (reload_) reload_->pauseTerrain(false);
    }
    if (reload_) {
        reload_->checkTerrainDirty();
        reload_->reloadBackgrounds();
    }
    // After an error the run is not finished: what it did install is still loaded through the box.
    if (!runFailed_)
        ui_->showFinishedBox("All downloads are finished.\nPress \"Ok\" to load and use the new data.");
    else if (runInstalled_)
        ui_->showFinishedBox(
            "Some downloads failed (see the message); the others are installed.\n"
            "Press \"Ok\" to load and use them.");
}

// Rebuilds the installed list and appends unfinished packages to the shared queue. The caller must
// hold the mutex, and the queue should be empty, since it is not cleared here; both callers meet
// this.
void UpdateSession::scanInstalledPackages() {
    std::vector<std::string> files;
    std::vector<std::string> pending;
    std::error_code error;
    // The error_code forms do not throw on file system errors, so a folder that is absent simply
    // gives no packages.
    for (std::filesystem::directory_iterator it(settings_.packagesFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string path = it->path().string();
        if (endsWith(path, ".ini"))
            files.push_back(path);
        else if (endsWith(path, std::string(".ini") + kPendingSuffix))
            pending.push_back(path);
    }
    // Directory order is unspecified; sorting makes the order of the queue the same on each start.
    std::sort(files.begin(), files.end());
    std::sort(pending.begin(), pending.end());
    installed_.clear();
    installedFiles_.clear();
    std::deque<QueuedPackage>& queue = downloader_->shared().queue;
    const std::vector<std::string> removed = readLines(settings_.removalListPath);
    for (const std::string& path : files) {
        // A package removed in this session stays on disk until the next start.
        if (std::find(removed.begin(), removed.end(), path) != removed.end()) continue;
        auto ini = std::make_unique<IniFile>(path);
        const bool marked = toInt(ini->getValue("", "Downloaded")) != 0;
        // The mark alone is not trusted: the files must also be present for the package to count
        // as installed.
        if (marked && isPackageComplete(*ini, settings_.folders)) {
            PackageEntry entry;
            entry.name = getFileName(removeExtension(path));
            entry.version = stringToUnsigned(ini->getValue("", "Version"));
            entry.flag = 1;
            // A local description brings no catalogue size, so the value for an unknown size is
            // used.
            entry.size = 0xFFFFFFFFFFFFFFFFull;
            installed_.push_back(entry);
            installedFiles_[entry.name] = removalPaths(path, *ini, settings_.folders);
        } else {
            // Marked installed with files missing (a crash or a full disk): downloaded again.
            if (marked) logMessage("Package incomplete, queued again: " + path + "\n");
            queue.push_back({path, std::move(ini), std::string(), std::string()});
        }
    }
    // New descriptions whose packages are not installed yet; one no newer than the installed package is
    // left over from an installation that was interrupted after its description was saved.
    for (const std::string& path : pending) {
        // Only the pending suffix is cut off here, which leaves the path of the regular ".ini"
        // description. That path identifies the package in the queue.
        const std::string description = removeExtension(path);
        if (std::find(removed.begin(), removed.end(), path) != removed.end()) continue;
        auto ini = std::make_unique<IniFile>(path);
        const std::string name = getFileName(removeExtension(description));
        const auto installed = std::find_if(installed_.begin(), installed_.end(),
                                            [&name](const PackageEntry& e) { return e.name == name; });
        // With version 5 installed, a pending 5 or 4 is deleted, while a pending 6 is queued and
        // the installed package stays listed.
        if (installed != installed_.end() && stringToUnsigned(ini->getValue("", "Version")) <= installed->version) {
            std::remove(path.c_str());
            continue;
        }
        const auto queued = std::find_if(queue.begin(), queue.end(),
                                         [&description](const QueuedPackage& q) { return q.path == description; });
        if (queued != queue.end()) queue.erase(queued);  // the newer description replaces the unfinished one
        queue.push_back({description, std::move(ini), path, std::string()});
    }
    std::stable_sort(installed_.begin(), installed_.end(), comparePackageNames);
}

void UpdateSession::saveAccountId() {
    const std::string& path = settings_.dataIniPath;
    // The file holds the account id: readable by its owner only, before the id is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // Opening without O_TRUNC keeps the existing contents, which are read below. The mode given to
    // open() applies only to a newly created file, so chmod() handles one that already existed.
    if (fd >= 0) ::close(fd);
    ::chmod(path.c_str(), 0600);
    // The file is read again before saving so that its other settings are kept and only the
    // account id changes.
    IniFile data(path);
    data.setValue("", "SubId", accountId_);
    if (!data.save(path)) logMessage("ERROR: Cannot write " + path + "\n");
}

// Panels are cleared before files are renamed, and the configuration is loaded after. The flag
// makes the next idle update() start a new check.
void UpdateSession::reloadData() {
    ui_->showWaitScreen("Please wait...");
    if (reload_) reload_->clearPanels();
    applyDatRenames(settings_.renameListPath, settings_.folders);
    if (reload_) reload_->loadConfiguration();
    checkRequested_ = true;
}

std::string UpdateSession::getProgressText() {
    if (state_ != kDownloading) return {};
    std::lock_guard<std::mutex> lock(downloader_->getMutex());
    const DownloadState& shared = downloader_->shared();
    const std::size_t queued = shared.queue.size();
    // The last package may have left the queue before installStep() closes the run; there is then
    // no front entry to describe.
    if (queued == 0) return {};
    if (shared.jobState == 1 || shared.jobState == 2)
        return "Connecting to server (" + uintToString(shared.connectFailures) + " of " +
               uintToString(shared.failureLimit) + "), please wait..";
    // The front entry is the one being downloaded, so it is not counted as remaining: with 3
    // queued and progress 0.5 the text says 50% and 2 remaining.
    std::string text = "Downloading package " + getFileName(removeExtension(shared.queue.front().path)) + ": " +
                       formatNumber(2, shared.progress * 100) + "% done; " +
                       intToString(static_cast<std::int32_t>(queued - 1)) +
                       " packages remaining...\nFor best speed you should not exit Altivue or turn off your display "
                       "until all updates are downloaded.";
    if (terrainPaused_)
        text +=
            "\nYou are currently upgrading terrain data.\nTerrain generation is paused until the terrain upgrade "
            "is complete...";
    return text;
}

// Deletes no package files itself: their paths go into the removal list, and only the entry in
// memory is dropped. False means a bad index or a list that could not be written, and the entry
// then stays.
bool UpdateSession::removeInstalled(std::size_t index) {
    if (index >= installed_.size()) return false;
    const std::string name = installed_[index].name;
    bool listed = true;
    // A name that cannot be used in a path is only dropped from the list in memory; no file is
    // read or listed for it.
    if (isSafePathComponent(name)) {
        const std::string path = settings_.packagesFolder + name + ".ini";
        const IniFile description(path);
        // Files shared with another installed package stay.
        std::vector<std::string> kept;
        for (const PackageEntry& other : installed_) {
            if (other.name == name || !isSafePathComponent(other.name)) continue;
            const std::string otherPath = settings_.packagesFolder + other.name + ".ini";
            const std::vector<std::string> lines = removalPaths(otherPath, IniFile(otherPath), settings_.folders);
            kept.insert(kept.end(), lines.begin(), lines.end());
        }
        std::vector<std::string> lines = removalPaths(path, description, settings_.folders);
        // If this package has files x and y and another installed one also has y, only x is listed
        // for removal.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&kept](const std::string& line) {
                                       return std::find(kept.begin(), kept.end(), line) != kept.end();
                                   }),
                    lines.end());
        listed = appendLines(settings_.removalListPath, lines);
        if (listed) {
            // The marker is written only when the removal was recorded, and only for names that
            // pass the description's own check.
            const PackageDescription package = PackageDescription::fromIni(description);
            const std::string marker = package.markerFolder(settings_.folders);
            if (!marker.empty() && package.checkNames().empty()) writeDirtyMarker(marker);
        }
    }
    if (listed) eraseInstalled(index);
    return listed;
}

// Later entries move down by one, so indexes held by a caller are out of date afterwards. An index
// past the end is ignored.
void UpdateSession::eraseInstalled(std::size_t index) {
    if (index < installed_.size()) installed_.erase(installed_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Both lists are cleared together because a mark refers to the package at the same index.
void UpdateSession::forgetAvailable() {
    available_.clear();
    marked_.clear();
    ui_->availableChanged();
}

void UpdateSession::toggleMark(std::size_t index) {
    if (index < marked_.size()) marked_[index] = !marked_[index];
}

}  // namespace altivue
