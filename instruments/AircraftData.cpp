/*
 * Turns one aircraft profile into ini keys and back, checks its speeds and runs its edit form. One
 * table of speed keys and member pointers drives loading, saving and checking, so they agree on
 * names and fields. Editing goes through the store: the profile's values are written to its
 * section, the dialog works on that section, and an accepted form is read back. Checklists travel
 * only through the full load and save, as counted entries with their items joined into one value.
 */
#include "instruments/AircraftData.h"

#include "instruments/CheckListPanel.h"

#include "core/IniFile.h"
#include "core/Text.h"
#include "instruments/InstrumentContext.h"
#include "ui/SettingsDialog.h"

namespace altivue {

namespace {

constexpr const char* kAircraftDataHelp = "AircraftData.hti";
// Between the items of a stored checklist.
constexpr char kItemSeparator = '|';

// The speed keys in their stored order, with the profile's fields.
struct SpeedKey {
    const char* key;
    int AircraftData::*field;
};
// Also the order in which checkSpeeds reports: the first speed out of range is the one named. A
// speed left out here would be neither loaded, saved nor range checked.
const SpeedKey kSpeedKeys[] = {
    {"Vso", &AircraftData::Vso}, {"Vs", &AircraftData::Vs},   {"Vfe", &AircraftData::Vfe},
    {"Vno", &AircraftData::Vno}, {"Vne", &AircraftData::Vne}, {"Vsse", &AircraftData::Vsse},
    {"Vbe", &AircraftData::Vbe}, {"Vbg", &AircraftData::Vbg},
};

// The first column must match the keys of loadValues and saveValues; the form's check asks for
// each speed's text by the same key.
const std::vector<SettingRow> kEditRows = {
    {"Name", "Aircraft name:", "", kTextRow},
    {"Vso", "Vso (stall speed in landing config; lower end of white arc) [kt]:", "", kIntegerRow},
    {"Vs", "Vs (normal stall speed; lower end of green arc) [kt]:", "", kIntegerRow},
    {"Vfe", "Vfe (max. flap extended speed; upper end of white arc) [kt]:", "", kIntegerRow},
    {"Vno", "Vno (max. structural cruising speed; lower end of yellow arc) [kt]:", "", kIntegerRow},
    {"Vne", "Vne (never exceed speed; red line) [kt]:", "", kIntegerRow},
    {"Vsse", "Vsse (safe single engine speed; -1 if n/A; blue line) [kt]:", "", kIntegerRow},
    {"Vbe", "Vbe (minimum sink speed) [kt]:", "", kIntegerRow},
    {"Vbg", "Vbg (best glide speed) [kt]:", "", kIntegerRow},
    {"inverseGlideRatio", "Inverse Glide Ratio (= 1/GlideRatio):", "", kDecimalRow},
};

std::string checklistKey(int index) {
    return "L" + std::to_string(index);
}

// Name, speeds and glide ratio (not the checklists) from the section.
void loadValues(AircraftData& profile, IniFile& ini, const std::string& section) {
    profile.name = ini.getValue(section, "Name");
    for (const SpeedKey& speed : kSpeedKeys) profile.*speed.field = toInt(ini.getValue(section, speed.key));
    profile.inverseGlideRatio = toDouble(ini.getValue(section, "inverseGlideRatio"));
}

void saveValues(const AircraftData& profile, IniFile& ini, const std::string& section) {
    ini.setValue(section, "Name", profile.name);
    for (const SpeedKey& speed : kSpeedKeys) ini.setValue(section, speed.key, intToString(profile.*speed.field));
    ini.setValue(section, "inverseGlideRatio", doubleToString(profile.inverseGlideRatio));
}

}  // namespace

// Empty items are kept, so positions do not shift: "a||b" gives "a", "" and "b", and "a|" gives
// "a" and "".
std::vector<std::string> splitChecklistItems(const std::string& value) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = value.find(kItemSeparator, start);
        if (end == std::string::npos) {
            items.push_back(value.substr(start));
            return items;
        }
        items.push_back(value.substr(start, end - start));
        start = end + 1;
    }
}

void AircraftData::load(IniFile& ini, const std::string& section) {
    loadValues(*this, ini, section);
    const int count = toInt(ini.getValue(section, "ListCount"));
    // A zero or negative count leaves no checklists, and the loop below then does not run.
    // Assigning fresh ones also drops the lists of an earlier load.
    checklists.assign(count > 0 ? static_cast<std::size_t>(count) : 0, Checklist{});
    for (int j = 0; j < count; ++j) {
        Checklist& list = checklists[static_cast<std::size_t>(j)];
        list.name = ini.getValue(section, checklistKey(j) + ".Name");
        list.items = splitChecklistItems(ini.getValue(section, checklistKey(j)));
    }
}

void AircraftData::save(IniFile& ini, const std::string& section) const {
    saveValues(*this, ini, section);
    // load reads no further than this count, so keys left in the section by a longer list are
    // ignored.
    ini.setValue(section, "ListCount", intToString(static_cast<std::int32_t>(checklists.size())));
    for (std::size_t j = 0; j < checklists.size(); ++j) {
        const std::string key = checklistKey(static_cast<int>(j));
        ini.setValue(section, key + ".Name", checklists[j].name);
        // The separator goes before each item but the first: items a and b give "a|b".
        std::string joined;
        for (std::size_t i = 0; i < checklists[j].items.size(); ++i)
            joined += (i ? std::string(1, kItemSeparator) : std::string()) + checklists[j].items[i];
        ini.setValue(section, key, joined);
    }
}

std::wstring AircraftData::checkSpeeds() const {
    const std::wstring limit = intToWideString(kMaxSpeed);
    for (const SpeedKey& speed : kSpeedKeys) {
        const int value = this->*speed.field;
        // Only these three may be -1; zero is refused for every speed. They take no part in the
        // order checks below.
        const bool optional = speed.field == &AircraftData::Vsse || speed.field == &AircraftData::Vbe ||
                              speed.field == &AircraftData::Vbg;
        if ((value < 1 && !(optional && value == kNotAvailable)) || value > kMaxSpeed)
            return toWide(speed.key) + L" must lie between 1 and " + limit + L" kt" + (optional ? L" (or -1)." : L".");
    }
    // The default profile passes both checks: 55 <= 58 < 145 < 200 here, and 55 < 105 <= 200
    // below.
    if (!(Vso <= Vs && Vs < Vno && Vno < Vne)) return L"The speeds must rise in this order: Vso <= Vs < Vno < Vne.";
    if (!(Vso < Vfe && Vfe <= Vne)) return L"Vfe must lie above Vso and not above Vne.";
    return L"";
}

bool AircraftData::edit(InstrumentContext* context, IniFile& ini, const std::string& section) {
    // The form shows this profile's own values, whatever the section held before (a deleted profile's).
    saveValues(*this, ini, section);
    SettingsLoopStyle style;
    style.updateSensors = true;
    // Works on a scratch profile, so a refused entry never reaches this one. Unreadable text
    // becomes 0 and fails the range check; the name and glide ratio are not checked.
    const auto check = [](const std::function<std::string(const std::string&)>& textOf) {
        AircraftData typed;
        for (const SpeedKey& speed : kSpeedKeys) typed.*speed.field = toInt(textOf(speed.key));
        const std::wstring refusal = typed.checkSpeeds();
        return refusal.empty() ? refusal : L"Error: " + refusal;
    };
    if (!runSettingsDialog(context, ini, section, kEditRows, kAircraftDataHelp, style, check)) return false;
    loadValues(*this, ini, section);
    return true;
}

// The pointer goes into the vector, so adding or removing a checklist can leave it dangling; ask
// again by index afterwards.
Checklist* AircraftData::getChecklist(int index) {
    return index >= 0 && index < getChecklistCount() ? &checklists[static_cast<std::size_t>(index)] : nullptr;
}

int AircraftData::addChecklist() {
    checklists.emplace_back();
    return getChecklistCount() - 1;
}

// Later checklists move down by one index. An index out of range is ignored.
void AircraftData::removeChecklist(int index) {
    if (index >= 0 && index < getChecklistCount()) checklists.erase(checklists.begin() + index);
}

bool AircraftData::editChecklist(InstrumentContext* context, int index) {
    Checklist* checklist = getChecklist(index);
    return checklist && runChecklistEditor(context, *checklist);
}

}  // namespace altivue
