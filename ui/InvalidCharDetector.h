#pragma once
// Character filters for numeric edit boxes: fed a text from its start, they tell which characters may stay.

#include <string>

namespace altivue {

class IInvalidCharDetector {
public:
    // Whether the character may stay in the text.
    virtual bool accept(char c) = 0;
    // Called before a text is filtered from its start.
    virtual void reset() = 0;
    virtual ~IInvalidCharDetector() = default;
};

// Digits, and a minus sign only as the first character seen.
class InvalidIntDetector : public IInvalidCharDetector {
public:
    bool accept(char c) override;
    void reset() override { first_ = true; }

private:
    bool first_ = true;
};

// An optional leading minus sign, digits and one decimal point.
class InvalidDoubleDetector : public IInvalidCharDetector {
public:
    bool accept(char c) override;
    void reset() override { state_ = 0; }

private:
    int state_ = 0;  // 0 nothing accepted yet, 1 sign or digits seen, 2 after the decimal point
};

// Resets the filter and returns the characters of text that it accepts, in order.
std::string filterText(IInvalidCharDetector& filter, const std::string& text);

}  // namespace altivue
