/*
 * Splits the head of an HTTP response into lines as its bytes arrive, in pieces of any size, then
 * reads the body length and the fate of the connection from them. feed() gathers characters in the
 * last entry of lines_ and, at the blank line, calls interpret(), which sets the values behind the
 * getters. A finished head takes no more bytes until reset() prepares for the next response.
 */
#include "update/HttpResponseHead.h"

#include <cctype>

#include "core/Text.h"

namespace altivue {

namespace {

// The prefix must be given in lower case, since only the text is lowered.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Decimal digits only, without overflow.
bool parseLength(const std::string& text, std::uint64_t& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t end = text.size();
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    // Nineteen digits at most: 9999999999999999999 still fits in 64 bits, while some twenty-digit
    // numbers do not.
    if (i == end || end - i > 19) return false;
    value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return true;
}

}  // namespace

void HttpResponseHead::reset() {
    lines_.assign(1, std::string());
    bytes_ = 0;
    complete_ = false;
    hasLength_ = false;
    contentLength_ = 0;
    closes_ = false;
}

HttpResponseHead::Result HttpResponseHead::feed(const char* bytes, long count, long& used) {
    used = 0;
    if (complete_) return kComplete;
    for (long i = 0; i < count; ++i) {
        // The count runs on across calls; byte 16385 is refused and left out of used.
        if (++bytes_ > kMaxBytes) {
            used = i;
            return kTooLong;
        }
        const char c = bytes[i];
        if (c == '\r') continue;
        if (c != '\n') {
            lines_.back() += c;
            continue;
        }
        if (!lines_.back().empty()) {
            lines_.emplace_back();
            continue;
        }
        // Drops the blank line itself, but keeps one entry when nothing came before it, because
        // front() needs one.
        lines_.pop_back();
        if (lines_.empty()) lines_.emplace_back();
        interpret();
        used = i + 1;
        return kComplete;
    }
    used = count;
    return kNeedMore;
}

void HttpResponseHead::interpret() {
    complete_ = true;
    closes_ = startsWith(lines_.front(), "HTTP/1.0");
    for (std::size_t h = 1; h < lines_.size(); ++h) {
        const std::string& line = lines_[h];
        if (startsWithNoCase(line, "content-length:") && !hasLength_) {
            // A refused "12x" has already put 12 here, so the member is set only on success.
            std::uint64_t length = 0;
            hasLength_ = parseLength(line.substr(15), length);
            if (hasLength_) contentLength_ = length;
        } else if (startsWithNoCase(line, "connection:") && line.find("close") != std::string::npos) {
            closes_ = true;
        }
    }
}

bool HttpResponseHead::isOk() const {
    const std::string& line = lines_.front();
    // The character after the code is checked so that "HTTP/1.1 2000" does not pass.
    return (startsWith(line, "HTTP/1.1 200") || startsWith(line, "HTTP/1.0 200")) &&
           (line.size() == 12 || line[12] == ' ');
}

}  // namespace altivue
