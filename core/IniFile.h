#pragma once
// Stand-in until the ini store lands: only what the sensor side calls.

#include <cstddef>
#include <map>
#include <string>

namespace altivue {

class IniFile {
public:
    using Section = std::map<std::string, std::string>;
    using Sections = std::map<std::string, Section>;

    IniFile() = default;
    explicit IniFile(const std::string& path);

    void parseText(const char* text);
    std::string getValue(const std::string& section, const std::string& key);
    const std::string& setValue(const std::string& section, const std::string& key, const std::string& value);
    bool hasKey(const std::string& section, const std::string& key) const;
    bool hasSection(const std::string& section) const { return sections_.count(section) != 0; }
    std::size_t removeSection(const std::string& section) { return sections_.erase(section); }
    void renameSection(const std::string& from, const std::string& to);
    const Sections& getSections() const { return sections_; }
    std::string toString() const;
    bool save(const std::string& path) const;

private:
    Sections sections_;
};

}  // namespace altivue
