/*
 * Maps a data file for reading and can have memory backed with pages before it is filled. Both
 * constructors lead to map, which ends with either open_ set or an errno value in error_.
 */
#include "charts/DataFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace altivue {

DataFile::DataFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    // The mapping outlives the descriptor, so closing it right afterwards is fine.
    map(fd);
    ::close(fd);
}

DataFile::DataFile(int fd) {
    if (fd >= 0)
        map(fd);
    else
        error_ = EBADF;
}

void DataFile::map(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error_ = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error_ = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    } else {
        size_ = static_cast<std::size_t>(info.st_size);
        // mmap rejects a length of 0, so an empty file counts as open with null data.
        if (size_ == 0) {
            open_ = true;
        } else {
            // Populated at once: one call instead of a page fault per page.
            void* mapping = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (mapping != MAP_FAILED) {
                mapping_ = mapping;
                data_ = static_cast<const std::uint8_t*>(mapping);
                open_ = true;
            } else {
                error_ = errno;
            }
        }
    }
    if (!open_) size_ = 0;
}

DataFile::~DataFile() {
    if (mapping_) ::munmap(mapping_, size_);
}

void prefaultForWriting(const void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Rounds inward to whole pages: with 4096-byte pages, 10000 bytes from address 5000 give 8192
    // to 12288. A range without a whole page is skipped.
    const auto start = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

}  // namespace altivue
