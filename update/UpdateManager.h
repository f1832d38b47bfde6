#pragma once
// The data update: synchronisation with the data server, the package catalogue, downloads on a worker
// thread and installation. The server protocol, the window and the downloads are not part of the program
// yet: no update is ever found, nothing is queued for the download worker and nothing is drawn.

#include <chrono>
#include <memory>

#include <irrlicht.h>

namespace altivue {

class UpdateContext;
class WorkerThread;

class UpdateManager {
public:
    // The download worker's pause while no package is queued.
    static constexpr std::chrono::milliseconds kIdlePause{1000};

    // Starts the download worker.
    explicit UpdateManager(UpdateContext* context);
    // Stops and joins the download worker.
    ~UpdateManager();
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // Opens the data update window when no data package is installed.
    void showIfNoData();
    // Offers the updates that the worker has found (none can be found yet).
    void askToDownload(bool prompt);
    // Once per frame on the main thread: protocol steps, download progress and installation.
    void update();
    // Reacts to answers of the update's own message boxes only.
    void onMessageBoxClosed(const irr::SEvent& event);
    // Draws the progress of a running download.
    void drawProgress();

    // One pass of the download worker: downloads the next queued package. False when none was queued
    // (always, while nothing can be queued).
    bool runDownloadPass();
    unsigned long getDownloadPassCount() const;

private:
    UpdateContext* context_;
    std::unique_ptr<WorkerThread> downloadWorker_;  // last: stopped first
};

}  // namespace altivue
