/*
 * Fetches one queued package per pass into pending files, checks them and moves the package to the
 * finished list. runPass() copies what it needs from the front of the queue under the mutex, then
 * polls an HttpDownload without it, taking the mutex briefly before each poll to publish progress
 * and see a stop. Transfer failures after a connection and damaged files mark the package refused
 * and let the queue go on; the other failures go through failPackage(), which makes the downloader
 * idle.
 */
#include "update/PackageDownloader.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "core/WorkerThread.h"
#include "update/FileDigest.h"
#include "update/HttpDownload.h"

namespace altivue {

// A failed query gives 0, the same as a full disk. The block count is widened before the
// multiplication so that large disks do not overflow where the system's types are 32 bits wide.
std::uint64_t freeBytesAt(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// Every fault other than kNotWritable gets the text about space, so callers must pass the right
// one. Free space is measured during the call, so files to be given up should be removed before
// it.
std::string writeFaultNotice(int writeFault, const std::string& package, const std::string& folder,
                             std::uint64_t needed) {
    if (writeFault == HttpDownload::kNotWritable)
        return "ERROR: The package " + package + " cannot be saved: the folder\n" + folder +
               "\ncannot be written. Please check its permissions.";
    std::string text = "ERROR: Not enough free space for the package " + package + " in\n" + folder + "\n";
    if (needed) text += "Space required: " + formatByteSize(needed) + "\n";
    return text + "Space available: " + formatByteSize(freeBytesAt(folder));
}

PackageDownloader::PackageDownloader(const DownloaderSettings& settings, bool startThread) : settings_(settings) {
    if (!settings_.chooseMirror)
        settings_.chooseMirror = [](std::size_t count) { return static_cast<std::size_t>(std::rand()) % count; };
    // Started last, because a pass may begin at once and needs chooseMirror to be set.
    if (startThread)
        thread_ = std::make_unique<WorkerThread>([this] { runPass(); }, std::chrono::milliseconds(kPassPauseMs));
}

PackageDownloader::~PackageDownloader() {
    {
        // The lock ends before the thread is joined: a running pass needs the mutex to see the
        // flag, and holding it here would block both threads for good.
        std::lock_guard<std::mutex> lock(mutex_);
        state_.exit = true;
    }
    thread_.reset();
}

void PackageDownloader::failPackage(const std::string& why, const std::vector<std::string>& files,
                                    const std::string& notice) {
    for (const std::string& file : files) std::remove(file.c_str());
    // Passes return false from now on, with the package still first in the queue, until idle is
    // cleared from outside.
    state_.idle = true;
    state_.jobState = 0;
    state_.failure = why;
    state_.notice = notice;
    logMessage("Download failed: " + why + "\n");
}

// Runs without the mutex, since it reads only the pass's own copy of the description and the file
// on disk. A file that cannot be read is refused like a damaged one.
std::string PackageDownloader::checkFile(const PackageDescription& package, std::size_t i,
                                         const std::string& file) const {
    const std::string expected = md5EntryOf(package.checkSums[i]);
    if (expected.empty()) return {};
    const std::string name = package.fileNames[i] + package.suffix;
    std::string why;
    const std::string digest = md5OfFile(file, why);
    if (digest.empty()) return "the downloaded file " + name + " cannot be read (" + why + ")";
    if (digest != expected) return "the file " + name + " arrived damaged (its MD5 checksum differs)";
    return {};
}

bool PackageDownloader::runPass() {
    std::string descriptionPath;
    PackageDescription package;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.exit || state_.idle || state_.queue.empty()) return false;
        // Copied so that the download can go on without the mutex while the queue changes.
        descriptionPath = state_.queue.front().path;
        package = PackageDescription::fromIni(*state_.queue.front().ini);
        state_.terrainPackage = package.isTerrain();
        state_.progress = 0;
        state_.polls = 0;
        state_.notice.clear();
        // Checked before a path is built or a host looked up; a refused description stops the run,
        // not just this package.
        const std::string refused = package.checkForDownload();
        if (!refused.empty()) {
            failPackage(descriptionPath + ": " + refused, {});
            return true;
        }
    }

    const std::string packageName = getFileName(removeExtension(descriptionPath));
    const std::string folder = package.packageFolder(settings_.folders);
    createPath(folder);
    if (::access(folder.c_str(), W_OK) != 0) {
        // errno is read first, before locking or building strings can change it.
        const int fault = writeFaultOf(errno);
        std::lock_guard<std::mutex> lock(mutex_);
        // A fault that is not lack of space is reported as missing rights, because
        // writeFaultNotice() would otherwise speak of space.
        failPackage("cannot write in " + folder, {},
                    writeFaultNotice(fault == HttpDownload::kNoSpace ? fault : HttpDownload::kNotWritable, packageName,
                                     folder, package.downloadSize));
        return true;
    }
    // The remainder keeps any chooser in range: with 3 mirrors, a choice of 5 gives index 2.
    const std::size_t k = settings_.chooseMirror(package.mirrors.size()) % package.mirrors.size();
    const std::string host = package.mirrors[k];
    const std::string prefix = package.mirrorPrefixes[k];

    // The host is resolved without the mutex, as a lookup may take long. One job serves all files
    // of the package, so they can share its connection.
    HttpDownload job(resolveHost(host), host, settings_.httpPort, settings_.failureLimit, settings_.receiveTimeout,
                     settings_.retryInterval);
    job.setRateFloor(settings_.minBytesPerSecond, settings_.rateWindowSeconds);
    // Together the files may not hold more than the catalogue said the package holds.
    std::uint64_t budget = package.byteLimit();
    const std::size_t count = package.fileNames.size();
    std::size_t done = 0;
    std::vector<std::string> written;  // this package's ".000" files, the current one last
    double fraction = 0;
    bool firstPoll = true;
    std::string refused;
    while (done < count && refused.empty()) {
        const std::string name = package.fileNames[done] + package.suffix;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_.connectFailures = job.getConnectFailures();
            state_.failureLimit = job.getFailureLimit();
            // With 4 files, one done and the second half received, this gives 0.125 + 0.25 =
            // 0.375.
            state_.progress = fraction / count + static_cast<double>(done) / count;
            if (state_.exit) return true;
            // Nothing is removed on this way out, and a later pass starts again with the first
            // file, since done is local.
            if (state_.idle) return true;  // stopped from outside; the package stays queued
            // A job that is already failed before its first poll is still given its file; from
            // then on kFailed means a real failure.
            if (job.getState() == HttpDownload::kReady || (job.getState() == HttpDownload::kFailed && firstPoll)) {
                job.setDownload(prefix + name, folder + name + kPendingSuffix, budget);
                // Listed before any byte arrives, so that a partly written file is removed too.
                written.push_back(folder + name + kPendingSuffix);
            } else if (job.getState() == HttpDownload::kFailed) {
                const std::string error = job.getError().empty() ? std::string("download failed") : job.getError();
                if (job.getWriteFault() == HttpDownload::kWriteOk && job.hasConnected()) {
                    // The mirror answered but this package's transfer failed (refused, cut, too slow): the
                    // next packages may still come, so the queue goes on and the installation tells the pilot.
                    for (const std::string& file : written) std::remove(file.c_str());
                    logMessage("Download failed: " + descriptionPath + ": " + error + "\n");
                    // The mutex was free between polls, so the front may be another package by
                    // now.
                    if (!state_.queue.empty() && state_.queue.front().path == descriptionPath) {
                        state_.queue.front().refused = "its download failed (" + error + ")";
                        state_.finished.push_back(std::move(state_.queue.front()));
                        state_.queue.pop_front();
                    }
                    return true;
                }
                std::string notice;
                if (job.getWriteFault() != HttpDownload::kWriteOk) {
                    // The whole package is due again: its files so far are removed first, so that the free
                    // space told is the space the pilot has.
                    for (const std::string& file : written) std::remove(file.c_str());
                    written.clear();
                    // Without a catalogue size only the announced length of the current file is
                    // known, or 0, which leaves the line out of the notice.
                    const std::uint64_t due = package.downloadSize ? package.downloadSize : job.getContentLength();
                    notice = writeFaultNotice(job.getWriteFault(), packageName, folder, due);
                }
                failPackage(error, written, notice);
                return true;
            }
            state_.jobState = static_cast<std::uint32_t>(job.getState());
            ++state_.polls;
        }
        // Polling and waiting happen without the mutex, so the other thread can read the state
        // meanwhile.
        fraction = job.update();
        firstPoll = false;
        if (fraction == 1.0) {
            // The next file may use only what is left: of 1000 bytes, a first file of 600 leaves
            // 400. The minimum keeps the unsigned value from wrapping below zero.
            budget -= std::min(budget, job.getBytesReceived());
            // Must come before done moves on, while it is still the index of the last entry in
            // written.
            refused = checkFile(package, done, written.back());
            ++done;
            // Left at 1.0, the finished file would count twice: 2 of 4 done would show 0.75
            // instead of 0.5.
            fraction = 0;
        } else {
            // Skipped after a finished file, so the next request goes out without a pause.
            job.waitForWork(settings_.waitMs);
        }
    }

    std::lock_guard<std::mutex> lock(mutex_);
    logMessage(descriptionPath + ": " + ulongToString(state_.polls) + " polls\n");
    state_.progress = 1.0;
    if (!refused.empty()) {
        // Nothing of a package with a damaged file is installed; the installation tells the pilot.
        logMessage("Download refused: " + descriptionPath + ": " + refused + "\n");
        for (const std::string& file : written) std::remove(file.c_str());
    }
    if (job.getState() != HttpDownload::kFailed && job.getState() != HttpDownload::kConnecting &&
        !state_.queue.empty() && state_.queue.front().path == descriptionPath) {
        // Empty for a good package. A refused one is handed on the same way, with its files
        // already removed.
        state_.queue.front().refused = refused;
        state_.finished.push_back(std::move(state_.queue.front()));
        state_.queue.pop_front();
    }
    return true;
}

}  // namespace altivue
