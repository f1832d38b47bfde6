#pragma once
// Services of the desktop platform that the program asks for: its folders, memory figures, opening URLs and
// whether the application counts as active.

#include <cstdint>
#include <string>

namespace irr {
class IrrlichtDevice;
}

namespace altivue {

// The per-user folder under which the data home folder lies: the override when one is set, else
// $XDG_DATA_HOME, else ~/.local/share. No final '/'.
std::string getApplicationSupportFolder();
// The per-user documents folder that takes the logs: the override when one is set, else $XDG_DOCUMENTS_DIR,
// else ~/Documents. No final '/'.
std::string getDocumentsFolder();
// Overrides for both folders (the command line and the environment set them; tests use fresh folders).
// An empty text removes the override.
void setApplicationSupportFolder(const std::string& folder);
void setDocumentsFolder(const std::string& folder);

// Installed physical memory in bytes; 0 when it cannot be read.
std::uint64_t getPhysicalMemory();
// Resident memory of this process in bytes; 0 when it cannot be read.
std::uint64_t getProcessMemory();
// Fraction of the physical memory that this process uses; 1.0 when either figure is unknown. Writes the
// figures to the system log.
float getMemoryUsedFraction();
// Replaces the physical memory figure for tests of the low-memory path; 0 removes the replacement.
void setPhysicalMemoryOverride(std::uint64_t bytes);

// Keeps the heap's freed memory for reuse instead of handing it back to the system after every large free:
// the software OpenGL renderer allocates and frees megabytes on the display thread every frame, and each page
// handed back costs a page fault when it is taken again. False when the C library refused the settings.
bool keepFreedHeapMemory();

// Writes one line to the system log (standard error).
void writeSystemLog(const std::string& text);

// True when the text is an absolute URL that can be handed to the desktop: a scheme (a letter, then
// letters, digits, '+', '-' or '.') and ':', and no blank or control byte anywhere.
bool isOpenableURL(const std::string& url);
// Hands the URL to the desktop's opener (xdg-open, started with an argument vector, never a shell).
// False when the text is no URL or the opener could not be started.
bool launchURL(const std::string& url);
// Takes the place of the desktop's opener for launchURL (tests record the URL instead of starting a program);
// null gives the desktop's opener back.
using URLOpener = bool (*)(const std::string& url);
void setURLOpener(URLOpener opener);
// The text launchURL hands on for a position: a geo URI at latitude, longitude, named "My Place".
std::string makeGeoURI(double longitude, double latitude);

// Ends the process at once with the status, after flushing the standard streams. For the paths that stop
// the program where it stands (a required file missing, too little memory), where nothing is cleaned up.
[[noreturn]] void endProcess(int status);

// Whether the application is active, so that loops draw and take input: always on the null driver (it has
// no window) and when forced, else when the window has the focus and is not minimised.
bool isApplicationActive(irr::IrrlichtDevice* device);
// Makes every device count as active (for displays without a window manager, which never focus a window).
void setAlwaysActive(bool value);

}  // namespace altivue
