#pragma once
// The aircraft profiles of data/aircrafts.ini, the current aircraft and the non-modal aircraft dialog that
// lists, edits, adds and deletes profiles. Readers use getCurrentIndex, getAircraft and getCount only.

#include "instruments/AircraftData.h"

#include <irrlicht.h>

#include <memory>
#include <string>
#include <vector>

namespace altivue {

class InstrumentContext;
class CMBox;
class IniFile;

class AircraftManager {
public:
    // Builds the hidden dialog and reads the file.
    explicit AircraftManager(InstrumentContext* context);
    ~AircraftManager();
    AircraftManager(const AircraftManager&) = delete;
    AircraftManager& operator=(const AircraftManager&) = delete;

    // Replaces the profiles with those of the in-memory store; the combo box lists them.
    void load();
    // Writes every profile into a fresh store and the store to the file. A failed write is not reported.
    void save();
    int getCount() const { return static_cast<int>(profiles_.size()); }
    // Null when the index is out of range.
    AircraftData* getAircraft(int index) const;
    // The stored index, not kept in range.
    int getCurrentIndex() const { return currentIndex_; }
    // Grows whenever profiles are loaded, added, removed or renamed: views of the list compare it.
    unsigned getRevision() const { return revision_; }
    // Takes the profile, lists and selects it and makes it current; returns its index.
    int addAircraft(AircraftData* profile);
    // For a valid index: takes the profile out of the list and the combo box (the caller deletes it) and
    // selects the first entry when any remain.
    std::unique_ptr<AircraftData> removeAircraft(int index);

    // Shows the dialog, focused, with the current profile selected when it is in range.
    void show();
    bool isVisible() const;
    // Every queued input event after the screen manager has seen it; never consumes one.
    void onEvent(const irr::SEvent& event);

    irr::gui::IGUIWindow* getWindow() const { return window_; }
    irr::gui::IGUIComboBox* getComboBox() const { return comboBox_; }
    irr::gui::IGUIButton* getButton(const wchar_t* caption) const;

private:
    void build();
    void refillComboBox();
    void onDelete();
    void onEdit();
    void onNew();
    void onCancel();
    void onOk();

    InstrumentContext* context_;
    std::string path_;
    std::unique_ptr<IniFile> store_;
    std::vector<std::unique_ptr<AircraftData>> profiles_;
    unsigned revision_ = 0;
    int currentIndex_ = -1;
    irr::gui::IGUIElement* shield_ = nullptr;  // holds the window; created with a reference, dropped last
    irr::gui::IGUIWindow* window_ = nullptr;   // grabbed: valid until the destructor
    irr::gui::IGUIComboBox* comboBox_ = nullptr;
    std::vector<irr::gui::IGUIButton*> buttons_;
    CMBox* pendingDelete_ = nullptr;  // the question whose answer deletes the selected profile
};

}  // namespace altivue
