#pragma once
// The binary sensor log file that the log recorder writes and the log replay sensor plays back. All fields
// are 32-bit signed little-endian integers:
//   header:  version (1; readers take 0 and 1), index offset (0 while recording), type count c, c type ids
//   records: time stamp (ms since program start), type id, payload length L, L payload bytes; back to back
//   index:   n, n pairs (time relative to the first record, record offset), m, m record numbers of the
//            Attitude records that carry a reset
// The index is appended when a recording ends, or when a replay opens a recording that was never finished.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

namespace logfile {
constexpr std::int32_t kVersion = 1;
constexpr std::int64_t kIndexOffsetPosition = 4;
constexpr std::int64_t kTypeListPosition = 12;
constexpr std::int64_t kRecordHeaderSize = 12;
// Record offsets and the index offset are stored as s32, so records must end before this.
constexpr std::int64_t kMaxRecordsEnd = 0x7fffffff;
}  // namespace logfile

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Size of an open file in bytes; -1 when it cannot be told.
std::int64_t getFileSize(std::FILE* file);

enum class LogIndexResult {
    Built,
    AlreadyIndexed,
    CannotOpen,  // also anything that is not a regular file, and a symbolic link
    UnsupportedVersion,
    Damaged,  // the header does not fit the file
    CannotWrite,
    KeptInMemory,  // the file is left as it is: it is not plainly an unfinished recording of ours
};

// Header and index of a recording as the replay takes them.
struct LogFileIndex {
    std::int32_t version = 0;
    std::int32_t indexOffset = 0;        // also where the records end
    std::vector<std::int32_t> types;     // the header's ids that are data types, first occurrence each
    std::vector<std::uint32_t> times;    // per record, ms relative to the first record
    std::vector<std::uint32_t> offsets;  // per record, byte offset of its header
    std::vector<std::int32_t> resets;    // ascending record numbers
    bool hasIndex = false;
};

// Opens a log for reading: a regular file only, never through a symbolic link, and without blocking on a
// FIFO or device that carries the name. Null otherwise.
FilePtr openLogFile(const std::string& path);

// Creates a recording, replacing a regular file of that name with no other name; never writes through a
// symbolic link or into a FIFO or device. Null when it cannot.
FilePtr createLogFile(const std::string& path);

// Indexes a recording that has none. The index is appended only to what is plainly an unfinished recording:
// a regular file with no other name, reached without a symbolic link, whose records are all of data types
// and whose bytes after the last whole record (a recording killed in the middle of a write) are at most one
// torn record; those bytes are cut off and the index takes their place. Any other file is left as it is
// (KeptInMemory). With `built` given, the index also goes there whenever the records could be scanned
// (Built, CannotWrite, KeptInMemory). Diagnostics go to standard output.
LogIndexResult buildLogFileIndex(const std::string& path, LogFileIndex* built = nullptr);

// Reads header and index. Counts beyond what the file can hold, or negative, mean no index; reset numbers
// that name no record are left out (record offsets are checked where records are read). False when the
// header cannot be read at all.
bool readLogFileIndex(std::FILE* file, LogFileIndex& index);

// Recording names: every byte of the typed name that is not 0-9, A-Z, a-z, '_' or '-' becomes '_', and
// ".dat" is appended ("my log!" -> "my_log_.dat").
std::string toLogFileName(const std::string& typedName);

// A name the replay lists: its last four bytes, upper-cased, are ".DAT".
bool isLogFileName(const std::string& name);

// A file name inside the logs folder.
std::string getLogFilePath(const std::string& logsFolder, const std::string& name);

// The configuration names a replay file as "Logs/" followed by a plain file name. The full path inside the
// logs folder for such a value; empty for anything else (another folder, a path walking out, another
// extension), so a configuration can never make the replay read or append to a file outside the logs folder.
std::string resolveLogFilePath(const std::string& logsFolder, const std::string& configured);

// The recordings in the logs folder as the replay's choice list: "Logs/" followed by each file name, sorted
// byte-wise, separated by ';'. Only regular files are listed: no folders, links, FIFOs or devices.
std::string listLogFiles(const std::string& logsFolder);

}  // namespace altivue
