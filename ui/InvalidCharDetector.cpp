/*
 * Judges each character by those accepted or seen before it, so a text must be fed in order after
 * a reset.
 */
#include "ui/InvalidCharDetector.h"

#include "core/Text.h"

namespace altivue {

bool InvalidIntDetector::accept(char c) {
    const bool ok = isDigit(c) || (c == '-' && first_);
    // Cleared by a refused character too, so "x-5" gives "5".
    first_ = false;
    return ok;
}

bool InvalidDoubleDetector::accept(char c) {
    switch (state_) {
        case 0:
            if (c == '-' || isDigit(c)) {
                state_ = 1;
                return true;
            }
            if (c == '.') {
                state_ = 2;
                return true;
            }
            // A refused character leaves the state at 0, so here "x-5" gives "-5".
            return false;
        case 1:
            if (c == '.') {
                state_ = 2;
                return true;
            }
            return isDigit(c);
        default:
            return isDigit(c);
    }
}

// The result may still be no number, such as "-" alone.
std::string filterText(IInvalidCharDetector& filter, const std::string& text) {
    filter.reset();
    std::string kept;
    for (char c : text)
        if (filter.accept(c)) kept += c;
    return kept;
}

}  // namespace altivue
