/*
 * Claims a data folder for one holder: the constructor creates the folder, opens the lock file in
 * it and asks for an exclusive flock, and a non-negative fd_ then marks the lock as held until the
 * destructor closes it.
 */
#include "core/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/FileTree.h"

namespace altivue {

FolderLock::FolderLock(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    createPath(path);
    path += kFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = "The data folder " + folder + " cannot be used: " + std::strerror(errno) + ".";
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because close may overwrite errno before the message is chosen.
        const int error = errno;
        ::close(fd);
        error_ = error == EWOULDBLOCK
                     ? "Another copy of Altivue is already running on the data folder " + folder +
                           ".\nOnly one program at a time may use a data folder: close the other copy first, or "
                           "start this one with another data folder (--home)."
                     : "The data folder " + folder + " cannot be locked: " + std::strerror(error) + ".";
        return;
    }
    // Set only after flock succeeded, so isHeld stays false on both failure paths.
    fd_ = fd;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace altivue
