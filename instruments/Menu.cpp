#include "instruments/Menu.h"

#include "platform/Platform.h"

#include "charts/AirportElement.h"
#include "charts/ChartElementType.h"
#include "charts/IChart.h"
#include "charts/IChartElement.h"
#include "charts/IChartElementFactory.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/AircraftManager.h"
#include "instruments/InstrumentContext.h"
#include "procedures/IProcedure.h"
#include "procedures/NearestList.h"
#include "procedures/ProcedureManager.h"
#include "sensors/ISensor.h"
#include "sensors/RadioClient.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/ComboBox.h"
#include "ui/DialogLayout.h"
#include "ui/FontSet.h"
#include "ui/IScreen.h"
#include "ui/InputSystem.h"
#include "ui/Keys.h"
#include "ui/SettingsDialog.h"
#include "ui/Skin.h"
#include "update/UpdateManager.h"

#include <cmath>

namespace altivue {

namespace {

using irr::core::recti;

constexpr irr::s32 kReplaySteps = 1000;
constexpr irr::s32 kMessageDurationMs = 5000;
const irr::video::SColor kDialogGrey(0xff808080);
const char* const kConfigFile = "data/config.ini";
const char* const kFontsFile = "media/font/fonts.ini";
const char* const kGeneralSetupHelp = "GeneralSetup.hti";
const char* const kManualPage = "index.hti";
const wchar_t* const kPleaseWait = L"Please wait...";

const wchar_t* const kExitQuestion = L"Do you whish to exit Altivue?";
const wchar_t* const kHomepageQuestion =
    L"Switching to your webbrowser will cause iOS to kill Altivue on low memory situations.\n"
    L"Do you wish to leave Altivue to go to our homepage?";
const wchar_t* const kNoCalibration = L"The sensor currently in use does not support calibration.";
const wchar_t* const kRestoreQuestion = L"Do you really want to restore the standard configuration?";

struct BarButtonSpec {
    const wchar_t* caption;
    const char* coloredStyle;
    const char* standardStyle;
};

const BarButtonSpec kBarButtons[Menu::kBarButtonCount] = {
    {L"", "procRow", "procStdRow"},         {L"< Proc.", "blueRow", "stdRow"},      {L"Refresh", "orangeRow", "stdRow"},
    {L"Proc. >", "blueRow", "stdRow"},      {L"FlightPlan", "cyanRow", "stdRow"},   {L"Radio", "greyRow", "stdRow"},
    {L"<         ", "yellowRow", "stdRow"}, {L"         >", "yellowRow", "stdRow"}, {L"Calib.", "greenRow", "stdRow"},
    {L"", "menuRow", "menuStdRow"},
};

// The lower block of the main popup, counted from the bottom.
const struct {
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

const struct {
    Menu::PopupButton id;
    const wchar_t* caption;
} kSetupEntries[] = {
    {Menu::kSensorSetupEntry, L"Sensor Setup"},         {Menu::kPanelSetupEntry, L"Panel Setup"},
    {Menu::kAircraftSetupEntry, L"Aircraft Setup"},     {Menu::kGeneralSetupEntry, L"General Setup"},
    {Menu::kPresetsEntry, L"Apply optimized settings"}, {Menu::kRestoreEntry, L"Restore Standard Config"},
};

const wchar_t* const kNoRadios = L"Error: No radios connected.";
const wchar_t* const kNoRadio = L"Error: No radio available.";
const wchar_t* const kInvalidLocalizer = L"Error: Invalid localizer frequency.";
const wchar_t* const kNotEnoughRadios = L"Error: Probably not enough radios available.";
const wchar_t* const kRemoveForwarderQuestion = L"Do you really want to remove the selected forwarder?";
const char* const kRadiosHelp = "Radios.hti";
const char* const kForwardingHelp = "Forwarding.hti";
const wchar_t* const kRemoveProcedureQuestion = L"Do you really want to remove the selected Procedure?";
const wchar_t* const kRemoveElementQuestion = L"Do you really want to remove the selected ChartElement?";
const wchar_t* const kNoElementSelected = L"Error: No Chart Element selected.";
const char* const kFlightPlanHelp = "FlightPlan.hti";
const char* const kCustomElementsHelp = "CustomChartElemts.hti";
// Edit box ids of the input system: whole and decimal numbers.
constexpr irr::s32 kIntegerEditId = -1;
constexpr irr::s32 kDecimalEditId = -2;
// Airport elevation that means unknown (feet).
// The simulated aircraft flies this high above a known airport, or at this altitude elsewhere (feet).
constexpr double kSimulationHeightFeet = 5000.0;
constexpr double kMetresPerFoot = 0.3048;

const wchar_t* const kRadioUsages[Menu::kRadioUsageCount] = {L"Off", L"ADS-B", L"ILS (LOC+GS)", L"ADS-B + LOC", L"LOC"};
enum ForwardingButton { kAddForwarder, kRemoveForwarder, kForwardingHelpButton };

const char* const kRadioLayout =
    "EleCount = 6\nRatio = 0.55\n"
    "[E0]\nId = textFreq\nType = Text\nRect = 0.03125,0.03125,0.65625,0.09375\nText = NAV freq. [Mhz]:\n"
    "HAlign = Center\nVAlign = Center\nVisibilityDomain = 0\n"
    "[E1]\nId = editFreq\nType = EditBox\nRect = 0.65625,0.03125,0.96875,0.09375\nText = \nHAlign = Center\n"
    "VAlign = Center\nVisibilityDomain = 0\nDefault = 109.5\nEditType = STRING_EDIT\n"
    "[E2]\nId = textUsage\nType = Text\nRect = 0.03125,0.125,0.96875,0.1875\nText = Radio Usage:\n"
    "HAlign = Center\nVAlign = Center\nVisibilityDomain = 0\n"
    "[E3]\nId = textNote\nType = Text\nRect = 0.03125,0.859375,0.96875,0.984375\n"
    "Text = Note: To save battery power you can turn off all unneeded radios.\nHAlign = Center\nVAlign = Center\n"
    "VisibilityDomain = 0\n"
    "[E4]\nId = butHelp\nType = Button\nRect = 0.03125,0.765625,0.96875,0.84375\nText = Help\n"
    "VisibilityDomain = 0\n"
    "[E5]\nId = listUsage\nType = ListBox\nRect = 0.03125,0.1875,0.96875,0.75\nVisibilityDomain = 0\n";

const char* const kSimulatorLayout =
    "EleCount = 8\nRatio = 0.8\n"
    "[E0]\nId = etext\nType = Text\nRect = 0.03125,0.015625,0.96875,0.0625\nText = Position/Heading Simulation:\n"
    "HAlign = Center\nVAlign = Center\nVisibilityDomain = 0\n"
    "[E1]\nId = edest\nType = EditBox\nRect = 0.03125,0.078125,0.6875,0.15625\nText = \nHAlign = Center\n"
    "VAlign = Center\nVisibilityDomain = 0\nDefault = \nEditType = STRING_EDIT\n"
    "[E2]\nId = brecent\nType = Button\nRect = 0.71875,0.078125,0.96875,0.15625\nText = Recent\n"
    "VisibilityDomain = 0\n"
    "[E3]\nId = ldest\nType = ListBox\nRect = 0.03125,0.171875,0.96875,0.796875\nVisibilityDomain = 0\n"
    "[E4]\nId = texthead\nType = Text\nRect = 0.03125,0.8125,0.46875,0.890625\nText = Heading:\n"
    "HAlign = Center\nVAlign = Center\nVisibilityDomain = 0\n"
    "[E5]\nId = eheading\nType = EditBox\nRect = 0.5,0.8125,0.96875,0.890625\nText = 0\nHAlign = Center\n"
    "VAlign = Center\nVisibilityDomain = 0\nDefault = 0\nEditType = INT_EDIT\n"
    "[E6]\nId = bstart\nType = Button\nRect = 0.5,0.90625,0.96875,0.984375\nText = Start Simulation\n"
    "VisibilityDomain = 0\n"
    "[E7]\nId = bstop\nType = Button\nRect = 0.03125,0.90625,0.46875,0.984375\nText = Stop Simulation\n"
    "VisibilityDomain = 0\n";

const char* const kPresetIds[Menu::kPresetCount] = {"default", "glider", "vfr", "ifr", "ifrhigh"};

const char* const kPresetsLayout =
    "EleCount = 7\nRatio = 1\n"
    "[E0]\nId = default\nType = Button\nRect = 0.03125,0.125,0.96875,0.25\nText = Default Settings\n"
    "VisibilityDomain = 0\n"
    "[E1]\nId = glider\nType = Button\nRect = 0.03125,0.28125,0.96875,0.40625\nText = Glider / UL\n"
    "VisibilityDomain = 0\n"
    "[E2]\nId = vfr\nType = Button\nRect = 0.03125,0.4375,0.96875,0.5625\nText = VFR\nVisibilityDomain = 0\n"
    "[E3]\nId = ifr\nType = Button\nRect = 0.03125,0.59375,0.96875,0.71875\nText = IFR\nVisibilityDomain = 0\n"
    "[E4]\nId = ifrhigh\nType = Button\nRect = 0.03125,0.75,0.96875,0.875\nText = IFR @ high altitudes\n"
    "VisibilityDomain = 0\n"
    "[E5]\nId = remember\nType = CheckBox\nRect = 0.03125,0.90625,0.96875,0.96875\nText = Remember decision\n"
    "VisibilityDomain = 0\nDefault = 0\nExclusiveCounterParts = \nHides = -1\nSwitches = -1\n"
    "[E6]\nId = text\nType = Text\nRect = 0.03125,0.03125,0.96875,0.09375\nText = Apply Optimized Settings:\n"
    "HAlign = Center\nVAlign = Center\nVisibilityDomain = 0\n";

// The section names of the font list, joined as the choices of the font row.
std::string fontChoices(irr::IrrlichtDevice* device) {
    IniFile fonts;
    readIniFile(device->getFileSystem(), kFontsFile, fonts);
    std::string choices;
    for (const auto& section : fonts.getSections()) {
        if (section.first.empty()) continue;
        if (!choices.empty()) choices += ";";
        choices += section.first;
    }
    return choices;
}

bool isGuiKind(const irr::SEvent::SGUIEvent& event, irr::gui::EGUI_EVENT_TYPE type) {
    return event.EventType == type;
}

// Shares at least one point, edges included (the engine's collision test leaves the far edges out).
bool sharesPoint(const recti& a, const recti& b) {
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
    const recti shrunk(cx - (cx - x1) * 85 / 100, cy - (cy - y1) * 85 / 100, cx - (cx - x2) * 85 / 100,
                       cy - (cy - y2) * 85 / 100);
    return fitToAspectRatio(shrunk, static_cast<float>(width) / static_cast<float>(height));
}

std::wstring speedText(float speed) {
    return floatToWideString(speed).substr(0, 4);
}

}  // namespace

Menu::Menu(InstrumentContext* context, bool coloredButtons)
    : context_(context),
      device_(context->device),
      driver_(context->device->getVideoDriver()),
      gui_(context->device->getGUIEnvironment()) {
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
    nearestList_.reset();
    presetsLayout_.reset();
    radioLayout_.reset();
    simulatorLayout_.reset();
    for (irr::gui::IGUIButton* button : bar_) {
        if (!button) continue;
        button->remove();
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
    const double h = height_ / 16.0;
    return recti(static_cast<irr::s32>(x1), static_cast<irr::s32>(k * h + 10 + 5 * k), static_cast<irr::s32>(x2),
                 static_cast<irr::s32>((k + 1) * h + 10 + 5 * k));
}

recti Menu::lowerEntry(int j) const {
    const double h = height_ / 16.0;
    return recti(10, static_cast<irr::s32>(height_ - (3 + j) * h - 10 - 5 * j),
                 static_cast<irr::s32>(0.3 * width_ + 10), static_cast<irr::s32>(height_ - (2 + j) * h - 10 - 5 * j));
}

irr::gui::IGUIWindow* Menu::addPopup(const recti& home) {
    irr::gui::IGUIWindow* window = gui_->addWindow(home, false, L"", nullptr, -1);
    window->grab();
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
        const irr::s32 right = i == kBarButtonCount - 1 ? width_ : static_cast<irr::s32>((i + 1) * 0.1 * w);
        bar_[i] = addButton(gui_, recti(static_cast<irr::s32>(i * 0.1 * w), top, right, height_), nullptr, style,
                            spec.caption);
        bar_[i]->grab();
    }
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
    const auto x = [w](double f) { return f * w + 10; };

    buttons_[kSetupEntry] = addButton(gui_, row(0, 10, x(0.3)), popup, -1, L"Setup");
    playbackText_ = gui_->addStaticText(L"Playback Options:", row(1, 10, x(0.21)), false, false, popup);
    playbackText_->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_CENTER);
    loopBox_ = gui_->addCheckBox(false, row(1, x(0.21), x(0.3)), popup, -1, L"Loop");
    buttons_[kStopReplay] = addButton(gui_, row(2, 10, x(0.06)), popup, -1, L"Stop");
    buttons_[kPauseReplay] = addButton(gui_, row(2, x(0.06), x(0.12)), popup, -1, L"Pause");
    buttons_[kSlowerReplay] = addButton(gui_, row(2, x(0.12), x(0.18)), popup, -1, L"<<");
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

void Menu::buildSetupPopup() {
    const irr::s32 width = static_cast<irr::s32>(0.3 * width_ + 20);
    const irr::s32 c = static_cast<irr::s32>(0.375 * height_ + 45);
    const irr::s32 d = -(c / 3);
    const recti home(width_ / 2 - width / 2, height_ / 2 + d - c / 2, width_ / 2 + width / 2, height_ / 2 + c / 2 + d);
    irr::gui::IGUIWindow* popup = addPopup(home);
    popups_[kSetupPopup] = popup;
    homes_[kSetupPopup] = home;
    for (int k = 0; k < static_cast<int>(sizeof kSetupEntries / sizeof kSetupEntries[0]); ++k)
        buttons_[kSetupEntries[k].id] =
            addButton(gui_, row(k, 10, 0.3 * width_ + 10), popup, -1, kSetupEntries[k].caption);
}

void Menu::buildPresetsPopup() {
    IniFile layout;
    layout.parseText(kPresetsLayout);
    const irr::s32 barTop = static_cast<irr::s32>(height_ - height_ / 16.0);
    irr::gui::IGUIWindow* popup =
        createDialogWindow(gui_, layout, recti(0, 0, width_, static_cast<irr::s32>(0.75 * barTop)), false, nullptr, -1);
    popup->grab();
    popup->setVisible(false);
    const irr::core::dimension2di size(popup->getRelativePosition().getWidth(),
                                       popup->getRelativePosition().getHeight());
    presetsLayout_ =
        std::make_unique<DialogLayout>(gui_, layout, recti(10, 10, size.Width - 20, size.Height - 20), popup, 1);
    popups_[kPresetsPopup] = popup;
    homes_[kPresetsPopup] = popup->getRelativePosition();
}

void Menu::buildRadioPopup() {
    IniFile layout;
    layout.parseText(kRadioLayout);
    const irr::s32 barTop = static_cast<irr::s32>(height_ - height_ / 16.0);
    irr::gui::IGUIWindow* popup = createDialogWindow(gui_, layout, recti(0, 0, width_, barTop), false, nullptr, -1);
    popup->grab();
    popup->setVisible(false);
    const recti area = popup->getRelativePosition();
    radioLayout_ = std::make_unique<DialogLayout>(gui_, layout,
                                                  recti(10, 10, area.getWidth() - 20, area.getHeight() - 20), popup, 1);
    popups_[kRadioPopup] = popup;
    homes_[kRadioPopup] = area;
    radioFrequency_ = static_cast<irr::gui::IGUIEditBox*>(radioLayout_->getElement("editFreq"));
    radioFrequency_->setID(kDecimalEditId);
    radioUsage_ = static_cast<irr::gui::IGUIListBox*>(radioLayout_->getElement("listUsage"));
    radioUsage_->setItemHeight(static_cast<irr::s32>(height_ / 16.0));
    for (const wchar_t* usage : kRadioUsages) radioUsage_->addItem(usage);
    radioHelp_ = static_cast<irr::gui::IGUIButton*>(radioLayout_->getElement("butHelp"));
}

void Menu::buildForwardingPopup() {
    const double w = width_;
    const double h = height_;
    const recti home(static_cast<irr::s32>(0.7 * w - 20), 0, width_ - 1, static_cast<irr::s32>(h - h / 16 - 1));
    irr::gui::IGUIWindow* popup = addPopup(home);
    popups_[kForwardingPopup] = popup;
    homes_[kForwardingPopup] = home;
    const irr::s32 right = static_cast<irr::s32>(0.3 * w + 10);
    const auto y = [h](double fraction, double offset) { return static_cast<irr::s32>(fraction * h + offset); };
    const auto style = [this](const char* name) { return context_->skin ? context_->skin->getStyleIndex(name) : -1; };
    irr::gui::IGUIStaticText* methods =
        gui_->addStaticText(L"Forwarding Methods:", recti(10, 10, right, y(1.0 / 16, 10)), false, false, popup);
    methods->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_LOWERRIGHT);
    forwarderKinds_ = gui_->addListBox(recti(10, y(1.0 / 16, 15), right, y(0.1875, 15)), popup);
    forwarderKinds_->setItemHeight(static_cast<irr::s32>(h / 16));
    forwarderButtons_[kAddForwarder] =
        addButton(gui_, recti(10, y(0.1875, 25), right, y(0.25, 25)), popup, style("greenNormal"), L"Add");
    irr::gui::IGUIStaticText* actual =
        gui_->addStaticText(L"Actual forwarders:", recti(10, y(0.25, 30), right, y(0.3125, 30)), false, false, popup);
    actual->setTextAlignment(irr::gui::EGUIA_UPPERLEFT, irr::gui::EGUIA_LOWERRIGHT);
    forwarders_ = gui_->addListBox(recti(10, y(0.3125, 35), right, y(0.4375, 35)), popup);
    forwarders_->setItemHeight(static_cast<irr::s32>(h / 16));
    forwarderButtons_[kRemoveForwarder] =
        addButton(gui_, recti(10, y(0.4375, 40), right, y(0.5, 40)), popup, style("redNormal"), L"Remove");
    forwarderButtons_[kForwardingHelpButton] =
        addButton(gui_, recti(10, y(0.5, 45), right, y(0.5625, 50)), popup, -1, L"Help");
}

irr::s32 Menu::styleIndex(const char* name) const {
    return context_->skin ? context_->skin->getStyleIndex(name) : -1;
}

void Menu::buildFlightPlanPopup() {
    const double w = width_;
    const double h = height_;
    const recti home(static_cast<irr::s32>(w / 2 - 0.15 * w - 10), 0, static_cast<irr::s32>(w / 2 + 0.15 * w + 10),
                     static_cast<irr::s32>(h - h / 16 - 1));
    irr::gui::IGUIWindow* popup = addPopup(home);
    popups_[kFlightPlanPopup] = popup;
    homes_[kFlightPlanPopup] = home;
    const auto x = [w](double f) { return f * w + 10; };
    const auto y = [h](double fraction, double offset) { return static_cast<irr::s32>(fraction * h + offset); };
    const auto text = [&](const wchar_t* caption, const recti& r, irr::gui::EGUI_ALIGNMENT horizontal) {
        irr::gui::IGUIStaticText* element = gui_->addStaticText(caption, r, false, false, popup);
        element->setTextAlignment(horizontal, irr::gui::EGUIA_CENTER);
        return element;
    };
    planTexts_[kPlanDistance] = text(L"Total distance: n/A", row(0, 10, x(0.3)), irr::gui::EGUIA_UPPERLEFT);
    text(L"ETAP at ", row(1, 10, x(0.1)), irr::gui::EGUIA_LOWERRIGHT);
    speedBox_ = gui_->addEditBox(L"0", row(1, x(0.1), x(0.2)), true, popup, kIntegerEditId);
    planTexts_[kPlanTime] = text(L"kts: n/A", row(1, x(0.2), x(0.3)), irr::gui::EGUIA_UPPERLEFT);
    text(L"EFAP at ", row(2, 10, x(0.1)), irr::gui::EGUIA_LOWERRIGHT);
    consumptionBox_ = gui_->addEditBox(L"0", row(2, x(0.1), x(0.2)), true, popup, kDecimalEditId);
    planTexts_[kPlanFuel] = text(L"/h: n/A", row(2, x(0.2), x(0.3)), irr::gui::EGUIA_UPPERLEFT);
    planList_ = gui_->addListBox(recti(10, y(0.1875, 25), static_cast<irr::s32>(x(0.3)), y(0.8125, -20)), popup);
    planList_->setItemHeight(static_cast<irr::s32>(h / 16));
    const irr::s32 a = home.getWidth() / 2;
    const irr::s32 upTop = y(0.8125, -15);
    const irr::s32 upBottom = y(0.875, -15);
    const irr::s32 downTop = y(0.875, -10);
    const irr::s32 downBottom = static_cast<irr::s32>(h - h / 16 - 10);
    planButtons_[kPlanUp] = addButton(gui_, recti(10, upTop, a - 5, upBottom), popup, styleIndex("upNormal"));
    planButtons_[kPlanHelp] = addButton(gui_, recti(a + 5, upTop, 2 * a - 10, upBottom), popup, -1, L"Help");
    planButtons_[kPlanDown] = addButton(gui_, recti(10, downTop, a - 5, downBottom), popup, styleIndex("downNormal"));
    planButtons_[kPlanDelete] =
        addButton(gui_, recti(a + 5, downTop, 2 * a - 10, downBottom), popup, styleIndex("redNormal"), L"Delete");
}

void Menu::buildSimulatorPopup() {
    IniFile layout;
    layout.parseText(kSimulatorLayout);
    const irr::s32 barTop = static_cast<irr::s32>(height_ - height_ / 16.0);
    irr::gui::IGUIWindow* popup = createDialogWindow(gui_, layout, recti(0, 0, width_, barTop), false, nullptr, -1);
    popup->grab();
    popup->setVisible(false);
    const recti area = popup->getRelativePosition();
    simulatorLayout_ = std::make_unique<DialogLayout>(
        gui_, layout, recti(10, 10, area.getWidth() - 20, area.getHeight() - 20), popup, 1);
    popups_[kSimulatorPopup] = popup;
    homes_[kSimulatorPopup] = area;
    auto* list = static_cast<irr::gui::IGUIListBox*>(simulatorLayout_->getElement("ldest"));
    list->setItemHeight(static_cast<irr::s32>(height_ / 16.0));
    nearestList_ = std::make_unique<NearestList>(context_);
    nearestList_->attach(nullptr, 0, static_cast<irr::gui::IGUIEditBox*>(simulatorLayout_->getElement("edest")), list,
                         nullptr, nullptr, static_cast<irr::gui::IGUIButton*>(simulatorLayout_->getElement("brecent")),
                         nullptr, nullptr, nullptr, false);
    // Attaching focuses the search box; the popup is hidden until opened, so it keeps no focus.
    gui_->removeFocus(simulatorLayout_->getElement("edest"));
}

irr::gui::IGUIElement* Menu::getSimulatorElement(const char* id) const {
    return simulatorLayout_->getElement(id);
}

void Menu::buildCustomElementPopup() {
    const double w = width_;
    const double h = height_;
    const recti home(static_cast<irr::s32>(0.7 * w - 20), 0, width_ - 1, static_cast<irr::s32>(h - h / 16 - 1));
    irr::gui::IGUIWindow* popup = addPopup(home);
    popups_[kCustomElementPopup] = popup;
    homes_[kCustomElementPopup] = home;
    const double right = 0.3 * w + 10;
    const auto y = [h](double fraction, double offset) { return static_cast<irr::s32>(fraction * h + offset); };
    elementTypes_ = addComboBox(gui_, row(0, 10, right), popup, -1);
    elementTypes_->setMaxSelectionRows(static_cast<irr::u32>(h / 16));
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
    customPreview_ = recti(10, y(0.3125, 30), r, y(0.625, 30));
    customButtons_[kEditElement] = addButton(gui_, recti(10, y(0.625, 35), r, y(0.6875, 35)), popup, -1, L"Edit");
    customButtons_[kRemoveElement] =
        addButton(gui_, recti(10, y(0.6875, 40), r, y(0.75, 40)), popup, styleIndex("redNormal"), L"Remove");
}

irr::gui::IGUIButton* Menu::getPresetButton(int preset) const {
    if (preset < 0 || preset >= kPresetCount) return nullptr;
    return static_cast<irr::gui::IGUIButton*>(presetsLayout_->getElement(kPresetIds[preset]));
}

irr::gui::IGUICheckBox* Menu::getRememberBox() const {
    return static_cast<irr::gui::IGUICheckBox*>(presetsLayout_->getElement("remember"));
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
    popup->setRelativePosition(homes_[id]);
    popup->setVisible(true);
    gui_->getRootGUIElement()->bringToFront(popup);
    if (focus) gui_->setFocus(popup);
}

void Menu::hidePopup(Popup id) {
    if (popups_[id]) popups_[id]->setVisible(false);
}

void Menu::closePopups() {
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

void Menu::showOptimizedSettings(bool remember) {
    presetsPending_ = true;
    getRememberBox()->setChecked(remember);
}

ISeekableSensor* Menu::getReplaySensor() const {
    SensorManager* sensors = context_->sensorManager.get();
    return sensors ? dynamic_cast<ISeekableSensor*>(sensors->getPrimarySensor()) : nullptr;
}

// ---- Drawing ----

void Menu::render(irr::core::recti&) {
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
    const std::pair<const recti*, irr::s32> previews[] = {{&nextPreview_, 1}, {&previousPreview_, -1}};
    for (const auto& preview : previews) {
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
    rect += popups_[kCustomElementPopup]->getAbsolutePosition().UpperLeftCorner;
    context_->drawChartElementIcon(element, rect);
}

// ---- Events ----

bool Menu::onEvent(const irr::SEvent& event) {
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
    if (key.PressedDown) return true;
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
    if (mouse.Event == irr::EMIE_LMOUSE_LEFT_UP && mouse.Y < height_ - height_ / 16.0) {
        for (irr::gui::IGUIWindow* popup : popups_)
            if (popup && popup->isVisible() && popup->getAbsolutePosition().isPointInside(point)) return true;
        closePopups();
        return false;
    }
    return false;
}

bool Menu::onGui(const irr::SEvent::SGUIEvent& event) {
    const irr::gui::IGUIElement* caller = event.Caller;
    if (isGuiKind(event, irr::gui::EGET_MESSAGEBOX_YES) || isGuiKind(event, irr::gui::EGET_MESSAGEBOX_NO) ||
        isGuiKind(event, irr::gui::EGET_ELEMENT_CLOSED))
        return onAnswer(event);
    if (isGuiKind(event, irr::gui::EGET_BUTTON_CLICKED)) {
        for (int i = 0; i < kBarButtonCount; ++i)
            if (caller == bar_[i]) return onBarButton(i);
        for (int i = 0; i < kPopupButtonCount; ++i)
            if (buttons_[i] && caller == buttons_[i]) return onPopupButton(i);
        for (int i = 0; i < static_cast<int>(forwarderButtons_.size()); ++i)
            if (caller == forwarderButtons_[i]) return isVisible(kForwardingPopup) ? onForwardingButton(i) : true;
        for (int i = 0; i < kPlanButtonCount; ++i)
            if (caller == planButtons_[i]) {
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
    if (!isVisible(kMainPopup)) return true;
    if (isGuiKind(event, irr::gui::EGET_SCROLL_BAR_CHANGED) && caller == positionBar_) {
        const irr::s32 p = positionBar_->getPos();
        positionBox_->setText(intToWideString(p).c_str());
        setReplayPosition(p);
    } else if (isGuiKind(event, irr::gui::EGET_CHECKBOX_CHANGED) && caller == loopBox_) {
        if (context_->sensorManager) context_->sensorManager->setPlayLoop(loopBox_->isChecked());
    } else if (isGuiKind(event, irr::gui::EGET_EDITBOX_CHANGED) && caller == positionBox_) {
        irr::s32 p = wideStringToInt(positionBox_->getText());
        if (p < 1) {
            p = 1;
            positionBox_->setText(L"1");
        } else if (p > kReplaySteps) {
            p = kReplaySteps;
            positionBox_->setText(L"1000");
        }
        positionBar_->setPos(p);
        setReplayPosition(p);
    }
    return true;
}

void Menu::setReplayPosition(irr::s32 position) {
    if (ISeekableSensor* replay = getReplaySensor())
        replay->setPosition(static_cast<float>(position - 1) / static_cast<float>(kReplaySteps - 1));
}

bool Menu::onBarButton(int id) {
    ProcedureManager* procedures = context_->procedureManager.get();
    switch (id) {
        case kProceduresButton:
            if (procedures) procedures->showProcedureDialog(nullptr, 0, 0);
            break;
        case kPreviousProcedureButton:
        case kNextProcedureButton:
            if (procedures) {
                if (id == kPreviousProcedureButton)
                    procedures->previousProcedure();
                else
                    procedures->nextProcedure();
                procedures->recalculate();
            }
            gui_->setFocus(nullptr);
            break;
        case kRefreshButton:
            if (procedures) procedures->recalculate();
            gui_->setFocus(nullptr);
            break;
        case kPreviousPageButton:
        case kNextPageButton:
            if (context_->screen) {
                if (id == kPreviousPageButton)
                    context_->screen->previousPage();
                else
                    context_->screen->nextPage();
            }
            gui_->setFocus(nullptr);
            break;
        case kFlightPlanButton:
            openFlightPlanPopup();
            break;
        case kRadioButton:
            openRadioPopup();
            break;
        case kCalibrateButton:
            if (context_->sensorManager && context_->sensorManager->calibrateAttitudeSensor())
                inform(kNoCalibration, 0.75f, 0.75f);
            break;
        case kMainButton: {
            const bool wasVisible = isVisible(kMainPopup);
            closePopups();
            if (!wasVisible) showPopup(kMainPopup, true);
            break;
        }
        default:
            break;
    }
    return true;
}

bool Menu::onPopupButton(int id) {
    IScreen* screen = context_->screen;
    switch (id) {
        case kSetupEntry:
            hidePopup(kCustomElementPopup);
            hidePopup(kForwardingPopup);
            hidePopup(kFlightPlanPopup);
            if (isVisible(kSetupPopup))
                hidePopup(kSetupPopup);
            else
                showPopup(kSetupPopup, true);
            return true;
        case kStopReplay:
        case kPauseReplay:
        case kSlowerReplay:
        case kFasterReplay:
            if (isVisible(kMainPopup)) onReplayButton(id);
            return true;
        case kSensorSetupEntry: {
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            setButtonsVisible(false);
            // Accepted: the sensors are rebuilt and the display's rebuild is requested; the bar comes back
            // with the new menu.
            if (context_->sensorManager && context_->sensorManager->runSetupDialog()) return false;
            setButtonsVisible(true);
            return false;
        }
        case kPanelSetupEntry: {
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            setButtonsEnabled(false);
            if (screen && screen->runPanelSetup()) return false;
            setButtonsEnabled(true);
            return false;
        }
        case kAircraftSetupEntry:
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            if (context_->aircraftManager) context_->aircraftManager->show();
            return true;
        case kGeneralSetupEntry:
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            setButtonsEnabled(false);
            if (runGeneralSetup()) return false;
            setButtonsEnabled(true);
            return true;
        case kPresetsEntry:
            closePopups();
            showPopup(kPresetsPopup, false);
            getRememberBox()->setChecked(true);
            return true;
        case kRestoreEntry:
            hidePopup(kMainPopup);
            hidePopup(kSetupPopup);
            if (!restoreBox_) restoreBox_ = ask(kRestoreQuestion);
            return true;
        case kDownloadEntry:
            if (screen) screen->hidePanelControls();
            hidePopup(kMainPopup);
            setButtonsVisible(false);
            for (Popup popup : {kSetupPopup, kCustomElementPopup, kForwardingPopup, kFlightPlanPopup}) hidePopup(popup);
            if (context_->updateManager) context_->updateManager->run();
            setButtonsVisible(true);
            // Only data that was installed or removed (the display is then rebuilt) changes the chart elements and
            // the element indices of the procedures: closing the window alone keeps the chain.
            if (screen && screen->isRebuildRequested()) {
                screen->notifyChartElementsChanged();
                if (context_->procedureManager) context_->procedureManager->clearProcedures();
            }
            return true;
        case kHomepageEntry:
            if (!homepageBox_) homepageBox_ = ask(kHomepageQuestion);
            return true;
        case kForwardingEntry:
            openForwardingPopup();
            return true;
        case kSimulatorEntry:
            closePopups();
            showPopup(kSimulatorPopup, false);
            return true;
        case kCustomElementsEntry:
            openCustomElementPopup();
            return true;
        case kManualEntry:
            if (screen) screen->showHelp(kManualPage);
            return true;
        default:
            return true;
    }
}

void Menu::onReplayButton(int id) {
    SensorManager* sensors = context_->sensorManager.get();
    if (!sensors) return;
    irr::gui::IGUIButton* pause = buttons_[kPauseReplay];
    if (id == kStopReplay) {
        sensors->setPlayState(SensorManager::kRewind);
        pause->setText(L"Play");
    } else if (id == kPauseReplay) {
        const bool playing = sensors->getPlayState() == SensorManager::kPlaying;
        sensors->setPlayState(playing ? SensorManager::kPaused : SensorManager::kPlaying);
        pause->setText(playing ? L"Play" : L"Pause");
    } else {
        float speed = sensors->getPlaySpeed();
        speed = id == kFasterReplay ? 2.0f * speed : 0.5f * speed + 0.1f;
        if (speed > 0.9f) speed = std::trunc(speed);
        // Doubling without end would soon reach speeds no replay can follow and texts of no meaning.
        if (speed > kMaxReplaySpeed) speed = kMaxReplaySpeed;
        sensors->setPlaySpeed(speed);
        speedText_->setText(speedText(speed).c_str());
    }
}

bool Menu::onAnswer(const irr::SEvent::SGUIEvent& event) {
    const bool yes = event.EventType == irr::gui::EGET_MESSAGEBOX_YES;
    const irr::gui::IGUIElement* caller = event.Caller;
    if (caller == exitBox_) {
        exitBox_ = nullptr;
        if (yes) context_->setQuitFlag(true);
    } else if (caller == homepageBox_) {
        homepageBox_ = nullptr;
        if (yes) {
            if (context_->screen) context_->screen->setMessage(this, "Browser starting...", 1, kMessageDurationMs);
            launchURL(kHomepage);
        }
    } else if (caller == restoreBox_) {
        restoreBox_ = nullptr;
        if (yes) {
            restoreStandardConfig();
            return false;
        }
    } else if (caller == forwarderBox_) {
        forwarderBox_ = nullptr;
        const irr::s32 selected = forwarders_->getSelected();
        if (yes && selected >= 0 && context_->sensorManager) {
            context_->sensorManager->removeForwarder(selected);
            fillForwarderList();
        }
    } else if (caller == procedureBox_) {
        procedureBox_ = nullptr;
        ProcedureManager* procedures = context_->procedureManager.get();
        if (yes && procedures) {
            procedures->deleteCurrentProcedure();
            procedures->recalculate();
            fillFlightPlanList();
            updateFlightPlanTotals();
        }
    } else if (caller == elementBox_) {
        elementBox_ = nullptr;
        IChart* chart = context_->getChart();
        if (yes && chart && chart->getCustomElementCount() > 0) {
            chart->deleteCustomElement(-customBar_->getPos());
            hidePopup(kCustomElementPopup);
            if (context_->procedureManager) context_->procedureManager->clearProcedures();
        }
    } else if (caller == infoBox_) {
        infoBox_ = nullptr;
    }
    return true;
}

CMBox* Menu::ask(const wchar_t* text) {
    return new CMBox(device_, text, L"Yes", L"No", -1, -1, true, 0.75f, 0.75f);
}

void Menu::inform(const wchar_t* text, float width, float height) {
    infoBox_ = new CMBox(device_, text, L"Ok", nullptr, -1, -1, true, width, height);
}

// ---- Radio ----

void Menu::openRadioPopup() {
    closePopups();
    showPopup(kRadioPopup, true);
    radioUsage_->setSelected(kRadioOff);
    RadioClient* radio = context_->sensorManager ? context_->sensorManager->getRadioClient() : nullptr;
    const std::uint32_t n = radio ? radio->getChannelCount() : 0;
    if (n == 0) {
        // Hidden without applying: nothing was entered, so nothing is sent and no second error follows.
        hidePopup(kRadioPopup);
        inform(kNoRadios, 0.5f, 0.25f);
        return;
    }
    const std::uint32_t t0 = radio->getChannelType(0);
    const std::uint32_t t1 = n >= 2 ? radio->getChannelType(1) : 0;
    if (n >= 2 && t1 == 3)
        radioUsage_->setSelected(kRadioIls);
    else if (n >= 2 && t1 == 2)
        radioUsage_->setSelected(kRadioAdsbLoc);
    else if (n < 2 || t1 == 0)
        radioUsage_->setSelected(t0 == 2 ? kRadioLoc : t0 == 1 ? kRadioAdsb : kRadioOff);
    std::uint64_t hz = 0;
    if (t0 == 2)
        hz = radio->getChannelValue(0);
    else if (n >= 2 && t1 == 2)
        hz = radio->getChannelValue(1);
    if (hz != 0) radioFrequency_->setText(toWide(formatNumber(3, static_cast<double>(hz) / 1000000.0)).c_str());
    openedFrequency_ = radioFrequency_->getText();
    openedUsage_ = radioUsage_->getSelected();
}

std::vector<RadioCommand> Menu::makeRadioCommands(int usage, std::uint64_t frequency, std::uint32_t channels,
                                                  const wchar_t** error) {
    std::vector<RadioCommand> commands;
    *error = nullptr;
    if (channels == 0) {
        *error = kNoRadio;
        return commands;
    }
    // The first channels get the usage; every further one is switched off.
    std::vector<RadioCommand> first;
    switch (usage) {
        case kRadioOff:
            break;
        case kRadioAdsb:
            first = {{0, 1, kAdsbFrequency}};
            break;
        case kRadioIls: {
            if (channels < 2) break;
            const std::uint64_t glideSlope =
                frequency > 0xffffffffu ? 0 : getGlideSlopeFrequency(static_cast<irr::u32>(frequency));
            if (glideSlope == 0) {
                *error = kInvalidLocalizer;
                return commands;
            }
            first = {{0, 2, frequency}, {1, 3, glideSlope}};
            break;
        }
        case kRadioAdsbLoc:
            if (channels >= 2) first = {{0, 1, kAdsbFrequency}, {1, 2, frequency}};
            break;
        case kRadioLoc:
            first = {{0, 2, frequency}};
            break;
        default:
            break;
    }
    const bool usable = usage == kRadioOff || usage == kRadioAdsb || usage == kRadioLoc || !first.empty();
    if (!usable) {
        *error = kNotEnoughRadios;
        return commands;
    }
    commands = first;
    for (std::uint32_t i = static_cast<std::uint32_t>(first.size()); i < channels; ++i)
        commands.push_back({static_cast<std::uint8_t>(i), 0, frequency});
    return commands;
}

void Menu::applyRadioSettings() {
    // The box keeps what it had unless the user changed the frequency or the usage.
    if (openedFrequency_ == radioFrequency_->getText() && openedUsage_ == radioUsage_->getSelected()) return;
    openedFrequency_ = radioFrequency_->getText();
    openedUsage_ = radioUsage_->getSelected();
    const double mhz = wideStringToDouble(radioFrequency_->getText());
    const double hz = std::round(mhz * 1000000.0);
    const std::uint64_t frequency = hz > 0 && hz < 1e18 ? static_cast<std::uint64_t>(hz) : 0;
    RadioClient* radio = context_->sensorManager ? context_->sensorManager->getRadioClient() : nullptr;
    const wchar_t* error = nullptr;
    const std::vector<RadioCommand> commands =
        makeRadioCommands(radioUsage_->getSelected(), frequency, radio ? radio->getChannelCount() : 0, &error);
    if (error) {
        inform(error, 0.5f, 0.25f);
        return;
    }
    for (const RadioCommand& command : commands) radio->sendCommand(command.channel, command.mode, command.value);
}

// ---- Forwarding ----

void Menu::openForwardingPopup() {
    closePopups();
    showPopup(kForwardingPopup, true);
    forwarderKinds_->clear();
    if (SensorManager* sensors = context_->sensorManager.get())
        for (std::int32_t i = 0; i < sensors->getForwarderFactoryCount(); ++i)
            forwarderKinds_->addItem(toWide(sensors->getForwarderFactory(i)->getName()).c_str());
    fillForwarderList();
}

void Menu::fillForwarderList() {
    forwarders_->clear();
    if (SensorManager* sensors = context_->sensorManager.get())
        for (std::int32_t i = 0; i < sensors->getForwarderCount(); ++i)
            forwarders_->addItem(toWide(sensors->getForwarder(i)->getName()).c_str());
}

bool Menu::onForwardingButton(int which) {
    SensorManager* sensors = context_->sensorManager.get();
    if (which == kForwardingHelpButton) {
        if (context_->screen) context_->screen->showHelp(kForwardingHelp);
        return true;
    }
    if (!sensors) return true;
    if (which == kRemoveForwarder) {
        if (forwarders_->getSelected() >= 0 && !forwarderBox_) forwarderBox_ = ask(kRemoveForwarderQuestion);
        return true;
    }
    const irr::s32 kind = forwarderKinds_->getSelected();
    ISensorForwarderFactory* factory = kind >= 0 ? sensors->getForwarderFactory(kind) : nullptr;
    if (!factory) return true;
    hidePopup(kForwardingPopup);
    setButtonsEnabled(false);
    const bool accepted = factory->settingsDialog();
    setButtonsEnabled(true);
    showPopup(kForwardingPopup, false);
    if (accepted) {
        if (ISensorForwarder* forwarder = factory->createForwarder()) {
            forwarder->setPaused(false);
            sensors->addForwarder(kind, forwarder);
        }
        fillForwarderList();
    }
    return true;
}

// ---- Flight plan ----

void Menu::openFlightPlanPopup() {
    const bool wasVisible = isVisible(kFlightPlanPopup);
    closePopups();
    if (wasVisible) return;
    showPopup(kFlightPlanPopup, true);
    fillFlightPlanList();
    double speed = 0.0;
    if (SensorManager* sensors = context_->sensorManager.get())
        if (ISensor* sensor = sensors->getSensor(SensorDataType::GroundSpeed))
            if (auto* record = dynamic_cast<GroundSpeed_Data*>(sensor->getData(SensorDataType::GroundSpeed)))
                speed = record->groundSpeed;
    speedBox_->setText(intToWideString(static_cast<irr::s32>(std::round(speed))).c_str());
    updateFlightPlanTotals();
}

void Menu::fillFlightPlanList() {
    planList_->clear();
    ProcedureManager* procedures = context_->procedureManager.get();
    IProcedure* current = procedures ? procedures->getCurrentProcedure() : nullptr;
    const bool enabled = current && current != procedures->getNullProcedure();
    for (irr::gui::IGUIElement* control :
         {static_cast<irr::gui::IGUIElement*>(planList_), static_cast<irr::gui::IGUIElement*>(planButtons_[kPlanUp]),
          static_cast<irr::gui::IGUIElement*>(planButtons_[kPlanDown]),
          static_cast<irr::gui::IGUIElement*>(planButtons_[kPlanDelete])})
        control->setEnabled(enabled);
    if (!enabled) return;
    irr::s32 index = 0;
    for (const auto& procedure : procedures->getProcedureList()) {
        planList_->addItem(toWide(procedure->getName()).c_str());
        if (procedure.get() == current) planList_->setSelected(index);
        ++index;
    }
}

void Menu::updateFlightPlanTotals() {
    ProcedureManager* procedures = context_->procedureManager.get();
    if (!procedures) return;
    procedures->update(false);
    const ProcedureManager::Chain& chain = procedures->getProcedureList();
    if (chain.empty()) return;
    IProcedure* current = procedures->getCurrentProcedure();
    double distance = 0.0;
    bool after = false;
    for (const auto& procedure : chain) {
        if (after)
            distance += procedure->getRouteLength();
        else if (procedure.get() == current) {
            distance += procedure->getRemainingDistance();
            after = true;
        }
    }
    planTexts_[kPlanDistance]->setText(toWide("Total distance [NM]: " + formatNumber(1, distance)).c_str());
    const double speed = wideStringToDouble(speedBox_->getText());
    if (speed > 1) {
        const double hours = distance / speed;
        const double consumption = wideStringToDouble(consumptionBox_->getText());
        planTexts_[kPlanTime]->setText(toWide("kts: " + formatNumber(1, hours) + "h").c_str());
        planTexts_[kPlanFuel]->setText(toWide("/h: " + formatNumber(1, hours * consumption)).c_str());
    } else {
        planTexts_[kPlanTime]->setText(L"kts: n/A");
        planTexts_[kPlanFuel]->setText(L"/h: n/A");
    }
}

void Menu::onFlightPlanButton(int which) {
    ProcedureManager* procedures = context_->procedureManager.get();
    switch (which) {
        case kPlanHelp:
            if (context_->screen) context_->screen->showHelp(kFlightPlanHelp);
            return;
        case kPlanDelete:
            if (!procedureBox_) procedureBox_ = ask(kRemoveProcedureQuestion);
            return;
        default:
            if (!procedures) return;
            if (which == kPlanUp)
                procedures->moveCurrentUp();
            else
                procedures->moveCurrentDown();
            procedures->recalculate();
            fillFlightPlanList();
            // The chain's order changed: a total of the old order would be wrong.
            updateFlightPlanTotals();
            return;
    }
}

// ---- Position simulator ----

std::int32_t Menu::simulationAltitude(IChartElement* element) {
    double feet = kSimulationHeightFeet;
    if (element && element->getType() == AIRPORT) {
        const std::int32_t elevation = static_cast<AirportElement*>(element)->elevation;
        if (elevation != kUnknownElevation) feet += elevation;
    }
    // Both cases in feet: an airport's height above its field and the altitude elsewhere share one unit.
    return static_cast<std::int32_t>(std::round(feet * kMetresPerFoot));
}

std::int32_t Menu::simulationHeading(irr::s32 heading) {
    return static_cast<std::int32_t>(wrap360(static_cast<double>(heading)));
}

void Menu::startSimulation() {
    IChart* chart = context_->getChart();
    const std::int32_t id = nearestList_->getSelectedId();
    IChartElement* element = chart && id != NearestList::kNoElement ? chart->getElement(id) : nullptr;
    if (!element) {
        inform(kNoElementSelected, 0.5f, 0.25f);
        return;
    }
    const auto* headingBox = static_cast<irr::gui::IGUIEditBox*>(getSimulatorElement("eheading"));
    const std::int32_t heading = simulationHeading(wideStringToInt(headingBox->getText()));
    if (context_->sensorManager)
        context_->sensorManager->setSimulationData(element->getPosition(), heading, simulationAltitude(element));
    hidePopup(kSimulatorPopup);
}

// ---- Custom chart elements ----

void Menu::openCustomElementPopup() {
    closePopups();
    showPopup(kCustomElementPopup, true);
    IChart* chart = context_->getChart();
    const irr::s32 n = chart ? static_cast<irr::s32>(chart->getCustomElementCount()) : 0;
    customLabel_->setVisible(n > 0);
    customBar_->setVisible(n > 0);
    customButtons_[kEditElement]->setVisible(n > 0);
    customButtons_[kRemoveElement]->setVisible(n > 0);
    if (n < 1) return;
    customBar_->setMax(n);
    customBar_->setMin(1);
    customBar_->setPos(n);
    updateCustomElementLabel();
}

IChartElement* Menu::getSelectedCustomElement() const {
    IChart* chart = context_->getChart();
    if (!chart || chart->getCustomElementCount() == 0) return nullptr;
    return chart->getElement(-customBar_->getPos());
}

void Menu::updateCustomElementLabel() {
    if (IChartElement* element = getSelectedCustomElement()) {
        const bool metric = context_->screen && context_->screen->isMetric();
        customLabel_->setText(toWide(element->getDisplayName(true, metric)).c_str());
    }
}

void Menu::onCustomElementButton(int which) {
    IChart* chart = context_->getChart();
    switch (which) {
        case kCreateElement: {
            const irr::s32 selected = elementTypes_->getSelected();
            if (selected < 0 || !chart) return;
            IChartElementFactory* factory =
                chart->getElementFactory(static_cast<std::int32_t>(elementTypes_->getItemData(selected)));
            if (!factory) return;
            factory->editElement(chart, true, 0, nullptr);
            hidePopup(kCustomElementPopup);
            return;
        }
        case kCustomHelp:
            if (context_->screen) context_->screen->showHelp(kCustomElementsHelp);
            return;
        case kEditElement: {
            const std::int32_t index = -customBar_->getPos();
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

// ---- Configuration ----

void Menu::choosePreset(int preset) {
    IScreen* screen = context_->screen;
    if (screen) {
        screen->savePreset(getRememberBox()->isChecked() ? preset : kPresetCount);
        screen->applyPreset(preset);
    }
    hidePopup(kPresetsPopup);
    presetsPending_ = false;
}

bool Menu::runGeneralSetup() {
    const std::string path = context_->getFullPath(kConfigFile);
    IniFile ini(path);
    const std::vector<SettingRow> rows = {
        {"terrainDetailLevel", "Terrain Detail Level: ", "LOW;MEDIUM;HIGH", kChoiceRow},
        {"blacklist", "Irrelevant airspace blacklist: ", "", kTextRow},
        {"showPopups", "Show Popups if the Sensordataquality is getting worse", "0", kCheckBoxRow},
        {"font", "Font: ", fontChoices(device_), kChoiceRow},
        {"drawFPS", "Draw Frames/Second", "0", kCheckBoxRow},
        {"inputColor", "Color of userinput devices", "0,255,0,160", kColorRGBARow},
        {"fontOffset", "Font size (<0 smaller, >0 greater than default size): ", "-3;-2;-1;0;1;2;3", kChoiceRow},
        {"useColoredButtons", "Use colored menu buttons", "0", kCheckBoxRow},
        {"units", "Units: ", "ft|nm|knots;m|km|km/h", kChoiceRow},
    };
    SettingsLoopStyle style;
    style.clearColor = kDialogGrey;
    style.updateSensors = true;
    if (!runSettingsDialog(context_, ini, "", rows, kGeneralSetupHelp, style)) return false;

    context_->waitWhileInactive();
    context_->showMessageScreen(kPleaseWait);
    ini.save(path);
    if (SensorManager* sensors = context_->sensorManager.get()) {
        sensors->clearSensors();
        sensors->loadConfiguration(ini);
    }
    if (context_->inputSystem) context_->inputSystem->applyInputColor(ini);
    // The panels and this menu are rebuilt from the saved file once the handler has returned.
    if (context_->screen) context_->screen->requestRebuild();
    return true;
}

void Menu::restoreStandardConfig() {
    context_->showMessageScreen(kPleaseWait);
    IScreen* screen = context_->screen;
    if (!screen || !screen->writeDefaultConfig()) return;
    IniFile ini(context_->getFullPath(kConfigFile));
    device_->run();
    if (SensorManager* sensors = context_->sensorManager.get()) {
        sensors->clearSensors();
        device_->run();
        sensors->loadConfiguration(ini);
    }
    if (context_->inputSystem) context_->inputSystem->applyInputColor(ini);
    // Last: nothing of the menu is touched after the request.
    screen->requestRebuild();
}

}  // namespace altivue
