#include "charts/ChartElementFactories.h"

#include "charts/AirportElement.h"
#include "charts/AirspaceElement.h"
#include "charts/AirwayElement.h"
#include "charts/ChartContext.h"
#include "charts/IChart.h"
#include "charts/MarkElement.h"
#include "charts/NDBElement.h"
#include "charts/ObstructionElement.h"
#include "charts/VORElement.h"
#include "charts/WaypointElement.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "ui/IScreen.h"
#include "ui/SettingsDialog.h"

namespace altivue {

ChartElementFactory::ChartElementFactory(ChartContext* context, const wchar_t* displayName, const char* typeName,
                                         std::vector<SettingRow> formRows)
    : context_(context), displayName_(displayName), typeName_(typeName), formRows_(std::move(formRows)) {}

ChartElementFactory::~ChartElementFactory() = default;

void ChartElementFactory::prepareWorkingCopy(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position,
                                             IniFile& ini) {
    if (!isNew && chart) {
        if (IChartElement* element = chart->getElement(index)) element->writeIni(ini);
        chart->clearCaches();
    }
    if (position) {
        ini.setValue("", "Long", doubleToString(position->X));
        ini.setValue("", "Lat", doubleToString(position->Y));
    }
}

void ChartElementFactory::storeWorkingCopy(IChart* chart, bool isNew, std::int32_t index, IniFile& ini) {
    if (!chart) return;
    if (isNew)
        chart->appendCustomElement(ini);
    else
        chart->saveCustomElement(ini, index);
}

void ChartElementFactory::editElement(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position) {
    if (formRows_.empty()) {
        logMessage(std::string("No edit form for ") + typeName_ + " elements yet\n", 3, 0);
        return;
    }
    IniFile workingCopy;
    prepareWorkingCopy(chart, isNew, index, position, workingCopy);
    if (!form_) form_ = std::make_unique<SettingsDialog>(context_, "", formRows_, "");
    form_->loadValues(workingCopy);
    SettingsLoopStyle style;
    style.updateSensors = true;
    if (!runSettingsDialog(context_, *form_, style)) return;
    storeWorkingCopy(chart, isNew, index, workingCopy);
    if (context_->screen) context_->screen->notifyChartElementsChanged();
}

namespace {

const std::vector<SettingRow> kMarkForm = {
    {"Type", "Type: ", "MARK", kInfoRow},     {"Long", "Longitude: ", "8", kDecimalRow},
    {"Lat", "Latitude: ", "49", kDecimalRow}, {"Name", "Name: ", "Mark", kTextRow},
    {"Rem", "Remarks: ", "-", kTextRow},
};

const std::vector<SettingRow> kWaypointForm = {
    {"Type", "Type: ", "WAYPOINT", kInfoRow},
    {"Long", "Longitude: ", "8", kDecimalRow},
    {"Lat", "Latitude: ", "49", kDecimalRow},
    {"Ident", "Identifier: ", "XXX", kTextRow},
    {"Rem", "Remarks: ", "-", kTextRow},
    {"highAltUsage", "Used for high ifr", "0", kCheckBoxRow},
    {"lowAltUsage", "Used for low ifr", "0", kCheckBoxRow},
    {"usedByAirways", "Used by airways", "0", kCheckBoxRow},
    {"pub", "Public", "1", kCheckBoxRow},
    {"rp", "Reporting Point", "0", kCheckBoxRow},
};

}  // namespace

#define ALTIVUE_DEFINE_FACTORY(ClassName, Element, DisplayName, TypeName, Rows)                                \
    ClassName::ClassName(ChartContext* context) : ChartElementFactory(context, DisplayName, TypeName, Rows) {} \
    std::unique_ptr<IChartElement> ClassName::createElement(IIndexCorrectionCallback*) {                       \
        return std::make_unique<Element>();                                                                    \
    }

// The forms of the airspace, airway, obstruction, NDB, VOR and airport are not built yet.
ALTIVUE_DEFINE_FACTORY(AirspaceFactory, AirspaceElement, L"Airspace", "AIRSPACE", {})
ALTIVUE_DEFINE_FACTORY(AirwayFactory, AirwayElement, L"Airway", "AIRWAY_SEGMENT", {})
ALTIVUE_DEFINE_FACTORY(ObstructionFactory, ObstructionElement, L"Obstruction", "OBSTRUCTION", {})
ALTIVUE_DEFINE_FACTORY(WaypointFactory, WaypointElement, L"Waypoint", "WAYPOINT", kWaypointForm)
ALTIVUE_DEFINE_FACTORY(MarkFactory, MarkElement, L"Mark", "MARK", kMarkForm)
ALTIVUE_DEFINE_FACTORY(NDBFactory, NDBElement, L"NDB", "NDB", {})
ALTIVUE_DEFINE_FACTORY(VORFactory, VORElement, L"VOR", "VOR", {})
ALTIVUE_DEFINE_FACTORY(AirportFactory, AirportElement, L"Airport", "AIRPORT", {})

#undef ALTIVUE_DEFINE_FACTORY

std::vector<std::unique_ptr<IChartElementFactory>> createChartElementFactories(ChartContext* context) {
    std::vector<std::unique_ptr<IChartElementFactory>> table(kChartElementTypeCount);
    table[AIRSPACE] = std::make_unique<AirspaceFactory>(context);
    table[AIRWAY_SEGMENT] = std::make_unique<AirwayFactory>(context);
    table[OBSTRUCTION] = std::make_unique<ObstructionFactory>(context);
    table[WAYPOINT] = std::make_unique<WaypointFactory>(context);
    table[MARK] = std::make_unique<MarkFactory>(context);
    table[NDB] = std::make_unique<NDBFactory>(context);
    table[VOR] = std::make_unique<VORFactory>(context);
    table[AIRPORT] = std::make_unique<AirportFactory>(context);
    return table;
}

}  // namespace altivue
