#include "update/UpdateManager.h"

#include "core/WorkerThread.h"

namespace altivue {

UpdateManager::UpdateManager(UpdateContext* context)
    : context_(context),
      downloadWorker_(std::make_unique<WorkerThread>([this] { runDownloadPass(); }, kIdlePause))
{
}

UpdateManager::~UpdateManager()
{
    downloadWorker_.reset();
}

void UpdateManager::showIfNoData()
{
    // The data update window does not exist yet.
}

void UpdateManager::askToDownload(bool)
{
    // No update can be found yet, so there is nothing to offer.
}

void UpdateManager::update() {}

void UpdateManager::onMessageBoxClosed(const irr::SEvent&)
{
    // The update shows no message box yet.
}

void UpdateManager::drawProgress()
{
    // No download runs, so there is no progress to draw.
}

bool UpdateManager::runDownloadPass()
{
    return false;
}

unsigned long UpdateManager::getDownloadPassCount() const
{
    return downloadWorker_ ? downloadWorker_->getPassCount() : 0;
}

}  // namespace altivue
