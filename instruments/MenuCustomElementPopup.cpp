/*
 * Builds and runs the popup in which the user creates, browses, edits and removes a chart's own
 * elements. The popup is built once with its type list, while each opening reads the element count
 * again and fits the scroll bar and the visible controls to it. The bar's position is the
 * selection: its negated value is the element's index on the chart, and label, edit and removal
 * all go through it. Creating and editing are handed to the factory of the element's type, and
 * removal waits for the answer handled in onAnswer().
 */
#include "instruments/Menu.h"

#include "charts/ChartElementType.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "charts/IChartElementFactory.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/IScreen.h"

namespace altivue {

namespace {

using irr::core::recti;

const wchar_t* const kRemoveElementQuestion = L"Do you really want to remove the selected ChartElement?";
const char* const kCustomElementsHelp = "CustomChartElemts.hti";

}  // namespace

void Menu::buildCustomElementPopup() {
    const double w = width_;
    const double h = height_;
    // Takes the right 30 percent of the display plus a margin and leaves the bottom sixteenth
    // free. At 1000 by 800 it spans x 680 to 999 and y 0 to 749, and the controls run from x 10 to
    // 310 inside it.
    const recti home(static_cast<irr::s32>(0.7 * w - 20), 0, width_ - 1, static_cast<irr::s32>(h - h / 16 - 1));
    irr::gui::IGUIWindow* popup = addPopup(home);
    popups_[kCustomElementPopup] = popup;
    homes_[kCustomElementPopup] = home;
    const double right = 0.3 * w + 10;
    const auto y = [h](double fraction, double offset) { return static_cast<irr::s32>(fraction * h + offset); };
    elementTypes_ = addComboBox(gui_, row(0, 10, right), popup, -1);
    elementTypes_->setMaxSelectionRows(static_cast<irr::u32>(h / 16));
    // Types without a factory are skipped, so a row number need not equal its type. The type is
    // therefore stored as item data: if type 1 has no factory, row 1 holds type 2.
    if (IChart* chart = context_->getChart())
        for (std::int32_t type = 0; type < kChartElementTypeCount; ++type)
            if (IChartElementFactory* factory = chart->getElementFactory(type))
                elementTypes_->addItem(factory->getDisplayName().c_str(), static_cast<irr::u32>(type));
    elementTypes_->setSelected(-1);
    customButtons_[kCreateElement] =
        addButton(gui_, row(1, 10, right), popup, styleIndex("greenNormal"), L"Create New");
    customButtons_[kCustomHelp] = addButton(gui_, row(2, 10, right), popup, -1, L"Help");
    customLabel_ = gui_->addStaticText(L"Index: ", row(3, 10, right), false, false, popup);
    customLabel_->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    customBar_ = gui_->addScrollBar(true, row(4, 10, right), popup, -1);
    customBar_->setSmallStep(1);
    customBar_->setLargeStep(1);
    const irr::s32 r = static_cast<irr::s32>(right);
    // Only a rectangle is kept, not a GUI element. At a height of 800 it runs from y 280 to 530,
    // and the Edit button starts at 535.
    customPreview_ = recti(10, y(0.3125, 30), r, y(0.625, 30));
    customButtons_[kEditElement] = addButton(gui_, recti(10, y(0.625, 35), r, y(0.6875, 35)), popup, -1, L"Edit");
    customButtons_[kRemoveElement] =
        addButton(gui_, recti(10, y(0.6875, 40), r, y(0.75, 40)), popup, styleIndex("redNormal"), L"Remove");
}

void Menu::openCustomElementPopup() {
    closePopups();
    showPopup(kCustomElementPopup, true);
    IChart* chart = context_->getChart();
    const irr::s32 n = chart ? static_cast<irr::s32>(chart->getCustomElementCount()) : 0;
    // Without custom elements there is nothing to select, so everything that depends on a
    // selection is hidden; creating and help stay available.
    customLabel_->setVisible(n > 0);
    customBar_->setVisible(n > 0);
    customButtons_[kEditElement]->setVisible(n > 0);
    customButtons_[kRemoveElement]->setVisible(n > 0);
    if (n < 1) return;
    customBar_->setMax(n);
    customBar_->setMin(1);
    // Starts on the highest position: with three elements the range is 1 to 3 and element -3 is
    // shown first.
    customBar_->setPos(n);
    updateCustomElementLabel();
}

// Returns null without a chart or custom elements. The count must be checked before the bar is
// used, because an opening with no elements leaves the bar's range untouched.
IChartElement* Menu::getSelectedCustomElement() const {
    IChart* chart = context_->getChart();
    if (!chart || chart->getCustomElementCount() == 0) return nullptr;
    return chart->getElement(-customBar_->getPos());
}

void Menu::updateCustomElementLabel() {
    if (IChartElement* element = getSelectedCustomElement()) {
        customLabel_->setText(toWide(element->getDisplayName(true, isMetric())).c_str());
    }
}

void Menu::onCustomElementButton(int which) {
    IChart* chart = context_->getChart();
    switch (which) {
        case kCreateElement: {
            const irr::s32 selected = elementTypes_->getSelected();
            // Nothing is selected when the popup is built, so the button has no effect until a
            // type has been picked.
            if (selected < 0 || !chart) return;
            IChartElementFactory* factory =
                chart->getElementFactory(static_cast<std::int32_t>(elementTypes_->getItemData(selected)));
            if (!factory) return;
            // A new element has no index yet, so 0 is passed with the create flag set; editing
            // passes the negative index with the flag cleared.
            factory->editElement(chart, true, 0, nullptr);
            hidePopup(kCustomElementPopup);
            return;
        }
        case kCustomHelp:
            if (context_->screen) context_->screen->showHelp(kCustomElementsHelp);
            return;
        case kEditElement: {
            const std::int32_t index = -customBar_->getPos();
            // The element is fetched only to learn its type, which chooses the factory that can
            // edit it. Any missing link in this chain ends in a null factory and no action.
            IChartElement* element = chart && chart->getCustomElementCount() > 0 ? chart->getElement(index) : nullptr;
            IChartElementFactory* factory = element ? chart->getElementFactory(element->getType()) : nullptr;
            if (factory) factory->editElement(chart, false, index, nullptr);
            return;
        }
        case kRemoveElement:
            if (chart && chart->getCustomElementCount() > 0 && !elementBox_) elementBox_ = ask(kRemoveElementQuestion);
            return;
        default:
            return;
    }
}

}  // namespace altivue
