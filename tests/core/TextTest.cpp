/*
 * Pins down the text helpers with tables of inputs and expected results: number reading and
 * writing, byte-wise wide conversion, splitting, path parts, replacing, character classes and
 * dates. The number tables run through one shared function under three settings: the classic
 * locale, a C++ global locale with a decimal comma, and a C library locale with one. The results
 * must be the same each time, because stored text must not depend on the machine's language. Both
 * locales are state of the whole process, so two guard classes change them for one scope and put
 * the former one back.
 */
#include "core/Text.h"

#include <clocale>
#include <cstdint>
#include <limits>
#include <locale>

#include <gtest/gtest.h>

using namespace altivue;

namespace {

// A C++ locale whose decimal point is ',' and whose thousands are grouped with '.', built in place so
// that it exists on every machine.
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3, not the digit: groups of three. A stream using this locale
    // writes 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};
// Wide streams look up their own facet, so without this one they would go on writing a decimal
// point.
struct WideCommaNumpunct : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Makes a comma locale the C++ global locale for one scope; built in place, so it exists everywhere.
class CommaGlobalLocale {
public:
    // The locale takes over the two facets and deletes them when it no longer needs them. Setting
    // the global locale returns the former one, which is kept for the destructor.
    CommaGlobalLocale()
        : previous_(std::locale::global(
              std::locale(std::locale(std::locale::classic(), new CommaNumpunct), new WideCommaNumpunct))) {}
    ~CommaGlobalLocale() { std::locale::global(previous_); }

private:
    std::locale previous_;
};

// Makes an installed comma locale the C library's locale for one scope, when there is one.
class CommaCLocale {
public:
    CommaCLocale() {
        // A null name only asks for the current locale. The answer is copied into a string because
        // a later setlocale call may overwrite it.
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous_ = current ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            // Null means that the name is not installed and the locale is unchanged, so the next
            // name is tried.
            if (std::setlocale(LC_ALL, name)) {
                installed_ = true;
                break;
            }
        }
    }
    // Also runs when no name was found; it then sets the locale that is already in force.
    ~CommaCLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool installed() const { return installed_; }

private:
    std::string previous_;
    bool installed_ = false;
};

struct ReadIntCase {
    const char* text;
    std::int32_t expected;
};
// Leading white space and one sign are accepted, then digits up to the first other character, so
// "0x10" stops at the x and gives 0. Without a digit the result is 0, and values out of range are
// held at the nearest limit.
const ReadIntCase kIntCases[] = {
    {" 42abc", 42},
    {"12.7", 12},
    {"abc", 0},
    {"", 0},
    {"0x10", 0},
    {"-17", -17},
    {"+8", 8},
    {"\t\n 5", 5},
    {"+-3", 0},
    {"2147483647", 2147483647},
    {"99999999999", 2147483647},
    {"-99999999999", std::numeric_limits<std::int32_t>::min()},
    {"1,234", 1},
};

struct ReadDoubleCase {
    const char* text;
    double expected;
};
// The decimal sign is the point alone, so "1,5" ends at the comma. Too large a value gives the
// largest finite double, and "inf" is not taken as a number.
const ReadDoubleCase kDoubleCases[] = {
    {"3.5e2", 350.0},
    {"1,5", 1.0},
    {"  -0.25x", -0.25},
    {".5", 0.5},
    {"+3", 3.0},
    {"abc", 0.0},
    {"", 0.0},
    {"1e5x", 100000.0},
    {"1e999", std::numeric_limits<double>::max()},
    {"inf", 0.0},
    {"48.1234567", 48.1234567},
};

struct DoubleTextCase {
    double value;
    const char* text;
};
// Six significant digits without trailing zeros: 999999 still fits, while 1000000 changes to
// exponent form. Small values change below 0.0001.
const DoubleTextCase kDoubleTexts[] = {
    {0.1, "0.1"},
    {1234567.0, "1.23457e+06"},
    {48.1234567, "48.1235"},
    {11.0, "11"},
    {2.5, "2.5"},
    {-0.00001234, "-1.234e-05"},
    {0.0001, "0.0001"},
    {999999.0, "999999"},
    {1000000.0, "1e+06"},
    {0.0, "0"},
    {-3.75, "-3.75"},
};

// Doubles that were read may differ by a few units in the last place; written text must match
// exactly.
void expectNumberTexts() {
    for (const ReadIntCase& c : kIntCases) EXPECT_EQ(toInt(c.text), c.expected) << c.text;
    for (const ReadDoubleCase& c : kDoubleCases) EXPECT_DOUBLE_EQ(toDouble(c.text), c.expected) << c.text;
    for (const DoubleTextCase& c : kDoubleTexts) EXPECT_EQ(doubleToString(c.value), c.text) << c.text;
    EXPECT_EQ(wideStringToDouble(L" 2.75 m"), 2.75);
    EXPECT_EQ(wideStringToInt(L"-1234567"), -1234567);
    EXPECT_EQ(intToString(-1234567), "-1234567");
    EXPECT_EQ(uintToString(4294967295u), "4294967295");
    EXPECT_EQ(formatNumber(2, 1234.5), "1234.50");
    EXPECT_EQ(toWString(1234.5), L"1234.5");
    EXPECT_EQ(floatToWideString(0.1f), L"0.1");
    EXPECT_EQ(formatByteSize(1500), "1.50KB");
}

}  // namespace

TEST(Text, NumbersInClassicLocale) {
    expectNumberTexts();
}

TEST(Text, NumbersIgnoreCommaGlobalLocale) {
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement and the
    // checks would run in the old locale.
    CommaGlobalLocale comma;
    expectNumberTexts();
}

TEST(Text, NumbersIgnoreCommaCLocale) {
    CommaCLocale comma;
    if (!comma.installed()) GTEST_SKIP() << "no comma locale installed on this machine";
    expectNumberTexts();
}

TEST(Text, UnsignedAndWideReading) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    // Too large a value is held at 4294967295. "-1" arrives at the same number another way, by
    // wrapping around modulo 2^32.
    const Case cases[] = {{"4294967295", 4294967295u}, {"4294967296", 4294967295u}, {"  +7x", 7u}, {"", 0u}, {"x1", 0u},
                          {"-1", 4294967295u}};
    for (const Case& c : cases) EXPECT_EQ(stringToUnsigned(c.text), c.expected) << c.text;
    EXPECT_EQ(wideStringToInt(L""), 0);
    // The literal is split because a hex escape takes in as many hex digits as follow; joined, the
    // 2 would become part of the character code.
    EXPECT_EQ(wideStringToInt(L"\x0661"
                              L"2"),
              0);  // a non-Latin digit is no digit
    EXPECT_EQ(wideStringToDouble(L"abc"), 0.0);
}

TEST(Text, NumberToTextHelpers) {
    EXPECT_EQ(intToString(0), "0");
    EXPECT_EQ(intToString(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(ulongToString(18446744073709551615ull), "18446744073709551615");
    EXPECT_EQ(boolToString(true), "1");
    EXPECT_EQ(boolToString(false), "0");
    EXPECT_EQ(floatToString(0.1f), "0.1");
    EXPECT_EQ(floatToString(9.35f), "9.35");
    EXPECT_EQ(intToWideString(-42), L"-42");
    EXPECT_EQ(intToWString(7), L"7");
    EXPECT_EQ(uintToWideString(3000000000u), L"3000000000");
    EXPECT_EQ(toWString(2.0), L"2");
    EXPECT_EQ(toWString(2.5), L"2.5");
}

// Rounding goes by the decimal digits, not the binary value: 1.005 is stored slightly below that
// and would otherwise give 1.00. Halves go away from zero, so -2.5 gives -3. A carry may add a
// digit (9.96 to 10.0), and a negative count of decimals acts as 0.
TEST(Text, FormatNumberRoundsHalfUpOnNextDigit) {
    struct Case {
        std::int32_t decimals;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {2, 1.005, "1.01"},
        {2, 2.675, "2.68"},
        {1, 9.96, "10.0"},
        {2, 1.999, "2.00"},
        {2, 0.1, "0.10"},
        {3, 0.0005, "0.001"},
        {2, -0.001, "-0.00"},
        {2, -1.005, "-1.01"},
        {0, 0.5, "1"},
        {0, -0.5, "-1"},
        {0, 2.5, "3"},
        {0, -2.5, "-3"},
        {0, -2.4, "-2"},
        {-3, 7.6, "8"},
        {4, 12.0, "12.0000"},
        {9, 0.123456789, "0.123456789"},
        {2, 2147483647.0, "2147483647.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.decimals, c.value), c.text) << c.decimals << " " << c.value;
}

TEST(Text, FormatByteSizeUnits) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit changes at multiples of 1024 but the number is divided by powers of 1000: 102400 is
    // 100 * 1024 and reads 0.10MB, while 102399 is still 102.40KB.
    const Case cases[] = {{0, "0.00KB"},           {1500, "1.50KB"},      {102399, "102.40KB"},     {102400, "0.10MB"},
                          {104857599, "104.86MB"}, {104857600, "0.10GB"}, {5000000000ull, "5.00GB"}};
    for (const Case& c : cases) EXPECT_EQ(formatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(Text, WideConversionIsByteForByte) {
    std::string all;
    // Starts at 1, so byte b stands at index b - 1.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::wstring wide = toWide(all);
    ASSERT_EQ(wide.size(), all.size());
    // Where char is signed, this byte is negative and a plain conversion would extend its sign
    // into a different code.
    EXPECT_EQ(wide[0xb0 - 1], static_cast<wchar_t>(0xb0));  // the degree sign keeps its code
    EXPECT_EQ(toNarrow(wide), all);
    EXPECT_EQ(toNarrow(std::wstring(L"A\x0142Z")), std::string("A\x42Z"));  // low 8 bits of U+0142
}

TEST(Text, SplitTrimAndCase) {
    struct SplitCase {
        const char* text;
        std::vector<std::string> fields;
    };
    // A separator ends a field, so one at the end of the text adds no empty field after it: "a;"
    // has one field, ";" one empty field and the empty text none.
    const SplitCase cases[] = {
        {"a;;b", {"a", "", "b"}}, {"a;", {"a"}}, {";a", {"", "a"}}, {";", {""}}, {"", {}}, {"abc", {"abc"}},
        {"a;b;;", {"a", "b", ""}}};
    for (const SplitCase& c : cases) EXPECT_EQ(split(c.text, ';'), c.fields) << c.text;

    // Only blanks are trimmed; a tab stays.
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trim("\tx "), "\tx");
    EXPECT_EQ(trim("   "), "");
    // The characters next to a and z in ASCII and a byte above 127 must stay as they are.
    EXPECT_EQ(toUpper("abz{`AZ\xe4"), "ABZ{`AZ\xe4");
}

TEST(Text, PathComponents) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* withoutExtension;
    };
    // Both slash and backslash separate directories, a path ending in one has an empty file name,
    // and of "b.tar.gz" only the last extension goes.
    const Case cases[] = {
        {"C:\\maps\\a.bg", "a.bg", "C:\\maps\\a"},
        {"dir.old/file", "file", "dir"},
        {"plain", "plain", "plain"},
        {"/x/y/", "", "/x/y/"},
        {".hidden", ".hidden", ""},
        {"a/b.tar.gz", "b.tar.gz", "a/b.tar"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(removeExtension(c.path), c.withoutExtension) << c.path;
    }
}

TEST(Text, ReplaceAllLeftmostWithoutOverlap) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* result;
    };
    // The search goes on behind each match: "aaa" gives b for the first two letters and keeps the
    // third. Inserted text is not searched again, otherwise replacing x by xx would never end.
    const Case cases[] = {
        {"aaa", "aa", "b", "ba"},         {"a.b.c", ".", "::", "a::b::c"}, {"xx", "x", "xx", "xxxx"},
        {"ab", "abc", "z", "ab"},         {"abcabc", "abc", "", ""},       {"no match", "q", "z", "no match"},
        {"tail-ab", "ab", "c", "tail-c"},
    };
    for (const Case& c : cases) EXPECT_EQ(replaceAll(c.text, c.pattern, c.replacement), c.result) << c.text;
}

TEST(Text, PrefixSuffixAndCharacterClasses) {
    EXPECT_TRUE(startsWith("Images/x", "Images/"));
    EXPECT_TRUE(startsWith("abc", ""));
    EXPECT_FALSE(startsWith("ab", "abc"));
    EXPECT_FALSE(startsWith("images/x", "Images/"));
    EXPECT_TRUE(endsWith("log.DAT", ".DAT"));
    EXPECT_FALSE(endsWith("log.dat", ".DAT"));
    // A suffix longer than the text must give false without reading before its start.
    EXPECT_FALSE(endsWith("T", ".DAT"));

    struct Case {
        const char* text;
        bool integer;
        bool decimal;
        bool digits;
    };
    // These check which characters occur and where, not whether there is a number: the empty text
    // passes all three, "-" passes as integer and "." as decimal. A minus is allowed only in
    // front, and a plus not at all.
    const Case cases[] = {
        {"", true, true, true},       {"-", true, true, false},     {".", false, true, false},
        {"-.", false, true, false},   {"12", true, true, true},     {"-12", true, true, false},
        {"1-2", false, false, false}, {"1.2", false, true, false},  {"1.2.", false, false, false},
        {"+1", false, false, false},  {"1e5", false, false, false}, {".5", false, true, false},
        {"12a", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isInteger(c.text), c.integer) << c.text;
        EXPECT_EQ(isDecimal(c.text), c.decimal) << c.text;
        EXPECT_EQ(isDigits(c.text), c.digits) << c.text;
    }
}

TEST(Text, ParseDate) {
    // Values other than 0 show that the parser really writes its results.
    std::int32_t a = 9, b = 9, c = 9;
    EXPECT_TRUE(parseDate("24/12/2023", a, b, c));
    EXPECT_EQ(a, 24);
    EXPECT_EQ(b, 12);
    EXPECT_EQ(c, 2023);
    // A lone "-" is accepted as a date of three zeros, whereas "--" below is refused.
    EXPECT_TRUE(parseDate("-", a, b, c));
    EXPECT_EQ(a + b + c, 0);
    // Empty or unreadable fields count as 0; only the number of fields decides on success.
    EXPECT_TRUE(parseDate("1//x", a, b, c));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);

    // Two or four fields are refused, and "1/2/" has only two since nothing follows the last
    // slash. On failure the three outputs must keep their values, here 5.
    for (const char* bad : {"1/2", "1/2/3/4", "1/2/", "", "--"}) {
        a = b = c = 5;
        EXPECT_FALSE(parseDate(bad, a, b, c)) << bad;
        EXPECT_EQ(a, 5) << bad;
        EXPECT_EQ(b, 5) << bad;
        EXPECT_EQ(c, 5) << bad;
    }
}
