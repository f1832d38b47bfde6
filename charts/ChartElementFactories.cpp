/*
 * Runs the edit of one chart element. editElement fills a fresh IniFile from the element, runForms
 * shows one or more modal forms over it, and the result goes to the chart only when runForms
 * returns true, so a cancel in a chain drops the earlier forms' answers too. Each form works on
 * one section of that shared copy, and counts stored by a first form decide how many follow.
 * createChartElementFactories builds the factories from the kinds table.
 */
#include "charts/ChartElementFactories.h"

#include "charts/ChartContext.h"
#include "charts/ChartElementKinds.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "ui/IScreen.h"
#include "ui/ModalLoop.h"
#include "ui/SettingsDialog.h"

#include <cstdlib>
#include <map>

namespace altivue {

namespace {

// The same rows serve each vertex; only the section changes, so the keys carry no vertex number.
const std::vector<SettingRow> kVertexForm = {
    {"Long", "Longitude: ", "8.5", kDecimalRow},
    {"Lat", "Latitude: ", "49.5", kDecimalRow},
    {"Arc", "Create Arc with next two vertices", "0", kCheckBoxRow},
};

// Keys ending in 0 belong to this side and keys ending in 1 to the other side. The Type list is
// split at ';', so a section without a Type starts with SOLID.
const std::vector<SettingRow> kRunwayForm = {
    {"Type", "Type: ", "SOLID;CRACKED;GRASS;WATER", kChoiceRow},
    {"Len", "Length [feet]: ", "0", kIntegerRow},
    {"Width", "Width [feet]: ", "0", kIntegerRow},
    {"Dir", "Direction: ", "180", kIntegerRow},
    {"TP0", "Left traffic? (this side)", "1", kCheckBoxRow},
    {"TP1", "Left traffic? (other side)", "1", kCheckBoxRow},
    {"Light", "Light", "0", kCheckBoxRow},
    {"Lat0", "Threshold latitude if available (this side):", "", kDecimalRow},
    {"Long0", "Threshold longitude if available (this side):", "", kDecimalRow},
    {"Lat1", "Threshold latitude if available (other side):", "", kDecimalRow},
    {"Long1", "Threshold longitude if available (other side):", "", kDecimalRow},
    {"Ele0", "Elevation if available (this side):", "", kDecimalRow},
    {"Ele1", "Elevation if available (other side):", "", kDecimalRow},
    {"Name0", "Name e.g. 36L (this side):", "", kTextRow},
    {"Name1", "Name e.g. 18R (other side):", "", kTextRow},
    {"Slope0", "Glide slope in degrees (this side):", "", kDecimalRow},
    {"Slope1", "Glide slope in degrees (other side):", "", kDecimalRow},
};

// Only the keys numbered 0 are offered, which fits the Count of 1 that AirportFactory::runForms
// stores for each group.
const std::vector<SettingRow> kFrequencyForm = {
    {"Name", "Frequency Name: ", "", kTextRow},
    {"MHZ0", "Frequency (Megahertz): ", "", kIntegerRow},
    {"KHZ0", "Frequency (Kilohertz): ", "", kIntegerRow},
};

}  // namespace

// kind_ is a reference, so the row must outlive the factory; the rows of chartElementKinds() last
// as long as the program.
ChartElementFactory::ChartElementFactory(ChartContext* context, const ChartElementKind& kind)
    : context_(context), kind_(kind) {}

// Defined here because the header only declares SettingsDialog, and destroying form_ needs the
// complete type.
ChartElementFactory::~ChartElementFactory() = default;

void ChartElementFactory::prepareWorkingCopy(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position,
                                             IniFile& ini) {
    if (!isNew && chart) {
        if (IChartElement* element = chart->getElement(index)) element->writeIni(ini);
        chart->clearCaches();
    }
    // Comes after writeIni so that a given position replaces the element's stored one. X is the
    // longitude and Y the latitude.
    if (position) {
        ini.setValue("", "Long", doubleToString(position->X));
        ini.setValue("", "Lat", doubleToString(position->Y));
    }
}

void ChartElementFactory::storeWorkingCopy(IChart* chart, bool isNew, std::int32_t index, IniFile& ini) {
    // Without a chart a confirmed edit is dropped. For a new element the index is not used.
    if (!chart) return;
    if (isNew)
        chart->appendCustomElement(ini);
    else
        chart->saveCustomElement(ini, index);
}

std::unique_ptr<IChartElement> ChartElementFactory::createElement(IIndexCorrectionCallback*) {
    return kind_.makeElement();
}

std::wstring ChartElementFactory::getDisplayName() {
    return kind_.displayName;
}

std::string ChartElementFactory::getTypeName() {
    return kind_.typeName;
}

const std::vector<SettingRow>& ChartElementFactory::getFormRows() const {
    return *kind_.form;
}

void ChartElementFactory::editElement(IChart* chart, bool isNew, std::int32_t index, const Vector2d* position) {
    IniFile workingCopy;
    // A kind whose form has no longitude and latitude, such as an airspace, gets null here, so no
    // stray Long and Lat keys enter its copy.
    prepareWorkingCopy(chart, isNew, index, kind_.formTakesPosition ? position : nullptr, workingCopy);
    if (!runForms(chart, workingCopy)) return;
    storeWorkingCopy(chart, isNew, index, workingCopy);
    // Notified only after the store, so that the screen finds the chart already updated.
    if (context_->screen) context_->screen->notifyChartElementsChanged();
}

bool ChartElementFactory::runForms(IChart*, IniFile& ini) {
    return runForm(ini, "", getFormRows());
}

bool ChartElementFactory::runForm(IniFile& ini, const std::string& section, const std::vector<SettingRow>& rows) {
    // Stored check box values that the box cannot show (such as an unknown traffic-pattern side), by row.
    std::map<int, std::string> unshown;
    // The row number is also the key of unshown and the number passed to getPrimaryElement, so the
    // form's elements must be numbered in row order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SettingRow& row = rows[i];
        if (row.type == kCheckBoxRow && ini.hasKey(section, row.key)) {
            const std::string value = ini.peekValue(section, row.key);
            // For example, a stored "2" under TP0 in the runway form is kept as unshown[4] and
            // written back after Ok unless the box was toggled.
            if (value != "0" && value != "1") unshown[static_cast<int>(i)] = value;
        }
        if (row.type == kChoiceRow && !ini.hasKey(section, row.key))
            ini.setValue(section, row.key, split(row.defaultText, ';').front());
    }
    form_.reset();  // the earlier form leaves the GUI before the next is built
    form_ = std::make_unique<SettingsDialog>(context_, section, rows, "");
    // The reference stays valid after this call's loop, since form_ is only replaced by the next
    // runForm.
    SettingsDialog& form = *form_;
    form.loadValues(ini);

    ModalLoopStyle style;
    style.updateSensors = true;
    ModalLoop loop(*context_, style);
    // The handlers hold references to the form and to unshown, both of which outlive loop.run
    // below. The check box test comes before the event is passed on to the form.
    loop.onEvent = [&form, &unshown](const irr::SEvent& event) {
        if (event.EventType == irr::EET_GUI_EVENT && event.GUIEvent.EventType == irr::gui::EGET_CHECKBOX_CHANGED)
            for (auto it = unshown.begin(); it != unshown.end(); ++it)
                if (form.getPrimaryElement(it->first) == event.GUIEvent.Caller) {
                    unshown.erase(it);  // the user changed it: the box's value counts
                    break;
                }
        if (form.isOpen()) form.onEvent(event);
    };
    loop.drawOver = [&form] { form.draw(); };
    loop.run([&form] { return !form.isOpen(); });
    // On a cancel the copy may already hold a choice row's first entry; the callers return false
    // in turn and nothing is stored.
    if (!form.wasOkPressed()) return false;
    // Must follow the loop, so that the kept values win over whatever the form wrote for the same
    // rows.
    for (const auto& kept : unshown) ini.setValue(section, rows[static_cast<std::size_t>(kept.first)].key, kept.second);
    return true;
}

// ---- Airspace ----

bool AirspaceFactory::runForms(IChart*, IniFile& ini) {
    if (!runForm(ini, "", getFormRows())) return false;
    // Read after the first form so that the confirmed count applies: 4 gives the sections "0" to
    // "3", while 0 or a negative count shows no vertex form.
    const std::int32_t count = ini.getInt("", "VCount");
    for (std::int32_t vertex = 0; vertex < count; ++vertex)
        if (!runForm(ini, intToString(vertex), kVertexForm)) return false;
    return true;
}

// ---- Airway ----

bool AirwayFactory::runForms(IChart* chart, IniFile& ini) {
    if (!runForm(ini, "", getFormRows())) return false;
    // Only an end the user chose (its row wrote an element index) moves; an element that no longer exists
    // puts that end at 0, 0.
    for (const char* end : {"Start", "End"}) {
        if (!ini.hasKey("", end)) continue;
        // Compared as a std::string because comparing two char pointers would compare addresses.
        // Start leads to startLong and startLat, End to endLong and endLat.
        const std::string prefix = end == std::string("Start") ? "start" : "end";
        IChartElement* element = chart ? chart->getElement(toInt(ini.peekValue("", end))) : nullptr;
        const Vector2d position = element ? element->getPosition() : Vector2d();
        ini.setValue("", prefix + "Long", doubleToString(position.X));
        ini.setValue("", prefix + "Lat", doubleToString(position.Y));
    }
    return true;
}

// ---- Airport ----

bool AirportFactory::runForms(IChart*, IniFile& ini) {
    if (!runForm(ini, "", getFormRows())) return false;
    // The counts the airport form stored decide how many runway and frequency forms follow.
    const std::int32_t runwayCount = ini.getInt("", "RunCnt");
    for (std::int32_t runway = 0; runway < runwayCount; ++runway) {
        const std::string section = "Run" + intToString(runway);
        // From Run1 on, an empty App0Cnt or App1Cnt is stored as 0 and a filled one is kept; Run0
        // is left as it is.
        if (runway > 0)
            for (const char* key : {"App0Cnt", "App1Cnt"})
                if (ini.getValue(section, key).empty()) ini.setValue(section, key, "0");
        if (!runForm(ini, section, kRunwayForm)) return false;
    }
    const std::int32_t groupCount = ini.getInt("", "FreqCnt");
    for (std::int32_t group = 0; group < groupCount; ++group) {
        const std::string section = "Freq" + intToString(group);
        ini.setValue(section, "Count", "1");  // a group edited here holds one frequency
        if (!runForm(ini, section, kFrequencyForm)) return false;
    }
    return true;
}

std::vector<std::unique_ptr<IChartElementFactory>> createChartElementFactories(ChartContext* context) {
    std::vector<std::unique_ptr<IChartElementFactory>> table(kChartElementTypeCount);
    // Placed by type id because the rows are in another order: OBSTRUCTION is the last row but
    // goes to slot 2. No slot stays unassigned, since the table is checked at compile time to hold
    // each type once.
    for (const ChartElementKind& kind : chartElementKinds()) table[kind.type] = kind.makeFactory(context, kind);
    return table;
}

}  // namespace altivue
