#pragma once
// The one process-wide text log: "log.txt" in the logs folder, echoed on standard output.
// Any thread may log; whole calls are serialised by the logger's mutex.
// A call that repeats the previous one is counted, not written: the next different call (or the end of the
// logger) first writes "... N more like this". A file that grows past its size limit is moved to
// "log.old.txt" (replacing the one there) and started afresh, so a flood of messages cannot fill the disk.

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace altivue {

// Flag bits of a log call.
constexpr int kLogToFile = 1;     // write to the file and flush it
constexpr int kLogToConsole = 2;  // print on the console as a whole line
constexpr int kLogToBoth = kLogToFile | kLogToConsole;

class Logger {
public:
    // Opens folder + "log.txt", emptying an earlier log ('/' is added unless the folder ends in '/' or
    // '\\'), becomes the process-wide logger and logs the folder path as the first line. A file that cannot be opened
    // leaves the console output working.
    explicit Logger(const std::string& folder);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The process-wide logger; null before the first one is built and after it is destroyed.
    static Logger* getInstance();

    // The file receives the text exactly as passed (callers end their lines themselves); the console
    // always gets whole lines. An unknown file index writes no file.
    void log(const char* text, int flags = kLogToBoth, int fileIndex = 0);
    void logString(const std::string& text, int flags = kLogToBoth, int fileIndex = 0);
    void logInt(std::int32_t value, int flags = kLogToBoth, int fileIndex = 0);
    // At most six significant digits, as printf's %g: 0.1 -> "0.1", 1234567.0 -> "1.23457e+06".
    void logDouble(double value, int flags = kLogToBoth, int fileIndex = 0);
    // "1" or "0".
    void logBool(bool value, int flags = kLogToBoth, int fileIndex = 0);

    const std::string& getFilePath(int fileIndex = 0) const;
    // Whether log.txt could be opened: false when the folder is missing or cannot be written.
    bool opened() const { return opened_; }

    static constexpr std::int64_t kDefaultMaxFileBytes = 4 * 1024 * 1024;
    void setMaxFileBytes(std::int64_t bytes);

private:
    void write(const std::string& text, int flags, int fileIndex);
    void emit(const std::string& text, int flags, int fileIndex);
    void writeRepeatSummary();

    std::mutex mutex_;
    std::vector<std::unique_ptr<std::ofstream>> files_;
    std::vector<std::string> paths_;
    std::vector<std::int64_t> sizes_;
    std::int64_t maxFileBytes_ = kDefaultMaxFileBytes;
    bool opened_ = false;
    // The previous call, and how often it came again since it was written.
    std::string lastText_;
    int lastFlags_ = 0;
    int lastFileIndex_ = -1;
    std::int64_t repeats_ = 0;
};

// Logs through the process-wide logger; does nothing while none exists.
void logMessage(const std::string& text, int flags = kLogToBoth, int fileIndex = 0);
// logMessage of the printf-formatted text, to the file and the console.
void logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// logMessage of the text as one whole line, whether or not the text ends its line.
void logLine(const std::string& text);

// Prints the text on standard output followed by LF unless it already ends with LF; an empty text
// prints nothing.
void printConsoleLine(const std::string& text);

}  // namespace altivue
