/*
 * Reads backslash markup one character at a time and builds a tree of document elements. Each
 * feed() steps a state number through one element's form; a character that does not fit rejects
 * the parser, and once it is rejected or complete its status stays fixed. Containers pass
 * characters to feedChild(), which runs cloned parsers until one yields a child, and then expect
 * their own closing "\n" after the child's. Numeric fields are collected as text and converted
 * only at completion.
 */
#include "ui/HyperTextParsers.h"

#include <cstdint>
#include <limits>

#include "core/Text.h"
#include "ui/DivideElement.h"
#include "ui/FigureElement.h"
#include "ui/HeadElement.h"
#include "ui/LinkElement.h"
#include "ui/StyleElement.h"
#include "ui/TextElement.h"

namespace altivue {

namespace {

// Index of the first digit after an optional sign; sets negative.
size_t skipSign(const std::string& text, bool& negative) {
    negative = !text.empty() && text[0] == '-';
    return (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
}

}  // namespace

std::string removeQuotes(const std::string& text) {
    // A lone quote would count as both ends, giving begin 1 and end 0; the early return also keeps
    // front() and back() off an empty string.
    if (text.size() < 2) return text;
    size_t begin = text.front() == '"' ? 1 : 0;
    size_t end = text.back() == '"' ? text.size() - 1 : text.size();
    return text.substr(begin, end - begin);
}

// Accumulates in 64 bits and applies the sign before clamping. The limit is one above the largest
// s32, so "-2147483648" is read exactly. Digits past it are skipped, which rules out overflow:
// "99999999999" stops growing at 9999999999 and is clamped to 2147483647.
irr::s32 readMarkupInteger(const std::string& text) {
    bool negative = false;
    int64_t value = 0;
    for (size_t i = skipSign(text, negative); i < text.size() && isDigit(text[i]); ++i) {
        // Past the s32 range the value only needs to stay there.
        if (value <= static_cast<int64_t>(std::numeric_limits<irr::s32>::max()) + 1) {
            value = value * 10 + (text[i] - '0');
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<irr::s32>::max()) return std::numeric_limits<irr::s32>::max();
    if (value < std::numeric_limits<irr::s32>::min()) return std::numeric_limits<irr::s32>::min();
    return static_cast<irr::s32>(value);
}

irr::u32 readMarkupColorComponent(const std::string& text) {
    bool negative = false;
    irr::u32 low = 0;
    for (size_t i = skipSign(text, negative); i < text.size() && isDigit(text[i]); ++i) {
        // Reducing at each digit keeps low below 256: "300" goes 3, 30, 300 % 256 = 44.
        low = (low * 10 + static_cast<irr::u32>(text[i] - '0')) % 256;
    }
    // Negative numbers wrap too, "-1" giving 255; the outer modulo turns 256 into 0 for "-256".
    return negative ? (256 - low) % 256 : low;
}

irr::f32 readMarkupDecimal(const std::string& text) {
    constexpr double kLargest = 1e30;  // far beyond any sensible fraction; keeps the value finite
    bool negative = false;
    double value = 0;
    double scale = 1;
    bool afterPoint = false;
    for (size_t i = skipSign(text, negative); i < text.size(); ++i) {
        const char c = text[i];
        // A second point ends the number, so "1.2.3" reads as 1.2.
        if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (isDigit(c)) {
            if (afterPoint) {
                scale /= 10;
                value += (c - '0') * scale;
            } else if (value < kLargest) {
                // The limit is checked before the step, so value stays within about 1e31, which an
                // f32 can hold.
                value = value * 10 + (c - '0');
            }
        } else {
            break;
        }
    }
    return static_cast<irr::f32>(negative ? -value : value);
}

int SubParserBase::advanceIf(bool allowed, int nextState) {
    if (!allowed) return reject();
    state = nextState;
    return status;
}

int SubParserBase::complete(std::unique_ptr<IDocElement> built) {
    element = std::move(built);
    children.clear();
    return status = kParseComplete;
}

// Child parsers are cloned when a child's first character arrives, not at construction, where
// containers cloning containers would never end. A null result means that the child is unfinished
// or that this parser was just rejected; callers return status, which tells the two apart.
std::unique_ptr<IDocElement> SubParserBase::feedChild(char c) {
    if (children.empty()) {
        // A container at depth 100 rejects at its child's first character, while a text or figure
        // at that depth still parses.
        if (depth >= kMaxNestingDepth) {
            reject();
            return nullptr;
        }
        children = document->cloneParsers();
        for (auto& child : children) {
            // Clones start at depth 1; without this each level would count from there and the
            // limit would never be reached.
            if (auto* parser = dynamic_cast<SubParserBase*>(child.get())) parser->depth = depth + 1;
        }
    }
    std::unique_ptr<IDocElement> child = HyperTextDocument::feedParsers(children, c);
    if (child) {
        children.clear();
    } else if (children.empty()) {
        reject();
    }
    return child;
}

int TextParser::feed(char c) {
    if (status != kParseOpen) return status;
    switch (state) {
        case 0:
            return advanceIf(c == '\\', 1);
        case 1:
            return advanceIf(c == 'T', 2);
        case 2:
            if (c == '\\') {
                state = 3;
            } else {
                text += c;
            }
            return status;
        default:  // escape
            // An n ends the text only straight after a backslash. Quotes go after escapes are
            // resolved, so \T"a\\b"\n gives a\b.
            if (c == 'n') return complete(std::make_unique<TextElement>(document, removeQuotes(text)));
            text += c;
            state = 2;
            return status;
    }
}

std::unique_ptr<ISubParser> TextParser::clone() const {
    return std::make_unique<TextParser>(document);
}

int HeadParser::feed(char c) {
    if (status != kParseOpen) return status;
    switch (state) {
        case 0:
            return advanceIf(c == '\\', 1);
        case 1:
            return advanceIf(c == 'H', 2);
        case 2:
            child = feedChild(c);
            if (child) state = 3;
            return status;
        case 3:
            return advanceIf(c == '\\', 4);
        default:
            if (c != 'n') return reject();
            return complete(std::make_unique<HeadElement>(document, std::move(child)));
    }
}

std::unique_ptr<ISubParser> HeadParser::clone() const {
    return std::make_unique<HeadParser>(document);
}

int LinkParser::feed(char c) {
    if (status != kParseOpen) return status;
    switch (state) {
        case 0:
            return advanceIf(c == '\\', 1);
        case 1:
            return advanceIf(c == 'L', 2);
        case 2:
            if (c == '\\') {
                // The target has no escapes: its first backslash ends it, even between quotes. The
                // child then brings its own backslash, as in \L"page"\\Thi\n\n.
                target = removeQuotes(target);
                state = 3;
            } else {
                target += c;
            }
            return status;
        case 3:
            child = feedChild(c);
            if (child) state = 4;
            return status;
        case 4:
            return advanceIf(c == '\\', 5);
        default:
            if (c != 'n') return reject();
            return complete(std::make_unique<LinkElement>(document, target, std::move(child)));
    }
}

std::unique_ptr<ISubParser> LinkParser::clone() const {
    return std::make_unique<LinkParser>(document);
}

// After a child, a backslash followed by n ends the divide; otherwise it was a separator and the
// character after it starts the next child, as in \R\Ta\n\\Tb\n\n. State 3 is reached only through
// a finished child, so a completed divide has at least one.
int DivideParser::feed(char c) {
    if (status != kParseOpen) return status;
    switch (state) {
        case 0:
            return advanceIf(c == '\\', 1);
        case 1:
            rows = c == 'R';
            return advanceIf(c == 'R' || c == 'C', 2);
        case 3:
            return advanceIf(c == '\\', 4);
        case 4:
            if (c == 'n') return complete(std::make_unique<DivideElement>(document, std::move(elements), rows));
            state = 2;  // c is the first character of the next child
            [[fallthrough]];
        default: {
            std::unique_ptr<IDocElement> child = feedChild(c);
            if (child) {
                elements.push_back(std::move(child));
                state = 3;
            }
            return status;
        }
    }
}

std::unique_ptr<ISubParser> DivideParser::clone() const {
    return std::make_unique<DivideParser>(document);
}

int FigureParser::feed(char c) {
    if (status != kParseOpen) return status;
    switch (state) {
        case 0:
            return advanceIf(c == '\\', 1);
        case 1:
            return advanceIf(c == 'F', 2);
        // States 2 to 4 fill fields 0 to 2, and the third backslash already belongs to the closing
        // "\n". Fields have no escapes, so a file path cannot contain a backslash.
        case 2:
        case 3:
        case 4:
            if (c == '\\') {
                ++state;
            } else {
                fields[state - 2] += c;
            }
            return status;
        default:
            if (c != 'n') return reject();
            return complete(std::make_unique<FigureElement>(document, removeQuotes(fields[0]),
                                                            readMarkupDecimal(removeQuotes(fields[1])),
                                                            readMarkupDecimal(removeQuotes(fields[2]))));
    }
}

std::unique_ptr<ISubParser> FigureParser::clone() const {
    return std::make_unique<FigureParser>(document);
}

int StyleParser::feed(char c) {
    if (status != kParseOpen) return status;
    constexpr int kFirstField = 2;
    // States 2 to 6 collect the fields, 7 reads the child, 8 and 9 take the closing "\n". The
    // fifth backslash moves ++state from 6 to kChild, so a change in the number of fields must
    // also reach the arrays and the loop below.
    constexpr int kChild = kFirstField + 5;
    switch (state) {
        case 0:
            return advanceIf(c == '\\', 1);
        case 1:
            return advanceIf(c == 'S', kFirstField);
        case kChild:
            child = feedChild(c);
            if (child) state = kChild + 1;
            return status;
        case kChild + 1:
            return advanceIf(c == '\\', kChild + 2);
        case kChild + 2: {
            if (c != 'n') return reject();
            std::string values[5];
            for (int i = 0; i < 5; ++i) values[i] = removeQuotes(fields[i]);
            const irr::video::SColor color(255, readMarkupColorComponent(values[1]),
                                           readMarkupColorComponent(values[2]), readMarkupColorComponent(values[3]));
            return complete(std::make_unique<StyleElement>(document, std::move(child), readMarkupInteger(values[0]),
                                                           color, readMarkupInteger(values[4]) != 0));
        }
        default:  // one of the five fields
            if (c == '\\') {
                ++state;
            } else {
                fields[state - kFirstField] += c;
            }
            return status;
    }
}

std::unique_ptr<ISubParser> StyleParser::clone() const {
    return std::make_unique<StyleParser>(document);
}

}  // namespace altivue
