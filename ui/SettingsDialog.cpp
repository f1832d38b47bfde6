/*
 * Builds a full-screen, scrolling form from a list of row descriptions and keeps it open until the
 * user accepts or cancels. loadValues creates the row elements, fills them from a section of the
 * ini data and shows the window; from then on onEvent drives everything, handing events to the
 * colour picker while a colour row is being edited. The row descriptions and their state are
 * parallel lists, and the slot an element occupies in its row's state decides how its events are
 * understood. Closing removes the row elements, so values have to be written before that.
 * runSettingsDialog wraps this in a modal loop and reports whether Ok was pressed.
 */
#include "ui/SettingsDialog.h"

#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/ColorPickerDialog.h"
#include "ui/ComboBox.h"
#include "ui/EditKind.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/InputSystem.h"
#include "ui/ModalLoop.h"
#include "ui/Skin.h"
#include "ui/UiContext.h"

#include <algorithm>
#include <cstdlib>

namespace altivue {

using namespace irr;
using namespace irr::gui;

namespace {

constexpr double kRowFraction = 0.0625;  // a row is a sixteenth of the screen high
constexpr std::int32_t kSearchLimit = 10;
constexpr u32 kPickerStartColor = 0xffffffff;
const char* const kListTexture = "media/white.png";
// Room for the position that a chart element row adds to its label.
const wchar_t* const kPositionSample = L"xxx\xb0 N xxx\xb0 E ";

// These rows keep their edit box in the primary slot and have their typing checked. The search box
// of a chart element row is handled separately and does not count here.
bool isEditRow(SettingsRowType type) {
    return type == kIntegerRow || type == kDecimalRow || type == kTextRow;
}

bool isColorRow(SettingsRowType type) {
    return type == kColorRGBRow || type == kColorRGBARow;
}

// The result is used as the edit box's element id. Any type other than the two numeric ones falls
// to STRING_EDIT, so call it for edit rows only.
s32 editKind(SettingsRowType type) {
    return type == kIntegerRow ? INT_EDIT : type == kDecimalRow ? DOUBLE_EDIT : STRING_EDIT;
}

// The pieces between ';', each kept as it is: a text ending in ';' has an empty last choice.
std::vector<std::string> cutChoices(const std::string& text) {
    std::vector<std::string> choices;
    std::size_t start = 0;
    for (std::size_t cut = text.find(';'); cut != std::string::npos; cut = text.find(';', start)) {
        choices.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
    // What follows the last ';' is added even when empty, so an empty text yields one empty choice
    // and not an empty list.
    choices.push_back(text.substr(start));
    return choices;
}

// Rounds to whole degrees and shows the sign as a letter, with longitude in X and latitude in Y:
// latitude -12.6 and longitude 170.4 read "13 S  170 E".
std::wstring positionText(const Vector2d& position) {
    const double latitude = foldLatitude(position.Y);
    const double longitude = wrap180(position.X);
    return toWide(intToString(static_cast<std::int32_t>(std::abs(latitude) + 0.5)) + (latitude >= 0 ? " N  " : " S  ") +
                  intToString(static_cast<std::int32_t>(std::abs(longitude) + 0.5)) + (longitude >= 0 ? " E" : " W"));
}

}  // namespace

// Creates the parts that last as long as the dialog and leaves the window hidden; the rows come
// later, in loadValues. `rowState_` takes its size from the member `rows_`, because the parameter
// has been moved from, so `rows_` must stay declared before it.
SettingsDialog::SettingsDialog(UiContext* context, std::string section, std::vector<SettingRow> rows,
                               std::string helpPage)
    : context_(context),
      environment_(context->device->getGUIEnvironment()),
      driver_(context->device->getVideoDriver()),
      section_(std::move(section)),
      rows_(std::move(rows)),
      rowState_(rows_.size()),
      helpPage_(std::move(helpPage)) {
    const core::dimension2du screen = driver_->getScreenSize();
    screenWidth_ = static_cast<s32>(screen.Width);
    screenHeight_ = static_cast<s32>(screen.Height);
    const s32 W = screenWidth_;
    const s32 H = screenHeight_;
    colorPicker_ = std::make_unique<ColorPickerDialog>(context_, kPickerStartColor);

    windowRect_ = core::recti(0, 0, W, H);
    window_ = environment_->addWindow(windowRect_, false, L"", nullptr, -1);
    // The dialog's own reference keeps the window object alive even if the environment lets go of
    // it; the destructor drops it.
    window_->grab();
    window_->getCloseButton()->setVisible(false);
    window_->setDrawTitlebar(false);

    // On a screen 800 high the buttons run from 800 - 10 - 50 = 740 to 790.
    const s32 buttonTop = static_cast<s32>(H - 10 - H * kRowFraction);
    const auto styleOf = [this](const char* name) { return context_->skin ? context_->skin->getStyleIndex(name) : -1; };
    cancelButton_ = addButton(environment_, core::recti(W / 7, buttonTop, 2 * W / 7, H - 10), window_,
                              styleOf("redNormal"), L"Cancel");
    if (!helpPage_.empty())
        helpButton_ =
            addButton(environment_, core::recti(3 * W / 7, buttonTop, 4 * W / 7, H - 10), window_, -1, L"Help");
    okButton_ = addButton(environment_, core::recti(5 * W / 7, buttonTop, 6 * W / 7, H - 10), window_,
                          styleOf("greenNormal"), L"Ok");

    // Leaves a gap of 10 pixels above the buttons: 800 - 20 - 50 = 730 on a screen 800 high.
    listBottom_ = static_cast<s32>(H - 20 - H * kRowFraction);
    listArea_ = environment_->addImage(core::recti(10, 10, W - 10, listBottom_), window_, -1, nullptr, false);
    listArea_->setImage(driver_->getTexture(context_->getFullPath(kListTexture).c_str()));
    listArea_->setScaleImage(true);
    // The list area is W - 20 wide, and its last 15 pixels belong to the scroll bar, which leaves
    // W - 35 for the rows.
    rowWidth_ = W - 35;
    visibleHeight_ = listBottom_ - 10;
    scrollBar_ =
        environment_->addScrollBar(false, core::recti(rowWidth_, 0, rowWidth_ + 15, visibleHeight_), listArea_, -1);
    scrollBar_->setSmallStep(1);
    scrollBar_->setMin(0);
    scrollBar_->setMax(getRowCount());
    window_->setVisible(false);
}

SettingsDialog::~SettingsDialog() {
    colorPicker_.reset();
    removeRows();
    // The back target is cleared only while it is still this dialog's button, so that a target set
    // by someone else survives.
    if (context_->eventReceiver && context_->eventReceiver->getBackTarget() == cancelButton_)
        context_->eventReceiver->setBackTarget(nullptr);
    // remove takes the window and its children out of the GUI; drop then gives up the reference
    // taken in the constructor. Neither replaces the other.
    window_->remove();
    window_->drop();
}

// Opens the dialog, and can be called again since buildRows starts by removing old rows. Only a
// pointer to `ini` is kept, so the object must outlive the time the dialog is open.
void SettingsDialog::loadValues(IniFile& ini) {
    buildRows();
    colorRow_ = -1;
    dragging_ = false;
    listArea_->setColor(environment_->getSkin()->getColor(EGDC_EDITABLE));
    okPressed_ = false;
    ini_ = &ini;
    window_->setVisible(true);
    context_->eventReceiver->setBackTarget(cancelButton_);
    window_->setRelativePosition(windowRect_);
    environment_->setFocus(window_);
    // Comes last because it needs both the elements made by buildRows and the `ini_` pointer.
    fillRows();
}

// Measures the labels to find a common column width, creates the elements of each row, then sets
// the scroll bar to the height that does not fit. Values are left to fillRows.
void SettingsDialog::buildRows() {
    removeRows();
    const s32 H = screenHeight_;
    IGUIFont* font = environment_->getSkin()->getFont();
    s32 widest = 0;
    for (const SettingRow& row : rows_) {
        if (!font) break;
        s32 width = static_cast<s32>(font->getDimension(toWide(row.label).c_str()).Width);
        if (row.type == kChartElementRow) width += static_cast<s32>(font->getDimension(kPositionSample).Width);
        widest = std::max(widest, width);
    }
    // A very long label may take at most three quarters of the row width, which keeps room for the
    // field beside it. Without a font the column is 0 wide.
    const s32 labelWidth = std::min(widest, static_cast<s32>(rowWidth_ * 0.75));
    // The rows use 95 percent of the width, centred: with a row width of 965, half is 458, so they
    // run from 482 - 458 = 24 to 940.
    const s32 half = static_cast<s32>(rowWidth_ * 0.95) / 2;
    const s32 left = rowWidth_ / 2 - half;
    const s32 right = rowWidth_ / 2 + half;
    const double rowHeight = H * kRowFraction;
    const s32 comboRowHeight = static_cast<s32>(H / 16);

    const auto addLabel = [&](const SettingRow& row, s32 top, s32 bottom) {
        IGUIStaticText* label = environment_->addStaticText(
            toWide(row.label).c_str(), core::recti(left, top, left + labelWidth, bottom), false, false, listArea_, -1);
        label->setTextAlignment(EGUIA_LOWERRIGHT, EGUIA_CENTER);
        return label;
    };

    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const SettingRow& row = rows_[i];
        Row& state = rowState_[i];
        // Starts from a clean state, so search results and the chosen element of an earlier
        // opening do not carry over. The old elements were already removed above.
        state = Row();
        // Rows are 5 pixels apart: on a screen 800 high the first starts at 5 and ends at 55, the
        // second starts at 10 + 50 = 60.
        const s32 top = static_cast<s32>(5.0 * (i + 1) + H * static_cast<double>(i) * kRowFraction);
        const s32 bottom = static_cast<s32>(top + rowHeight);
        // Keeps the unscrolled position, from which scrollTo works out where the row goes.
        state.top = top;
        // The slots are a contract with onGuiEvent: it looks for edit boxes and colour buttons in
        // primary, the search box in secondary and the list of matches in tertiary. An element put
        // in another slot would have its events ignored.
        switch (row.type) {
            case kIntegerRow:
            case kDecimalRow:
            case kTextRow:
                state.secondary = addLabel(row, top, bottom);
                state.primary = environment_->addEditBox(L"", core::recti(left + labelWidth, top, right, bottom), true,
                                                         listArea_, editKind(row.type));
                break;
            case kCheckBoxRow:
                state.primary = environment_->addCheckBox(false, core::recti(left, top, right, bottom), listArea_, -1,
                                                          toWide(row.label).c_str());
                break;
            case kInfoRow: {
                IGUIStaticText* info =
                    environment_->addStaticText(toWide(row.label + row.defaultText).c_str(),
                                                core::recti(left, top, right, bottom), false, false, listArea_, -1);
                info->setTextAlignment(EGUIA_CENTER, EGUIA_CENTER);
                state.primary = info;
                break;
            }
            case kChartElementRow: {
                state.primary = addLabel(row, top, bottom);
                const s32 c = left + labelWidth;
                // The space right of the label is halved, with 10 pixels left free between the
                // search box and the list of matches.
                const double m = c + (right - c) * 0.5;
                state.secondary = environment_->addEditBox(L"", core::recti(c, top, static_cast<s32>(m - 5), bottom),
                                                           true, listArea_, DESTINATION_EDIT);
                ComboBox* matches =
                    addComboBox(environment_, core::recti(static_cast<s32>(m + 5), top, right, bottom), listArea_, -1);
                setComboRowHeight(matches, comboRowHeight);
                state.tertiary = matches;
                break;
            }
            case kChoiceRow: {
                state.secondary = addLabel(row, top, bottom);
                ComboBox* choices =
                    addComboBox(environment_, core::recti(left + labelWidth, top, right, bottom), listArea_, -1);
                setComboRowHeight(choices, comboRowHeight);
                // For this row type the default text holds the list of choices, separated by ';',
                // and not a value.
                for (const std::string& choice : cutChoices(row.defaultText)) choices->addItem(toWide(choice).c_str());
                state.primary = choices;
                break;
            }
            case kColorRGBRow:
            case kColorRGBARow:
                state.primary = addButton(
                    environment_,
                    core::recti(static_cast<s32>(rowWidth_ * 0.25), top, static_cast<s32>(rowWidth_ * 0.75), bottom),
                    listArea_, -1, toWide(row.label).c_str());
                break;
        }
    }

    const s32 count = getRowCount();
    // The pixels of content that do not fit. With 20 rows on a screen 800 high, 100 + 1000 - 720 =
    // 380; when everything fits, the maximum keeps it at 0.
    scrollRange_ = static_cast<s32>(std::max(0.0, 5.0 * count + H * count * kRowFraction - visibleHeight_));
    if (scrollRange_ < 1) {
        scrollBar_->setEnabled(false);
    } else {
        scrollBar_->setEnabled(true);
        scrollBar_->setMin(0);
        // With the maximum set to the range, one unit of the scroll bar is one pixel of content.
        scrollBar_->setMax(scrollRange_);
        scrollBar_->setLargeStep(static_cast<s32>(H * kRowFraction));
        scrollBar_->setSmallStep(1);
        scrollBar_->setPos(0);
    }
}

// Clears the pointers along with the elements, so a second call does nothing and findRow cannot
// match an element that is gone.
void SettingsDialog::removeRows() {
    for (Row& state : rowState_)
        for (IGUIElement** element : {&state.primary, &state.secondary, &state.tertiary})
            if (*element) {
                (*element)->remove();
                *element = nullptr;
            }
}

void SettingsDialog::fillRows() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const SettingRow& row = rows_[i];
        Row& state = rowState_[i];
        const bool stored = ini_->hasKey(section_, row.key);
        // The default stands in only when the key is absent; a key stored with an empty value
        // counts as stored and leaves the field empty.
        const std::string value = stored ? ini_->getValue(section_, row.key) : row.defaultText;
        // Gives onEditChanged a text to return to if the very first edit is refused.
        state.lastValidText = toWide(value);
        switch (row.type) {
            case kIntegerRow:
            case kDecimalRow:
            case kTextRow:
                state.primary->setText(state.lastValidText.c_str());
                break;
            case kCheckBoxRow:
                static_cast<IGUICheckBox*>(state.primary)->setChecked(toInt(value) != 0);
                break;
            case kChartElementRow:
                // The row starts at the element stored in the section, so Ok without a new choice keeps it.
                if (stored && !value.empty()) chooseElement(static_cast<int>(i), toInt(value));
                break;
            case kChoiceRow: {
                auto* choices = static_cast<IGUIComboBox*>(state.primary);
                // -1 leaves nothing selected. That happens for a stored value that is not among
                // the choices, and also when nothing is stored and there are several choices, as
                // the whole list then matches no single item.
                s32 match = -1;
                for (u32 item = 0; item < choices->getItemCount() && match < 0; ++item)
                    if (toNarrow(choices->getItem(item)) == value) match = static_cast<s32>(item);
                choices->setSelected(match);
                break;
            }
            default:
                break;
        }
    }
}

// The row elements hold what the user entered and are gone after this call, so anything needed
// from them has to be read first.
void SettingsDialog::close() {
    window_->setVisible(false);
    removeRows();
    if (context_->eventReceiver->getBackTarget() == cancelButton_) context_->eventReceiver->setBackTarget(nullptr);
}

void SettingsDialog::onEvent(const SEvent& event) {
    // Done at each event so that the window goes back to its place if the user has dragged it.
    window_->setRelativePosition(windowRect_);
    // While a colour is being edited the picker gets the events alone and the rows beneath do not
    // react. Once it has closed itself, closeColorPicker ends that state.
    if (colorRow_ >= 0) {
        colorPicker_->onEvent(event);
        if (!colorPicker_->isOpen()) closeColorPicker();
        return;
    }
    if (!isOpen()) return;
    if (event.EventType == EET_MOUSE_INPUT_EVENT) {
        // With the focus on a combo box or its list, the mouse is choosing an entry; treating that
        // as a drag would scroll the rows underneath.
        const IGUIElement* focus = environment_->getFocus();
        const bool dropDownOpen =
            focus && (focus->getType() == EGUIET_LIST_BOX || focus->getType() == EGUIET_COMBO_BOX);
        if (!dropDownOpen) onMouseEvent(event.MouseInput);
    } else if (event.EventType == EET_GUI_EVENT) {
        onGuiEvent(event.GUIEvent);
    }
}

void SettingsDialog::onMouseEvent(const SEvent::SMouseInput& mouse) {
    // These are screen coordinates. The right limit, 10 + (W - 35), ends where the scroll bar
    // begins, so dragging the bar itself does not also start a drag of the list.
    const bool inList = mouse.X >= 10 && mouse.X <= screenWidth_ - 25 && mouse.Y >= 10 && mouse.Y <= listBottom_;
    switch (mouse.Event) {
        case EMIE_LMOUSE_PRESSED_DOWN:
            if (inList) {
                dragging_ = true;
                dragStartY_ = mouse.Y;
                dragStartPos_ = scrollBar_->getPos();
            }
            break;
        case EMIE_LMOUSE_LEFT_UP:
            dragging_ = false;
            break;
        case EMIE_MOUSE_MOVED:
            if (dragging_ && inList) {
                // The content follows the pointer: pressed at y 400 with the bar at 100 and moved
                // up to y 350, the position becomes 100 + 400 - 350 = 150.
                s32 position = dragStartPos_ + dragStartY_ - mouse.Y;
                // A real drag takes the focus from an edit box being typed in; a small one leaves it.
                if (std::abs(position - dragStartPos_) >= screenHeight_ * kRowFraction) environment_->setFocus(window_);
                position = core::clamp(position, scrollBar_->getMin(), scrollBar_->getMax());
                scrollBar_->setPos(position);
                // Setting the position from code sends no event, so the change is announced by
                // hand; onGuiEvent answers it with scrollTo, just as for the bar itself.
                SEvent changed{};
                changed.EventType = EET_GUI_EVENT;
                changed.GUIEvent.Caller = scrollBar_;
                changed.GUIEvent.Element = nullptr;
                changed.GUIEvent.EventType = EGET_SCROLL_BAR_CHANGED;
                context_->device->postEventFromUser(changed);
            }
            break;
        default:
            break;
    }
}

int SettingsDialog::findRow(const IGUIElement* element, IGUIElement* Row::*slot) const {
    // Unused slots are null, so without this test a null caller would match the first row that
    // lacks an element in that slot.
    if (!element) return -1;
    for (std::size_t i = 0; i < rowState_.size(); ++i)
        if (rowState_[i].*slot == element) return static_cast<int>(i);
    return -1;
}

void SettingsDialog::onGuiEvent(const SEvent::SGUIEvent& event) {
    const IGUIElement* caller = event.Caller;
    switch (event.EventType) {
        case EGET_EDITBOX_CHANGED: {
            // Finding the caller is not enough: other row types keep other elements in the same
            // slot, so the row's type is checked as well.
            const int edited = findRow(caller, &Row::primary);
            if (edited >= 0 && isEditRow(rows_[static_cast<std::size_t>(edited)].type)) onEditChanged(edited);
            const int searched = findRow(caller, &Row::secondary);
            if (searched >= 0 && rows_[static_cast<std::size_t>(searched)].type == kChartElementRow)
                searchElements(searched);
            break;
        }
        case EGET_COMBO_BOX_CHANGED: {
            const int row = findRow(caller, &Row::tertiary);
            if (row < 0) break;
            Row& state = rowState_[static_cast<std::size_t>(row)];
            const s32 selected = static_cast<IGUIComboBox*>(state.tertiary)->getSelected();
            // A list showing just the stored element has no search results behind it, so picking
            // its line changes nothing.
            if (state.searchResults.empty() || selected < 0) break;
            const std::size_t position = std::min(static_cast<std::size_t>(selected), state.searchResults.size() - 1);
            chooseElement(row, state.searchResults[position]);
            break;
        }
        case EGET_SCROLL_BAR_CHANGED:
            if (caller == scrollBar_) scrollTo(scrollBar_->getPos());
            break;
        case EGET_BUTTON_CLICKED: {
            const int row = findRow(caller, &Row::primary);
            if (row >= 0 && isColorRow(rows_[static_cast<std::size_t>(row)].type)) {
                openColorPicker(row);
            } else if (caller == okButton_) {
                // When the values are refused the dialog stays open with the user's input intact.
                if (!acceptValues()) break;
                okPressed_ = true;
                // Must come before close, which removes the elements being read.
                writeValues();
                close();
            } else if (caller == cancelButton_) {
                close();
            } else if (helpButton_ && caller == helpButton_) {
                context_->screen->showHelp(helpPage_);
            }
            break;
        }
        default:
            break;
    }
}

// Checks the whole text after each change and puts the last accepted text back when it does not
// fit the row's type: typing x after 12 in an integer row returns it to 12. Text rows accept
// everything.
void SettingsDialog::onEditChanged(int row) {
    Row& state = rowState_[static_cast<std::size_t>(row)];
    const std::wstring text = state.primary->getText();
    const std::string narrow = toNarrow(text);
    const SettingsRowType type = rows_[static_cast<std::size_t>(row)].type;
    const bool valid = type == kIntegerRow ? isInteger(narrow) : type == kDecimalRow ? isDecimal(narrow) : true;
    if (valid)
        state.lastValidText = text;
    else
        state.primary->setText(state.lastValidText.c_str());
}

void SettingsDialog::searchElements(int row) {
    Row& state = rowState_[static_cast<std::size_t>(row)];
    IScreen* screen = context_->screen;
    std::vector<std::int32_t> found;
    // Without a screen the list stays empty, which also means that the loop below never uses the
    // null pointer.
    if (screen) found = screen->findChartElements(toUpper(toNarrow(state.secondary->getText())), kSearchLimit);
    // unique removes only neighbouring duplicates, so the sort has to come first.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());

    // Only elements that exist get a line, so that line k always stands for result k.
    auto* matches = static_cast<IGUIComboBox*>(state.tertiary);
    matches->clear();
    // Cleared together with the list, because a line's number is used as the index into these
    // results.
    state.searchResults.clear();
    for (std::int32_t index : found) {
        std::string name;
        double longitude = 0.0;
        double latitude = 0.0;
        if (!screen->describeChartElement(index, true, name, longitude, latitude)) continue;
        state.searchResults.push_back(index);
        matches->addItem(toWide(name).c_str());
    }
    // A search that finds nothing empties the list but leaves the previously chosen element and
    // its label in place.
    if (state.searchResults.empty()) return;
    matches->setSelected(0);
    chooseElement(row, state.searchResults.front());
}

void SettingsDialog::chooseElement(int row, std::int32_t index) {
    Row& state = rowState_[static_cast<std::size_t>(row)];
    // Set before the lookup, so an element that cannot be described at the moment is still
    // remembered as the choice; only the label and the match box stay as they were.
    state.chosenElement = index;
    std::string name;
    Vector2d position;
    if (!context_->screen || !context_->screen->describeChartElement(index, true, name, position.X, position.Y)) return;
    const std::string& label = rows_[static_cast<std::size_t>(row)].label;
    // Built from the row's own label each time, so positions of earlier choices do not pile up
    // behind it.
    state.primary->setText((toWide(label) + positionText(position)).c_str());
    // A stored element shows its name in the match box until the user searches.
    auto* matches = static_cast<IGUIComboBox*>(state.tertiary);
    if (state.searchResults.empty() && matches->getItemCount() == 0) {
        matches->addItem(toWide(name).c_str());
        matches->setSelected(0);
    }
}

void SettingsDialog::scrollTo(s32 position) {
    const s32 minimum = scrollBar_->getMin();
    const s32 span = scrollBar_->getMax() - minimum;
    // Maps the bar's span onto the content's hidden pixels. After buildRows has enabled the bar
    // both are equal, so position 190 of 380 gives an offset of 190; an empty span gives 0 instead
    // of a division by zero.
    const s32 offset =
        span > 0 ? static_cast<s32>(scrollRange_ * static_cast<double>(position - minimum) / span + 0.5) : 0;
    for (const Row& state : rowState_)
        for (IGUIElement* element : {state.primary, state.secondary, state.tertiary}) {
            if (!element) continue;
            core::recti place = element->getRelativePosition();
            const s32 height = place.getHeight();
            // Starts from the stored top and not from the current place, so repeated scrolling
            // cannot add up errors. The height is carried over unchanged.
            place.UpperLeftCorner.Y = state.top - offset;
            place.LowerRightCorner.Y = state.top - offset + height;
            element->setRelativePosition(place);
        }
}

void SettingsDialog::draw() {
    if (colorRow_ >= 0) colorPicker_->draw();
}

// Expects a dialog already opened with loadValues, and returns once it has closed. The callbacks
// hold a reference to the dialog, which outlives the loop because the loop is local to this call.
bool runSettingsDialog(UiContext* context, SettingsDialog& dialog, const SettingsLoopStyle& style) {
    ModalLoopStyle loopStyle;
    loopStyle.clearColor = style.clearColor;
    loopStyle.updateSensors = style.updateSensors;
    ModalLoop loop(*context, loopStyle);
    loop.onEvent = [&dialog](const SEvent& event) {
        // Events that still arrive after the dialog has closed are dropped, since its row elements
        // no longer exist.
        if (dialog.isOpen()) dialog.onEvent(event);
    };
    loop.drawOver = [&dialog] { dialog.draw(); };
    loop.run([&dialog] { return !dialog.isOpen(); });
    return dialog.wasOkPressed();
}

// The complete cycle in one call: the dialog exists only for its duration, and its destructor
// takes the window away. The validator is set before the dialog opens, so it is in place for the
// first press of Ok.
bool runSettingsDialog(UiContext* context, IniFile& ini, const std::string& section, std::vector<SettingRow> rows,
                       const std::string& helpPage, const SettingsLoopStyle& style,
                       SettingsDialog::Validator validator) {
    SettingsDialog dialog(context, section, std::move(rows), helpPage);
    dialog.setValidator(std::move(validator));
    dialog.loadValues(ini);
    return runSettingsDialog(context, dialog, style);
}

}  // namespace altivue
