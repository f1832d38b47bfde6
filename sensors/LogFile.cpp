#include "sensors/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/ByteStream.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/ISensorData.h"
#include "sensors/SensorData.h"

namespace altivue {

namespace {

const char* const kLogsPrefix = "Logs/";
const char* const kLogExtension = ".dat";
constexpr std::size_t kExtensionLength = 4;
// Reading whole chunks keeps index building at one system call per chunk, not one per record.
constexpr std::size_t kScanBufferSize = 1 << 20;

bool seekTo(std::FILE* file, std::int64_t position) {
    return ::fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool readExactly(std::FILE* file, void* out, std::size_t size) {
    return size == 0 || std::fread(out, 1, size, file) == size;
}

// Reads n little-endian s32 values at the current position.
bool readInts(std::FILE* file, std::int32_t* out, std::size_t count) {
    std::uint8_t bytes[logfile::kRecordHeaderSize];
    if (count * 4 > sizeof bytes || !readExactly(file, bytes, count * 4)) return false;
    ByteReader reader(bytes, count * 4);
    for (std::size_t i = 0; i < count; ++i) out[i] = reader.s32();
    return true;
}

// Milliseconds after the first record; a time stamp below the first one means the 32-bit clock wrapped.
std::uint32_t relativeTime(std::uint32_t time, std::uint32_t first) {
    return time >= first ? time - first : (0xffffffffu - first) + time;
}

struct ScannedRecord {
    std::uint32_t time;
    std::uint32_t offset;
};

// Reads a file front to back in large chunks, so walking a million small records costs a few hundred reads
// rather than a million seeks.
class ChunkReader {
public:
    // A chunk is never larger than what lies between start and end.
    ChunkReader(std::FILE* file, std::int64_t start, std::int64_t end) : file_(file), start_(start) {
        buffer_.resize(static_cast<std::size_t>(
            std::clamp<std::int64_t>(end - start, logfile::kRecordHeaderSize, std::int64_t{kScanBufferSize})));
        seekTo(file_, start_);
    }

    // The next size bytes (at most the chunk size), or null when the file ends before them.
    const std::uint8_t* take(std::size_t size) {
        if (size > buffer_.size()) return nullptr;
        if (position_ + size > length_) {
            std::memmove(buffer_.data(), buffer_.data() + position_, length_ - position_);
            start_ += static_cast<std::int64_t>(position_);
            length_ -= position_;
            position_ = 0;
            length_ += std::fread(buffer_.data() + length_, 1, buffer_.size() - length_, file_);
            if (size > length_) return nullptr;
        }
        const std::uint8_t* taken = buffer_.data() + position_;
        position_ += size;
        return taken;
    }
    void skip(std::int64_t size) {
        if (position_ + static_cast<std::size_t>(size) <= length_) {
            position_ += static_cast<std::size_t>(size);
            return;
        }
        start_ += static_cast<std::int64_t>(position_) + size;
        position_ = length_ = 0;
        seekTo(file_, start_);
    }

private:
    std::FILE* file_;
    std::int64_t start_;  // file offset of the buffer's first byte
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t length_ = 0;
};

struct RecordScan {
    std::int64_t end = 0;  // where the last whole record ends
    // What follows the records is at most one torn record at the end of the file, and every record is of a
    // data type: the file is plainly a recording of ours that was not finished.
    bool ownRecording = true;
};

// Walks the records from the end of the type list. Stops at the first record that does not fit the file or
// that would end beyond what an s32 offset can address.
RecordScan scanRecords(std::FILE* file, std::int64_t start, std::int64_t fileSize, bool attitudeListed,
                       std::vector<ScannedRecord>& records, std::vector<std::int32_t>& resets) {
    ChunkReader reader(file, start, fileSize);
    RecordScan scan;
    std::int64_t position = start;
    Attitude_Data attitude;
    const std::int64_t limit = std::min(fileSize, logfile::kMaxRecordsEnd);
    // A torn record header is shorter than a header.
    scan.ownRecording = limit == fileSize;
    while (position + logfile::kRecordHeaderSize <= limit) {
        const std::uint8_t* header = reader.take(logfile::kRecordHeaderSize);
        if (!header) {
            scan.ownRecording = false;
            break;
        }
        ByteReader fields(header, logfile::kRecordHeaderSize);
        const std::uint32_t time = fields.u32();
        const std::int32_t type = fields.s32();
        const std::int64_t length = fields.s32();
        const std::int64_t end = position + logfile::kRecordHeaderSize + length;
        if (!isSensorDataType(type)) scan.ownRecording = false;
        if (length < 0 || end > limit) {
            // Only a record cut short by the end of the file is a torn write.
            scan.ownRecording = scan.ownRecording && length >= 0 && end > fileSize;
            break;
        }
        if (type == SensorDataType::Attitude && attitudeListed && length == Attitude_Data::kSize) {
            const std::uint8_t* payload = reader.take(static_cast<std::size_t>(length));
            if (!payload) {
                scan.ownRecording = false;
                break;
            }
            if (attitude.deserialize(payload, static_cast<std::uint32_t>(length)) &&
                attitude.resetKind >= kResetToUnitMatrices) {
                resets.push_back(static_cast<std::int32_t>(records.size()));
            }
        } else {
            reader.skip(length);
        }
        records.push_back({time, static_cast<std::uint32_t>(position)});
        position = end;
    }
    scan.end = position;
    return scan;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes, std::int64_t at) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at) + done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens the file that was scanned for writing, when it is still the same regular file with this one name,
// reached without a link; -1 otherwise.
int openForIndex(const std::string& path, const struct stat& scanned) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_nlink != 1 || now.st_dev != scanned.st_dev ||
        now.st_ino != scanned.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::uint8_t> indexBytes(const LogFileIndex& built) {
    ByteWriter index;
    index.s32(static_cast<std::int32_t>(built.times.size()));
    for (std::size_t i = 0; i < built.times.size(); ++i) {
        index.u32(built.times[i]);
        index.u32(built.offsets[i]);
    }
    index.s32(static_cast<std::int32_t>(built.resets.size()));
    for (std::int32_t reset : built.resets) index.s32(reset);
    return std::move(index.data());
}

bool writeIndex(int fd, const LogFileIndex& built) {
    const std::vector<std::uint8_t> index = indexBytes(built);
    const std::int64_t recordsEnd = built.indexOffset;
    // The index goes in first and the header points at it last, so an interrupted write leaves a recording
    // that is indexed again next time rather than one pointing at half an index.
    if (!writeAll(fd, index, recordsEnd)) return false;
    // Drops the torn record that was not overwritten by the index.
    if (::ftruncate(fd, static_cast<off_t>(recordsEnd + static_cast<std::int64_t>(index.size()))) != 0) return false;
    ByteWriter offset;
    offset.s32(static_cast<std::int32_t>(recordsEnd));
    return writeAll(fd, offset.data(), logfile::kIndexOffsetPosition);
}

}  // namespace

std::int64_t getFileSize(std::FILE* file) {
    if (::fseeko(file, 0, SEEK_END) != 0) return -1;
    return static_cast<std::int64_t>(::ftello(file));
}

FilePtr openLogFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    std::FILE* file = nullptr;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return FilePtr(file);
}

FilePtr createLogFile(const std::string& path) {
    // Truncated only after the checks, so another file's contents are never lost.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    struct stat status {};
    std::FILE* file = nullptr;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 && ::ftruncate(fd, 0) == 0)
        file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return FilePtr(file);
}

LogIndexResult buildLogFileIndex(const std::string& path, LogFileIndex* built) {
    FilePtr file = openLogFile(path);
    struct stat scanned {};
    if (!file || ::fstat(::fileno(file.get()), &scanned) != 0) {
        logMessage("Error: Unable to open LogFile: " + path + "\n");
        return LogIndexResult::CannotOpen;
    }
    const std::int64_t fileSize = getFileSize(file.get());
    std::int32_t header[3];
    if (fileSize < 0 || !seekTo(file.get(), 0) || !readInts(file.get(), header, 3)) {
        logMessage("Error: LogFile " + path + " has no header.\n");
        return LogIndexResult::Damaged;
    }
    const std::int32_t version = header[0];
    if (version != 0 && version != 1) {
        logMessage("Error: LogFileVersion " + intToString(version) + " not supported.\n");
        return LogIndexResult::UnsupportedVersion;
    }
    if (header[1] != 0) {
        logMessage("Error: Index already calculated.\n");
        return LogIndexResult::AlreadyIndexed;
    }
    const std::int64_t typeCount = header[2];
    const std::int64_t recordsStart = logfile::kTypeListPosition + 4 * typeCount;
    if (typeCount < 0 || recordsStart > fileSize) {
        logMessage("Error: LogFile " + path + " lists " + std::to_string(typeCount) + " types, more than it holds.\n");
        return LogIndexResult::Damaged;
    }
    LogFileIndex index;
    index.version = version;
    bool listed[kSensorDataTypeCount] = {};
    for (std::int64_t i = 0; i < typeCount; ++i) {
        std::int32_t type = -1;
        if (!readInts(file.get(), &type, 1)) break;
        if (isSensorDataType(type) && !listed[type]) {
            listed[type] = true;
            index.types.push_back(type);
        }
    }

    std::vector<ScannedRecord> records;
    const RecordScan scan =
        scanRecords(file.get(), recordsStart, fileSize, listed[SensorDataType::Attitude], records, index.resets);
    file.reset();
    index.indexOffset = static_cast<std::int32_t>(scan.end);
    const std::uint32_t first = records.empty() ? 0 : records.front().time;
    for (const ScannedRecord& record : records) {
        index.times.push_back(relativeTime(record.time, first));
        index.offsets.push_back(record.offset);
    }
    index.hasIndex = true;

    LogIndexResult result = LogIndexResult::KeptInMemory;
    const int fd = scan.ownRecording ? openForIndex(path, scanned) : -1;
    if (fd < 0) {
        logMessage("LogFile " + path +
                   " is not an unfinished recording that can be indexed in place; indexed in memory.\n");
    } else {
        if (scan.end < fileSize) {
            logMessage("LogFile " + path + ": " + std::to_string(fileSize - scan.end) +
                       " bytes after the last whole record dropped.\n");
        }
        const bool written = writeIndex(fd, index);
        result = ::close(fd) == 0 && written ? LogIndexResult::Built : LogIndexResult::CannotWrite;
        if (result == LogIndexResult::CannotWrite)
            logMessage("Error: Unable to write the index of LogFile: " + path + "\n");
    }
    if (built) *built = std::move(index);
    return result;
}

bool readLogFileIndex(std::FILE* file, LogFileIndex& index) {
    index = LogFileIndex();
    const std::int64_t fileSize = getFileSize(file);
    std::int32_t header[3];
    if (fileSize < 0 || !seekTo(file, 0) || !readInts(file, header, 3)) return false;
    index.version = header[0];
    index.indexOffset = header[1];

    const std::int64_t typeCount = header[2];
    const std::int64_t recordsStart = logfile::kTypeListPosition + 4 * typeCount;
    const std::int64_t recordsEnd = index.indexOffset;
    const bool versionKnown = index.version == 0 || index.version == 1;
    if (!versionKnown || typeCount < 0 || recordsEnd < recordsStart || recordsEnd + 8 > fileSize) return true;

    bool listed[kSensorDataTypeCount] = {};
    for (std::int64_t i = 0; i < typeCount; ++i) {
        std::int32_t type = -1;
        if (!readInts(file, &type, 1)) return true;
        if (isSensorDataType(type) && !listed[type]) {
            listed[type] = true;
            index.types.push_back(type);
        }
    }

    std::int32_t count = 0;
    if (!seekTo(file, recordsEnd) || !readInts(file, &count, 1)) return true;
    const std::int64_t available = fileSize - recordsEnd - 8;
    if (count < 0 || static_cast<std::int64_t>(count) * 8 > available) return true;
    std::vector<std::uint8_t> pairs(static_cast<std::size_t>(count) * 8);
    std::int32_t resetCount = 0;
    if (!readExactly(file, pairs.data(), pairs.size()) || !readInts(file, &resetCount, 1)) return true;
    if (resetCount < 0 ||
        static_cast<std::int64_t>(resetCount) * 4 > available - 8 * static_cast<std::int64_t>(count)) {
        return true;
    }
    std::vector<std::uint8_t> resetBytes(static_cast<std::size_t>(resetCount) * 4);
    if (!readExactly(file, resetBytes.data(), resetBytes.size())) return true;

    ByteReader pairReader(pairs.data(), pairs.size());
    index.times.resize(static_cast<std::size_t>(count));
    index.offsets.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < index.times.size(); ++i) {
        index.times[i] = pairReader.u32();
        index.offsets[i] = pairReader.u32();
    }
    ByteReader resetReader(resetBytes.data(), resetBytes.size());
    for (std::int32_t i = 0; i < resetCount; ++i) {
        const std::int32_t record = resetReader.s32();
        if (record >= 0 && record < count) index.resets.push_back(record);
    }
    std::sort(index.resets.begin(), index.resets.end());
    index.resets.erase(std::unique(index.resets.begin(), index.resets.end()), index.resets.end());
    index.hasIndex = true;
    return true;
}

std::string toLogFileName(const std::string& typedName) {
    std::string name = typedName;
    for (char& c : name) {
        const bool kept =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        if (!kept) c = '_';
    }
    return name + kLogExtension;
}

bool isLogFileName(const std::string& name) {
    return name.size() >= kExtensionLength && toUpper(name.substr(name.size() - kExtensionLength)) == ".DAT";
}

std::string resolveLogFilePath(const std::string& logsFolder, const std::string& configured) {
    if (!startsWith(configured, kLogsPrefix)) return std::string();
    const std::string name = configured.substr(std::char_traits<char>::length(kLogsPrefix));
    if (!isLogFileName(name) || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        return std::string();
    }
    return getLogFilePath(logsFolder, name);
}

std::string getLogFilePath(const std::string& logsFolder, const std::string& name) {
    if (logsFolder.empty() || endsWith(logsFolder, "/")) return logsFolder + name;
    return logsFolder + "/" + name;
}

std::string listLogFiles(const std::string& logsFolder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(logsFolder, error), end; !error && it != end; it.increment(error)) {
        // Not through the link: a link, FIFO or device node is no recording, whatever its name.
        std::error_code typeError;
        if (it->symlink_status(typeError).type() != std::filesystem::file_type::regular) continue;
        const std::string name = it->path().filename().string();
        // A ';' would split the choice list.
        if (isLogFileName(name) && name.find(';') == std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ';';
        list += kLogsPrefix + name;
    }
    return list;
}

}  // namespace altivue
