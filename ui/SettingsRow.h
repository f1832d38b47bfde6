#pragma once
// One row of a settings dialog: the ini key it edits, its label, its default text and its kind. Kept apart
// from the dialog so that factories can describe their rows without the GUI.

#include <cstdint>
#include <string>

namespace altivue {

// Row kinds, numbered as stored per row.
enum SettingsRowType : std::uint32_t {
    kIntegerRow = 0,
    kDecimalRow = 1,
    kTextRow = 2,
    kCheckBoxRow = 3,
    kInfoRow = 4,
    kChartElementRow = 5,
    kChoiceRow = 6,
    kColorRGBRow = 7,
    kColorRGBARow = 8,
};

// The default text means, by kind: the value shown when the section lacks the key (integer, decimal, text,
// check box); the text shown after the label and written back (info); nothing (chart element); the choices
// separated by ';' (choice list); the colour as up to four decimal components "R,G,B[,A]" (colours).
struct SettingRow {
    std::string key;
    std::string label;
    std::string defaultText;
    SettingsRowType type;
};

}  // namespace altivue
