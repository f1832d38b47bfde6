/*
 * Reads and writes the list of terrain tile ids kept in an index file. Reading loads the whole
 * file and walks its lines: format mark, name, then ids, with the text after the last newline
 * handled apart. Writing puts the same parts together in the same order.
 */
#include "maps/TerrainIndex.h"

#include "core/FileTree.h"
#include "core/Logger.h"
#include "core/Text.h"

#include <fstream>
#include <iterator>

namespace altivue {

namespace {

// The id of a line that holds only decimal digits; false for anything else (blank lines included).
bool parseId(const std::string& line, std::int32_t& id) {
    // Nine digits at most: 999999999 fits 32 bits, so neither the conversion nor the cast can
    // overflow.
    if (line.empty() || line.size() > 9 || !isDigits(line)) return false;
    id = static_cast<std::int32_t>(std::stol(line));
    return true;
}

std::string withoutCarriageReturn(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::vector<std::int32_t> readTerrainIndex(const std::string& path, std::string* name, std::string* trailer) {
    std::vector<std::int32_t> ids;
    if (name) name->clear();
    // Cleared before the file is opened, so both are empty after an early return too.
    if (trailer) trailer->clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) return ids;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    bool formatSeen = false;
    std::string nameLine;
    std::string rest;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            rest = text.substr(start);
            break;
        }
        const std::string line = withoutCarriageReturn(text.substr(start, end - start));
        start = end + 1;
        if (!formatSeen) {
            formatSeen = true;
            if (line != "0") {
                logMessage("Error: Wrong format.\n");
                return ids;
            }
        } else if (nameLine.empty()) {
            nameLine = line;
        } else {
            std::int32_t id = 0;
            if (parseId(line, id)) ids.push_back(id);
        }
    }
    // Text after the last newline: a trailer, unless an index writer left out the final newline of an id.
    std::int32_t id = 0;
    // A file "0", "Alps", "12", "34" with no final newline gives the ids 12 and 34 and an empty
    // trailer.
    if (formatSeen && !nameLine.empty() && parseId(withoutCarriageReturn(rest), id)) {
        ids.push_back(id);
        rest.clear();
    }
    if (name) *name = nameLine;
    if (trailer) *trailer = rest;
    return ids;
}

bool writeTerrainIndex(const std::string& path, const std::string& name, const std::vector<std::int32_t>& ids,
                       const std::string& trailer) {
    std::string text = "0\n" + name + "\n";
    for (std::int32_t id : ids) text += intToString(id) + "\n";
    // Added without a newline, since that is how reading tells it from an id line. A trailer of up
    // to nine digits would come back as an id.
    text += trailer;
    return writeFileAtomically(path, text);
}

}  // namespace altivue
