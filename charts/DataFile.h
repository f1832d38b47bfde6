#pragma once
// A data set's file, mapped read-only into memory in one piece: the pages come straight from the file cache,
// so a large file costs neither a copy nor fresh memory.

#include <cstddef>
#include <cstdint>
#include <string>

namespace altivue {

class DataFile {
public:
    // Maps the whole file; isOpen() is false when it does not open or cannot be mapped.
    explicit DataFile(const std::string& path);
    // Maps the whole file of an open descriptor, which stays open.
    explicit DataFile(int fd);
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool isOpen() const { return open_; }
    // Why the file is not open, as an errno value; 0 when it is.
    int error() const { return error_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void map(int fd);

    bool open_ = false;
    int error_ = 0;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
};

// Asks the system to back the memory range with pages now, in one call, instead of one page fault at each
// first write. For large tables about to be filled; a system that cannot do it fills them as usual.
void prefaultForWriting(const void* begin, std::size_t bytes);

template <typename Vector>
void prefaultSpare(Vector& vector) {
    prefaultForWriting(vector.data() + vector.size(), (vector.capacity() - vector.size()) * sizeof(*vector.data()));
}

}  // namespace altivue
