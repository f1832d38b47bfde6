#pragma once
// The factories of the eight chart element types, and the edit-form loop they share: a fresh working copy
// of the element's ini form, the modal form over its unnamed section, and on Ok the working copy stored
// as a custom element.

#include "charts/IChartElementFactory.h"
#include "ui/SettingsRow.h"

#include <memory>
#include <vector>

namespace altivue {

class ChartContext;
class IniFile;
class SettingsDialog;

class ChartElementFactory : public IChartElementFactory {
public:
    ChartElementFactory(ChartContext* context, const wchar_t* displayName, const char* typeName,
                        std::vector<SettingRow> formRows);
    ~ChartElementFactory() override;

    void editElement(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position) override;
    std::wstring getDisplayName() override { return displayName_; }
    std::string getTypeName() override { return typeName_; }

    const std::vector<SettingRow>& getFormRows() const { return formRows_; }
    // The form of the last editElement, null before; for tests that answer it.
    SettingsDialog* getForm() const { return form_.get(); }

    // The working copy an edit starts from: the element's own form (when not new and it exists) with the
    // given position; the chart's caches are cleared when an element was read.
    static void prepareWorkingCopy(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position,
                                   IniFile& ini);
    // Stores a confirmed working copy: a new element appended, an existing one saved under its index.
    static void storeWorkingCopy(IChart* chart, bool isNew, std::int32_t index, IniFile& ini);

protected:
    ChartContext* context_;

private:
    const wchar_t* displayName_;
    const char* typeName_;
    std::vector<SettingRow> formRows_;
    std::unique_ptr<SettingsDialog> form_;  // built on the first edit, reused after
};

#define ALTIVUE_CHART_ELEMENT_FACTORY(ClassName)                                                   \
    class ClassName : public ChartElementFactory {                                                 \
    public:                                                                                        \
        explicit ClassName(ChartContext* context);                                                 \
        std::unique_ptr<IChartElement> createElement(IIndexCorrectionCallback* callback) override; \
    };

ALTIVUE_CHART_ELEMENT_FACTORY(AirspaceFactory)
ALTIVUE_CHART_ELEMENT_FACTORY(AirwayFactory)
ALTIVUE_CHART_ELEMENT_FACTORY(ObstructionFactory)
ALTIVUE_CHART_ELEMENT_FACTORY(WaypointFactory)
ALTIVUE_CHART_ELEMENT_FACTORY(MarkFactory)
ALTIVUE_CHART_ELEMENT_FACTORY(NDBFactory)
ALTIVUE_CHART_ELEMENT_FACTORY(VORFactory)
ALTIVUE_CHART_ELEMENT_FACTORY(AirportFactory)

#undef ALTIVUE_CHART_ELEMENT_FACTORY

// The eight factories, each at the index of its type id (the application creates its own table).
std::vector<std::unique_ptr<IChartElementFactory>> createChartElementFactories(ChartContext* context);

}  // namespace altivue
