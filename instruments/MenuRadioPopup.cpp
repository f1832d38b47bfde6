/*
 * Lets the user set the NAV frequency and what the connected radios are used for. openRadioPopup
 * reads the channels back from the RadioClient, fills the widgets and remembers their content in
 * openedFrequency_ and openedUsage_. applyRadioSettings compares against that snapshot, converts
 * the typed MHz to Hz and sends what makeRadioCommands returns. That function works on its
 * arguments alone and either fills the command list or sets an error text. buildRadioPopup must
 * come first, because it creates the widgets the others use.
 */
#include "instruments/Menu.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "sensors/RadioClient.h"
#include "sensors/SensorManager.h"
#include "ui/DialogLayout.h"

#include <cmath>

namespace altivue {

namespace {

using irr::core::recti;

const wchar_t* const kNoRadios = L"Error: No radios connected.";
const wchar_t* const kNoRadio = L"Error: No radio available.";
const wchar_t* const kInvalidLocalizer = L"Error: Invalid localizer frequency.";
const wchar_t* const kNotEnoughRadios = L"Error: Probably not enough radios available.";

// The position in the list box is used directly as the usage number, so this order has to match
// the kRadio... constants that makeRadioCommands switches on.
const wchar_t* const kRadioUsages[Menu::kRadioUsageCount] = {L"Off", L"ADS-B", L"ILS (LOC+GS)", L"ADS-B + LOC", L"LOC"};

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

}  // namespace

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

// Derives the usage from the channel types, which carry the same numbers as the modes sent later:
// 0 off, 1 ADS-B, 2 localizer, 3 glide slope.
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
    // With a single radio the second type reads as 0, so channel 1 is not queried.
    const std::uint32_t t1 = n >= 2 ? radio->getChannelType(1) : 0;
    // The second channel decides first: 3 means ILS and 2 means ADS-B + LOC, whatever the first
    // one does. With the second off or absent the first decides. Other pairs, such as a second
    // channel of type 1, keep the Off selected above.
    if (n >= 2 && t1 == 3)
        radioUsage_->setSelected(kRadioIls);
    else if (n >= 2 && t1 == 2)
        radioUsage_->setSelected(kRadioAdsbLoc);
    else if (n < 2 || t1 == 0)
        radioUsage_->setSelected(t0 == 2 ? kRadioLoc : t0 == 1 ? kRadioAdsb : kRadioOff);
    // Takes the frequency from the channel tuned to the localizer, so 109500000 Hz appears as
    // 109.5 MHz. If there is none, hz stays 0 and the box keeps its earlier text.
    std::uint64_t hz = 0;
    if (t0 == 2)
        hz = radio->getChannelValue(0);
    else if (n >= 2 && t1 == 2)
        hz = radio->getChannelValue(1);
    if (hz != 0) radioFrequency_->setText(toWide(formatNumber(3, static_cast<double>(hz) / 1000000.0)).c_str());
    // Taken after the widgets are filled, so that opening and closing the popup without an edit
    // sends nothing.
    openedFrequency_ = radioFrequency_->getText();
    openedUsage_ = radioUsage_->getSelected();
}

// Returns one command per channel, or an empty list with *error set. The caller has to test the
// error before sending.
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
            // With one radio the list stays empty, which the check after the switch turns into
            // kNotEnoughRadios.
            if (channels < 2) break;
            // The glide slope lookup takes 32 bits. A larger frequency would be cut to a different
            // one by the cast, so it counts as invalid here.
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
    // Continues after the channels already used. LOC with three radios gives modes 2, 0, 0 on
    // channels 0, 1, 2; for Off the list starts empty, so all channels get mode 0.
    for (std::uint32_t i = static_cast<std::uint32_t>(first.size()); i < channels; ++i)
        commands.push_back({static_cast<std::uint8_t>(i), 0, frequency});
    return commands;
}

void Menu::applyRadioSettings() {
    // The box keeps what it had unless the user changed the frequency or the usage.
    if (openedFrequency_ == radioFrequency_->getText() && openedUsage_ == radioUsage_->getSelected()) return;
    // Updated before the checks below, so a rejected entry is reported once and not again until
    // the user changes something.
    openedFrequency_ = radioFrequency_->getText();
    openedUsage_ = radioUsage_->getSelected();
    const double mhz = wideStringToDouble(radioFrequency_->getText());
    // Rounding absorbs the binary error of the product before the cast cuts off the fraction.
    const double hz = std::round(mhz * 1000000.0);
    // The limit keeps the cast within 64 bits; zero, negative, NaN and oversized input all become
    // 0.
    const std::uint64_t frequency = hz > 0 && hz < 1e18 ? static_cast<std::uint64_t>(hz) : 0;
    RadioClient* radio = context_->sensorManager ? context_->sensorManager->getRadioClient() : nullptr;
    const wchar_t* error = nullptr;
    const std::vector<RadioCommand> commands =
        makeRadioCommands(radioUsage_->getSelected(), frequency, radio ? radio->getChannelCount() : 0, &error);
    if (error) {
        inform(error, 0.5f, 0.25f);
        return;
    }
    // radio is not null here: without one the channel count was 0, which produced an error above.
    for (const RadioCommand& command : commands) radio->sendCommand(command.channel, command.mode, command.value);
}

}  // namespace altivue
