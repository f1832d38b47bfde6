/*
 * Answers questions about the surrounding Linux system and passes work to it: folders, memory,
 * opening URLs, window activity and ending the process. Several answers can be replaced through
 * setters, and the getters look at the replacement before they ask the system. The replacements
 * are process-wide state, held behind a mutex or in atomics so that threads may read and set them
 * at the same time.
 */
#include "platform/Platform.h"

#include <irrlicht.h>

#include <malloc.h>

#include <spawn.h>
#include <sys/sysinfo.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

extern char** environ;

namespace altivue {

namespace {

// Guards the two folder overrides below, where empty text means no override. The getters return
// copies, so no caller keeps a reference past the lock.
std::mutex folderMutex;
std::string applicationSupportOverride;
std::string documentsOverride;
// 0 stands for no override, so a memory size of 0 cannot be simulated with it.
std::atomic<std::uint64_t> physicalMemoryOverride{0};
std::atomic<bool> alwaysActive{false};

// A lone "/" is kept, since stripping it would turn the root folder into empty text.
std::string withoutFinalSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// $variable when it names an absolute folder, else $HOME followed by the fallback.
std::string xdgFolder(const char* variable, const char* fallbackUnderHome) {
    std::string folder = environmentValue(variable);
    // A relative path in the variable is ignored and the fallback under HOME is used instead.
    if (!folder.empty() && folder[0] == '/') return withoutFinalSlash(folder);
    std::string home = environmentValue("HOME");
    if (home.empty()) home = "/tmp";
    return withoutFinalSlash(home) + "/" + fallbackUnderHome;
}

}  // namespace

std::string getApplicationSupportFolder() {
    std::lock_guard<std::mutex> lock(folderMutex);
    if (!applicationSupportOverride.empty()) return applicationSupportOverride;
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string getDocumentsFolder() {
    std::lock_guard<std::mutex> lock(folderMutex);
    if (!documentsOverride.empty()) return documentsOverride;
    return xdgFolder("XDG_DOCUMENTS_DIR", "Documents");
}

void setApplicationSupportFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(folderMutex);
    // Empty text removes the override and brings back the folder from the environment.
    applicationSupportOverride = folder.empty() ? folder : withoutFinalSlash(folder);
}

void setDocumentsFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(folderMutex);
    documentsOverride = folder.empty() ? folder : withoutFinalSlash(folder);
}

std::uint64_t getPhysicalMemory() {
    const std::uint64_t replaced = physicalMemoryOverride.load();
    if (replaced != 0) return replaced;
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // totalram counts units of mem_unit bytes; it is widened first so that the product is computed
    // in 64 bits.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

void setPhysicalMemoryOverride(std::uint64_t bytes) {
    physicalMemoryOverride.store(bytes);
}

std::uint64_t getProcessMemory() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return 0;
    unsigned long long sizePages = 0, residentPages = 0;
    // The first two fields of statm are the total and the resident size in pages. Only the
    // resident one is used: 2560 pages of 4096 bytes are 10485760 bytes.
    const int read = std::fscanf(file, "%llu %llu", &sizePages, &residentPages);
    std::fclose(file);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (read != 2 || pageSize <= 0) return 0;
    return residentPages * static_cast<std::uint64_t>(pageSize);
}

float getMemoryUsedFraction() {
    const std::uint64_t total = getPhysicalMemory();
    const std::uint64_t used = getProcessMemory();
    // When either figure is unknown the answer is 1, as if memory were full, and no log line is
    // written.
    if (total == 0 || used == 0) return 1.0f;
    const double usedMB = used / 1024.0 / 1024.0;
    const double totalMB = total / 1024.0 / 1024.0;
    char line[160];
    std::snprintf(line, sizeof line, "Used: %f MB out of %f MB (%f%%)", usedMB, totalMB, usedMB / totalMB * 100.0);
    writeSystemLog(line);
    return static_cast<float>(static_cast<double>(used) / static_cast<double>(total));
}

void writeSystemLog(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool isOpenableURL(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const auto isAlpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isDigit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    // The part before the colon must be a scheme: a letter, then letters, digits, "+", "-" or ".".
    // So "geo:1,2" passes and "1a:b" does not, and text starting with "-", which a program could
    // take for an option, is refused.
    if (!isAlpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    for (const char ch : url) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Spaces, control characters and bytes outside ASCII are refused anywhere in the text;
        // they have to be percent-encoded.
        if (c <= 0x20 || c >= 0x7f) return false;
    }
    return true;
}

namespace {

// Openers started earlier; reaped without waiting whenever another one is started.
std::mutex openerMutex;
std::vector<pid_t> openers;
std::atomic<URLOpener> urlOpener{nullptr};

// The caller must hold openerMutex, as this changes openers.
void reapFinishedOpeners() {
    for (auto it = openers.begin(); it != openers.end();) {
        // With WNOHANG a result of 0 means still running. The pid means finished and -1 means
        // there is nothing to wait for, so both leave the list.
        if (waitpid(*it, nullptr, WNOHANG) != 0)
            it = openers.erase(it);
        else
            ++it;
    }
}

}  // namespace

bool launchURL(const std::string& url) {
    if (!isOpenableURL(url)) return false;
    // A replacement opener gets only URLs that passed the check, and it runs without the lock.
    if (const URLOpener opener = urlOpener.load()) return opener(url);
    std::lock_guard<std::mutex> lock(openerMutex);
    reapFinishedOpeners();
    std::string program = "xdg-open";
    std::string argument = url;
    // The argument list needs writable characters, hence the string copies. The URL goes over as
    // one argument with no shell in between, so characters such as "&" need no quoting.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, 0 for success. A true result says that the
    // opener was started, not that the URL was shown.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    openers.push_back(pid);
    return true;
}

void setURLOpener(URLOpener opener) {
    urlOpener.store(opener);
}

std::string makeGeoURI(double longitude, double latitude) {
    char text[128];
    // Latitude comes first in a geo URI, the reverse of the parameters. %g keeps six significant
    // digits, so 123.456789 is written as 123.457, and "%%20" comes out as "%20".
    std::snprintf(text, sizeof text, "geo:%g,%g?q=%g,%g(My%%20Place)", latitude, longitude, latitude, longitude);
    return text;
}

void endProcess(int status) {
    // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
    // written out first.
    std::fflush(nullptr);
    std::_Exit(status);
}

bool isApplicationActive(irr::IrrlichtDevice* device) {
    // Without a device, or with the null driver below, there is no window that could lose the
    // focus, so the program counts as active.
    if (alwaysActive.load() || !device) return true;
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    if (!driver || driver->getDriverType() == irr::video::EDT_NULL) return true;
    return device->isWindowActive();
}

bool keepFreedHeapMemory() {
    // Blocks up to 32 MiB (the most the C library allows) come from the heap, and up to 128 MiB free at its
    // top stay there.
    const bool heap = mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
    // Both settings are tried before the results are combined, so a failure of the first does not
    // skip the second.
    const bool trim = mallopt(M_TRIM_THRESHOLD, 128 << 20) == 1;
    return heap && trim;
}

void setAlwaysActive(bool value) {
    alwaysActive.store(value);
}

}  // namespace altivue
