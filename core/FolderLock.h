#pragma once
// An exclusive lock on a folder, held while the object lives: one lock file in the folder, locked with
// flock. The kernel releases it when the process ends in any way, so a crash leaves no stale lock.

#include <string>

namespace altivue {

class FolderLock {
public:
    static constexpr const char* kFileName = ".altivue.lock";

    // Creates the folder when missing and tries the lock once, without waiting.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool isHeld() const { return fd_ >= 0; }
    // Why the lock is not held, for the user: another program holds it, or the folder cannot be used.
    const std::string& getError() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace altivue
