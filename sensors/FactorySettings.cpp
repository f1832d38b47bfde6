/*
 * Looks up dialog rows in an ini section with their defaults as fallback; writing goes through the
 * same lookup, so stored values are kept and gaps filled.
 */
#include "sensors/FactorySettings.h"

#include "core/IniFile.h"

namespace altivue {

std::string settingOrDefault(IniFile& ini, const std::string& section, const SettingRow& row) {
    if (!ini.hasKey(section, row.key)) return row.defaultText;
    std::string value = ini.getValue(section, row.key);
    return value.empty() ? std::string(row.defaultText) : value;
}

void writeSettingRows(IniFile& ini, const std::string& section, const std::vector<SettingRow>& rows) {
    for (const SettingRow& row : rows) ini.setValue(section, row.key, settingOrDefault(ini, section, row));
}

}  // namespace altivue
