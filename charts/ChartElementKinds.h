#pragma once
// One row per chart element kind: everything the program needs to know to read, create, edit and weigh an
// element of that kind. The renderers are listed beside them in the maps layer (maps/ChartElementRendererKinds.h).

#include "charts/ChartElementType.h"
#include "ui/SettingsRow.h"

#include <array>
#include <memory>
#include <vector>

namespace altivue {

class ChartContext;
class IChartElement;
class IChartElementFactory;

struct ChartElementKind {
    ChartElementType type;
    const char* typeName;        // stored in the ini forms of custom elements
    const wchar_t* displayName;  // shown to the user
    const char* factoryName;     // the factory's name among the application's members
    std::unique_ptr<IChartElement> (*makeElement)();
    std::unique_ptr<IChartElementFactory> (*makeFactory)(ChartContext* context, const ChartElementKind& kind);
    const std::vector<SettingRow>* form;  // the first form of an edit
    bool formTakesPosition;               // a position given to an edit fills the form's longitude and latitude
    // Top of the element above mean sea level in feet for the minimum safe altitude; null for a kind that does
    // not count toward it.
    double (*safeAltitudeTopFeet)(const IChartElement& element);
};

// Every kind once, in the order the application creates their factories.
const std::array<ChartElementKind, kChartElementTypeCount>& chartElementKinds();
// The row of a type id; null for an id outside the table (a damaged record).
const ChartElementKind* findChartElementKind(int type);

}  // namespace altivue
