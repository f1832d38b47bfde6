#pragma once
// Compile-time checks of the tables that list one row per kind (panels, procedures, chart elements): a row
// with a `name` and a `make` function each.

namespace altivue {

constexpr bool sameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Whether every row has a non-empty name and a make function, and no two rows share a name.
template <typename Rows>
constexpr bool namesEveryRowOnce(const Rows& rows) {
    for (auto row = rows.begin(); row != rows.end(); ++row) {
        if (row->name == nullptr || row->name[0] == '\0' || row->make == nullptr) return false;
        for (auto other = rows.begin(); other != row; ++other)
            if (sameName(other->name, row->name)) return false;
    }
    return true;
}

}  // namespace altivue
