#pragma once
// The serialization buffer that a sensor record owns. It is reused between calls, so forwarding or logging a
// record every frame does not allocate once the buffer is large enough; a copy gets a fresh buffer of the same
// capacity.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ByteStream.h"

namespace altivue {

class RecordBuffer {
public:
    explicit RecordBuffer(std::size_t capacity) { writer_.data().reserve(capacity); }
    RecordBuffer(const RecordBuffer& other) : RecordBuffer(other.capacity()) {}
    RecordBuffer& operator=(const RecordBuffer& other) {
        if (this != &other && capacity() < other.capacity()) writer_.data().reserve(other.capacity());
        return *this;
    }

    // Empties the buffer, keeping its capacity, and returns the writer that appends to it.
    ByteWriter& restart() {
        writer_.clear();
        return writer_;
    }
    ByteWriter& writer() { return writer_; }
    // Replaces the storage with an empty one of exactly this capacity; the old content is dropped.
    void replace(std::size_t capacity) {
        std::vector<std::uint8_t> fresh;
        fresh.reserve(capacity);
        writer_.data().swap(fresh);
    }
    // Grows the storage to at least this capacity, keeping what was written.
    void grow(std::size_t capacity) { writer_.data().reserve(capacity); }

    // What serialize hands out: the start of the written bytes, their count in length.
    const std::uint8_t* result(std::int32_t& length) const {
        length = static_cast<std::int32_t>(writer_.size());
        return bytes();
    }
    const std::uint8_t* bytes() const { return writer_.data().data(); }
    std::size_t size() const { return writer_.size(); }
    std::size_t capacity() const { return writer_.data().capacity(); }

private:
    ByteWriter writer_;
};

// A fixed layout reads its own size and ignores what follows (a newer peer may append fields); a shorter
// payload is damaged.
inline bool fitsLayout(const std::uint8_t* data, std::uint32_t length, std::int32_t size) {
    return data != nullptr && length >= static_cast<std::uint32_t>(size);
}

}  // namespace altivue
