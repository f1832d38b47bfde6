#include "update/PackageDownloader.h"

#include <cstdlib>

#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/WorkerThread.h"
#include "update/HttpDownload.h"

namespace altivue {

PackageDownloader::PackageDownloader(const DownloaderSettings& settings, bool startThread) : settings_(settings) {
    if (!settings_.chooseMirror)
        settings_.chooseMirror = [](std::size_t count) { return static_cast<std::size_t>(std::rand()) % count; };
    if (startThread)
        thread_ = std::make_unique<WorkerThread>([this] { runPass(); }, std::chrono::milliseconds(kPassPauseMs));
}

PackageDownloader::~PackageDownloader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.exit = true;
    }
    thread_.reset();
}

void PackageDownloader::failPackage(const std::string& why) {
    state_.idle = true;
    state_.jobState = 0;
    state_.failure = why;
    logMessage("Download failed: " + why + "\n");
}

bool PackageDownloader::runPass() {
    std::string descriptionPath;
    PackageDescription package;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.exit || state_.idle || state_.queue.empty()) return false;
        descriptionPath = state_.queue.front().path;
        package = PackageDescription::fromIni(*state_.queue.front().ini);
        state_.terrainPackage = package.isTerrain();
        state_.progress = 0;
        const std::string refused = package.checkForDownload();
        if (!refused.empty()) {
            failPackage(descriptionPath + ": " + refused);
            return true;
        }
    }

    const std::string folder = package.packageFolder(settings_.folders);
    createPath(folder);
    const std::size_t k = settings_.chooseMirror(package.mirrors.size()) % package.mirrors.size();
    const std::string host = package.mirrors[k];
    const std::string prefix = package.mirrorPrefixes[k];

    HttpDownload job(resolveHost(host), host, settings_.httpPort, settings_.failureLimit, settings_.receiveTimeout,
                     settings_.retryInterval);
    const std::size_t count = package.fileNames.size();
    std::size_t done = 0;
    double fraction = 0;
    bool firstPoll = true;
    while (done < count) {
        const std::string name = package.fileNames[done] + package.suffix;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_.connectFailures = job.getConnectFailures();
            state_.failureLimit = job.getFailureLimit();
            state_.progress = fraction / count + static_cast<double>(done) / count;
            if (state_.exit) return true;
            if (state_.idle) return true;  // stopped from outside; the package stays queued
            if (job.getState() == HttpDownload::kReady || (job.getState() == HttpDownload::kFailed && firstPoll)) {
                job.setDownload(prefix + name, folder + name + ".000");
            } else if (job.getState() == HttpDownload::kFailed) {
                failPackage(job.getError().empty() ? std::string("download failed") : job.getError());
                return true;
            }
            state_.jobState = static_cast<std::uint32_t>(job.getState());
        }
        fraction = job.update();
        firstPoll = false;
        if (fraction == 1.0) {
            std::lock_guard<std::mutex> lock(mutex_);
            state_.completedFiles.push_back(folder + name + ".000");
            ++done;
            fraction = 0;
        }
        sleepMs(1);
    }

    std::lock_guard<std::mutex> lock(mutex_);
    state_.progress = 1.0;
    if (job.getState() != HttpDownload::kFailed && job.getState() != HttpDownload::kConnecting &&
        !state_.queue.empty() && state_.queue.front().path == descriptionPath) {
        state_.finished.push_back(std::move(state_.queue.front()));
        state_.queue.pop_front();
    }
    return true;
}

}  // namespace altivue
