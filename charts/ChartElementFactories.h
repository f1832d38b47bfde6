#pragma once
// The chart element factory and the edit-form loop every kind shares: a fresh working copy of the element's
// ini form, the modal form (or chain of forms) over its sections, and on Ok the working copy stored as a
// custom element. A kind with one form uses the factory as it is; the kinds with chains of forms derive.

#include "charts/IChartElementFactory.h"
#include "ui/SettingsRow.h"

#include <memory>
#include <string>
#include <vector>

namespace altivue {

class ChartContext;
struct ChartElementKind;
class IniFile;
class SettingsDialog;

class ChartElementFactory : public IChartElementFactory {
public:
    ChartElementFactory(ChartContext* context, const ChartElementKind& kind);
    ~ChartElementFactory() override;

    std::unique_ptr<IChartElement> createElement(IIndexCorrectionCallback* callback) override;
    void editElement(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position) override;
    std::wstring getDisplayName() override;
    std::string getTypeName() override;

    const std::vector<SettingRow>& getFormRows() const;
    // The form shown last (the current one while an edit runs), null before the first edit; for tests
    // that answer it.
    SettingsDialog* getForm() const { return form_.get(); }

    // The working copy an edit starts from: the element's own form (when not new and it exists) with the
    // given position; the chart's caches are cleared when an element was read.
    static void prepareWorkingCopy(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position,
                                   IniFile& ini);
    // Stores a confirmed working copy: a new element appended, an existing one saved under its index.
    static void storeWorkingCopy(IChart* chart, bool isNew, std::int32_t index, IniFile& ini);

protected:
    // Shows a form with the rows over the section of the working copy and runs it modally; true when Ok
    // closed it. What the user did not change stays: a check box whose stored value is neither 0 nor 1
    // keeps that value unless it was toggled, and a choice row without a stored value starts at its first
    // choice.
    bool runForm(IniFile& ini, const std::string& section, const std::vector<SettingRow>& rows);
    // The forms of one edit over the working copy; true when the copy is to be stored. By default the one
    // form over the unnamed section.
    virtual bool runForms(IChart* chart, IniFile& ini);

    ChartContext* context_;

private:
    const ChartElementKind& kind_;
    std::unique_ptr<SettingsDialog> form_;
};

#define ALTIVUE_CHART_ELEMENT_FACTORY_WITH_FORMS(ClassName)  \
    class ClassName : public ChartElementFactory {           \
    public:                                                  \
        using ChartElementFactory::ChartElementFactory;      \
                                                             \
    protected:                                               \
        bool runForms(IChart* chart, IniFile& ini) override; \
    };

// The airspace form, then one vertex form per vertex (sections "0", "1", ...).
ALTIVUE_CHART_ELEMENT_FACTORY_WITH_FORMS(AirspaceFactory)
// One form whose start and end rows pick chart elements; Ok places the segment's ends at the chosen
// elements, and an end the user did not choose again stays where it was.
ALTIVUE_CHART_ELEMENT_FACTORY_WITH_FORMS(AirwayFactory)
// The airport form, then one runway form per runway ("Run" + i) and one frequency form per group
// ("Freq" + k), each group edited with one frequency.
ALTIVUE_CHART_ELEMENT_FACTORY_WITH_FORMS(AirportFactory)

#undef ALTIVUE_CHART_ELEMENT_FACTORY_WITH_FORMS

template <typename Factory>
std::unique_ptr<IChartElementFactory> makeChartElementFactory(ChartContext* context, const ChartElementKind& kind) {
    return std::make_unique<Factory>(context, kind);
}

// Every kind's factory at the index of its type id (the application creates its own table).
std::vector<std::unique_ptr<IChartElementFactory>> createChartElementFactories(ChartContext* context);

}  // namespace altivue
