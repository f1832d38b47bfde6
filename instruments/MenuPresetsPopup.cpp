/*
 * Builds the popup that offers the optimized settings and carries out the user's choice. The
 * buttons live in a DialogLayout parsed from embedded text and are found by preset index.
 * showOptimizedSettings raises presetsPending_ and sets the check box; choosePreset hands the
 * choice to the screen, hides the popup and lowers the flag. buildPresetsPopup has to run before
 * the other methods, as they reach through presetsLayout_.
 */
#include "instruments/Menu.h"

#include "core/IniFile.h"
#include "instruments/InstrumentContext.h"
#include "ui/DialogLayout.h"
#include "ui/IScreen.h"

namespace altivue {

namespace {

using irr::core::recti;

// Indexed by preset number, so 0 is default and 4 is ifrhigh. Each string must equal an Id in
// kPresetsLayout, since getPresetButton looks the button up by it.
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

}  // namespace

void Menu::buildPresetsPopup() {
    IniFile layout;
    layout.parseText(kPresetsLayout);
    // Leaves out the bottom sixteenth of the height: at 800 barTop is 750, and the rectangle asked
    // for ends at 562, three quarters of that.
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

irr::gui::IGUIButton* Menu::getPresetButton(int preset) const {
    if (preset < 0 || preset >= kPresetCount) return nullptr;
    return static_cast<irr::gui::IGUIButton*>(presetsLayout_->getElement(kPresetIds[preset]));
}

irr::gui::IGUICheckBox* Menu::getRememberBox() const {
    return static_cast<irr::gui::IGUICheckBox*>(presetsLayout_->getElement("remember"));
}

void Menu::showOptimizedSettings(bool remember) {
    presetsPending_ = true;
    getRememberBox()->setChecked(remember);
}

void Menu::choosePreset(int preset) {
    IScreen* screen = context_->screen;
    if (screen) {
        // kPresetCount is one past the last index, so without the check mark the saved value names
        // no preset. The chosen one is still applied.
        screen->savePreset(getRememberBox()->isChecked() ? preset : kPresetCount);
        screen->applyPreset(preset);
    }
    hidePopup(kPresetsPopup);
    presetsPending_ = false;
}

}  // namespace altivue
