#pragma once
// Text and number helpers shared by every subsystem.
//
// Data text is 8-bit (Latin-1) and handled byte by byte; GUI text is wide with one character per code
// point. Numbers are read and written with '.' as the decimal point and without digit grouping, whatever
// the process's locale: reading goes through a string stream in the classic locale, writing through
// std::to_chars, so neither ever looks at the global locale.

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

// ---- Text to number: one leading number, like a formatted stream extraction ----
// Leading white space is skipped and an optional sign accepted; reading stops at the first character
// that cannot continue the number. Nothing readable gives 0.

// Decimal integer; values beyond the 32-bit range give the largest or smallest 32-bit value.
std::int32_t toInt(const std::string& text);
// Digits with an optional '.' and exponent; a magnitude beyond the double range gives the largest double.
double toDouble(const std::string& text);
// Unsigned decimal; a leading '-' wraps modulo 2^32 as the stream does ("-1" gives 4294967295),
// a value beyond the range gives 4294967295.
std::uint32_t stringToUnsigned(const std::string& text);
std::int32_t wideStringToInt(const std::wstring& text);
double wideStringToDouble(const std::wstring& text);

// "-" gives 0, 0, 0 and true. Otherwise the text must split at '/' into exactly three parts (see split),
// each read with toInt; anything else returns false and leaves the outputs untouched.
bool parseDate(const std::string& text, std::int32_t& first, std::int32_t& second, std::int32_t& third);

// ---- Number to text ----
std::string intToString(std::int32_t value);
std::string uintToString(std::uint32_t value);
std::string ulongToString(std::uint64_t value);
// "1" or "0".
std::string boolToString(bool value);
// The default stream notation: at most six significant digits, trailing zeros dropped, exponent form
// below 0.0001 and from 1000000 on (printf's %g): 48.1234567 -> "48.1235", 11.0 -> "11", 1234567 -> "1.23457e+06".
std::string doubleToString(double value);
std::string floatToString(float value);

// Fixed number of decimals with half-up rounding on the next digit (see Text.cpp); decimals <= 0 gives
// the nearest whole number, halves away from zero. Decimals above 9 are taken as 9.
std::string formatNumber(std::int32_t decimals, double value);
// "1.50KB", "0.10MB", "0.10GB": two decimals, decimal units, thresholds at 100 KiB and 100 MiB.
std::string formatByteSize(std::uint64_t bytes);

std::wstring intToWideString(std::int32_t value);
std::wstring intToWString(std::int32_t value);  // the same as intToWideString
std::wstring uintToWideString(std::uint32_t value);
std::wstring floatToWideString(float value);  // notation of doubleToString
std::wstring toWString(double value);         // notation of doubleToString

// ---- 8-bit and wide text ----
// Each byte b becomes the character with code b (Latin-1).
std::wstring toWide(const std::string& text);
// Each character keeps its low 8 bits.
std::string toNarrow(const std::wstring& text);

// ---- Cutting and testing ----
// Fields between separators in order; empty fields are kept except an empty last one (a text ending in
// the separator); an empty text gives an empty list.
std::vector<std::string> split(const std::string& text, char separator);
// Without leading and trailing space characters (tabs and line ends stay).
std::string trim(const std::string& text);
// 'a'..'z' to 'A'..'Z'; every other byte unchanged.
std::string toUpper(const std::string& text);
// The text after the last '/' or '\\'; the whole text when there is neither.
std::string getFileName(const std::string& path);
// The text before the last '.' (anywhere in it); the whole text when it holds no '.'.
std::string removeExtension(const std::string& name);
// Every occurrence of pattern, found left to right without overlap, replaced; the replacement is not
// searched again. An empty pattern returns the text unchanged.
std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);
bool startsWith(const std::string& text, const std::string& prefix);
bool endsWith(const std::string& text, const std::string& suffix);
// Partial input counts: the empty text and "-" are integers; "", "-", "." and "-." are decimals.
bool isInteger(const std::string& text);
bool isDecimal(const std::string& text);
// Every character is '0'..'9'; true for the empty text.
// An ASCII decimal digit.
bool isDigit(char c);
bool isDigits(const std::string& text);

}  // namespace altivue
