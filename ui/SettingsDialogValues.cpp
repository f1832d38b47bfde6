// The settings dialog's values: stored colours, the colour picker, and accepting and writing the rows.

#include "ui/SettingsDialog.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "ui/CMBox.h"
#include "ui/ColorPickerDialog.h"
#include "ui/EventReceiver.h"
#include "ui/NumberBox.h"
#include "ui/UiContext.h"

#include <algorithm>

namespace altivue {

using namespace irr;
using namespace irr::gui;

namespace {

// The two arrays go index by index: component c of a row is stored under its key plus suffix c and
// sits at shift c of a 0xAARRGGBB value. Alpha stands last, so that a loop over the first three
// covers a colour without it.
const char* const kComponentSuffixes[4] = {".R", ".G", ".B", ".A"};
constexpr u32 kComponentShifts[4] = {16, 8, 0, 24};

// The components "R,G,B[,A]" of a default colour; a missing one reads as "0".
std::vector<std::string> defaultComponents(const std::string& text) {
    std::vector<std::string> components = split(text, ',');
    // Cuts surplus components and pads missing ones with empty strings, which the loop turns into
    // "0". Callers may therefore index 0 to 3 without a check: "255,128" gives "255", "128", "0",
    // "0".
    components.resize(4);
    for (std::string& component : components)
        if (component.empty()) component = "0";
    return components;
}

}  // namespace

// A colour taken from the picker wins, since it is not in the store yet. Otherwise each component
// is looked up by itself and falls back to its own default, so a partly stored colour still works.
// Needs ini_, so loadValues must have run.
u32 SettingsDialog::storedColor(int row) const {
    const SettingRow& setting = rows_[static_cast<std::size_t>(row)];
    const Row& state = rowState_[static_cast<std::size_t>(row)];
    if (state.pickedColor) return *state.pickedColor;
    std::vector<std::string> components = defaultComponents(setting.defaultText);
    for (int c = 0; c < 4; ++c) {
        const std::string key = setting.key + kComponentSuffixes[c];
        if (ini_->hasKey(section_, key)) components[static_cast<std::size_t>(c)] = ini_->getValue(section_, key);
    }
    // Alpha needs no mask because the shift by 24 pushes its higher bits out. The others are
    // masked so that a value above 255 cannot spill into its neighbour: 300 & 0xff is 44.
    u32 color = static_cast<u32>(toInt(components[3])) << 24;
    for (int c = 0; c < 3; ++c)
        color |= (static_cast<u32>(toInt(components[static_cast<std::size_t>(c)])) & 0xffu) << kComponentShifts[c];
    return color;
}

// The row is remembered because closeColorPicker needs it to know where the accepted colour
// belongs. The rows stay disabled until then, so no value changes beneath the picker.
void SettingsDialog::openColorPicker(int row) {
    colorPicker_->setColor(storedColor(row));
    colorPicker_->open(rows_[static_cast<std::size_t>(row)].type == kColorRGBARow);
    colorRow_ = row;
    setRowsEnabled(false);
}

void SettingsDialog::closeColorPicker() {
    context_->eventReceiver->setBackTarget(cancelButton_);
    // The colour waits for Ok, so that Cancel leaves the store as it was.
    if (colorPicker_->wasAccepted())
        rowState_[static_cast<std::size_t>(colorRow_)].pickedColor = colorPicker_->getColor();
    setRowsEnabled(true);
    // Reset last: the index is still needed above to store the colour.
    colorRow_ = -1;
}

void SettingsDialog::setRowsEnabled(bool enabled) {
    for (const Row& state : rowState_)
        for (IGUIElement* element : {state.primary, state.secondary, state.tertiary})
            if (element) element->setEnabled(enabled);
}

// Number boxes are checked before the validator runs, so it is not asked while a number is
// incomplete. The first refusal ends the check, which shows one message at a time.
bool SettingsDialog::acceptValues() {
    // A number row takes only a complete number: what typing left half done (empty, "-") is no value to store.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& state = rowState_[i];
        if ((rows_[i].type != kIntegerRow && rows_[i].type != kDecimalRow) || !isNumberBox(state.primary)) continue;
        double value = 0.0;
        const NumberFault fault = readNumberBox(state.primary, value);
        if (fault == NumberFault::kNone) continue;
        // A row without a default is optional (a chart element's runway ends, say): left empty it stores none.
        if (fault == NumberFault::kEmpty && rows_[i].defaultText.empty()) continue;
        const std::wstring refusal =
            toWide(trim(rows_[i].label)) + L" " + numberFaultMessage(fault, numberRangeOf(state.primary));
        new CMBox(context_->device, refusal.c_str(), L"Ok", nullptr, -1, -1, true, 0.6f, 0.4f);
        return false;
    }
    if (!validator_) return true;
    // The validator sees the texts as they stand in the elements, not the stored values. The first
    // row with the key answers; an unknown key, or a row without an element, reads as an empty
    // string.
    const std::wstring refusal = validator_([this](const std::string& key) {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].key == key && rowState_[i].primary) return toNarrow(rowState_[i].primary->getText());
        return std::string();
    });
    if (refusal.empty()) return true;
    new CMBox(context_->device, refusal.c_str(), L"Ok", nullptr, -1, -1, true, 0.6f, 0.4f);
    return false;
}

void SettingsDialog::writeValues() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const SettingRow& row = rows_[i];
        const Row& state = rowState_[i];
        switch (row.type) {
            case kIntegerRow:
            case kDecimalRow:
            case kTextRow:
                // Stored as typed, without reformatting; acceptValues is what checks the numbers.
                ini_->setValue(section_, row.key, toNarrow(state.primary->getText()));
                break;
            case kCheckBoxRow:
                ini_->setValue(section_, row.key, boolToString(static_cast<IGUICheckBox*>(state.primary)->isChecked()));
                break;
            case kInfoRow:
                ini_->setValue(section_, row.key, row.defaultText);
                break;
            case kChartElementRow:
                // Nothing stored and nothing chosen: no element is made up.
                if (state.chosenElement) ini_->setValue(section_, row.key, intToString(*state.chosenElement));
                break;
            case kChoiceRow: {
                // Without a match or a choice of the user the stored value stays as it was.
                const auto* choices = static_cast<IGUIComboBox*>(state.primary);
                // The selection is -1 while no item is selected, and must not reach getItem as an
                // unsigned index.
                if (choices->getSelected() >= 0)
                    ini_->setValue(section_, row.key,
                                   toNarrow(choices->getItem(static_cast<u32>(choices->getSelected()))));
                break;
            }
            case kColorRGBRow:
            case kColorRGBARow: {
                // A picked colour replaces all four components, alpha included, for both colour
                // kinds. 0x80ff4000 is written as .R 255, .G 64, .B 0 and .A 128.
                if (state.pickedColor) {
                    for (int c = 0; c < 4; ++c)
                        ini_->setValue(section_, row.key + kComponentSuffixes[c],
                                       uintToString((*state.pickedColor >> kComponentShifts[c]) & 0xffu));
                    break;
                }
                // Without a pick only missing keys are filled from the default, so components
                // already stored keep their exact text. A row without alpha gets no .A key here.
                const std::vector<std::string> components = defaultComponents(row.defaultText);
                const int written = row.type == kColorRGBARow ? 4 : 3;
                for (int c = 0; c < written; ++c) {
                    const std::string key = row.key + kComponentSuffixes[c];
                    if (!ini_->hasKey(section_, key))
                        ini_->setValue(section_, key, components[static_cast<std::size_t>(c)]);
                }
                break;
            }
        }
    }
}

}  // namespace altivue
