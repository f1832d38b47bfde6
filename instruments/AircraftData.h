#pragma once
// One aircraft profile of data/aircrafts.ini: name, V-speeds in knots, glide ratio and checklists.

#include <string>
#include <vector>

namespace altivue {

class InstrumentContext;
class IniFile;

struct Checklist {
    std::string name;
    std::vector<std::string> items;
};

class AircraftData {
public:
    // A speed of this value (or anything not above zero) is not available.
    static constexpr int kNotAvailable = -1;

    // A new profile: "new aircraft" with the default speeds.
    AircraftData() = default;
    // A profile read from the section.
    AircraftData(IniFile& ini, const std::string& section) { load(ini, section); }

    // Reads the section; missing or unreadable numbers read as 0.
    void load(IniFile& ini, const std::string& section);
    // Writes every key of the profile into the section.
    void save(IniFile& ini, const std::string& section) const;
    // The edit form over the section of the store: opens with this profile's own values; on Ok the profile
    // takes the ten values from the section (its checklists stay) and the result is true.
    bool edit(InstrumentContext* context, IniFile& ini, const std::string& section);

    // The highest speed a profile may give (knots): above every light aircraft's and glider's Vne.
    static constexpr int kMaxSpeed = 500;
    // Why the speeds cannot be an aircraft's (empty when they can): each within 1 to kMaxSpeed knots (Vsse,
    // Vbe and Vbg may be -1, not available), Vso <= Vs < Vno < Vne, Vso < Vfe <= Vne.
    std::wstring checkSpeeds() const;

    int getChecklistCount() const { return static_cast<int>(checklists.size()); }
    Checklist* getChecklist(int index);
    // Appends an empty checklist and returns its index.
    int addChecklist();
    void removeChecklist(int index);
    // The checklist editor over checklist `index`: true when closed with Ok; false at once for no checklist.
    bool editChecklist(InstrumentContext* context, int index);

    std::string name = "new aircraft";
    int Vso = 55;
    int Vs = 58;
    int Vfe = 105;
    int Vno = 145;
    int Vne = 200;
    int Vsse = kNotAvailable;
    int Vbe = kNotAvailable;
    int Vbg = kNotAvailable;
    double inverseGlideRatio = -1.0;
    std::vector<Checklist> checklists;
};

// The items of a stored checklist value: split at every '|', the text after the last one always an item.
std::vector<std::string> splitChecklistItems(const std::string& value);

}  // namespace altivue
