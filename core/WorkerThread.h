#pragma once
// A thread that runs one pass of a worker again and again, with a pause between passes, until it is
// stopped. The pause is fixed, or named by each pass: a worker with nothing to watch sleeps until its next
// deadline or until woken. The owner creates it with the pass to run and deletes it to stop: the destructor sets the
// stop flag, wakes the thread from its pause and joins it. Passes run without the lock held.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace altivue {

class WorkerThread {
public:
    // Starts the thread at once; pass runs first right after the start.
    WorkerThread(std::function<void()> pass, std::chrono::milliseconds pause);
    // Starts the thread at once; each pass returns the pause before the next.
    explicit WorkerThread(std::function<std::chrono::milliseconds()> pass);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Ends the pause so that the next pass runs now.
    void wake();
    // Number of passes finished so far.
    unsigned long getPassCount() const;

private:
    void run();

    std::function<std::chrono::milliseconds()> pass_;
    mutable std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool stopRequested_ = false;
    bool woken_ = false;
    unsigned long passCount_ = 0;
    std::thread thread_;  // last, so that it starts after everything it uses
};

}  // namespace altivue
