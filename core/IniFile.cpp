// Stand-in until the ini store lands: only what the sensor side calls.
#include "core/IniFile.h"

#include <fstream>
#include <sstream>

namespace altivue {

IniFile::IniFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    parseText(text.str().c_str());
}

void IniFile::parseText(const char* text) {
    std::istringstream in(text);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line[start] == ';') continue;
        if (line[start] == '[') {
            const std::size_t end = line.find(']', start);
            section = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            continue;
        }
        const std::size_t eq = line.find('=', start);
        if (eq == std::string::npos) continue;
        std::string key = line.substr(start, eq - start);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        const std::size_t value = line.find_first_not_of(" \t", eq + 1);
        setValue(section, key, value == std::string::npos ? std::string() : line.substr(value));
    }
}

std::string IniFile::getValue(const std::string& section, const std::string& key) {
    return sections_[section][key];
}

const std::string& IniFile::setValue(const std::string& section, const std::string& key, const std::string& value) {
    return sections_[section][key] = value;
}

bool IniFile::hasKey(const std::string& section, const std::string& key) const {
    const auto it = sections_.find(section);
    return it != sections_.end() && it->second.count(key) != 0;
}

void IniFile::renameSection(const std::string& from, const std::string& to) {
    if (from == to) return;
    Section keys;
    const auto it = sections_.find(from);
    if (it != sections_.end()) keys = it->second;
    sections_[to] = keys;
    sections_.erase(from);
}

std::string IniFile::toString() const {
    std::string text;
    for (const auto& section : sections_) {
        if (!section.first.empty()) text += "[" + section.first + "]\n";
        for (const auto& entry : section.second) text += entry.first + " = " + entry.second + "\n";
        text += "\n";
    }
    return text;
}

bool IniFile::save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << toString();
    out.close();
    return static_cast<bool>(out);
}

}  // namespace altivue
