#pragma once
// The ini store: named sections of key/value pairs, all 8-bit text. Every configuration file and every
// dialog layout text is read and written through it. A store keeps no comments, no line order and no
// file name; it is written back sorted.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace altivue {

// Reads ini text one character at a time. The only line end is LF; blanks are space and tab.
// Comment lines begin with '#' or ';' after optional blanks; "[name]" switches the section for the
// following lines ("[]" back to the root section, anything after ']' is ignored); other lines are
// key '=' value, the key losing its trailing blanks and the value its leading blanks.
// A '[' line without ']' still switches the section; a line without '=' gives no entry.
class IniParser {
public:
    enum class State { LineStart, Comment, SectionName, Key, BeforeValue, Value };

    // True when the character completed an entry; section(), key() and value() then hold it until the
    // next character is fed.
    bool feed(char c);

    State state() const { return state_; }
    const std::string& section() const { return section_; }
    const std::string& key() const { return key_; }
    const std::string& value() const { return value_; }

private:
    State state_ = State::LineStart;
    std::string section_;
    std::string key_;
    std::string value_;
};

class IniIterator;

class IniFile {
public:
    // Both maps compare byte-wise with bytes as unsigned values, so "P10" sorts before "P2", every
    // upper-case letter before every lower-case one, and the root section (empty name) first.
    using Section = std::map<std::string, std::string>;
    using Sections = std::map<std::string, Section>;

    IniFile() = default;
    // Loads the file; a file that cannot be opened gives an empty store.
    explicit IniFile(const std::string& path);

    // Adds the entries of the file to the store; false when it cannot be opened (the store is unchanged).
    bool load(const std::string& path);
    // Adds the entries of a NUL-terminated text, with the syntax of a file.
    void parseText(const char* text);

    // The value; a missing section or key is created with an empty value first, so a later save
    // writes "key = " for every key that was only read.
    std::string getValue(const std::string& section, const std::string& key);
    // getValue read as a decimal integer (atoi: 0 for what is not one).
    std::int32_t getInt(const std::string& section, const std::string& key);
    // Creates section and key as needed; returns the stored value.
    const std::string& setValue(const std::string& section, const std::string& key, const std::string& value);
    // The value, or the empty text for a missing section or key; nothing is created.
    std::string peekValue(const std::string& section, const std::string& key) const;
    // A count read from a key as an integer (nothing created), held between 0 and limit: a loop over the
    // numbered sections or keys it counts never runs beyond what the store holds (pass
    // getNumberedSectionLimit() or getKeyCount()).
    std::int32_t readCount(const std::string& section, const std::string& key, std::size_t limit) const;
    // 1 + the largest n for which a section named prefix + n (n in decimal, as written) exists; 0 for none.
    std::size_t getNumberedSectionLimit(const std::string& prefix) const;
    // Number of keys of the section; 0 for a missing one.
    std::size_t getKeyCount(const std::string& section) const;
    // No entry is created.
    bool hasKey(const std::string& section, const std::string& key) const;
    bool hasSection(const std::string& section) const;
    // Number of sections removed (0 or 1).
    std::size_t removeSection(const std::string& section);
    // Section `to` becomes an exact copy of `from` (its earlier keys are gone), then `from` is removed;
    // when `from` does not exist `to` ends up existing and empty. Renaming a section to itself keeps it.
    void renameSection(const std::string& from, const std::string& to);

    std::size_t getSectionCount() const { return sections_.size(); }
    const Sections& getSections() const { return sections_; }
    // Positioned on the first section and its first key.
    std::unique_ptr<IniIterator> createSectionIterator() const;

    // For each section in order: "[name]" unless the name is empty, one line "key = value" per key,
    // then an empty line. Every line ends with LF.
    std::string toString() const;
    // Writes toString() to a temporary file beside the target and renames it over the target, so the
    // file is either the old or the new text, never a partial one. True on success; the store is
    // unchanged either way.
    bool save(const std::string& path) const;

    bool operator==(const IniFile& other) const { return sections_ == other.sections_; }
    bool operator!=(const IniFile& other) const { return !(*this == other); }

private:
    Sections sections_;
};

// Walks the sections of a store and the keys of each section in order. Each accessor requires its
// validity test to be true. The store must outlive the iterator and stay unchanged while it is used.
class IniIterator {
public:
    explicit IniIterator(const IniFile& file);

    bool isValid() const;
    void nextSection();
    bool isKeyValid() const;
    void nextKey();
    std::string getSectionName() const;
    std::string getKey() const;
    std::string getValue() const;

private:
    const IniFile::Sections* sections_;
    IniFile::Sections::const_iterator section_;
    IniFile::Section::const_iterator key_;
};

}  // namespace altivue
