#pragma once
// The one reading of a number box's text. A box takes a number in its range, in the units it shows, with '.' as
// its decimal separator; anything else is refused rather than read as what it begins with ("12abc" is not 12).
// While typing, the parts of a number on the way to a valid one ("", "-", "12.") are allowed; a dialog's Ok takes
// only a complete number in range.
//
// A box's range travels with the box in its element name, so the input system and the dialog that reads the box
// judge the text alike; a box without one has its kind's default range (EditKind.h).

#include <irrlicht.h>

#include <string>

namespace altivue {

struct NumberRange {
    double min = -999999999.0;
    double max = 999999999.0;
    int decimals = 0;  // digits allowed after the decimal point; 0 takes whole numbers only
};

enum class NumberFault {
    kNone,
    kEmpty,       // nothing typed
    kIncomplete,  // "-", "." or "-."
    kNotNumber,   // a character that is no part of a number here
    kSeparator,   // ',' where the box shows '.'
    kTooLong,     // more digits than the box takes
    kOutOfRange,
};

constexpr int kMaxNumberDigits = 9;  // before the point; keeps every accepted value exact in an int32

// The default range of a box of the edit kind: whole numbers for INT_EDIT, six decimals for DOUBLE_EDIT.
NumberRange defaultNumberRange(irr::s32 editKind);

// A text being typed: kNone when it is a number in range or may still become one.
NumberFault checkTypedNumber(const std::wstring& text, const NumberRange& range);
// A complete number in range sets value; any fault leaves it untouched.
NumberFault readNumber(const std::wstring& text, const NumberRange& range, double& value);
// A short message for the pilot ("Allowed: 0 to 360").
std::wstring numberFaultMessage(NumberFault fault, const NumberRange& range);

// Whether the element is a number box (INT_EDIT or DOUBLE_EDIT edit box).
bool isNumberBox(const irr::gui::IGUIElement* element);
void setNumberRange(irr::gui::IGUIElement* box, const NumberRange& range);
// The range set on the box, else its kind's default.
NumberRange numberRangeOf(const irr::gui::IGUIElement* box);
// readNumber on the box's text with its range.
NumberFault readNumberBox(const irr::gui::IGUIElement* box, double& value);

}  // namespace altivue
