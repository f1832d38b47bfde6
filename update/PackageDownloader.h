#pragma once
// The package downloader: a worker thread that takes the first queued package description, fetches its
// files over HTTP from one of its mirrors into ".000" files in the package folder, and hands the
// finished package to the installation on the main thread, which renames its files into place together.
// A package that fails leaves none of its ".000" files behind. One whose transfer failed or whose file
// differs from its checksum is handed on refused, so the queue goes on; no connection to the mirror or a
// file that cannot be written stops the run. Both threads meet in the shared state, guarded by the
// downloader mutex.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "update/PackageDescription.h"

namespace altivue {

class IniFile;
class WorkerThread;

// What the pilot is told when the package's files cannot be written into the folder: no space (with what
// is needed and what is free) or no rights. needed is 0 when unknown.
std::string writeFaultNotice(int writeFault, const std::string& package, const std::string& folder,
                             std::uint64_t needed);
// Free bytes for an unprivileged writer on the file system of the path.
std::uint64_t freeBytesAt(const std::string& path);

struct QueuedPackage {
    std::string path;  // the description file, where the installation marks the package installed
    std::unique_ptr<IniFile> ini;
    // The new description until the package is installed (path + ".000"); empty when the description
    // file itself waits for its download.
    std::string pending;
    // Why the downloaded files may not be installed (a file differs from its checksum, the transfer
    // failed); empty when they may. Such a package leaves no file behind and stays due.
    std::string refused;
};

// Everything the two threads share; only touched under the downloader mutex.
struct DownloadState {
    std::deque<QueuedPackage> queue;      // first = next
    std::vector<QueuedPackage> finished;  // all files downloaded as ".000" files, waiting for the installation
    bool idle = true;
    bool terrainPackage = false;
    double progress = 0;
    std::uint32_t jobState = 2;  // 0: the last package failed
    bool exit = false;
    std::uint32_t connectFailures = 0;
    std::uint32_t failureLimit = 0;
    std::string failure;      // why the last package failed, for the log
    std::string notice;       // what the pilot is told about the failure; empty for a plain download error
    std::uint64_t polls = 0;  // polls of the job for the current package
};

struct DownloaderSettings {
    DataFolders folders;
    int httpPort = 80;
    std::uint32_t failureLimit = 6;
    double receiveTimeout = 10.0;
    double retryInterval = 10.0;
    std::uint64_t minBytesPerSecond = 1024;  // slower transfers are restarted (HttpDownload)
    double rateWindowSeconds = 20.0;
    int waitMs = 100;  // the longest wait on the connection between polls; the exit flag is seen after it
    // Picks a mirror index below the count; rand() by default.
    std::function<std::size_t(std::size_t)> chooseMirror;
};

class PackageDownloader {
public:
    static constexpr int kPassPauseMs = 1000;

    // Starts the thread when asked; tests run passes themselves.
    PackageDownloader(const DownloaderSettings& settings, bool startThread);
    // Sets the exit flag under the mutex and joins the thread.
    ~PackageDownloader();
    PackageDownloader(const PackageDownloader&) = delete;
    PackageDownloader& operator=(const PackageDownloader&) = delete;

    std::mutex& getMutex() { return mutex_; }
    // Requires the mutex.
    DownloadState& shared() { return state_; }

    // One pass: downloads the first queued package unless idle. True when a package was taken.
    bool runPass();

private:
    // Empty when the i-th file, just downloaded, matches the MD5 digest its description gives (or the
    // description gives none); otherwise why the package's files may not be installed.
    std::string checkFile(const PackageDescription& package, std::size_t i, const std::string& file) const;
    // Ends the package as failed (under the mutex): idle, published state 0, the package stays queued.
    // The package's files downloaded so far are removed.
    void failPackage(const std::string& why, const std::vector<std::string>& files,
                     const std::string& notice = std::string());

    DownloaderSettings settings_;
    std::mutex mutex_;
    DownloadState state_;
    std::unique_ptr<WorkerThread> thread_;  // last: stopped first
};

}  // namespace altivue
