#pragma once
// The one generic editor for settings kept as keys of one section of an ini store: a full-screen,
// scrollable list of typed rows (integer, decimal, text, check box, info, chart element, choice list, RGB
// and RGBA colour) with Cancel, Help and Ok. It checks typed numbers while the user edits and on Ok writes
// every row back as text; Cancel writes nothing. It owns no loop: its caller runs a modal loop around it
// (runSettingsDialog below does so) and hands it every event.

#include "ui/SettingsRow.h"

#include <irrlicht.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altivue {

class UiContext;
class ColorPickerDialog;
class IniFile;

class SettingsDialog {
public:
    // Builds the hidden window with its buttons; an empty help page gives no Help button. The rows are
    // built by each loadValues.
    SettingsDialog(UiContext* context, std::string section, std::vector<SettingRow> rows, std::string helpPage);
    // Removes the window with everything in it from the GUI.
    ~SettingsDialog();
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    // Builds the rows, fills them from the section of the store (a missing key shows the row's default)
    // and shows the dialog, with Cancel as the back target. The store must outlive the showing.
    void loadValues(IniFile& ini);
    // Checks the typed values when Ok is pressed, reading each row's text by its key; a message refuses them:
    // it is shown in a box and the dialog stays open. Empty accepts.
    using Validator = std::function<std::wstring(const std::function<std::string(const std::string& key)>& textOf)>;
    void setValidator(Validator validator) { validator_ = std::move(validator); }

    // Every event the caller's loop pops goes here.
    void onEvent(const irr::SEvent& event);
    bool isOpen() const { return window_->isVisible(); }
    // The colour picker's preview while it is open; called each frame after the GUI is drawn.
    void draw();
    // True when Ok closed the dialog; the section then holds the new values.
    bool wasOkPressed() const { return okPressed_; }

    // For the owner's loop and for tests.
    int getRowCount() const { return static_cast<int>(rows_.size()); }
    const std::string& getSection() const { return section_; }
    irr::gui::IGUIWindow* getWindow() const { return window_; }
    irr::gui::IGUIImage* getListArea() const { return listArea_; }
    irr::gui::IGUIScrollBar* getScrollBar() const { return scrollBar_; }
    irr::gui::IGUIButton* getOkButton() const { return okButton_; }
    irr::gui::IGUIButton* getCancelButton() const { return cancelButton_; }
    irr::gui::IGUIButton* getHelpButton() const { return helpButton_; }
    ColorPickerDialog& getColorPicker() const { return *colorPicker_; }
    // The value element of a row: edit box (integer, decimal, text), check box, static text (info), label
    // text (chart element), combo box (choice list) or button (colours); null before loadValues.
    irr::gui::IGUIElement* getPrimaryElement(int row) const { return rowElements(row).primary; }
    // The label (integer, decimal, text, choice list) or the search edit box (chart element).
    irr::gui::IGUIElement* getSecondaryElement(int row) const { return rowElements(row).secondary; }
    // The match combo box of a chart element row.
    irr::gui::IGUIElement* getTertiaryElement(int row) const { return rowElements(row).tertiary; }
    irr::s32 getScrollRange() const { return scrollRange_; }
    // The chosen global element index of a chart element row; empty while none is chosen.
    std::optional<std::int32_t> getChosenElement(int row) const { return rowElements(row).chosenElement; }

private:
    struct Row {
        irr::gui::IGUIElement* primary = nullptr;
        irr::gui::IGUIElement* secondary = nullptr;
        irr::gui::IGUIElement* tertiary = nullptr;
        irr::s32 top = 0;
        std::wstring lastValidText;
        // Chart element rows: the stored or chosen element, and the indices the last search found.
        std::optional<std::int32_t> chosenElement;
        std::vector<std::int32_t> searchResults;
        // Colour rows: the colour taken from the picker, written only by Ok.
        std::optional<irr::u32> pickedColor;
    };

    const Row& rowElements(int row) const { return rowState_[static_cast<std::size_t>(row)]; }
    void buildRows();
    void removeRows();
    void fillRows();
    void close();
    void onMouseEvent(const irr::SEvent::SMouseInput& mouse);
    void onGuiEvent(const irr::SEvent::SGUIEvent& event);
    void onEditChanged(int row);
    void searchElements(int row);
    void chooseElement(int row, std::int32_t index);
    void scrollTo(irr::s32 position);
    void openColorPicker(int row);
    void closeColorPicker();
    void setRowsEnabled(bool enabled);
    irr::u32 storedColor(int row) const;
    void writeValues();
    int findRow(const irr::gui::IGUIElement* element, irr::gui::IGUIElement* Row::*slot) const;

    UiContext* context_;  // not owned
    irr::gui::IGUIEnvironment* environment_;
    irr::video::IVideoDriver* driver_;
    std::string section_;
    std::vector<SettingRow> rows_;
    std::vector<Row> rowState_;
    std::string helpPage_;
    irr::s32 screenWidth_;
    irr::s32 screenHeight_;
    irr::s32 rowWidth_;
    irr::s32 visibleHeight_;
    irr::s32 listBottom_;
    irr::s32 scrollRange_ = 0;
    bool okPressed_ = false;
    irr::core::recti windowRect_;
    irr::gui::IGUIWindow* window_ = nullptr;  // grabbed: stays valid until the destructor
    irr::gui::IGUIImage* listArea_ = nullptr;
    irr::gui::IGUIScrollBar* scrollBar_ = nullptr;
    irr::gui::IGUIButton* cancelButton_ = nullptr;
    irr::gui::IGUIButton* helpButton_ = nullptr;
    irr::gui::IGUIButton* okButton_ = nullptr;
    std::unique_ptr<ColorPickerDialog> colorPicker_;
    int colorRow_ = -1;  // the row whose colour the picker edits; -1 while it is closed
    bool dragging_ = false;
    irr::s32 dragStartY_ = 0;
    irr::s32 dragStartPos_ = 0;
    IniFile* ini_ = nullptr;  // not owned; set by loadValues
    Validator validator_;
    // The typed values pass the validator (true without one); a refusal is shown.
    bool acceptValues();
};

// How a modal loop around a settings dialog runs its frames.
struct SettingsLoopStyle {
    irr::video::SColor clearColor{0xff808080};
    // Runs the sensor manager's per-frame update before the events of each pass, so sensors and forwarders
    // keep working while the dialog is open.
    bool updateSensors = false;
};

// The modal loop around an open dialog: runs the device once, then, while the dialog is open, each pass
// (sensor update when asked) hands every queued event to the screen manager and then to the dialog, waits
// while the application is inactive, draws the GUI, the dialog's picker, the overlay and the input methods,
// and runs the device. True when Ok closed the dialog; false after Cancel or when the device stopped.
bool runSettingsDialog(UiContext* context, SettingsDialog& dialog, const SettingsLoopStyle& style);
// Builds a dialog over the section with these rows, fills it from the store and runs it modally; a validator,
// when given, checks the values before Ok takes them.
bool runSettingsDialog(UiContext* context, IniFile& ini, const std::string& section, std::vector<SettingRow> rows,
                       const std::string& helpPage, const SettingsLoopStyle& style,
                       SettingsDialog::Validator validator = nullptr);

}  // namespace altivue
