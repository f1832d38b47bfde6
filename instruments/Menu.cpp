/*
 * Builds the bottom button bar and the main popup, and routes key, mouse and GUI events to the
 * handlers of the bar and the popups. Popups are created once and afterwards only shown or hidden.
 * At each render the replay controls are refreshed from the sensor manager and the seekable
 * sensor, while the event handlers write the user's changes back to them, so the replay state
 * lives there and not in the menu. All build steps must finish before the first render or event,
 * because both use popup elements without a null check.
 */
#include "instruments/Menu.h"

#include "platform/Platform.h"

#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "core/Geo.h"
#include "core/Text.h"
#include "instruments/AircraftManager.h"
#include "instruments/InstrumentContext.h"
#include "procedures/NearestList.h"
#include "procedures/ProcedureManager.h"
#include "sensors/ISensor.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/DialogLayout.h"
#include "ui/IScreen.h"
#include "ui/Keys.h"
#include "ui/Skin.h"
#include "update/UpdateManager.h"

#include <cmath>

namespace altivue {

namespace {

using irr::core::recti;

// Replay positions shown to the user run from 1 to this number, while the sensor works with a
// fraction from 0 to 1. The code that converts between them divides or multiplies by one less than
// this.
constexpr irr::s32 kReplaySteps = 1000;

const wchar_t* const kExitQuestion = L"Do you wish to exit Altivue?";

struct BarButtonSpec {
    const wchar_t* caption;
    const char* coloredStyle;
    const char* standardStyle;
};

// Indexed by BarButton, so the entries must stay in the order of that enum: entry 4 is both
// "FlightPlan" and kFlightPlanButton.
const BarButtonSpec kBarButtons[Menu::kBarButtonCount] = {
    {L"", "procRow", "procStdRow"},         {L"< Proc.", "blueRow", "stdRow"},      {L"Refresh", "orangeRow", "stdRow"},
    {L"Proc. >", "blueRow", "stdRow"},      {L"FlightPlan", "cyanRow", "stdRow"},   {L"Radio", "greyRow", "stdRow"},
    {L"<         ", "yellowRow", "stdRow"}, {L"         >", "yellowRow", "stdRow"}, {L"Calib.", "greenRow", "stdRow"},
    {L"", "menuRow", "menuStdRow"},
};

// The lower block of the main popup, counted from the bottom.
const struct {
    // The slot of buttons_ that receives the button. The order of the array decides only the place
    // on screen, with the first entry lowest.
    Menu::PopupButton id;
    const wchar_t* caption;
} kLowerEntries[] = {
    {Menu::kManualEntry, L"Manual"},
    {Menu::kForwardingEntry, L"Forwarding"},
    {Menu::kCustomElementsEntry, L"Edit ChartElements"},
    {Menu::kSimulatorEntry, L"Position Simulator"},
    {Menu::kHomepageEntry, L"Homepage"},
    {Menu::kDownloadEntry, L"Download/Manage Charts"},
};

const char* const kRadiosHelp = "Radios.hti";

bool isGuiKind(const irr::SEvent::SGUIEvent& event, irr::gui::EGUI_EVENT_TYPE type) {
    return event.EventType == type;
}

// Shares at least one point, edges included (the engine's collision test leaves the far edges out).
bool sharesPoint(const recti& a, const recti& b) {
    // Touching counts: a rectangle that ends at x = 100 meets one that starts at x = 100 if their
    // vertical ranges meet as well.
    return a.UpperLeftCorner.X <= b.LowerRightCorner.X && b.UpperLeftCorner.X <= a.LowerRightCorner.X &&
           a.UpperLeftCorner.Y <= b.LowerRightCorner.Y && b.UpperLeftCorner.Y <= a.LowerRightCorner.Y;
}

// A visible window of the tree below element (the element itself included) shares a point with r. Hidden
// windows and other elements are not tested themselves, but their children are.
bool visibleWindowOverlaps(irr::gui::IGUIElement* element, const recti& r) {
    if (element->getType() == irr::gui::EGUIET_WINDOW && element->isVisible() &&
        sharesPoint(element->getAbsolutePosition(), r))
        return true;
    for (irr::gui::IGUIElement* child : element->getChildren())
        if (visibleWindowOverlaps(child, r)) return true;
    return false;
}

// A page-preview rectangle: shrunk to 85 % about its centre, then the largest rectangle of the screen's
// aspect centred in it.
recti previewRect(irr::s32 x1, irr::s32 y1, irr::s32 x2, irr::s32 y2, irr::s32 width, irr::s32 height) {
    const irr::s32 cx = (x1 + x2) / 2;
    const irr::s32 cy = (y1 + y2) / 2;
    // Multiplying before dividing keeps the integer arithmetic from collapsing to 0. For x from 0
    // to 100 the centre is 50 and each half shrinks from 50 to 42, which gives 8 to 92.
    const recti shrunk(cx - (cx - x1) * 85 / 100, cy - (cy - y1) * 85 / 100, cx - (cx - x2) * 85 / 100,
                       cy - (cy - y2) * 85 / 100);
    return fitToAspectRatio(shrunk, static_cast<float>(width) / static_cast<float>(height));
}

std::wstring speedText(float speed) {
    // Cuts the text to at most four characters; a shorter one comes back whole.
    return floatToWideString(speed).substr(0, 4);
}

}  // namespace

Menu::Menu(InstrumentContext* context, bool coloredButtons)
    : context_(context),
      device_(context->device),
      driver_(context->device->getVideoDriver()),
      gui_(context->device->getGUIEnvironment()) {
    // The size is read once and the bar and popup rectangles here derive from it, so the layout
    // does not follow a later change of the screen size.
    const irr::core::dimension2du size = driver_->getScreenSize();
    width_ = static_cast<irr::s32>(size.Width);
    height_ = static_cast<irr::s32>(size.Height);
    background_ = context_->skin ? context_->skin->getNamedColor("bg") : irr::video::SColor(0xff000000);
    buildBar(coloredButtons);
    buildMainPopup();
    buildPresetsPopup();
    buildSetupPopup();
    buildRadioPopup();
    buildSimulatorPopup();
    buildForwardingPopup();
    buildFlightPlanPopup();
    buildCustomElementPopup();
}

Menu::~Menu() {
    // The list and the layouts are destroyed first, while the grabbed popup windows still exist.
    nearestList_.reset();
    presetsLayout_.reset();
    radioLayout_.reset();
    simulatorLayout_.reset();
    for (irr::gui::IGUIButton* button : bar_) {
        if (!button) continue;
        button->remove();
        // The remove call detaches the button from its parent, and drop then gives back the
        // reference that buildBar took with grab. Leaving out either one would keep the button
        // alive.
        button->drop();
    }
    for (irr::gui::IGUIWindow* popup : popups_) {
        if (!popup) continue;
        popup->remove();
        popup->drop();
    }
}

// ---- Building ----

recti Menu::row(int k, double x1, double x2) const {
    // With a height of 800 a row is 50 high: row 0 covers y 10 to 60 and row 1 covers 65 to 115, a
    // gap of 5 between them. The x values are pixels inside the popup.
    const double h = height_ / 16.0;
    return recti(static_cast<irr::s32>(x1), static_cast<irr::s32>(k * h + 10 + 5 * k), static_cast<irr::s32>(x2),
                 static_cast<irr::s32>((k + 1) * h + 10 + 5 * k));
}

recti Menu::lowerEntry(int j) const {
    // Counts upwards from the bottom and leaves the strip of the bar free. With a height of 800
    // entry 0 covers y 640 to 690 and entry 1 covers 585 to 635.
    const double h = height_ / 16.0;
    return recti(10, static_cast<irr::s32>(height_ - (3 + j) * h - 10 - 5 * j),
                 static_cast<irr::s32>(0.3 * width_ + 10), static_cast<irr::s32>(height_ - (2 + j) * h - 10 - 5 * j));
}

irr::gui::IGUIWindow* Menu::addPopup(const recti& home) {
    irr::gui::IGUIWindow* window = gui_->addWindow(home, false, L"", nullptr, -1);
    // This reference keeps the pointer in popups_ valid until the destructor drops it.
    window->grab();
    // The engine's close button removes a window from the GUI for good, whereas a popup must
    // survive to be shown again.
    window->getCloseButton()->setVisible(false);
    window->setDrawTitlebar(false);
    window->setVisible(false);
    return window;
}

void Menu::buildBar(bool coloredButtons) {
    const double w = width_;
    const irr::s32 top = static_cast<irr::s32>(height_ - height_ / 16.0);
    for (int i = 0; i < kBarButtonCount; ++i) {
        const BarButtonSpec& spec = kBarButtons[i];
        const irr::s32 style =
            context_->skin ? context_->skin->getStyleIndex(coloredButtons ? spec.coloredStyle : spec.standardStyle)
                           : -1;
        // A button's right edge uses the same formula as the left edge of its neighbour, so
        // truncation opens no gap between them. The last one is pinned to the screen edge.
        const irr::s32 right = i == kBarButtonCount - 1 ? width_ : static_cast<irr::s32>((i + 1) * 0.1 * w);
        bar_[i] = addButton(gui_, recti(static_cast<irr::s32>(i * 0.1 * w), top, right, height_), nullptr, style,
                            spec.caption);
        bar_[i]->grab();
    }
    // The previews sit side by side around 0.7 of the width, in the parts of the two page buttons
    // that their captions fill with spaces. At a width of 1000 the next page gets x 700 to 775 and
    // the previous one 625 to 700, before previewRect shrinks them.
    nextPreview_ =
        previewRect(static_cast<irr::s32>(0.7 * w), top, static_cast<irr::s32>(0.775 * w), height_, width_, height_);
    previousPreview_ =
        previewRect(static_cast<irr::s32>(0.625 * w), top, static_cast<irr::s32>(0.7 * w), height_, width_, height_);
}

void Menu::buildMainPopup() {
    const double w = width_;
    const recti home(static_cast<irr::s32>(0.7 * w - 20), 0, width_ - 1,
                     static_cast<irr::s32>(height_ - height_ / 16.0 - 1));
    irr::gui::IGUIWindow* popup = addPopup(home);
    popups_[kMainPopup] = popup;
    homes_[kMainPopup] = home;
    // Turns a fraction of the screen width into a popup coordinate behind a margin of 10 pixels.
    // At a width of 1000, x(0.3) is 310 inside a popup 319 wide.
    const auto x = [w](double f) { return f * w + 10; };

    buttons_[kSetupEntry] = addButton(gui_, row(0, 10, x(0.3)), popup, -1, L"Setup");
    playbackText_ = gui_->addStaticText(L"Playback Options:", row(1, 10, x(0.21)), false, false, popup);
    playbackText_->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_CENTER);
    loopBox_ = gui_->addCheckBox(false, row(1, x(0.21), x(0.3)), popup, -1, L"Loop");
    buttons_[kStopReplay] = addButton(gui_, row(2, 10, x(0.06)), popup, -1, L"Stop");
    buttons_[kPauseReplay] = addButton(gui_, row(2, x(0.06), x(0.12)), popup, -1, L"Pause");
    buttons_[kSlowerReplay] = addButton(gui_, row(2, x(0.12), x(0.18)), popup, -1, L"<<");
    // The render method does not refresh this text, so it must start with the manager's present
    // speed; onReplayButton updates it later.
    speedText_ =
        gui_->addStaticText(speedText(context_->sensorManager ? context_->sensorManager->getPlaySpeed() : 1.0f).c_str(),
                            row(2, x(0.18), x(0.24)), false, false, popup);
    speedText_->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    buttons_[kFasterReplay] = addButton(gui_, row(2, x(0.24), x(0.3)), popup, -1, L">>");
    // Id -1: the input system's whole-number edit box.
    positionBox_ = gui_->addEditBox(L"0001", row(3, 10, x(0.06)), true, popup, -1);
    positionBar_ = gui_->addScrollBar(true, row(3, x(0.06), x(0.3)), popup, -1);
    positionBar_->setMin(1);
    positionBar_->setMax(kReplaySteps);
    positionBar_->setSmallStep(1);
    positionBar_->setLargeStep(100);

    for (int j = 0; j < static_cast<int>(sizeof kLowerEntries / sizeof kLowerEntries[0]); ++j)
        buttons_[kLowerEntries[j].id] = addButton(gui_, lowerEntry(j), popup, -1, kLowerEntries[j].caption);
}

irr::s32 Menu::styleIndex(const char* name) const {
    return context_->skin ? context_->skin->getStyleIndex(name) : -1;
}

// ---- Popups and bar ----

bool Menu::isVisible(Popup id) const {
    return popups_[id] && popups_[id]->isVisible();
}

bool Menu::isAnyPopupVisible() const {
    for (int i = 0; i < kPopupCount; ++i)
        if (isVisible(static_cast<Popup>(i))) return true;
    return false;
}

void Menu::showPopup(Popup id, bool focus) {
    irr::gui::IGUIWindow* popup = popups_[id];
    if (!popup) return;
    // Puts the window back in its home place, wherever it was dragged while last open.
    popup->setRelativePosition(homes_[id]);
    popup->setVisible(true);
    gui_->getRootGUIElement()->bringToFront(popup);
    // A popup shown without focus can leave the GUI with no focused element, which is why onKey
    // also checks popup visibility.
    if (focus) gui_->setFocus(popup);
}

void Menu::hidePopup(Popup id) {
    if (popups_[id]) popups_[id]->setVisible(false);
}

void Menu::closePopups() {
    // Must be read before the loop, since hiding the popup clears the state being asked for. The
    // settings are applied once all popups are hidden.
    const bool radio = isVisible(kRadioPopup);
    for (int i = 0; i < kPopupCount; ++i) hidePopup(static_cast<Popup>(i));
    if (radio) applyRadioSettings();
}

void Menu::setButtonsEnabled(bool enabled) {
    for (irr::gui::IGUIButton* button : bar_) button->setEnabled(enabled);
}

void Menu::setButtonsVisible(bool visible) {
    for (irr::gui::IGUIButton* button : bar_) button->setVisible(visible);
}

ISeekableSensor* Menu::getReplaySensor() const {
    SensorManager* sensors = context_->sensorManager.get();
    // Null when there is no manager or the primary sensor cannot seek. Callers take null to mean
    // that nothing is being replayed.
    return sensors ? dynamic_cast<ISeekableSensor*>(sensors->getPrimarySensor()) : nullptr;
}

// ---- Drawing ----

void Menu::render(irr::core::recti&) {
    // Repeats at each render while the choice is pending, so a popup closed by a click beside it
    // is back at the next drawing. Other popups are closed each time, which also applies open
    // radio settings.
    if (presetsPending_) {
        closePopups();
        showPopup(kPresetsPopup, false);
    }
    forwarderButtons_[kRemoveForwarder]->setVisible(forwarders_->getSelected() >= 0);
    IChart* chart = context_->getChart();
    const bool customElements = chart && chart->getCustomElementCount() > 0;
    customButtons_[kEditElement]->setVisible(customElements);
    customButtons_[kRemoveElement]->setVisible(customElements);
    ISeekableSensor* replay = getReplaySensor();
    const bool replaying = replay != nullptr;
    for (irr::gui::IGUIElement* control : std::initializer_list<irr::gui::IGUIElement*>{
             playbackText_, loopBox_, buttons_[kStopReplay], buttons_[kPauseReplay], buttons_[kSlowerReplay],
             speedText_, buttons_[kFasterReplay], positionBox_, positionBar_})
        control->setVisible(replaying);
    if (replay) {
        // The inverse of setReplayPosition: fraction 0 gives 1, 0.5 gives 501 and 1 gives 1000.
        // Rounding instead of truncating keeps a small float error from showing the step below.
        const irr::s32 p = static_cast<irr::s32>(std::lround(replay->getPosition() * (kReplaySteps - 1) + 1));
        positionBox_->setText(intToWideString(p).c_str());
        positionBar_->setPos(p);
    }
    if (SensorManager* sensors = context_->sensorManager.get()) {
        loopBox_->setChecked(sensors->getPlayLoop());
        buttons_[kPauseReplay]->setText(sensors->getPlayState() == SensorManager::kPlaying ? L"Pause" : L"Play");
    }
}

void Menu::drawPagePreviews() {
    irr::gui::IGUIElement* root = gui_->getRootGUIElement();
    // The number is the page offset handed to the screen: 1 for the next page, -1 for the previous
    // one.
    const std::pair<const recti*, irr::s32> previews[] = {{&nextPreview_, 1}, {&previousPreview_, -1}};
    for (const auto& preview : previews) {
        // The miniature is painted straight through the driver and takes no part in the GUI's
        // stacking, so it is left out when a visible window lies there. The search starts at the
        // root and therefore finds windows that are not the menu's own.
        if (visibleWindowOverlaps(root, *preview.first)) continue;
        driver_->draw2DRectangle(background_, *preview.first);
        if (context_->screen) context_->screen->drawPagePreview(*preview.first, preview.second);
    }
}

void Menu::drawChartElementPreview() {
    if (!isVisible(kCustomElementPopup)) return;
    IChartElement* element = getSelectedCustomElement();
    if (!element) return;
    recti rect = customPreview_;
    // The stored rectangle is relative to the popup, so the popup's screen position is added
    // before drawing.
    rect += popups_[kCustomElementPopup]->getAbsolutePosition().UpperLeftCorner;
    context_->drawChartElementIcon(element, rect);
}

// ---- Events ----

bool Menu::onEvent(const irr::SEvent& event) {
    // The nearest list sees each event before the menu does, and its result does not affect the
    // dispatch below.
    nearestList_->onEvent(event);
    switch (event.EventType) {
        case irr::EET_KEY_INPUT_EVENT:
            return onKey(event.KeyInput);
        case irr::EET_MOUSE_INPUT_EVENT:
            return onMouse(event.MouseInput);
        case irr::EET_GUI_EVENT:
            return onGui(event.GUIEvent);
        default:
            return true;
    }
}

bool Menu::onKey(const irr::SEvent::SKeyInput& key) {
    if (key.Key != KEY_BROWSER_BACK) return true;
    // The key acts on release; the press is passed on untouched.
    if (key.PressedDown) return true;
    // Back first closes popups and clears the focus, and only a further Back with nothing left to
    // close asks about leaving. The exitBox_ test prevents a second question on top of an open
    // one.
    if (!gui_->getFocus() && !isAnyPopupVisible()) {
        if (!exitBox_) exitBox_ = ask(kExitQuestion);
    } else {
        closePopups();
        gui_->setFocus(nullptr);
    }
    return false;
}

bool Menu::onMouse(const irr::SEvent::SMouseInput& mouse) {
    if (!isAnyPopupVisible()) return true;
    const irr::core::position2di point(mouse.X, mouse.Y);
    // Only a left release above the bar can close the popups; with a height of 800 that means y
    // below 750. A release inside a visible popup is passed on, so its controls still work.
    if (mouse.Event == irr::EMIE_LMOUSE_LEFT_UP && mouse.Y < height_ - height_ / 16.0) {
        for (irr::gui::IGUIWindow* popup : popups_)
            if (popup && popup->isVisible() && popup->getAbsolutePosition().isPointInside(point)) return true;
        closePopups();
        return false;
    }
    // With a popup open, other mouse events are consumed, including moves, presses and releases
    // over the bar.
    return false;
}

bool Menu::onGui(const irr::SEvent::SGUIEvent& event) {
    const irr::gui::IGUIElement* caller = event.Caller;
    // Answers are handled before the visibility checks below, so a question box works whichever
    // popup is open.
    if (isGuiKind(event, irr::gui::EGET_MESSAGEBOX_YES) || isGuiKind(event, irr::gui::EGET_MESSAGEBOX_NO) ||
        isGuiKind(event, irr::gui::EGET_ELEMENT_CLOSED))
        return onAnswer(event);
    if (isGuiKind(event, irr::gui::EGET_BUTTON_CLICKED)) {
        for (int i = 0; i < kBarButtonCount; ++i)
            if (caller == bar_[i]) return onBarButton(i);
        // Unfilled slots are null, and the extra test keeps an event without a caller from
        // matching one of them.
        for (int i = 0; i < kPopupButtonCount; ++i)
            if (buttons_[i] && caller == buttons_[i]) return onPopupButton(i);
        for (int i = 0; i < static_cast<int>(forwarderButtons_.size()); ++i)
            if (caller == forwarderButtons_[i]) return isVisible(kForwardingPopup) ? onForwardingButton(i) : true;
        for (int i = 0; i < kPlanButtonCount; ++i)
            if (caller == planButtons_[i]) {
                // The click has an effect only while its popup is showing, but the event is passed
                // on either way.
                if (isVisible(kFlightPlanPopup)) onFlightPlanButton(i);
                return true;
            }
        for (int i = 0; i < kCustomButtonCount; ++i)
            if (caller == customButtons_[i]) {
                if (isVisible(kCustomElementPopup)) onCustomElementButton(i);
                return true;
            }
        if (caller == getSimulatorElement("bstart")) {
            startSimulation();
            return true;
        }
        if (caller == getSimulatorElement("bstop")) {
            if (context_->sensorManager) context_->sensorManager->stopSimulation();
            hidePopup(kSimulatorPopup);
            return true;
        }
        if (caller == radioHelp_) {
            if (context_->screen) context_->screen->showHelp(kRadiosHelp);
            return true;
        }
        for (int preset = 0; preset < kPresetCount; ++preset)
            if (caller == getPresetButton(preset)) {
                choosePreset(preset);
                return true;
            }
        return true;
    }
    if (isVisible(kFlightPlanPopup)) {
        if (isGuiKind(event, irr::gui::EGET_LISTBOX_CHANGED) && caller == planList_) {
            if (ProcedureManager* procedures = context_->procedureManager.get()) {
                procedures->selectProcedure(planList_->getSelected());
                // The chain must be recalculated for the new selection before the totals below are
                // updated from it.
                procedures->recalculate();
            }
            updateFlightPlanTotals();
        } else if (isGuiKind(event, irr::gui::EGET_EDITBOX_CHANGED) &&
                   (caller == speedBox_ || caller == consumptionBox_)) {
            updateFlightPlanTotals();
        }
    }
    if (isVisible(kCustomElementPopup) && isGuiKind(event, irr::gui::EGET_SCROLL_BAR_CHANGED) && caller == customBar_)
        updateCustomElementLabel();
    // What follows concerns the replay controls of the main popup, so their events are ignored
    // while it is hidden.
    if (!isVisible(kMainPopup)) return true;
    if (isGuiKind(event, irr::gui::EGET_SCROLL_BAR_CHANGED) && caller == positionBar_) {
        const irr::s32 p = positionBar_->getPos();
        // Box and bar show the same position, so whichever one the user changes, the handler
        // updates the other.
        positionBox_->setText(intToWideString(p).c_str());
        setReplayPosition(p);
    } else if (isGuiKind(event, irr::gui::EGET_CHECKBOX_CHANGED) && caller == loopBox_) {
        if (context_->sensorManager) context_->sensorManager->setPlayLoop(loopBox_->isChecked());
    } else if (isGuiKind(event, irr::gui::EGET_EDITBOX_CHANGED) && caller == positionBox_) {
        irr::s32 p = wideStringToInt(positionBox_->getText());
        // Out-of-range input is corrected in the box as well: 0 becomes 1 and 1500 becomes 1000.
        if (p < 1) {
            p = 1;
            positionBox_->setText(L"1");
        } else if (p > kReplaySteps) {
            p = kReplaySteps;
            // Spells out kReplaySteps as text, so the two must change together.
            positionBox_->setText(L"1000");
        }
        positionBar_->setPos(p);
        setReplayPosition(p);
    }
    return true;
}

void Menu::setReplayPosition(irr::s32 position) {
    // Step 1 maps to 0.0 and step 1000 to 1.0. Without a seekable sensor the call does nothing.
    if (ISeekableSensor* replay = getReplaySensor())
        replay->setPosition(static_cast<float>(position - 1) / static_cast<float>(kReplaySteps - 1));
}

// Any id other than stop and pause is taken as a speed change, and any of those other than
// kFasterReplay slows the replay.
void Menu::onReplayButton(int id) {
    SensorManager* sensors = context_->sensorManager.get();
    if (!sensors) return;
    irr::gui::IGUIButton* pause = buttons_[kPauseReplay];
    if (id == kStopReplay) {
        sensors->setPlayState(SensorManager::kRewind);
        pause->setText(L"Play");
    } else if (id == kPauseReplay) {
        // The state is read before it is changed, and the caption names what the next press will
        // do.
        const bool playing = sensors->getPlayState() == SensorManager::kPlaying;
        sensors->setPlayState(playing ? SensorManager::kPaused : SensorManager::kPlaying);
        pause->setText(playing ? L"Play" : L"Pause");
    } else {
        float speed = sensors->getPlaySpeed();
        // Slowing from 1 gives 0.6, 0.4 and 0.3; the added 0.1 makes repeated presses level off
        // towards 0.2.
        speed = id == kFasterReplay ? 2.0f * speed : 0.5f * speed + 0.1f;
        // Drops the fraction left by the steps above: slowing from 4 gives 2.1 and then 2, and
        // doubling 0.6 gives 1.2 and then 1.
        if (speed > 0.9f) speed = std::trunc(speed);
        // Doubling without end would soon reach speeds no replay can follow and texts of no meaning.
        if (speed > kMaxReplaySpeed) speed = kMaxReplaySpeed;
        // Stored after rounding and limiting, so the next press starts from the same speed that
        // the text is made from.
        sensors->setPlaySpeed(speed);
        speedText_->setText(speedText(speed).c_str());
    }
}

}  // namespace altivue
