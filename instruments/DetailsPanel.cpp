/*
 * Shows one chart element and lets the pilot pick another in a chooser window. The element is held
 * as an index, not a pointer: rebuild takes it from the current procedure's destination or from
 * the pilot's choice, and reloads name, frequencies and page only when it differs from the index
 * shown. Rendering places the controls, creates the page element on its first run and draws the
 * symbol, looking the element up again each time. Chooser events change the choice or the follow
 * flag, and its Ok button triggers the rebuild. The constructor builds the other controls hidden,
 * and rendering makes them visible.
 */
#include "instruments/DetailsPanel.h"

#include "charts/IChart.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "instruments/RoundFace.h"
#include "procedures/IProcedure.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/CHyperTextElement.h"
#include "ui/CMBox.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"

#include <algorithm>

namespace altivue {

namespace {

constexpr irr::u32 kDetailsGrey = 0xff808080;
constexpr irr::s32 kChooserResults = 10;
// Nearest airports within this radius (NM).
constexpr double kNearestRadius = 50.0;
constexpr irr::s32 kGoingToMapsMs = 5000;
const char* const kNoElementCaption = "Select ChartElement";

// The second number is the three-digit part after the point, padded on the left: 118 and 5 give
// "118.005", where plain joining would give "118.5".
std::wstring frequencyText(const FrequencyPair& pair) {
    std::string khz = intToString(pair.second);
    while (khz.size() < 3) khz = "0" + khz;
    return toWide(intToString(pair.first) + "." + khz);
}

// Without groups not even the heading is added, so two empty group sets give no lines at all and
// the panel can hide its list.
void addGroupLines(const FrequencyGroups& groups, const wchar_t* heading, std::vector<std::wstring>& lines) {
    if (groups.empty()) return;
    lines.emplace_back(heading);
    for (const auto& [name, list] : groups) {
        std::wstring line = toWide(name);
        // A single 0 / 0 entry counts as no frequency, so the group's name stands alone. A 0 / 0
        // entry among others is still printed.
        const bool none = list.empty() || (list.size() == 1 && list[0].first == 0 && list[0].second == 0);
        if (!none) {
            line += L": ";
            for (std::size_t i = 0; i < list.size(); ++i) line += (i ? L", " : L"") + frequencyText(list[i]);
        }
        lines.push_back(line);
    }
}

// Falls back to -1, the same id the unstyled buttons are created with, when there is no skin.
irr::s32 styleId(InstrumentContext* context, const char* style) {
    return context->skin ? context->skin->getStyleIndex(style) : -1;
}

}  // namespace

std::vector<std::wstring> frequencyLines(const FrequencyGroups& com, const FrequencyGroups& nav) {
    std::vector<std::wstring> lines;
    addGroupLines(com, L"---------Com Frequencies---------", lines);
    addGroupLines(nav, L"---------Nav Frequencies---------", lines);
    return lines;
}

std::string noDestinationMarkup() {
    return "\\R\\S0\\0\\0\\0\\1\\\\T\"No destination selected. Additional information about your current "
           "procedure's destination can be viewed here.\"\\n\\n\\\\T\"\n\"\\n\\n";
}

// Both areas are squares with sides of a sixth of the screen width, 5 pixels from the right edge.
// For 1200 x 800, top is 400 + 50 + 15 = 465 and bottom 665; the attitude indicator spans 995 to
// 1195 and the compass, to its left, 795 to 995. The page layout in render relies on the compass
// being the leftmost.
DetailsOverlays detailsOverlayRects(irr::s32 w, irr::s32 h) {
    const irr::s32 top = static_cast<irr::s32>(h / 2 + h * 0.0625 + 15);
    const irr::s32 bottom = top + w / 6;
    return {irr::core::recti(w - 5 - w / 6, top, w - 5, bottom),
            irr::core::recti(w - 5 - w / 3, top, w - 5 - w / 6, bottom)};
}

DetailsPanel::DetailsPanel(InstrumentContext* context, bool withOk)
    : context_(context), gui_(context->device->getGUIEnvironment()), withOk_(withOk) {
    const irr::core::dimension2du screen = context->device->getVideoDriver()->getScreenSize();
    screenWidth_ = static_cast<irr::s32>(screen.Width);
    screenHeight_ = static_cast<irr::s32>(screen.Height);
    const double W = screenWidth_, H = screenHeight_;
    const auto i = [](double v) { return static_cast<irr::s32>(v); };
    // Placeholder size only: render gives these controls their real place from the viewport.
    const irr::core::recti small(0, 0, 10, 10);

    nameButton_ = addButton(gui_, small, nullptr, -1, toWide(kNoElementCaption).c_str());
    mapsButton_ = addButton(gui_, small, nullptr, -1, L"Maps");
    helpButton_ = addButton(gui_, small, nullptr, -1, L"Help");
    frequencyList_ = gui_->addListBox(small, nullptr, -1, true);
    frequencyList_->setItemHeight(i(H / 16));
    if (withOk_) okButton_ = addButton(gui_, small, nullptr, styleId(context, "greenNormal"), L"Ok");

    // The window is centred on the screen and is 20 pixels wider than its contents, which run from
    // 10 to 0.3 W + 10. On a 1000 x 800 screen the halves are 160 and 220, so it covers 340 to 660
    // across and 180 to 620 down. A change to a row below must keep the last one, ending at 0.5 H
    // + 30, inside the height of 0.5 H + 40.
    const irr::s32 halfWidth = i(0.3 * W + 20) / 2;
    const irr::s32 halfHeight = i(0.5 * H + 40) / 2;
    chooser_ = gui_->addWindow(
        irr::core::recti(i(W / 2) - halfWidth, i(H / 2) - halfHeight, i(W / 2) + halfWidth, i(H / 2) + halfHeight),
        false, L"");
    chooser_->setDrawTitlebar(false);
    chooser_->getCloseButton()->setVisible(false);
    destinationBox_ = gui_->addCheckBox(true, irr::core::recti(10, 10, i(0.3 * W + 10), i(H / 16 + 10)), chooser_, -1,
                                        L"current destination");
    searchBox_ = gui_->addEditBox(L"", irr::core::recti(10, i(H / 16 + 15), i(0.3 * W + 10), i(0.125 * H + 15)), true,
                                  chooser_, -6);
    chooserList_ = gui_->addListBox(irr::core::recti(10, i(0.125 * H + 20), i(0.3 * W + 10), i(0.375 * H + 20)),
                                    chooser_, -1, true);
    chooserList_->setItemHeight(i(H / 16));
    recentButton_ = addButton(gui_, irr::core::recti(10, i(0.375 * H + 25), i(0.15 * W + 5), i(0.4375 * H + 25)),
                              chooser_, -1, L"Recent");
    nearestButton_ =
        addButton(gui_, irr::core::recti(i(0.15 * W + 15), i(0.375 * H + 25), i(0.3 * W + 10), i(0.4375 * H + 25)),
                  chooser_, -1, L"Nrst");
    chooserCancel_ = addButton(gui_, irr::core::recti(10, i(0.4375 * H + 30), i(0.15 * W + 5), i(0.5 * H + 30)),
                               chooser_, styleId(context, "redNormal"), L"Cancel");
    chooserOk_ =
        addButton(gui_, irr::core::recti(i(0.15 * W + 15), i(0.4375 * H + 30), i(0.3 * W + 10), i(0.5 * H + 30)),
                  chooser_, styleId(context, "greenNormal"), L"Ok");
    // Matches the check box, which starts checked: the search controls are visible only while the
    // destination is not followed.
    showChooserLists(false);
    chooser_->setVisible(false);
    if (context->screen) context->screen->addTopElement(chooser_);

    // Everything stays hidden until the first render. The call after it fills the name and
    // frequencies, but the page element does not exist yet, so its markup is only stored.
    hideControls();
    onChartElementsChanged();
    closed_ = true;
}

// The GUI environment's tree holds the elements, so each is removed from it here. The controls
// inside the chooser need no entry of their own, because they are children of that window. The
// page element is null before the first render, and the Ok button is null in a panel built without
// one.
DetailsPanel::~DetailsPanel() {
    for (irr::gui::IGUIElement* element :
         {static_cast<irr::gui::IGUIElement*>(nameButton_), static_cast<irr::gui::IGUIElement*>(mapsButton_),
          static_cast<irr::gui::IGUIElement*>(helpButton_), static_cast<irr::gui::IGUIElement*>(frequencyList_),
          static_cast<irr::gui::IGUIElement*>(hyperText_), static_cast<irr::gui::IGUIElement*>(okButton_),
          static_cast<irr::gui::IGUIElement*>(chooser_)})
        if (element) element->remove();
}

// Without a screen the answer is false, so texts are then requested in non-metric form.
bool DetailsPanel::isMetric() const {
    return context_->screen && context_->screen->isMetric();
}

// Gives null for kNoElement, without a chart, or when the chart returns no element. Callers look
// the index up when they need the element and do not store the pointer.
IChartElement* DetailsPanel::lookUp(std::int32_t index) const {
    if (index == kNoElement) return nullptr;
    IChart* chart = context_->getChart();
    return chart ? chart->getElement(index) : nullptr;
}

// Also closes an open chooser. The next render shows the other controls again but not the chooser,
// which needs a new press of the name button.
void DetailsPanel::hideControls() {
    for (irr::gui::IGUIElement* element :
         {static_cast<irr::gui::IGUIElement*>(nameButton_), static_cast<irr::gui::IGUIElement*>(mapsButton_),
          static_cast<irr::gui::IGUIElement*>(helpButton_), static_cast<irr::gui::IGUIElement*>(frequencyList_),
          static_cast<irr::gui::IGUIElement*>(hyperText_), static_cast<irr::gui::IGUIElement*>(okButton_),
          static_cast<irr::gui::IGUIElement*>(chooser_)})
        if (element) element->setVisible(false);
}

// Drops the pilot's choice and goes back to following the destination, so an index chosen from the
// earlier elements is not carried over.
void DetailsPanel::onChartElementsChanged() {
    chosenIndex_ = kNoElement;
    followDestination_ = true;
    // Not any index: the rebuild loads the page again, also when nothing was shown before and after.
    shownIndex_ = kNoElement + 1;
    rebuild();
}

// Only the index is used; the element is looked up from it. This ends following the destination,
// and passing kNoElement shows the empty page. When the index is already shown, rebuild leaves the
// contents as they are.
void DetailsPanel::setElement(bool closed, IChartElement* /*element*/, std::int32_t index) {
    closed_ = closed;
    followDestination_ = false;
    chosenIndex_ = index;
    rebuild();
}

// The text is stored first, so getMarkup works before the page element exists, and the element is
// given the stored copy, which lives on after the argument is gone.
void DetailsPanel::loadMarkup(const std::string& markup) {
    markup_ = markup;
    if (hyperText_) hyperText_->loadBuffer(markup_.c_str(), static_cast<irr::s32>(markup_.size()));
}

void DetailsPanel::rebuild() {
    std::int32_t index = chosenIndex_;
    if (followDestination_) {
        ProcedureManager* procedures = context_->procedureManager.get();
        IProcedure* procedure = procedures ? procedures->getCurrentProcedure() : nullptr;
        // A destination counts only when it is a chart element; with any other type, or no
        // procedure, the panel shows its empty page.
        index = procedure && procedure->getDestinationType() == kChartElement ? procedure->getDestinationIndex()
                                                                              : kNoElement;
    }
    // Avoids reloading the page when a procedure change leaves the element the same. Code that
    // needs a reload for the same index must first set shownIndex_ to a different value.
    if (index == shownIndex_) return;
    shownIndex_ = index;
    // Cleared before the lookup, so the empty page does not keep the frequencies of the previous
    // element.
    frequencyList_->clear();
    IChartElement* element = lookUp(index);
    if (!element) {
        nameButton_->setText(toWide(kNoElementCaption).c_str());
        loadMarkup(noDestinationMarkup());
        return;
    }
    const bool metric = isMetric();
    // Display names can hold line breaks; they become spaces to fit the button.
    nameButton_->setText(toWide(replaceAll(element->getDisplayName(true, metric), "\n", " ")).c_str());
    for (const std::wstring& line : frequencyLines(element->getComFrequencies(), element->getNavFrequencies()))
        frequencyList_->addItem(line.c_str());
    loadMarkup(element->getDetailsText(metric));
}

void DetailsPanel::render(irr::core::recti& viewport) {
    const irr::s32 x1 = viewport.UpperLeftCorner.X, y1 = viewport.UpperLeftCorner.Y;
    const irr::s32 a = viewport.getWidth(), b = viewport.getHeight();
    const irr::s32 u = a / 2, v = b / 2;
    const double W = screenWidth_, H = screenHeight_;
    const auto i = [](double value) { return static_cast<irr::s32>(value); };
    // Takes coordinates relative to the viewport, so the layout below does not depend on where the
    // panel lies on the screen.
    const auto at = [&](irr::s32 left, irr::s32 top, irr::s32 right, irr::s32 bottom) {
        return irr::core::recti(x1 + left, y1 + top, x1 + right, y1 + bottom);
    };
    context_->device->getVideoDriver()->draw2DRectangle(kDetailsGrey, viewport);
    // Button sizes follow the screen, not the viewport; the name button gets the width that is
    // left. With a screen 1200 wide and a viewport of 600, name spans 5 to 340, Maps 345 to 470
    // and Help 475 to 595.
    nameButton_->setRelativePosition(at(5, 5, i(a - 0.2 * W - 20), i(H / 16 + 5)));
    mapsButton_->setRelativePosition(at(i(a - 0.2 * W - 15), 5, i(a - 0.1 * W - 10), i(H / 16 + 5)));
    helpButton_->setRelativePosition(at(i(a - 0.1 * W - 5), 5, a - 5, i(H / 16 + 5)));
    frequencyList_->setRelativePosition(at(0, i(H / 16 + 10), u, i(v + H / 16 + 5)));
    if (!hyperText_) {
        // The modal view's overlays lie over the right of its page.
        const irr::s32 overlaysLeft = detailsOverlayRects(i(W), i(H)).compass.UpperLeftCorner.X - x1 - 10;
        // The overlay edge is a screen coordinate, so x1 was taken off it before at() adds it
        // again, and 10 pixels are kept free. On a 1200 x 800 screen with the panel at x 0, the
        // text ends at 795 - 10 = 785. The modal view also leaves room for the Ok button at the
        // bottom.
        const irr::core::recti pageRect = withOk_
                                              ? at(0, i(v + H / 16 + 10), std::min(a, overlaysLeft), i(b - H / 16 - 10))
                                              : at(0, i(v + H / 16 + 10), a, b - 5);
        const std::string empty = noDestinationMarkup();
        hyperText_ =
            new CHyperTextElement(context_->device, pageRect, empty.c_str(), static_cast<irr::s32>(empty.size()), 0, 0,
                                  context_->getFullPath("media/"), gui_->getRootGUIElement(), nullptr, -1);
        if (context_->screen) hyperText_->setFontSet(context_->screen->getFontSet(false));
        // Gives up the reference from new. The GUI tree, which the element joined through its
        // parent, keeps it alive until the destructor removes it.
        hyperText_->drop();
        // The element was created with the empty page while the right index may already be
        // recorded as shown. Changing the index makes rebuild load the real markup instead of
        // returning early.
        shownIndex_ = kNoElement + 1;
        rebuild();
    }
    if (okButton_) okButton_->setRelativePosition(at(i(u - 0.15 * W), i(b - H / 16 - 5), i(u + 0.15 * W), b - 5));

    for (irr::gui::IGUIElement* element :
         {static_cast<irr::gui::IGUIElement*>(nameButton_), static_cast<irr::gui::IGUIElement*>(mapsButton_),
          static_cast<irr::gui::IGUIElement*>(helpButton_), static_cast<irr::gui::IGUIElement*>(frequencyList_),
          static_cast<irr::gui::IGUIElement*>(hyperText_), static_cast<irr::gui::IGUIElement*>(okButton_)})
        if (element) element->setVisible(true);
    // Hides the list again after the loop has shown everything, when the element has no
    // frequencies.
    const bool withList = frequencyList_->getItemCount() > 0;
    frequencyList_->setVisible(withList);
    IChartElement* element = lookUp(shownIndex_);
    mapsButton_->setVisible(element != nullptr);

    // Reset first, so that without an element getSymbolRect does not return the area of an earlier
    // symbol.
    symbolRect_ = irr::core::recti();
    if (!element) return;
    // The symbol takes the right half beside the frequency list, or the full width when the list
    // is hidden.
    symbolRect_ = withList ? at(u, i(H / 16 + 10), a, i(v + H / 16 + 5)) : at(0, i(H / 16 + 10), a, i(v + H / 16 + 5));
    context_->drawChartElementIcon(element, symbolRect_);
}

void DetailsPanel::showChooserLists(bool show) {
    searchBox_->setVisible(show);
    chooserList_->setVisible(show);
    recentButton_->setVisible(show);
    nearestButton_->setVisible(show);
}

// Keeps chooserIds_ in step with the list rows, since Ok turns the selected row into an id by
// position. Repeated ids and ids without an element are left out of both: for 7, 7, 3, with both
// elements present, row 0 is 7 and row 1 is 3.
void DetailsPanel::fillChooser(const std::vector<std::int32_t>& ids) {
    chooserList_->clear();
    chooserIds_.clear();
    for (std::int32_t id : ids) {
        if (std::find(chooserIds_.begin(), chooserIds_.end(), id) != chooserIds_.end()) continue;
        IChartElement* element = lookUp(id);
        if (!element) continue;
        chooserIds_.push_back(id);
        chooserList_->addItem(toWide(replaceAll(element->getDisplayName(true, isMetric()), "\n", " ")).c_str());
    }
}

bool DetailsPanel::onEvent(const irr::SEvent& event) {
    if (event.EventType != irr::EET_GUI_EVENT) return true;
    const irr::gui::EGUI_EVENT_TYPE kind = event.GUIEvent.EventType;
    irr::gui::IGUIElement* caller = event.GUIEvent.Caller;
    if (kind == irr::gui::EGET_BUTTON_CLICKED) {
        if (caller == nameButton_) {
            chooser_->setVisible(true);
            gui_->setFocus(chooser_);
            // Points the receiver's back target at the chooser's Cancel button while the chooser
            // is open.
            if (context_->eventReceiver) context_->eventReceiver->setBackTarget(chooserCancel_);
            // Brings the controls in line with the follow flag, which setElement or a chart change
            // may have altered since the chooser was last open.
            showChooserLists(!followDestination_);
            destinationBox_->setChecked(followDestination_);
            return false;
        }
        if (caller == chooserOk_) {
            // The selection is -1 when no row is chosen, which becomes kNoElement.
            const irr::s32 selected = chooserList_->getSelected();
            const std::int32_t id = selected >= 0 && selected < static_cast<irr::s32>(chooserIds_.size())
                                        ? chooserIds_[static_cast<std::size_t>(selected)]
                                        : kNoElement;
            chosenIndex_ = id;
            // While the destination is followed no row is needed, as rebuild ignores the chosen
            // index. Otherwise the chooser stays open under the message until an existing element
            // is selected.
            if (followDestination_ || lookUp(id)) {
                rebuild();
                chooser_->setVisible(false);
            } else {
                irr::gui::IGUIWindow* box =
                    gui_->addMessageBox(L"", L"Error: No ChartElement selected.", true, irr::gui::EMBF_OK);
                if (context_->screen) context_->screen->addTopElement(box);
            }
        } else if (caller == chooserCancel_) {
            chooser_->setVisible(false);
        } else if (caller == helpButton_) {
            if (context_->screen) context_->screen->showHelp("Details.hti");
        } else if (caller == mapsButton_) {
            // The answer arrives later as a message box event, so the box is remembered to
            // recognise it.
            mapsQuestion_ = new CMBox(context_->device,
                                      L"The selected location opens in your map application; Altivue keeps running "
                                      L"behind it.\nDo you wish to open it?",
                                      L"Yes", L"No", -1, -1, true, 0.75f, 0.75f);
        } else if (caller == okButton_ && okButton_) {
            // Only sets the flag that isClosed reports. The extra null test matters in a panel
            // without an Ok button, where an event without a caller would otherwise match.
            closed_ = true;
        } else if (caller == nearestButton_) {
            // Without a chart or an own position the list keeps its previous entries. The search
            // takes longitude before latitude.
            IChart* chart = context_->getChart();
            const auto* position = ownShipOf(context_->sensorManager.get()).position().record();
            if (chart && position)
                fillChooser(chart->getElementsInRadius(true, position->longitude, position->latitude, kNearestRadius));
        }
    } else if (kind == irr::gui::EGET_CHECKBOX_CHANGED && caller == destinationBox_) {
        // Switches the chooser's controls at once; the page itself changes at the next rebuild,
        // such as the one done by Ok.
        followDestination_ = destinationBox_->isChecked();
        showChooserLists(!followDestination_);
    } else if (kind == irr::gui::EGET_EDITBOX_CHANGED && caller == searchBox_) {
        // Runs at each change of the text and searches for it in upper case. An empty text clears
        // the list instead of searching.
        const std::string text = toUpper(toNarrow(searchBox_->getText()));
        IChart* chart = context_->getChart();
        fillChooser(chart && !text.empty() ? chart->findByName(text, kChooserResults) : std::vector<std::int32_t>{});
    } else if ((kind == irr::gui::EGET_MESSAGEBOX_YES || kind == irr::gui::EGET_MESSAGEBOX_NO) && mapsQuestion_ &&
               caller == mapsQuestion_) {
        // Cleared once answered, whichever the answer, so a later message box event is not taken
        // for this question.
        mapsQuestion_ = nullptr;
        if (kind == irr::gui::EGET_MESSAGEBOX_YES) {
            if (context_->screen) context_->screen->setMessage(this, "Going to maps...", 1, kGoingToMapsMs);
            // Uses the index shown, not the chosen one, so it also works while the destination is
            // followed. The lookup is repeated because the element may have gone while the
            // question was open.
            if (IChartElement* element = lookUp(shownIndex_)) {
                const Vector2d position = element->getPosition();
                context_->showInMaps(position.X, position.Y);
            }
        }
    }
    return true;
}

// ---- Factory ----

DetailsPanelFactory::DetailsPanelFactory(InstrumentContext* context)
    : InstrumentFactory(context, "Details", {"media/detailsPreview.png"}, {}, kNoSlots, SensorSlots::None) {}

// Panels made here have no Ok button, so their page text may use the full width of the viewport.
IPanel* DetailsPanelFactory::createPanel() {
    return adopt(new DetailsPanel(context_, false));
}

}  // namespace altivue
