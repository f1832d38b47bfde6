/*
 * Checks that a folder has one lock holder at a time, first between lock objects of one process,
 * then against a forked child that is killed while holding the lock.
 */
#include "core/FolderLock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "tests/support/TestFiles.h"

namespace altivue {
namespace {

TEST(FolderLock, OneHolderPerFolderUntilItIsGone) {
    testing_files::TempFolder home;
    const std::string folder = home.file("data home");
    auto first = std::make_unique<FolderLock>(folder);
    ASSERT_TRUE(first->isHeld()) << first->getError();
    {
        const FolderLock second(folder);
        EXPECT_FALSE(second.isHeld());
        EXPECT_NE(second.getError().find("Another copy of Altivue"), std::string::npos) << second.getError();
        EXPECT_NE(second.getError().find(folder), std::string::npos) << second.getError();
    }
    const FolderLock elsewhere(home.file("other home"));
    EXPECT_TRUE(elsewhere.isHeld());
    first.reset();
    const FolderLock after(folder);
    EXPECT_TRUE(after.isHeld()) << after.getError();
}

TEST(FolderLock, KilledHolderReleasesTheLock) {
    testing_files::TempFolder home;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child never returns into the test runner: it reports one byte and pauses until SIGKILL,
    // so its lock's destructor never runs.
    const pid_t child = ::fork();
    if (child == 0) {
        const FolderLock lock(home.path());
        const char held = lock.isHeld() ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    char held = 0;
    // This read blocks until the child has tried the lock, so the next check cannot run too early.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    EXPECT_FALSE(FolderLock(home.path()).isHeld());
    ::kill(child, SIGKILL);
    // Waiting for the child's end makes sure the last attempt does not meet a living holder.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(FolderLock(home.path()).isHeld());
}

}  // namespace
}  // namespace altivue
