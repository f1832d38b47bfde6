#pragma once
// Sensor log files written and read by hand from the file layout (header, records, index; all fields s32
// little-endian), without the log code, so the tests hold the code to the layout rather than to itself.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "RecordBytes.h"
#include "tests/support/TestFiles.h"

namespace altivue::test {

inline std::vector<std::int32_t> allTypeIds() {
    std::vector<std::int32_t> ids;
    for (std::int32_t id = 0; id < 18; ++id) ids.push_back(id);
    return ids;
}

inline Bytes fromString(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
inline std::string toString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Payloads of two record types.
inline Bytes headingPayload(double heading, std::int32_t timeStamp = 0) {
    return concat({leF64(heading), le32(std::uint32_t(timeStamp))});
}
// A rotation about the vertical axis whose first element is m00 (from -1 to 1), which tells records apart.
inline Bytes attitudePayload(std::int32_t resetKind, double m00 = 1.0) {
    const double s = std::sqrt(std::max(0.0, 1.0 - m00 * m00));
    return concat({leF64(m00), kF64Zero, leF64(s), kF64Zero, kF64One, kF64Zero, leF64(-s), kF64Zero, leF64(m00),
                   le32(std::uint32_t(resetKind)), le32(0)});
}

// Builds a file and remembers where each whole record starts.
struct LogBuilder {
    explicit LogBuilder(std::int32_t version = 1, const std::vector<std::int32_t>& types = allTypeIds(),
                        std::int32_t indexOffset = 0) {
        bytes =
            concat({le32(std::uint32_t(version)), le32(std::uint32_t(indexOffset)), le32(std::uint32_t(types.size()))});
        for (std::int32_t type : types) bytes = concat({bytes, le32(std::uint32_t(type))});
    }
    LogBuilder& record(std::uint32_t time, std::int32_t type, const Bytes& payload) {
        return recordWithLength(time, type, std::int32_t(payload.size()), payload);
    }
    LogBuilder& recordWithLength(std::uint32_t time, std::int32_t type, std::int32_t length, const Bytes& payload) {
        times.push_back(time);
        offsets.push_back(std::uint32_t(bytes.size()));
        bytes = concat({bytes, le32(time), le32(std::uint32_t(type)), le32(std::uint32_t(length)), payload});
        return *this;
    }
    // Bytes that are no whole record (a torn write).
    LogBuilder& raw(const Bytes& tail) {
        bytes = concat({bytes, tail});
        return *this;
    }
    // Appends an index of the given entries and points the header at it. The counts written are those of the
    // lists unless given.
    static constexpr std::int64_t kCountOfList = -1;
    LogBuilder& index(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries,
                      const std::vector<std::int32_t>& resets, std::int64_t count = kCountOfList,
                      std::int64_t resetCount = kCountOfList) {
        const std::uint32_t at = std::uint32_t(bytes.size());
        bytes = concat({bytes, le32(std::uint32_t(count == kCountOfList ? std::int64_t(entries.size()) : count))});
        for (const auto& entry : entries) bytes = concat({bytes, le32(entry.first), le32(entry.second)});
        bytes =
            concat({bytes, le32(std::uint32_t(resetCount == kCountOfList ? std::int64_t(resets.size()) : resetCount))});
        for (std::int32_t reset : resets) bytes = concat({bytes, le32(std::uint32_t(reset))});
        const Bytes offset = le32(at);
        std::copy(offset.begin(), offset.end(), bytes.begin() + 4);
        return *this;
    }
    // The index of every whole record with times relative to the first one.
    LogBuilder& indexAll(const std::vector<std::int32_t>& resets = {}) { return index(entries(), resets); }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries() const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
        for (std::size_t i = 0; i < times.size(); ++i) list.push_back({times[i] - times[0], offsets[i]});
        return list;
    }
    void save(const std::string& path) const { testing_files::writeFile(path, toString(bytes)); }

    Bytes bytes;
    std::vector<std::uint32_t> times;
    std::vector<std::uint32_t> offsets;
};

// One record as a reader finds it.
struct HandRecord {
    std::uint32_t offset;
    std::uint32_t time;
    std::int32_t type;
    Bytes payload;
};

// What a reader that knows only the layout finds in a file. Records are read from the end of the type list
// up to the index (or, without one, up to the last whole record).
struct HandLog {
    std::int32_t version = -1;
    std::uint32_t indexOffset = 0;
    std::vector<std::int32_t> types;
    std::vector<HandRecord> records;
    std::uint32_t recordsEnd = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> index;  // (relative time, offset)
    std::vector<std::int32_t> resets;
    std::size_t indexEnd = 0;
};

inline HandLog readLogByHand(const Bytes& file) {
    HandLog log;
    if (file.size() < 12) return log;
    log.version = std::int32_t(readLe32(file, 0));
    log.indexOffset = readLe32(file, 4);
    const std::uint32_t typeCount = readLe32(file, 8);
    std::size_t at = 12;
    for (std::uint32_t i = 0; i < typeCount && at + 4 <= file.size(); ++i, at += 4) {
        log.types.push_back(std::int32_t(readLe32(file, at)));
    }
    const std::size_t end = log.indexOffset ? log.indexOffset : file.size();
    while (at + 12 <= end) {
        const std::uint32_t length = readLe32(file, at + 8);
        if (at + 12 + length > end) break;
        log.records.push_back({std::uint32_t(at), readLe32(file, at), std::int32_t(readLe32(file, at + 4)),
                               Bytes(file.begin() + long(at) + 12, file.begin() + long(at + 12 + length))});
        at += 12 + length;
    }
    log.recordsEnd = std::uint32_t(at);
    if (log.indexOffset && log.indexOffset + 4 <= file.size()) {
        std::size_t i = log.indexOffset;
        const std::uint32_t n = readLe32(file, i);
        i += 4;
        for (std::uint32_t k = 0; k < n && i + 8 <= file.size(); ++k, i += 8) {
            log.index.push_back({readLe32(file, i), readLe32(file, i + 4)});
        }
        if (i + 4 <= file.size()) {
            const std::uint32_t m = readLe32(file, i);
            i += 4;
            for (std::uint32_t k = 0; k < m && i + 4 <= file.size(); ++k, i += 4) {
                log.resets.push_back(std::int32_t(readLe32(file, i)));
            }
        }
        log.indexEnd = i;
    }
    return log;
}

inline HandLog readLogFileByHand(const std::string& path) {
    return readLogByHand(fromString(testing_files::readFile(path)));
}

}  // namespace altivue::test
