/*
 * Edits the settings of one sensor section in a window that is built once, kept hidden and reused.
 * run() fills the boxes from the section, shows the window and loops until Ok or Cancel; on Ok the
 * boxes are checked, read into the settings and written to the section. The table kFields ties
 * each box to its key and its member, so filling, reading and writing walk the same list. The
 * timeout, the GPS filter flag and the mode do not fit that table's number members and are handled
 * by separate lines.
 */
#include "fusion/dialogs/FusionSettingsDialog.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/ComboBox.h"
#include "ui/EditKind.h"
#include "ui/IScreen.h"
#include "ui/ModalLoop.h"
#include "ui/NumberBox.h"
#include "ui/Skin.h"
#include "ui/UiContext.h"

namespace altivue {
namespace {

using irr::s32;
using irr::core::recti;

// One box: its key, the text it shows when the key is missing, and the setting it edits (null: timeout).
struct Field {
    // The name in the section, used both to read and to write the value.
    const char* key;
    const wchar_t* dialogDefault;
    // A pointer to member lets read() and write() treat the decimal settings in one loop. The
    // timeout is converted as a whole number, so its null makes the loops pass over it.
    double FusionSettings::*value;
};

// The order must be that of the Box enum: boxes_[i] and kFields[i] are used with the same index.
// An entry too few would still compile and leave a null key at the end.
const Field kFields[FusionSettingsDialog::kBoxCount] = {
    {"timeout", L"2000", nullptr},
    {"slerpPerSecond", L"0.7", &FusionSettings::slerpPerSecond},
    {"RollContribution", L"0.25", &FusionSettings::rollContribution},
    {"FallbackSpeed", L"120", &FusionSettings::fallbackSpeed},
    {"AccSigma", L"0.33", &FusionSettings::accSigma},
    {"MagSigma", L"0.33", &FusionSettings::magSigma},
    {"AngularSigma", L"1.5", &FusionSettings::angularSigma},
    {"MaxAcc", L"1.0", &FusionSettings::maxAcc},
    {"gpsK", L"1.0", &FusionSettings::gpsK},
    {"autoCalibFactor", L"0.4", &FusionSettings::autoCalibFactor},
    {"restAccThreshhold", L"1.0", &FusionSettings::restAccThreshhold},
    {"restGyrThreshhold", L"2.5", &FusionSettings::restGyrThreshhold},
    {"autoCalibRecoveryTime", L"36000", &FusionSettings::autoCalibRecoveryTime},
};

}  // namespace

FusionSettingsDialog::FusionSettingsDialog(UiContext* context, const std::vector<std::wstring>& modeNames)
    : context_(context) {
    irr::gui::IGUIEnvironment* gui = context_->device->getGUIEnvironment();
    const irr::core::dimension2du size = context_->device->getVideoDriver()->getScreenSize();
    const s32 W = static_cast<s32>(size.Width);
    const s32 H = static_cast<s32>(size.Height);
    width_ = W;
    height_ = H;

    window_ = gui->addWindow(recti(0, 0, W, H), false, L"", nullptr, -1);
    // An own reference keeps window_ valid for the life of the dialog; the destructor gives it
    // back.
    window_->grab();
    window_->getCloseButton()->setVisible(false);
    window_->setDrawTitlebar(false);

    // Only the heading is set at the upper left; the other captions are centred vertically, with
    // the given horizontal alignment.
    const auto text = [&](const wchar_t* caption, const recti& r, irr::gui::EGUI_ALIGNMENT horizontal) {
        irr::gui::IGUIStaticText* t = gui->addStaticText(caption, r, false, false, window_);
        t->setTextAlignment(
            horizontal, horizontal == irr::gui::EGUIA_UPPERLEFT ? irr::gui::EGUIA_UPPERLEFT : irr::gui::EGUIA_CENTER);
    };
    const auto right = irr::gui::EGUIA_LOWERRIGHT;
    const auto centre = irr::gui::EGUIA_CENTER;
    const auto box = [&](Box which, const recti& r) {
        // The kind is handed over as the element's id. The timeout and the fallback speed are
        // edited as whole numbers, though read() takes the fallback speed as a double like the
        // other table entries.
        const s32 kind = which == kTimeout || which == kFallbackSpeed ? INT_EDIT : DOUBLE_EDIT;
        boxes_[which] = gui->addEditBox(L"", r, true, window_, kind);
    };

    text(L"Settings for internal sensors (do not apply if external sensors are in use):",
         recti(10, 10, W - 10, H / 16 + 10), irr::gui::EGUIA_UPPERLEFT);
    // Rows are a sixteenth of the height, and each next row adds 5 pixels of gap. With H = 800
    // this row runs from 110 to 160 and the next from 165 to 215. A new row must shift the offsets
    // of those below it.
    s32 top = H / 8 + 10, bottom = 3 * H / 16 + 10;
    text(L"TimeOut [ms]: ", recti(10, top, 3 * W / 16, bottom), right);
    box(kTimeout, recti(3 * W / 16, top, W / 4, bottom));
    text(L"Mode: ", recti(W / 4 + 10, top, W / 2, bottom), right);
    auto* combo = new ComboBox(gui, window_, -1, recti(W / 2, top, W - 10, bottom));
    // The parent window holds its own reference to the combo box, so the one from new is given
    // back and mode_ stays valid as long as the window.
    combo->drop();
    mode_ = combo;
    // The position in modeNames is what gets stored as lmodeSelected; reordering the names would
    // change the meaning of saved sections.
    for (const std::wstring& name : modeNames) mode_->addItem(name.c_str());

    top = 3 * H / 16 + 15, bottom = H / 4 + 15;
    text(L"Acceleration:", recti(W / 4, top, W / 2, bottom), centre);
    text(L"Magnetic Field:", recti(W / 2, top, 3 * W / 4, bottom), centre);
    text(L"Angular Velocity:", recti(3 * W / 4, top, W - 10, bottom), centre);

    top = H / 4 + 20, bottom = 5 * H / 16 + 20;
    text(L"Sigma [s] (Low pass):", recti(10, top, W / 4, bottom), centre);
    box(kAccSigma, recti(W / 4 + 5, top, W / 2 - 5, bottom));
    box(kMagSigma, recti(W / 2 + 5, top, 3 * W / 4 - 5, bottom));
    box(kAngularSigma, recti(3 * W / 4 + 5, top, W - 10, bottom));

    top = 5 * H / 16 + 25, bottom = 3 * H / 8 + 25;
    text(L"Rest thresholds:", recti(10, top, W / 4, bottom), centre);
    box(kRestAcc, recti(W / 4 + 5, top, W / 2 - 5, bottom));
    box(kRestGyr, recti(3 * W / 4 + 5, top, W - 10, bottom));

    top = 3 * H / 8 + 30, bottom = 7 * H / 16 + 30;
    text(L"Fallback Cruising Speed [knots]: ", recti(10, top, 3 * W / 8, bottom), right);
    box(kFallbackSpeed, recti(3 * W / 8 + 5, top, W / 2, bottom));

    top = 7 * H / 16 + 35, bottom = H / 2 + 35;
    text(L"Gyro recovery [0,1]=[fast,slow]: ", recti(10, top, 3 * W / 8, bottom), right);
    box(kSlerpPerSecond, recti(3 * W / 8 + 5, top, W / 2, bottom));
    text(L"RollRate->TurnRate contrib. [0,1]: ", recti(W / 2 + 10, top, 7 * W / 8, bottom), right);
    box(kRollContribution, recti(7 * W / 8, top, W - 10, bottom));

    top = H / 2 + 40, bottom = 9 * H / 16 + 40;
    gpsFilter_ = gui->addCheckBox(true, recti(10, top, W / 5, bottom), window_, -1, L"GPS Filter:");
    text(L"Max. acc. [g]: ", recti(W / 5, top, 2 * W / 5, bottom), right);
    box(kMaxAcc, recti(2 * W / 5, top, 3 * W / 5, bottom));
    boxes_[kMaxAcc]->setText(L"0.5");
    text(L"GPS Sigma/T: ", recti(3 * W / 5, top, 4 * W / 5, bottom), right);
    box(kGpsK, recti(4 * W / 5, top, W - 10, bottom));

    top = 9 * H / 16 + 45, bottom = 5 * H / 8 + 45;
    text(L"AutoCalib factor:", recti(10, top, W / 4 - 5, bottom), centre);
    box(kAutoCalibFactor, recti(W / 4 + 5, top, W / 2 - 5, bottom));
    text(L"AutoCalib min time [s]:", recti(W / 2 + 5, top, 3 * W / 4 - 5, bottom), centre);
    box(kAutoCalibRecoveryTime, recti(3 * W / 4 + 5, top, W - 10, bottom));

    // Without a skin the style is -1, the value the Help button is given as well.
    const auto styleOf = [this](const char* name) { return context_->skin ? context_->skin->getStyleIndex(name) : -1; };
    top = H - 10 - H / 16, bottom = H - 10;
    cancel_ = addButton(gui, recti(W / 7, top, 2 * W / 7, bottom), window_, styleOf("redNormal"), L"Cancel");
    help_ = addButton(gui, recti(3 * W / 7, top, 4 * W / 7, bottom), window_, -1, L"Help");
    ok_ = addButton(gui, recti(5 * W / 7, top, 6 * W / 7, bottom), window_, styleOf("greenNormal"), L"Ok");
    window_->setVisible(false);
}

// remove() takes the window and its children out of the GUI, then drop() releases the reference
// taken in the constructor. The window may be gone after the drop, so it has to come last.
FusionSettingsDialog::~FusionSettingsDialog() {
    window_->remove();
    window_->drop();
}

// Loads the boxes from the section. Of the settings only the filter flag, maxAcc and gpsK are
// changed here, and they stay changed if Cancel follows; the others change in read() after Ok.
void FusionSettingsDialog::fill(IniFile& ini, const std::string& section, FusionSettings& settings) {
    // A missing key means the filter is on; a present one turns it off only when it converts to 0.
    settings.useGpsFilter =
        ini.hasKey(section, "UseGPSFilter") ? toInt(ini.peekValue(section, "UseGPSFilter")) != 0 : true;
    settings.maxAcc = ini.hasKey(section, "MaxAcc") ? toDouble(ini.peekValue(section, "MaxAcc")) : 1.0;
    settings.gpsK = ini.hasKey(section, "gpsK") ? toDouble(ini.peekValue(section, "gpsK")) : 1.0;
    gpsFilter_->setChecked(settings.useGpsFilter);
    for (int i = 0; i < kBoxCount; ++i) {
        const Field& field = kFields[i];
        std::wstring shown;
        // These two show the number just parsed, formatted anew. The other boxes show the stored
        // text itself, so an odd spelling in the section appears as it is.
        if (i == kMaxAcc || i == kGpsK) {
            shown = ini.hasKey(section, field.key) ? toWString(settings.*field.value) : field.dialogDefault;
        } else {
            shown = ini.hasKey(section, field.key) ? toWide(ini.peekValue(section, field.key)) : field.dialogDefault;
        }
        boxes_[i]->setText(shown.c_str());
    }
    // A stored mode outside the list falls back to the first entry: with three modes, 3 and -1
    // both select 0.
    const s32 mode = ini.hasKey(section, "lmodeSelected") ? toInt(ini.peekValue(section, "lmodeSelected")) : 0;
    mode_->setSelected(mode >= 0 && mode < static_cast<s32>(mode_->getItemCount()) ? mode : 0);
}

// Stops at the first box with a fault, in the order of the Box enum, and shows one message for it,
// so several faults are reported one Ok at a time.
bool FusionSettingsDialog::boxesHoldNumbers() const {
    for (irr::gui::IGUIEditBox* box : boxes_) {
        double value = 0.0;
        const NumberFault fault = readNumberBox(box, value);
        if (fault == NumberFault::kNone) continue;
        auto* message = new CMBox(context_->device, numberFaultMessage(fault, numberRangeOf(box)).c_str(), L"Ok",
                                  nullptr, -1, -1, true, 0.5f, 0.3f);
        if (context_->screen) context_->screen->addTopElement(message);
        return false;
    }
    return true;
}

// Does not report bad text, so run() calls it only after boxesHoldNumbers() has accepted every
// box.
void FusionSettingsDialog::read(FusionSettings& settings) const {
    settings.timeout = wideStringToInt(boxes_[kTimeout]->getText());
    for (int i = 0; i < kBoxCount; ++i) {
        if (kFields[i].value) settings.*kFields[i].value = wideStringToDouble(boxes_[i]->getText());
    }
    settings.useGpsFilter = gpsFilter_->isChecked();
    // A combo box without a selection reports a negative index, which is taken as the first mode.
    settings.lmodeSelected = mode_->getSelected() < 0 ? 0 : mode_->getSelected();
}

// Writes the timeout, the twelve table entries, the filter flag and the mode: fifteen keys. It
// changes only the store in memory.
void FusionSettingsDialog::write(IniFile& ini, const std::string& section, const FusionSettings& settings) {
    ini.setValue(section, "timeout", intToString(settings.timeout));
    for (const Field& field : kFields) {
        if (field.value) ini.setValue(section, field.key, doubleToString(settings.*field.value));
    }
    ini.setValue(section, "UseGPSFilter", settings.useGpsFilter ? "1" : "0");
    ini.setValue(section, "lmodeSelected", intToString(settings.lmodeSelected));
}

// Returns true only after Ok with valid boxes; otherwise the section is left as it was. The
// section is read anew at each call, so edits dropped by Cancel do not come back.
bool FusionSettingsDialog::run(IniFile& ini, const std::string& section, FusionSettings& settings) {
    irr::gui::IGUIEnvironment* gui = context_->device->getGUIEnvironment();
    fill(ini, section, settings);
    window_->setVisible(true);
    gui->getRootGUIElement()->bringToFront(window_);

    enum { kOpen, kAccepted, kCancelled } state = kOpen;
    ModalLoop loop(*context_, ModalLoopStyle{});
    loop.setBackTarget(cancel_);
    // Holds the window at full screen size, whatever moved it since the last pass.
    loop.beforeEvents = [this] { window_->setRelativePosition(recti(0, 0, width_, height_)); };
    loop.onEvent = [&](const irr::SEvent& event) {
        // The first decision stands: once Ok or Cancel has set the state, further events of the
        // same pass cannot reverse it.
        if (event.EventType != irr::EET_GUI_EVENT || state != kOpen) return;
        const irr::gui::IGUIElement* caller = event.GUIEvent.Caller;
        if (event.GUIEvent.EventType == irr::gui::EGET_CHECKBOX_CHANGED && caller == gpsFilter_) {
            // Switches the limit's box with the filter. A disabled box is still checked, read and
            // saved like the others.
            boxes_[kMaxAcc]->setEnabled(gpsFilter_->isChecked());
        } else if (event.GUIEvent.EventType == irr::gui::EGET_BUTTON_CLICKED) {
            if (caller == ok_) {
                // With a faulty box the state stays kOpen, so the pilot can correct the number and
                // press Ok again.
                if (boxesHoldNumbers()) state = kAccepted;
            } else if (caller == cancel_) {
                state = kCancelled;
            } else if (caller == help_ && context_->screen) {
                context_->screen->showHelp(kHelpPage);
            }
        }
    };
    loop.run([&] { return state != kOpen; });
    window_->setVisible(false);
    // If the loop ended because the device stopped, the state is still kOpen, which counts as a
    // Cancel.
    if (state != kAccepted) return false;
    read(settings);
    write(ini, section, settings);
    return true;
}

}  // namespace altivue
