/*
 * Writes log texts to a file, the console or both, and folds immediate repeats into one summary
 * line. The typed log methods convert their value and meet in write, which takes the mutex, counts
 * repeats and passes new text to emit for output. The free functions reach the current logger
 * through an atomic pointer and do nothing when there is none. Files, paths and sizes are parallel
 * lists sharing one index.
 */
#include "core/Logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "core/Text.h"

namespace altivue {
namespace {

std::atomic<Logger*> currentLogger{nullptr};
const std::string kNoPath;

}  // namespace

Logger::Logger(const std::string& folder) {
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
    const std::string folderPath = path;
    path += "log.txt";
    // Binary mode keeps line ends untranslated, so the byte count in sizes_ matches the file on
    // every platform.
    files_.push_back(std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc | std::ios::binary));
    opened_ = files_.back()->is_open();
    paths_.push_back(path);
    sizes_.push_back(0);
    currentLogger.store(this);
    // A line of its own: the next logged text starts on the next line.
    log((folderPath + "\n").c_str(), kLogToBoth, 0);
}

Logger::~Logger() {
    Logger* self = this;
    // Clears the global pointer only if it still names this logger, so destroying an older one
    // leaves a newer one registered.
    currentLogger.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Repeats still being counted would otherwise be lost, as no further text will arrive to
        // trigger their summary.
        writeRepeatSummary();
    }
    files_.clear();  // closes the files; a failing close has nobody to tell
}

Logger* Logger::getInstance() {
    return currentLogger.load();
}

void Logger::log(const char* text, int flags, int fileIndex) {
    write(text ? std::string(text) : std::string(), flags, fileIndex);
}
void Logger::logString(const std::string& text, int flags, int fileIndex) {
    write(text, flags, fileIndex);
}
void Logger::logInt(std::int32_t value, int flags, int fileIndex) {
    write(intToString(value), flags, fileIndex);
}
void Logger::logDouble(double value, int flags, int fileIndex) {
    write(doubleToString(value), flags, fileIndex);
}
void Logger::logBool(bool value, int flags, int fileIndex) {
    write(boolToString(value), flags, fileIndex);
}

const std::string& Logger::getFilePath(int fileIndex) const {
    if (fileIndex < 0 || static_cast<std::size_t>(fileIndex) >= paths_.size()) return kNoPath;
    return paths_[static_cast<std::size_t>(fileIndex)];
}

void Logger::setMaxFileBytes(std::int64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    maxFileBytes_ = bytes;
}

// Text, flags and file index must all match for a repeat. Five equal calls write the text once and
// count 4; the next different text first brings out "... 4 more like this".
void Logger::write(const std::string& text, int flags, int fileIndex) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!text.empty() && text == lastText_ && flags == lastFlags_ && fileIndex == lastFileIndex_) {
        ++repeats_;
        return;
    }
    // Must come before the last-text fields change, because the summary goes to the destination of
    // the repeated text.
    writeRepeatSummary();
    lastText_ = text;
    lastFlags_ = flags;
    lastFileIndex_ = fileIndex;
    emit(text, flags, fileIndex);
}

void Logger::writeRepeatSummary() {
    if (repeats_ == 0) return;
    const std::string summary = "... " + std::to_string(repeats_) + " more like this\n";
    repeats_ = 0;
    // Calls emit rather than write, since the caller already holds the mutex and locking it again
    // would deadlock.
    emit(summary, lastFlags_, lastFileIndex_);
}

void Logger::emit(const std::string& text, int flags, int fileIndex) {
    if ((flags & kLogToFile) && fileIndex >= 0 && static_cast<std::size_t>(fileIndex) < files_.size()) {
        const auto i = static_cast<std::size_t>(fileIndex);
        const auto length = static_cast<std::int64_t>(text.size());
        // With a limit of 1000 bytes, a file of 900 rolls over for a text of 150 but not for one
        // of 100. An empty file never rolls over, so a text longer than the limit is still written
        // whole.
        if (sizes_[i] > 0 && sizes_[i] + length > maxFileBytes_) {
            const std::string& path = paths_[i];
            // Drops the four characters of ".txt", so "log.txt" becomes "log.old.txt".
            const std::string old = path.substr(0, path.size() - 4) + ".old.txt";
            files_[i]->close();
            std::rename(path.c_str(), old.c_str());
            files_[i] = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc | std::ios::binary);
            sizes_[i] = 0;
        }
        std::ofstream& file = *files_[i];
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.flush();
        sizes_[i] += length;
    }
    if (flags & kLogToConsole) printConsoleLine(text);
}

void logMessage(const std::string& text, int flags, int fileIndex) {
    if (Logger* logger = Logger::getInstance()) logger->logString(text, flags, fileIndex);
}

void logLine(const std::string& text) {
    logMessage(!text.empty() && text.back() == '\n' ? text : text + "\n");
}

void logPrintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first vsnprintf only measures and uses up its argument list, so the second pass needs
    // its own copy.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        // One extra character leaves room for the terminating NUL, which the resize then removes.
        std::string text(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
        logMessage(text);
    }
    va_end(again);
}

void printConsoleLine(const std::string& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.back() != '\n') std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace altivue
