/*
 * Builds the setup popup and runs the two actions that replace the sensor configuration file.
 * runGeneralSetup edits it in a dialog and saves it, while restoreStandardConfig has the screen
 * write the default one. Both then reload the sensors and the input colour from the new values and
 * finally ask the screen for a rebuild. The file must be written before that request, as the
 * rebuild reads it.
 */
#include "instruments/Menu.h"

#include "core/IniFile.h"
#include "instruments/InstrumentContext.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/FontSet.h"
#include "ui/IScreen.h"
#include "ui/InputSystem.h"
#include "ui/SettingsDialog.h"

namespace altivue {

namespace {

using irr::core::recti;

const irr::video::SColor kDialogGrey(0xff808080);
const char* const kFontsFile = "media/font/fonts.ini";
const char* const kGeneralSetupHelp = "GeneralSetup.hti";
const wchar_t* const kPleaseWait = L"Please wait...";

// Table order is the order of the rows, and id is the slot in buttons_ that receives the button.
const struct {
    Menu::PopupButton id;
    const wchar_t* caption;
} kSetupEntries[] = {
    {Menu::kSensorSetupEntry, L"Sensor Setup"},         {Menu::kPanelSetupEntry, L"Panel Setup"},
    {Menu::kAircraftSetupEntry, L"Aircraft Setup"},     {Menu::kGeneralSetupEntry, L"General Setup"},
    {Menu::kPresetsEntry, L"Apply optimized settings"}, {Menu::kRestoreEntry, L"Restore Standard Config"},
};

// The section names of the font list, joined as the choices of the font row.
std::string fontChoices(irr::IrrlichtDevice* device) {
    IniFile fonts;
    readIniFile(device->getFileSystem(), kFontsFile, fonts);
    std::string choices;
    for (const auto& section : fonts.getSections()) {
        // A section without a name would add an empty choice. Sections "", "a" and "b" give "a;b".
        if (section.first.empty()) continue;
        if (!choices.empty()) choices += ";";
        choices += section.first;
    }
    return choices;
}

}  // namespace

void Menu::buildSetupPopup() {
    const irr::s32 width = static_cast<irr::s32>(0.3 * width_ + 20);
    // For a 480 by 800 screen, width is 164, c is 345 and d is -115, so the popup spans 158 to 322
    // across and 113 to 457 down. Its centre thus lies a third of its height above that of the
    // screen.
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

bool Menu::runGeneralSetup() {
    const std::string path = context_->getFullPath(kSensorConfigFile);
    IniFile ini(path);
    // The first field is the key in the unnamed section of the file. Choice rows list their
    // options separated by semicolons; each units option bundles altitude, distance and speed.
    const std::vector<SettingRow> rows = {
        {"terrainDetailLevel", "Terrain Detail Level: ", "LOW;MEDIUM;HIGH", kChoiceRow},
        {"blacklist", "Irrelevant airspace blacklist: ", "", kTextRow},
        {"showPopups", "Show Popups if the sensor data quality is getting worse", "0", kCheckBoxRow},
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
    // On false nothing is saved, and the sensors keep running with their present configuration.
    if (!runSettingsDialog(context_, ini, "", rows, kGeneralSetupHelp, style)) return false;

    context_->waitWhileInactive();
    context_->showMessageScreen(kPleaseWait);
    ini.save(path);
    if (SensorManager* sensors = context_->sensorManager.get()) {
        // Cleared first, so that sensors of the old configuration do not remain beside the newly
        // loaded ones.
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
    // If there is no screen or the write fails, the running configuration stays as it is.
    if (!screen || !screen->writeDefaultConfig()) return;
    // Opened after the default file is written, so that it reads the new values.
    IniFile ini(context_->getFullPath(kSensorConfigFile));
    // Loading can take a while; calling run() between the steps keeps the window's events
    // processed.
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
