#pragma once
// A character-fed parser of one hypertext element kind. The document feeds a set of them in parallel; the
// first one to complete an element wins.

#include <memory>

#include "ui/IDocElement.h"

namespace altivue {

enum ParseStatus : int {
    kParseRejected = 0,  // a character no form allows at its place
    kParseComplete = 1,
    kParseOpen = 2,  // the initial status
};

class ISubParser {
public:
    // Takes one character and returns the status; once complete or rejected the status never changes and
    // later characters are not looked at.
    virtual int feed(char c) = 0;
    // The element built, once the status is complete; the caller owns it.
    virtual std::unique_ptr<IDocElement> takeElement() = 0;
    // A fresh parser of the same kind in its initial state, for the same document.
    virtual std::unique_ptr<ISubParser> clone() const = 0;
    virtual ~ISubParser() = default;
};

}  // namespace altivue
