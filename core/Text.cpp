// Stand-in until the text helpers land: only what the sensor side calls.
#include "core/Text.h"

#include <climits>
#include <locale>
#include <sstream>

namespace altivue {

std::int32_t toInt(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    long long value = 0;
    in >> value;
    if (in.fail() && value == 0) return 0;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

std::string intToString(std::int32_t value) { return std::to_string(value); }

std::wstring intToWideString(std::int32_t value) {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

std::wstring toWString(double value) {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

}  // namespace altivue
