#pragma once
// The rows of a factory's settings dialog: ini key, label, default text and row kind, written once and used
// both by the loader (a key that is missing or empty takes the row's default) and by the dialog.

#include <string>
#include <vector>

#include "ui/SettingsRow.h"

namespace altivue {

class IniFile;

// The help page of the forwarding and replay settings dialogs.
constexpr const char* kForwardingHelpPage = "Forwarding.hti";

// The section's value of the row's key, or the row's default when the key is missing or empty. Nothing is
// created in the store.
std::string settingOrDefault(IniFile& ini, const std::string& section, const SettingRow& row);
// Writes every row into the section: its stored value, or its default when there is none. This is what the
// dialog's Ok writes when the user changes nothing.
void writeSettingRows(IniFile& ini, const std::string& section, const std::vector<SettingRow>& rows);

}  // namespace altivue
