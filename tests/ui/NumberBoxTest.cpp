// The one reading of a number box's text: complete numbers for a dialog's Ok, partial ones while typing.

#include "ui/NumberBox.h"

#include "core/Text.h"
#include "tests/support/UiTestSupport.h"
#include "ui/EditKind.h"

#include <gtest/gtest.h>

using namespace altivue;

namespace {

// Checks how number box text is judged against three ranges: whole numbers from zero, positive
// ones with three decimals and signed ones with one. A table puts each text through readNumber and
// checkTypedNumber, so the strict and the lenient verdict stand side by side. Further tests
// compare the message for a fault in a given range, and confirm that readNumberBox follows the
// range set on an edit box, or its kind's while none is set.
const NumberRange kCourse{0.0, 360.0, 0};
const NumberRange kLeg{0.001, 99.9, 3};
const NumberRange kOffset{-90.0, 90.0, 1};

// Lets a failed comparison print "too long" rather than a bare number. A fault without a case
// gives "?", and two different ones of that sort would compare equal, so a new enumerator needs
// its own text here.
std::string show(NumberFault fault) {
    switch (fault) {
        case NumberFault::kNone:
            return "none";
        case NumberFault::kEmpty:
            return "empty";
        case NumberFault::kIncomplete:
            return "incomplete";
        case NumberFault::kNotNumber:
            return "not a number";
        case NumberFault::kSeparator:
            return "separator";
        case NumberFault::kTooLong:
            return "too long";
        case NumberFault::kOutOfRange:
            return "out of range";
    }
    return "?";
}

TEST(NumberBox, ReadsOnlyCompleteNumbersInRange) {
    struct Case {
        const wchar_t* text;
        const NumberRange* range;
        NumberFault complete;  // readNumber
        // Differs from complete only where the text may still be typed or edited into a valid one,
        // such as "", "." or a zero below kLeg's minimum.
        NumberFault typed;     // checkTypedNumber
        double value;          // when complete is kNone
    };
    using F = NumberFault;
    // Named so that its buffer outlives the table, which stores just the pointer. Forty nines also
    // exceed 360, yet kTooLong is expected: length is judged ahead of the range.
    const std::wstring fortyDigits(40, L'9');
    // The range decides what "-" means: kCourse starts at 0 and rejects it at once, kOffset goes
    // down to -90 and waits for digits. "5.5561" has four decimals where kLeg takes three and is
    // too long, but "2.5" in kCourse, which takes none, is not a number.
    const Case cases[] = {
        {L"270", &kCourse, F::kNone, F::kNone, 270.0},
        {L"0", &kCourse, F::kNone, F::kNone, 0.0},
        {L"360", &kCourse, F::kNone, F::kNone, 360.0},
        {L"007", &kCourse, F::kNone, F::kNone, 7.0},
        {L"", &kCourse, F::kEmpty, F::kNone, 0},
        {L"-", &kCourse, F::kOutOfRange, F::kOutOfRange, 0},  // no sign where nothing is negative
        {L"-5", &kCourse, F::kOutOfRange, F::kOutOfRange, 0},
        {L"361", &kCourse, F::kOutOfRange, F::kOutOfRange, 0},
        {L"12abc", &kCourse, F::kNotNumber, F::kNotNumber, 0},
        {L"1e999", &kCourse, F::kNotNumber, F::kNotNumber, 0},
        {L"2.5", &kCourse, F::kNotNumber, F::kNotNumber, 0},  // whole degrees only
        {L" 12", &kCourse, F::kNotNumber, F::kNotNumber, 0},
        {fortyDigits.c_str(), &kCourse, F::kTooLong, F::kTooLong, 0},
        {L"2.5", &kLeg, F::kNone, F::kNone, 2.5},
        {L"2,5", &kLeg, F::kSeparator, F::kSeparator, 0},
        {L"2.", &kLeg, F::kNone, F::kNone, 2.0},
        {L".5", &kLeg, F::kNone, F::kNone, 0.5},
        {L".", &kLeg, F::kIncomplete, F::kNone, 0},
        {L"0", &kLeg, F::kOutOfRange, F::kNone, 0},  // "0.5" may follow
        {L"0.000", &kLeg, F::kOutOfRange, F::kNone, 0},
        {L"5.556", &kLeg, F::kNone, F::kNone, 5.556},
        {L"5.5561", &kLeg, F::kTooLong, F::kTooLong, 0},
        {L"1.2.3", &kLeg, F::kNotNumber, F::kNotNumber, 0},
        {L"100", &kLeg, F::kOutOfRange, F::kOutOfRange, 0},
        {L"nan", &kLeg, F::kNotNumber, F::kNotNumber, 0},
        {L"-", &kOffset, F::kIncomplete, F::kNone, 0},
        {L"-.", &kOffset, F::kIncomplete, F::kNone, 0},
        {L"-45.5", &kOffset, F::kNone, F::kNone, -45.5},
        {L"-90.1", &kOffset, F::kOutOfRange, F::kOutOfRange, 0},
        {L"--4", &kOffset, F::kNotNumber, F::kNotNumber, 0},
        {L"4-", &kOffset, F::kNotNumber, F::kNotNumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toNarrow(c.text));
        // Outside all three ranges and unlike the 0 in the fault rows, so a stray write on a fault
        // shows.
        double value = -1234.0;
        EXPECT_EQ(show(readNumber(c.text, *c.range, value)), show(c.complete));
        EXPECT_DOUBLE_EQ(value, c.complete == F::kNone ? c.value : -1234.0);  // untouched on a fault
        EXPECT_EQ(show(checkTypedNumber(c.text, *c.range)), show(c.typed));
    }
}

TEST(NumberBox, MessagesSayWhatIsWrong) {
    EXPECT_EQ(numberFaultMessage(NumberFault::kOutOfRange, kCourse), L"Allowed: 0 to 360.");
    // The limits appear without padding: 99.9, not 99.900, though kLeg has three decimals.
    EXPECT_EQ(numberFaultMessage(NumberFault::kOutOfRange, kLeg), L"Allowed: 0.001 to 99.9.");
    EXPECT_EQ(numberFaultMessage(NumberFault::kSeparator, kLeg), L"Use '.' as the decimal separator.");
    EXPECT_EQ(numberFaultMessage(NumberFault::kNotNumber, kCourse), L"Whole numbers only.");
    EXPECT_EQ(numberFaultMessage(NumberFault::kEmpty, kCourse), L"Please enter a value.");
    EXPECT_EQ(numberFaultMessage(NumberFault::kNone, kCourse), L"");
}

TEST(NumberBox, TheRangeTravelsWithTheBox) {
    test::NullDevice device;
    irr::gui::IGUIEnvironment* gui = device.gui();
    // The last argument is the element's id, which carries the kind: decimal and text differ in
    // nothing else, yet only decimal counts as a number box.
    irr::gui::IGUIEditBox* integer = gui->addEditBox(L"12", irr::core::recti(0, 0, 50, 20), true, nullptr, INT_EDIT);
    irr::gui::IGUIEditBox* decimal = gui->addEditBox(L"", irr::core::recti(0, 0, 50, 20), true, nullptr, DOUBLE_EDIT);
    irr::gui::IGUIEditBox* text = gui->addEditBox(L"", irr::core::recti(0, 0, 50, 20), true, nullptr, STRING_EDIT);
    EXPECT_TRUE(isNumberBox(integer));
    EXPECT_TRUE(isNumberBox(decimal));
    EXPECT_FALSE(isNumberBox(text));
    EXPECT_FALSE(isNumberBox(nullptr));

    // Without a range of its own, a box has its kind's.
    EXPECT_EQ(numberRangeOf(integer).decimals, 0);
    EXPECT_EQ(numberRangeOf(decimal).decimals, 6);
    EXPECT_DOUBLE_EQ(numberRangeOf(integer).max, 999999999.0);

    setNumberRange(decimal, NumberRange{-0.5, 1852.25, 2});
    const NumberRange back = numberRangeOf(decimal);
    EXPECT_DOUBLE_EQ(back.min, -0.5);
    EXPECT_DOUBLE_EQ(back.max, 1852.25);
    EXPECT_EQ(back.decimals, 2);

    double value = 0.0;
    EXPECT_EQ(readNumberBox(integer, value), NumberFault::kNone);
    EXPECT_DOUBLE_EQ(value, 12.0);
    // The text stays "12": it passed under the kind's maximum of 999999999 and fails once the
    // maximum is 10.
    setNumberRange(integer, NumberRange{0.0, 10.0, 0});
    EXPECT_EQ(readNumberBox(integer, value), NumberFault::kOutOfRange);
}

}  // namespace
