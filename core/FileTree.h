#pragma once
// Small file-system services: existence tests, whole-file writes that never leave a partial file.

#include <string>

namespace altivue {

// True when the file can be opened for reading.
bool fileExists(const std::string& path);

// Replaces the file's contents with the bytes: they go to a temporary file in the same folder, which is
// flushed to the disk and renamed over the target, so a failure leaves the old file as it was. An
// existing file keeps its access mode; a symbolic link keeps pointing at the file it names. True on
// success.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

// Creates or empties the file and writes the text's bytes unchanged (an empty text leaves an empty
// file). True on success.
bool writeTextFile(const std::string& path, const std::string& text);

}  // namespace altivue
