#pragma once
// The check that nothing drawn covers anything else: what a recorder noted, and the pairs that cover each
// other told in words for a failure's message.

#include "ui/DrawnRecord.h"

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace altivue::test {

inline std::string describeDrawn(const DrawnItem& item) {
    static const char* const kinds[] = {"text", "symbol", "line"};
    std::ostringstream out;
    out << kinds[item.kind] << " \"" << std::string(item.what.begin(), item.what.end()) << "\" at ("
        << item.rect.UpperLeftCorner.X << ", " << item.rect.UpperLeftCorner.Y << ")-(" << item.rect.LowerRightCorner.X
        << ", " << item.rect.LowerRightCorner.Y << ")";
    return out.str();
}

// Empty when nothing covers anything; otherwise one line per pair.
inline std::string coverings(const std::vector<DrawnItem>& items) {
    std::string text;
    for (const auto& [earlier, later] : findCoverings(items))
        text += describeDrawn(items[later]) + " covers " + describeDrawn(items[earlier]) + "\n";
    return text;
}

inline int countDrawn(const std::vector<DrawnItem>& items, DrawnItem::Kind kind) {
    int n = 0;
    for (const DrawnItem& item : items) n += item.kind == kind;
    return n;
}

}  // namespace altivue::test
