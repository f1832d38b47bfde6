/*
 * Loops a callback on its own thread, holding the mutex for the flags and counter but not during a
 * pass, so other threads can wake, stop or count meanwhile.
 */
#include "core/WorkerThread.h"

#include <utility>

namespace altivue {

WorkerThread::WorkerThread(std::function<void()> pass, std::chrono::milliseconds pause)
    : WorkerThread([pass = std::move(pass), pause] {
          pass();
          return pause;
      }) {}

WorkerThread::WorkerThread(std::function<std::chrono::milliseconds()> pass)
    : pass_(std::move(pass)), thread_([this] { run(); }) {}

WorkerThread::~WorkerThread() {
    {
        // Without the lock, the stop could fall between the worker's test and its sleep, and the
        // notify would be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
    }
    wakeUp_.notify_all();
    // Waits out a pass in progress, so a pass must not destroy its own worker.
    thread_.join();
}

void WorkerThread::wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    wakeUp_.notify_all();
}

unsigned long WorkerThread::getPassCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return passCount_;
}

void WorkerThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopRequested_) {
        lock.unlock();
        const std::chrono::milliseconds pause = pass_();
        lock.lock();
        ++passCount_;
        // A wake during the pass left woken_ set, so this returns at once; several such wakes give
        // one pass.
        wakeUp_.wait_for(lock, pause, [this] { return stopRequested_ || woken_; });
        woken_ = false;
    }
}

}  // namespace altivue
