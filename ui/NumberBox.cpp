/*
 * Judges and converts the text of number boxes. scan() does all the parsing; readNumber() passes
 * its verdict on unchanged, while checkTypedNumber() forgives the faults that further typing can
 * mend. The range is kept in the box's element name, written by setNumberRange() and parsed back
 * by numberRangeOf(), so both functions must agree on the layout of that name.
 */
#include "ui/NumberBox.h"

#include "core/Text.h"
#include "ui/EditKind.h"

#include <cstdint>
#include <locale>
#include <sstream>
#include <vector>

namespace altivue {

namespace {

const char* const kNamePrefix = "number";
constexpr int kDefaultDecimals = 6;  // as many as the default notation shows of a number near 1

// The text taken apart; value is set only for a text with at least one digit and no fault.
struct Scan {
    NumberFault fault = NumberFault::kNone;
    bool negative = false;
    double value = 0.0;
};

// Gathers the digits as one integer and then divides by ten for each digit after the point:
// "-12.5" gives digits 125 and fraction 1, hence -12.5. The first fault found ends the scan, so
// the order of the checks decides which message the user sees.
Scan scan(const std::wstring& text, const NumberRange& range) {
    Scan s;
    if (text.empty()) {
        s.fault = NumberFault::kEmpty;
        return s;
    }
    std::size_t i = 0;
    if (text[0] == L'-') {
        s.negative = true;
        i = 1;
    }
    int whole = 0, fraction = 0;
    bool point = false;
    std::int64_t digits = 0;  // at most 9 + decimals digits: exact
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= L'0' && c <= L'9') {
            (point ? fraction : whole) += 1;
            // Leading zeros count as digits too: "0000000001" is too long although its value is 1.
            if (whole > kMaxNumberDigits || fraction > range.decimals) {
                s.fault = NumberFault::kTooLong;
                return s;
            }
            digits = digits * 10 + (c - L'0');
        } else if (c == L'.' && !point && range.decimals > 0) {
            point = true;
        } else {
            s.fault = c == L',' && range.decimals > 0 ? NumberFault::kSeparator : NumberFault::kNotNumber;
            return s;
        }
    }
    // Comes before the check for missing digits, so a lone "-" is refused at once in a box that
    // takes no negative numbers. This also refuses "-0".
    if (s.negative && range.min >= 0.0) {
        s.fault = NumberFault::kOutOfRange;
        return s;
    }
    if (whole + fraction == 0) {
        s.fault = NumberFault::kIncomplete;
        return s;
    }
    double value = static_cast<double>(digits);
    for (int k = 0; k < fraction; ++k) value /= 10.0;
    s.value = s.negative ? -value : value;
    if (s.value < range.min || s.value > range.max) s.fault = NumberFault::kOutOfRange;
    return s;
}

// The classic locale writes '.' whatever the global locale is. Fifteen digits print the default
// limit as 999999999; the stream's usual six would give 1e+09.
std::string limitText(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(15);
    out << value;
    return out.str();
}

}  // namespace

NumberRange defaultNumberRange(irr::s32 editKind) {
    NumberRange range;
    range.decimals = editKind == DOUBLE_EDIT ? kDefaultDecimals : 0;
    return range;
}

// With a range of 100 to 360, "3" passes because "300" may follow, while "400" and "-3" are
// refused at once.
NumberFault checkTypedNumber(const std::wstring& text, const NumberRange& range) {
    const Scan s = scan(text, range);
    switch (s.fault) {
        case NumberFault::kEmpty:
        case NumberFault::kIncomplete:
            return NumberFault::kNone;
        case NumberFault::kOutOfRange:
            // More digits only move a number away from zero: a positive one below a positive minimum (or a
            // negative one above a negative maximum) may still come into range.
            if (!s.negative && s.value < range.min && range.min > 0.0) return NumberFault::kNone;
            if (s.negative && s.value > range.max && range.max < 0.0) return NumberFault::kNone;
            return s.fault;
        default:
            return s.fault;
    }
}

NumberFault readNumber(const std::wstring& text, const NumberRange& range, double& value) {
    const Scan s = scan(text, range);
    if (s.fault == NumberFault::kNone) value = s.value;
    return s.fault;
}

std::wstring numberFaultMessage(NumberFault fault, const NumberRange& range) {
    switch (fault) {
        case NumberFault::kNone:
            return L"";
        case NumberFault::kEmpty:
            return L"Please enter a value.";
        case NumberFault::kIncomplete:
            return L"Please complete the number.";
        case NumberFault::kNotNumber:
            return range.decimals > 0 ? L"Digits and '.' only." : L"Whole numbers only.";
        case NumberFault::kSeparator:
            return L"Use '.' as the decimal separator.";
        case NumberFault::kTooLong:
            return range.decimals > 0 ? L"Too many digits (" + intToWideString(range.decimals) + L" after the '.')."
                                      : std::wstring(L"Too many digits.");
        case NumberFault::kOutOfRange:
            return toWide("Allowed: " + limitText(range.min) + " to " + limitText(range.max) + ".");
    }
    return L"";
}

// The element ID doubles as the edit kind, so a number box cannot carry an ID of its own.
bool isNumberBox(const irr::gui::IGUIElement* element) {
    return element && element->getType() == irr::gui::EGUIET_EDIT_BOX &&
           (element->getID() == INT_EDIT || element->getID() == DOUBLE_EDIT);
}

// A range of 0 to 360 without decimals becomes the name "number:0:360:0". This replaces any name
// the element had.
void setNumberRange(irr::gui::IGUIElement* box, const NumberRange& range) {
    const std::string name = std::string(kNamePrefix) + ":" + limitText(range.min) + ":" + limitText(range.max) + ":" +
                             intToString(range.decimals);
    box->setName(name.c_str());
}

NumberRange numberRangeOf(const irr::gui::IGUIElement* box) {
    NumberRange range = defaultNumberRange(box->getID());
    const std::vector<std::string> parts = split(box->getName(), ':');
    // A name of another shape belongs to a box without a range of its own, which keeps its kind's
    // default.
    if (parts.size() != 4 || parts[0] != kNamePrefix) return range;
    range.min = toDouble(parts[1]);
    range.max = toDouble(parts[2]);
    range.decimals = toInt(parts[3]);
    return range;
}

NumberFault readNumberBox(const irr::gui::IGUIElement* box, double& value) {
    return readNumber(box->getText(), numberRangeOf(box), value);
}

}  // namespace altivue
