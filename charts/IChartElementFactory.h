#pragma once
// The factory of one chart element type, kept in the context's table at the index of its type.

#include "core/Vector.h"

#include <cstdint>
#include <memory>
#include <string>

namespace altivue {

class IChart;
class IChartElement;
class IIndexCorrectionCallback;

class IChartElementFactory {
public:
    virtual ~IChartElementFactory() = default;
    // A new element of the type in its reset state; the callback of the asking data set is not used.
    virtual std::unique_ptr<IChartElement> createElement(IIndexCorrectionCallback* callback) = 0;
    // The modal edit form of a new element (isNew) or of the custom element of the index; a position
    // given replaces the form's longitude and latitude. Ok stores the element as a custom element.
    virtual void editElement(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position) = 0;
    // The type's name shown to the user.
    virtual std::wstring getDisplayName() = 0;
    // The type's name in the ini forms of custom elements.
    virtual std::string getTypeName() = 0;
};

}  // namespace altivue
