#pragma once
// The factory of one chart element type, kept in the context's table at the index of its type.

#include <string>

namespace altivue {

class IChartElementFactory {
public:
    virtual ~IChartElementFactory() = default;
    // The type's name shown to the user.
    virtual std::wstring getDisplayName() = 0;
    // The type's name in the ini forms of custom elements.
    virtual std::string getTypeName() = 0;
};

}  // namespace altivue
