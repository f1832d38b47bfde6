/*
 * Turns ini text into a two-level sorted map of sections and keys, and writes the map back as
 * text. Characters go one at a time through the parser's state machine, and whenever it reports a
 * finished entry the loading loops copy section, key and value into the store. Lookups come in two
 * kinds: those that create what they do not find, and const ones that leave the map alone. The
 * iterator at the end walks the same map through a pointer, without copying it.
 */
#include "core/IniFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/FileTree.h"
#include "core/Text.h"

namespace altivue {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
constexpr char kLineEnd = '\n';

}  // namespace

// Each call makes at most one state change and returns true only on the line end that finishes an
// entry. For "a = b" the states run LineStart, Key, BeforeValue, Value, and the LF then reports
// key "a" with value "b". The section name outlives the line, so it applies to every entry until
// the next '['.
bool IniParser::feed(char c) {
    switch (state_) {
        case State::LineStart:
            // Clearing here, rather than when an entry is reported, is what keeps key and value
            // readable for the caller until the next character is fed.
            key_.clear();
            value_.clear();
            // Staying in LineStart on a blank skips indentation, so an indented '#', ';' or '['
            // still has its special meaning.
            if (isBlank(c) || c == kLineEnd) return false;
            if (c == '#' || c == ';') {
                state_ = State::Comment;
            } else if (c == '[') {
                section_.clear();
                state_ = State::SectionName;
            } else {
                // The first character joins the key untested, so a '=' opening a line becomes part
                // of the key instead of ending it.
                key_ += c;
                state_ = State::Key;
            }
            return false;
        case State::Comment:
            if (c == kLineEnd) state_ = State::LineStart;
            return false;
        case State::SectionName:
            if (c == ']') {
                state_ = State::Comment;  // the rest of the line is ignored
            } else if (c == kLineEnd) {
                state_ = State::LineStart;  // an unclosed name still names the section
            } else {
                section_ += c;
            }
            return false;
        case State::Key:
            if (c == '=') {
                while (!key_.empty() && isBlank(key_.back())) key_.pop_back();
                state_ = State::BeforeValue;
            } else if (c == kLineEnd) {
                state_ = State::LineStart;  // a line without '=' holds no entry
            } else {
                key_ += c;
            }
            return false;
        case State::BeforeValue:
            if (isBlank(c)) return false;
            // "key =" with nothing behind it still counts as an entry, with an empty value.
            if (c == kLineEnd) {
                state_ = State::LineStart;
                return true;
            }
            value_ += c;
            state_ = State::Value;
            return false;
        case State::Value:
            if (c == kLineEnd) {
                state_ = State::LineStart;
                return true;
            }
            // Everything up to the line end belongs to the value, including further '=', '#' or
            // ';' and trailing blanks: "a = b ; c" gives "b ; c".
            value_ += c;
            return false;
    }
    return false;
}

IniFile::IniFile(const std::string& path) {
    load(path);
}

// Entries merge into what the store already holds; for a repeated key the last one read wins.
bool IniFile::load(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    IniParser parser;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (std::size_t i = 0; i < count; ++i) {
            if (parser.feed(buffer[i])) setValue(parser.section(), parser.key(), parser.value());
        }
    }
    std::fclose(file);
    // A last line without line end counts as well.
    if (parser.feed(kLineEnd)) setValue(parser.section(), parser.key(), parser.value());
    return true;
}

void IniFile::parseText(const char* text) {
    if (!text) return;
    IniParser parser;
    for (const char* p = text; *p; ++p) {
        if (parser.feed(*p)) setValue(parser.section(), parser.key(), parser.value());
    }
    // The extra line end completes an entry still open at the end of the text. If the text already
    // ended with LF the parser is in LineStart and reports nothing, so no entry is stored twice.
    if (parser.feed(kLineEnd)) setValue(parser.section(), parser.key(), parser.value());
}

std::string IniFile::getValue(const std::string& section, const std::string& key) {
    // The subscripts insert missing entries, which is why this method cannot be const; peekValue
    // uses find instead.
    return sections_[section][key];
}

std::int32_t IniFile::getInt(const std::string& section, const std::string& key) {
    return std::atoi(getValue(section, key).c_str());
}

const std::string& IniFile::setValue(const std::string& section, const std::string& key, const std::string& value) {
    std::string& stored = sections_[section][key];
    stored = value;
    return stored;
}

std::string IniFile::peekValue(const std::string& section, const std::string& key) const {
    const auto found = sections_.find(section);
    if (found == sections_.end()) return std::string();
    const auto value = found->second.find(key);
    return value == found->second.end() ? std::string() : value->second;
}

std::int32_t IniFile::readCount(const std::string& section, const std::string& key, std::size_t limit) const {
    const std::int32_t count = toInt(peekValue(section, key));
    // Negative counts must leave here, because the cast to size_t below would turn them into huge
    // values. With a limit of 11, a stored 500 gives 11 and a stored -3 gives 0.
    if (count <= 0) return 0;
    return static_cast<std::size_t>(count) > limit ? static_cast<std::int32_t>(limit) : count;
}

// Names sharing a prefix are neighbours in the sorted map, so the walk starts at lower_bound and
// stops at the first name without it. Byte order puts "P10" before "P2", so the maximum has to be
// tracked: these two with "Px" give 11.
std::size_t IniFile::getNumberedSectionLimit(const std::string& prefix) const {
    constexpr std::size_t kMaxDigits = 10;  // the largest s32
    std::size_t limit = 0;
    for (auto it = sections_.lower_bound(prefix); it != sections_.end() && startsWith(it->first, prefix); ++it) {
        const std::string digits = it->first.substr(prefix.size());
        // Leading zeros are refused because a name built from the number would not match: "P07" is
        // not "P7". Ten digits at most also keep the sum below from overflowing 64 bits.
        if (digits.empty() || digits.size() > kMaxDigits || !isDigits(digits) || (digits[0] == '0' && digits != "0"))
            continue;
        std::uint64_t n = 0;
        for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // The largest s32 itself is left out so that n + 1 still fits an s32.
        if (n < 0x7fffffffu) limit = std::max<std::size_t>(limit, static_cast<std::size_t>(n) + 1);
    }
    return limit;
}

std::size_t IniFile::getKeyCount(const std::string& section) const {
    const auto found = sections_.find(section);
    return found == sections_.end() ? 0 : found->second.size();
}

bool IniFile::hasKey(const std::string& section, const std::string& key) const {
    const auto found = sections_.find(section);
    return found != sections_.end() && found->second.count(key) != 0;
}

bool IniFile::hasSection(const std::string& section) const {
    return sections_.count(section) != 0;
}

std::size_t IniFile::removeSection(const std::string& section) {
    return sections_.erase(section);
}

void IniFile::renameSection(const std::string& from, const std::string& to) {
    if (from == to) {
        sections_[to];
        return;
    }
    Section keys;
    const auto found = sections_.find(from);
    if (found != sections_.end()) {
        // The keys are moved out before the erase destroys their section; the assignment at the
        // end then replaces whatever `to` held.
        keys = std::move(found->second);
        sections_.erase(found);
    }
    sections_[to] = std::move(keys);
}

std::unique_ptr<IniIterator> IniFile::createSectionIterator() const {
    return std::make_unique<IniIterator>(*this);
}

std::string IniFile::toString() const {
    std::string text;
    for (const auto& [name, keys] : sections_) {
        // The root section sorts first, so its keys can stand without a header and still be read
        // back into the root. A section without keys is written as a header alone, which loading
        // does not turn into a section again.
        if (!name.empty()) {
            text += '[';
            text += name;
            text += "]\n";
        }
        for (const auto& [key, value] : keys) {
            text += key;
            text += " = ";
            text += value;
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

bool IniFile::save(const std::string& path) const {
    return writeFileAtomically(path, toString());
}

IniIterator::IniIterator(const IniFile& file) : sections_(&file.getSections()), section_(sections_->begin()) {
    // With an empty store key_ stays unset, so isKeyValid has to test the section before it
    // touches key_. A section without keys is valid while its key is not.
    if (section_ != sections_->end()) key_ = section_->second.begin();
}

bool IniIterator::isValid() const {
    return section_ != sections_->end();
}

void IniIterator::nextSection() {
    if (section_ == sections_->end()) return;
    ++section_;
    if (section_ != sections_->end()) key_ = section_->second.begin();
}

bool IniIterator::isKeyValid() const {
    return isValid() && key_ != section_->second.end();
}

void IniIterator::nextKey() {
    if (isKeyValid()) ++key_;
}

std::string IniIterator::getSectionName() const {
    return section_->first;
}
std::string IniIterator::getKey() const {
    return key_->first;
}
std::string IniIterator::getValue() const {
    return key_->second;
}

}  // namespace altivue
