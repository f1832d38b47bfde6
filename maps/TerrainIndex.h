#pragma once
// Terrain index files (".ti"): the line "0", a name line, one decimal tile id per line, and a trailer text
// after the last newline.

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

// The ids listed by the index file at path, in file order. Lines may end in LF or CR LF; blank lines and
// lines that are not a decimal number list nothing. A last line without a newline is an id when it is a
// number, else the trailer. A first line other than "0" ends the reading with no ids ("Error: Wrong format."
// on the console). name and trailer may be null; they are empty unless the file gives them.
std::vector<std::int32_t> readTerrainIndex(const std::string& path, std::string* name, std::string* trailer);

// Replaces the file with "0", the name, the ids and the trailer (no newline after it). False when it cannot
// be written.
bool writeTerrainIndex(const std::string& path, const std::string& name, const std::vector<std::int32_t>& ids,
                       const std::string& trailer);

}  // namespace altivue
