/*
 * Converts between numbers and text without regard to the user's locale, and adds small string
 * helpers that work byte by byte. The numeric readers share one stream-based template, and the
 * number writers end in std::to_chars. Wide variants of the writers format narrow text first and
 * widen it. Readers report no failure: text without a leading number simply reads as 0.
 */
#include "core/Text.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace altivue {
namespace {

// One leading number through a string stream in the classic locale. A failed extraction stores 0,
// an overflow the range limit, exactly as the stream defines it; an empty text leaves the 0 in place.
template <typename Number, typename Char>
Number readLeadingNumber(const std::basic_string<Char>& text) {
    // Whatever follows the number is ignored: "12px" gives 12 and "px" gives 0. As a 32-bit
    // integer, "3000000000" gives 2147483647.
    std::basic_istringstream<Char> in(text);
    in.imbue(std::locale::classic());
    Number value{};
    in >> value;
    return value;
}

// Formats through std::to_chars, which never consults a locale.
template <typename Number, typename... Format>
std::string charsOf(Number value, Format... format) {
    // The longest results here are the 20 characters of a 64-bit integer, and six significant
    // digits with sign and exponent are shorter still, so the conversion cannot run out of room
    // and its error code is not looked at.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    return std::string(buffer, result.ptr);
}

// Whole numbers that fit 64 bits as decimal digits; anything larger (never met in practice) in the
// default notation rather than by an undefined conversion.
std::string wholeNumberToString(double whole) {
    // The limit lies just under the 64-bit maximum of about 9.223e18, so the cast is defined. The
    // cast also drops the sign of a negative zero, so -0.3 rounded to a whole number prints as
    // "0".
    if (std::fabs(whole) < 9.2e18) return charsOf(static_cast<long long>(whole));
    return doubleToString(whole);
}

constexpr std::int32_t kMaxDecimals = 9;

}  // namespace

std::int32_t toInt(const std::string& text) {
    return readLeadingNumber<std::int32_t>(text);
}
double toDouble(const std::string& text) {
    return readLeadingNumber<double>(text);
}
std::uint32_t stringToUnsigned(const std::string& text) {
    return readLeadingNumber<std::uint32_t>(text);
}
std::int32_t wideStringToInt(const std::wstring& text) {
    return readLeadingNumber<std::int32_t>(text);
}
double wideStringToDouble(const std::wstring& text) {
    return readLeadingNumber<double>(text);
}

// A lone "-" stands for no date and gives three zeros. Otherwise exactly three fields are needed,
// but their values are not checked: "1//3" gives 1, 0, 3. On false the outputs are left untouched.
bool parseDate(const std::string& text, std::int32_t& first, std::int32_t& second, std::int32_t& third) {
    if (text == "-") {
        first = second = third = 0;
        return true;
    }
    const std::vector<std::string> parts = split(text, '/');
    if (parts.size() != 3) return false;
    first = toInt(parts[0]);
    second = toInt(parts[1]);
    third = toInt(parts[2]);
    return true;
}

std::string intToString(std::int32_t value) {
    return charsOf(value);
}
std::string uintToString(std::uint32_t value) {
    return charsOf(value);
}
std::string ulongToString(std::uint64_t value) {
    return charsOf(value);
}
std::string boolToString(bool value) {
    return value ? "1" : "0";
}

// std::to_chars with the general format and a precision is defined as printf's %.6g in the C locale,
// which is what an output stream's default settings produce.
std::string doubleToString(double value) {
    // 0.1 stays "0.1", while 1234567 becomes "1.23457e+06".
    return charsOf(value, std::chars_format::general, 6);
}
std::string floatToString(float value) {
    return doubleToString(static_cast<double>(value));
}

std::string formatNumber(std::int32_t decimals, double value) {
    if (!std::isfinite(value)) return doubleToString(value);
    if (decimals <= 0) return wholeNumberToString(std::round(value));  // halves away from zero
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;

    // Working on the magnitude makes negative values round away from zero just as positive ones
    // do. The limit below keeps the cast to a 64-bit integer defined.
    const double magnitude = std::fabs(value);
    if (magnitude >= 9.2e18) return doubleToString(value);
    long long whole = static_cast<long long>(magnitude);
    long long scale = 1;
    for (std::int32_t i = 0; i < decimals; ++i) scale *= 10;
    const double scaled = (magnitude - static_cast<double>(whole)) * static_cast<double>(scale);
    long long fraction = static_cast<long long>(scaled);
    // Round on the next digit; the 0.001 lifts values such as 1.005, whose binary form lies just
    // below the half.
    if (static_cast<long long>((scaled - static_cast<double>(fraction)) * 10.0 + 0.001) > 4) {
        ++fraction;
        // Rounding may carry into the whole part: 1.999 with two decimals has the fraction 99,
        // which rounds up to 100 and so becomes "2.00".
        if (fraction == scale) {
            fraction = 0;
            ++whole;
        }
    }

    std::string text = value < 0 ? "-" : "";
    text += charsOf(whole);
    text += '.';
    const std::string digits = charsOf(fraction);
    // Restores leading zeros: a fraction of 5 with two decimals becomes "05". The carry above
    // keeps the fraction below scale, so it never has more digits than decimals and the
    // subtraction cannot wrap.
    text.append(static_cast<std::size_t>(decimals) - digits.size(), '0');
    text += digits;
    return text;
}

// The unit changes at 100 binary units, but the number shown is decimal: 102399 bytes give
// "102.40KB" and 102400 give "0.10MB".
std::string formatByteSize(std::uint64_t bytes) {
    constexpr std::uint64_t kMegabyteThreshold = 100ull * 1024;
    constexpr std::uint64_t kGigabyteThreshold = 100ull * 1024 * 1024;
    const double count = static_cast<double>(bytes);
    if (bytes < kMegabyteThreshold) return formatNumber(2, count / 1e3) + "KB";
    if (bytes < kGigabyteThreshold) return formatNumber(2, count / 1e6) + "MB";
    return formatNumber(2, count / 1e9) + "GB";
}

std::wstring intToWideString(std::int32_t value) {
    return toWide(intToString(value));
}
std::wstring intToWString(std::int32_t value) {
    return intToWideString(value);
}
std::wstring uintToWideString(std::uint32_t value) {
    return toWide(uintToString(value));
}
std::wstring floatToWideString(float value) {
    return toWide(floatToString(value));
}
std::wstring toWString(double value) {
    return toWide(doubleToString(value));
}

std::wstring toWide(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each byte becomes one character, as in Latin-1; UTF-8 sequences are not decoded. Without
        // the unsigned step, a byte such as 0xE9 could be sign-extended to a wrong character.
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    }
    return wide;
}

// Undoes toWide for characters up to 0xFF. Higher ones keep only their low byte, so 0x20AC becomes
// 0xAC.
std::string toNarrow(const std::wstring& text) {
    std::string narrow(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        narrow[i] = static_cast<char>(static_cast<unsigned char>(text[i] & 0xff));
    }
    return narrow;
}

// Empty fields are kept except at the very end: "a,,b" gives three fields, "a," gives one and an
// empty text none.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            fields.push_back(text.substr(start));
            break;
        }
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// Removes spaces only; tabs and line ends stay. A text of nothing but spaces becomes empty.
std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Changes only the letters a to z, so bytes of accented characters pass through unaltered.
std::string toUpper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Accepts both kinds of slash, even mixed in one path. A path ending in a separator gives an empty
// name.
std::string getFileName(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Cuts at the last dot: "a.tar.gz" gives "a.tar" and ".ini" an empty text. Directories are not
// considered, so a full path such as "maps.v2/readme" would be cut at "maps"; pass a bare file
// name.
std::string removeExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Scans once from left to right and does not look into inserted text, so the replacement may
// contain the pattern. With "aa" replaced by "b", "aaa" becomes "ba".
std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty() || text.size() < pattern.size()) return text;
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    // The length test above keeps this unsigned subtraction from wrapping.
    const std::size_t lastStart = text.size() - pattern.size();
    while (pos <= lastStart) {
        if (text.compare(pos, pattern.size(), pattern) == 0) {
            result += replacement;
            pos += pattern.size();
        } else {
            result += text[pos];
            ++pos;
        }
    }
    // Adds the tail that is too short to hold another match; it may be empty.
    result.append(text, pos, std::string::npos);
    return result;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Allows one minus sign in front but no plus sign. An empty text and a lone "-" pass too, and
// toInt reads both as 0.
bool isInteger(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isDigit(text[i]) && !(i == 0 && text[i] == '-')) return false;
    }
    return true;
}

// Like isInteger, but with at most one point in any position: ".5" and "5." pass, while "1e5" and
// "1.2.3" do not.
bool isDecimal(const std::string& text) {
    bool seenPoint = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (seenPoint) return false;
            seenPoint = true;
        } else if (!isDigit(c) && !(i == 0 && c == '-')) {
            return false;
        }
    }
    return true;
}

// Unlike std::isdigit, this is defined for negative char values, which bytes above 127 can be.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// True for an empty text, as no character fails the test.
bool isDigits(const std::string& text) {
    for (char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

}  // namespace altivue
