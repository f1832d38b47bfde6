#pragma once
// Stand-in until the text helpers land: only what the sensor side calls.

#include <cstdint>
#include <string>

namespace altivue {

std::int32_t toInt(const std::string& text);
std::string intToString(std::int32_t value);
std::wstring intToWideString(std::int32_t value);
std::wstring toWString(double value);

}  // namespace altivue
