#include "core/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace altivue {
namespace {

// Waits (bounded) until the condition holds; false when it never did.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(WorkerThread, RunsAPassAtOnceAndAnotherWhenWoken) {
    std::atomic<int> passes{0};
    {
        // A pause far longer than the test may wait: only wake() can bring the second pass in time.
        WorkerThread worker([&passes] { ++passes; }, std::chrono::hours(1));
        ASSERT_TRUE(eventually([&] { return worker.getPassCount() == 1; }));
        worker.wake();
        ASSERT_TRUE(eventually([&] { return worker.getPassCount() == 2; }));
        EXPECT_EQ(passes.load(), 2);
    }
    // The destructor ended the pause and joined the thread; no pass runs afterwards.
    EXPECT_EQ(passes.load(), 2);
}

}  // namespace
}  // namespace altivue
