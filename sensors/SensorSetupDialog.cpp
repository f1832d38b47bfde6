/*
 * Lays out and runs a modal window in which an in-memory copy of the sensor configuration is
 * edited. run loads the copy into ini_, fills the lists and passes GUI events through onGuiEvent
 * to the handlers, which change ini_ and the lists together. They rest on one numbering: entry i
 * of the sensor list and of the routing choice is section S<i>, entry 0 is the null sensor, and
 * the routing keys hold these same numbers. ini_ exists only during run, so the handlers depend on
 * being called from its loop. done_ ends the loop, and result_ decides whether rebuild applies the
 * copy.
 */
#include "sensors/SensorSetupDialog.h"

#include <cstdio>

#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/ISensor.h"
#include "sensors/SensorContext.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/CMBox.h"
#include "ui/ComboBox.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/InputSystem.h"
#include "ui/ModalLoop.h"
#include "ui/Skin.h"

namespace altivue {

using irr::s32;
using irr::core::recti;

namespace {

// Fills entry 0 of both sensor lists. It has no section of its own to edit, so the handlers treat
// index 0 apart from the configured sensors.
const wchar_t* const kNullSensorName = L"NullSensor";
const char* const kSimpleTextPrefix = "actual sensor data source:\n";
const char* const kSeeAdvancedSetup = "actual sensor data source:\nsee advanced Setup";
const wchar_t* const kNotSupported = L"Data Type not supported by selected sensor.";
const wchar_t* const kPleaseWait = L"Please wait...";
const irr::video::SColor kDialogGrey(0xff808080);
constexpr s32 kSaveErrorLevel = 3;
constexpr s32 kSaveErrorMs = 5000;

std::string panelSection(std::int32_t index) {
    return "P" + intToString(index);
}

// A number from the store without creating the key: lookups of sections that may not exist must not
// leave empty sections and keys behind in the saved file. Absent reads as 0, as with every key here.
std::int32_t readInt(const IniFile& ini, const std::string& section, const std::string& key) {
    return toInt(ini.peekValue(section, key));
}

std::wstring wide(const std::string& text) {
    return toWide(text);
}

}  // namespace

// The screen size is read once, here. Layout and the window rectangle that run sets again on each
// pass both use these stored numbers, so a later change of the screen size does not reach the
// dialog.
SensorSetupDialog::SensorSetupDialog(SensorManager& manager, SensorContext& context)
    : manager_(manager),
      context_(context),
      device_(context.device),
      gui_(context.device->getGUIEnvironment()),
      driver_(context.device->getVideoDriver()) {
    const irr::core::dimension2du size = driver_->getScreenSize();
    width_ = static_cast<s32>(size.Width);
    height_ = static_cast<s32>(size.Height);
    build();
}

SensorSetupDialog::~SensorSetupDialog() {
    // The other elements are children of the window and leave the GUI with it, so the pointers in
    // elements_ need no removal of their own.
    if (window_) window_->remove();
}

// Positions are fractions of the screen size plus fixed gaps in pixels. With a height of 480, a
// list row is 480 / 16 = 30 high, the lists start at 30 + 15 = 45, and the source list ends at
// 0.6875 * 480 - 20 = 310, five pixels above the Add button, which spans 315 to 345.
void SensorSetupDialog::build() {
    const s32 W = width_;
    const s32 H = height_;
    const double w = W;
    const double h = H;
    // int(...) of the layout: products and quotients in real numbers, truncated toward zero.
    auto at = [](double value) { return static_cast<s32>(value); };
    const s32 rowHeight = at(h / 16);
    const s32 top = at(h / 16 + 15);

    window_ = gui_->addWindow(recti(0, 0, W - 1, H - 1), false, L"", nullptr, -1);
    window_->getCloseButton()->setVisible(false);
    window_->setDrawTitlebar(false);

    // The helpers register what they create in elements_, which setSetupMode and onButton index
    // without a null test. An element added to the enum therefore has to be created here before
    // either of them uses it.
    auto addText = [&](Element element, const wchar_t* text, const recti& rect, bool centred) {
        irr::gui::IGUIStaticText* label = gui_->addStaticText(text, rect, false, true, window_, -1, false);
        if (centred) label->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
        elements_[element] = label;
        return label;
    };
    auto addList = [&](Element element, const recti& rect) {
        irr::gui::IGUIListBox* list = gui_->addListBox(rect, window_, -1, true);
        list->setItemHeight(rowHeight);
        elements_[element] = list;
        return list;
    };
    auto addPlainButton = [&](Element element, const wchar_t* text, const recti& rect, s32 id = -1) {
        elements_[element] = addButton(gui_, rect, window_, id, text);
    };
    const Skin* skin = context_.skin;
    // Without a skin the id is -1, the same as for a button that asks for no special style.
    auto styleIndex = [&](const char* name) { return skin ? skin->getStyleIndex(name) : -1; };

    // Sources, on the left.
    const s32 leftRight = at(0.3 * w - 2);
    addText(kSourceHeading, L"available sensor data sources:", recti(5, 10, leftRight, at(h / 16 + 10)), true);
    sourceList_ = addList(kSourceList, recti(5, top, leftRight, at(0.6875 * h - 20)));
    addPlainButton(kAddButton, L"Add", recti(5, at(0.6875 * h - 15), leftRight, at(0.75 * h - 15)));
    // Use takes the very rectangle of Add. setSetupMode shows only one of the two at a time, so
    // they never compete for a click.
    addPlainButton(kUseButton, L"Use", recti(5, at(0.6875 * h - 15), leftRight, at(0.75 * h - 15)));

    // Configured sensors, in the middle.
    const s32 middleLeft = at(0.3 * w + 3);
    const s32 middleRight = at(0.6 * w - 2);
    addText(kSensorHeading, L"actual sensor data sources:", recti(middleLeft, 10, middleRight, at(h / 16 + 10)), false);
    sensorList_ = addList(kSensorList, recti(middleLeft, top, middleRight, at(0.6875 * h - 20)));
    addPlainButton(kRemoveButton, L"Remove", recti(middleLeft, at(0.6875 * h - 15), middleRight, at(0.75 * h - 15)));
    addPlainButton(kEditButton, L"Edit", recti(middleLeft, at(0.75 * h - 10), middleRight, at(0.8125 * h - 10)));
    addPlainButton(kDefaultsButton, L"Set all possible defaults",
                   recti(middleLeft, at(0.8125 * h - 5), middleRight, at(0.875 * h - 5)));

    // Data types and their routing, on the right.
    const s32 rightLeft = at(0.7 * w + 3);
    addText(kTypeHeading, L"SensorData Types:", recti(rightLeft, 10, W - 5, at(h / 16 + 10)), false);
    typeList_ = addList(kTypeList, recti(rightLeft, top, W - 5, at(0.75 * h - 20)));
    addText(kRoutingHeading, L"default Sensor:", recti(rightLeft, at(0.75 * h - 15), W - 5, at(0.8125 * h - 15)),
            false);
    routingChoice_ = addComboBox(gui_, recti(rightLeft, at(0.8125 * h - 15), W - 5, at(0.875 * h - 15)), window_);
    setComboRowHeight(routingChoice_, rowHeight);
    elements_[kRoutingChoice] = routingChoice_;

    // The simple mode's column, on the right.
    const s32 simpleLeft = at(0.7 * w - 5);
    // This column overlaps the data type column, which works because the elements of the two modes
    // are never visible together.
    simpleText_ =
        addText(kSimpleText, wide(kSeeAdvancedSetup).c_str(), recti(simpleLeft, 10, W - 5, at(0.125 * h + 10)), true);
    addPlainButton(kSimpleEditButton, L"Edit", recti(simpleLeft, at(0.125 * h + 15), W - 5, at(0.1875 * h + 15)));
    addPlainButton(kAdvancedButton, L"Advanced Setup",
                   recti(simpleLeft, at(0.1875 * h + 20), W - 5, at(0.25 * h + 20)));

    // Bottom row.
    const s32 bottomTop = at(h - 5 - h / 16);
    // The bottom row uses integer sevenths of the width: the buttons fill the second, fourth and
    // sixth and the rest stays free. For a width of 800, Cancel runs from 114 to 228 and Help from
    // 342 to 457.
    addPlainButton(kCancelButton, L"Cancel", recti(W / 7, bottomTop, 2 * W / 7, H - 5), styleIndex("redNormal"));
    addPlainButton(kHelpButton, L"Help", recti(3 * W / 7, bottomTop, 4 * W / 7, H - 5));
    addPlainButton(kOkButton, L"Ok", recti(5 * W / 7, bottomTop, 6 * W / 7, H - 5), styleIndex("greenNormal"));

    window_->setVisible(false);
}

// Brackets the modal loop with beginSetup and endSetup on the manager's sensors, and puts back the
// back-key target that was set before. The dialog object is reused, so the state of a run is set
// anew here each time.
bool SensorSetupDialog::run() {
    for (std::int32_t i = 0; i < manager_.getSensorCount(); ++i) manager_.getSensorAt(i)->beginSetup();
    EventReceiver* receiver = context_.eventReceiver.get();
    irr::gui::IGUIElement* previousBackTarget = receiver ? receiver->getBackTarget() : nullptr;
    showAgain();
    gui_->setFocus(window_);

    // Loading the file again for each run is what makes Cancel work: the edits of an earlier
    // cancelled run went away with its copy.
    ini_ = std::make_unique<IniFile>(context_.getFullPath(kSensorConfigFile));
    fillLists();
    // A run starts in simple mode even when several sensors share the types. The common index is
    // then 0, no factory is named, and the text points to the advanced setup.
    const std::int32_t common = getCommonSensorIndex(*ini_);
    setSetupMode(true, common >= 1 ? sensorFactoryOf(common) : nullptr);
    simpleSensorIndex_ = common;
    done_ = false;
    // Stays false unless onOk saves successfully, so a loop ended by Cancel or by the device
    // stopping skips the rebuild.
    result_ = false;

    ModalLoopStyle style;
    style.clearColor = kDialogGrey;
    ModalLoop loop(context_, style);
    // The dialog's own sensor manager: the one it rebuilds.
    loop.beforeEvents = [this] {
        window_->setRelativePosition(recti(0, 0, width_ - 1, height_ - 1));
        manager_.update();
    };
    loop.onEvent = [this](const irr::SEvent& event) {
        if (event.EventType == irr::EET_GUI_EVENT) onGuiEvent(event.GUIEvent);
    };
    // Blocks here until a handler sets done_ or the loop ends by itself. The handlers run inside
    // this call, while ini_ is set.
    loop.run([this] { return done_; });

    window_->setVisible(false);
    if (receiver) receiver->setBackTarget(previousBackTarget);
    // Has to come before ini_ is released, because the sensors are loaded from that copy and not
    // from the file.
    if (result_) rebuild();
    ini_.reset();
    // The count is asked for again since rebuild may have changed the list. After a successful Ok
    // this goes over the sensors that the manager holds then.
    for (std::int32_t i = 0; i < manager_.getSensorCount(); ++i) manager_.getSensorAt(i)->endSetup();
    return result_;
}

void SensorSetupDialog::fillLists() {
    sourceList_->clear();
    // Factories are added in index order, so a position in this list can be passed straight to
    // getSensorFactory and stored as FactoryIndex.
    for (std::int32_t i = 0; i < manager_.getSensorFactoryCount(); ++i)
        sourceList_->addItem(wide(manager_.getSensorFactory(i)->getName()).c_str());

    typeList_->clear();
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        const ISensorDataFactory* factory = manager_.getSensorDataFactory(type);
        // A type without a factory keeps its place, so that list positions stay type ids.
        typeList_->addItem(factory ? wide(factory->getName()).c_str() : L"");
    }

    clearSensorEntries();
    // SensorCount includes the null sensor, so the loop starts at 1: a count of 3 means the
    // sections S1 and S2.
    const std::int32_t count = ini_->readCount("", "SensorCount", ini_->getNumberedSectionLimit("S"));
    for (std::int32_t i = 1; i < count; ++i) {
        const std::string section = sensorSection(i);
        // A section without a FactoryName still gets an entry, with an empty text. Skipping it
        // would shift the later entries away from their section numbers.
        addSensorEntry(ini_->hasKey(section, "FactoryName") ? ini_->getValue(section, "FactoryName") : "");
    }
}

void SensorSetupDialog::clearSensorEntries() {
    sensorList_->clear();
    routingChoice_->clear();
    sensorList_->addItem(kNullSensorName);
    routingChoice_->addItem(kNullSensorName);
}

// Appends to both lists at once. They must stay the same length and order, since one index is used
// for either list and for the section.
void SensorSetupDialog::addSensorEntry(const std::string& name) {
    sensorList_->addItem(wide(name).c_str());
    routingChoice_->addItem(wide(name).c_str());
}

ISensorFactory* SensorSetupDialog::sensorFactoryOf(std::int32_t index) const {
    const std::string section = sensorSection(index);
    if (!ini_ || !ini_->hasKey(section, "FactoryIndex")) return nullptr;
    return manager_.getSensorFactory(toInt(ini_->getValue(section, "FactoryIndex")));
}

// Stops at the first conflict. Routings of 0, 2, 2, 0 give 2, while 2, 0, 3 give 0 as soon as the
// 3 is read. A negative number shared by the routed types is returned as it is, which is why
// callers test for 1 or more rather than for nonzero.
std::int32_t SensorSetupDialog::getCommonSensorIndex(IniFile& ini) {
    std::int32_t common = 0;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        const std::int32_t index = readInt(ini, "", routingKey(type));
        if (index == 0) continue;
        if (common != 0 && index != common) return 0;
        common = index;
    }
    return common;
}

void SensorSetupDialog::routeTypesToSensor(IniFile& ini, const SensorManager& manager, std::int32_t sensorIndex) {
    if (sensorIndex <= 0) {
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) ini.setValue("", routingKey(type), "0");
        return;
    }
    const std::string section = sensorSection(sensorIndex);
    // A section without a FactoryIndex, or with one that yields no factory, leaves the routing as
    // it was.
    if (!ini.hasKey(section, "FactoryIndex")) return;
    const ISensorFactory* factory = manager.getSensorFactory(toInt(ini.getValue(section, "FactoryIndex")));
    if (!factory) return;
    for (std::int32_t type : factory->getTypes()) {
        // Type ids come from the factory. The range test keeps an id outside the known types from
        // writing a routing key that the dialog's loops over the types would never read or clear.
        if (type >= 0 && type < kSensorDataTypeCount) ini.setValue("", routingKey(type), intToString(sensorIndex));
    }
}

void SensorSetupDialog::assignDataTypesToSensor(IniFile& ini, std::int32_t sensorIndex) {
    routeTypesToSensor(ini, manager_, sensorIndex);
    // The routing choice shows one type only, and its stored value may just have changed.
    showRoutingOfSelectedType(ini);
}

void SensorSetupDialog::showRoutingOfSelectedType(IniFile& ini) {
    const s32 type = typeList_->getSelected();
    if (type < 0) return;
    const s32 entry = readInt(ini, "", routingKey(type));
    // A value beyond the sensors routes to the null sensor when loaded; show it that way.
    routingChoice_->setSelected(entry >= 0 && entry < static_cast<s32>(routingChoice_->getItemCount()) ? entry : 0);
}

// Only visibility and the text change here, nothing in the store. The source list and its heading,
// Cancel, Help and Ok are in neither group and stay visible in both modes.
void SensorSetupDialog::setSetupMode(bool simple, ISensorFactory* factory) {
    simpleMode_ = simple;
    for (Element element : {kAddButton, kSensorHeading, kSensorList, kRemoveButton, kEditButton, kDefaultsButton,
                            kTypeHeading, kTypeList, kRoutingHeading, kRoutingChoice})
        elements_[element]->setVisible(!simple);
    for (Element element : {kUseButton, kSimpleText, kAdvancedButton}) elements_[element]->setVisible(simple);
    // Edit needs a factory whose settings it can open, so in simple mode it is hidden when no
    // single sensor serves the routed types.
    elements_[kSimpleEditButton]->setVisible(simple && factory);
    simpleText_->setText(wide(factory ? kSimpleTextPrefix + factory->getName() : kSeeAdvancedSetup).c_str());
}

void SensorSetupDialog::hideForNestedDialog() {
    window_->setVisible(false);
}

void SensorSetupDialog::showAgain() {
    // The window was made with the sensor manager, before the menu and the panels made theirs.
    gui_->getRootGUIElement()->bringToFront(window_);
    window_->setVisible(true);
    if (context_.eventReceiver) context_.eventReceiver->setBackTarget(elements_[kCancelButton]);
}

void SensorSetupDialog::onGuiEvent(const irr::SEvent::SGUIEvent& event) {
    // Events of elements of a nested dialog or of a message box arrive here too; only ours are handled.
    if (event.Caller == typeList_ && (event.EventType == irr::gui::EGET_LISTBOX_CHANGED ||
                                      event.EventType == irr::gui::EGET_LISTBOX_SELECTED_AGAIN)) {
        showRoutingOfSelectedType(*ini_);
    } else if (event.Caller == routingChoice_ && event.EventType == irr::gui::EGET_COMBO_BOX_CHANGED) {
        onRoutingChosen();
    } else if (event.EventType == irr::gui::EGET_BUTTON_CLICKED) {
        // Clicks on foreign buttons come this way as well; onButton compares the caller with its
        // own elements and ignores the rest.
        onButton(event.Caller);
    }
}

void SensorSetupDialog::onButton(irr::gui::IGUIElement* button) {
    if (!button) return;
    if (button == elements_[kCancelButton]) {
        // result_ is still false, so run drops the edited copy without saving or rebuilding.
        done_ = true;
    } else if (button == elements_[kHelpButton]) {
        onHelp();
    } else if (button == elements_[kAddButton]) {
        onAdd();
    } else if (button == elements_[kEditButton]) {
        onEdit();
    } else if (button == elements_[kDefaultsButton]) {
        // With nothing selected the index is -1, which has the same effect as entry 0: each type
        // goes to the null sensor.
        assignDataTypesToSensor(*ini_, sensorList_->getSelected());
    } else if (button == elements_[kRemoveButton]) {
        onRemove();
    } else if (button == elements_[kOkButton]) {
        onOk();
    } else if (button == elements_[kAdvancedButton]) {
        const std::int32_t common = getCommonSensorIndex(*ini_);
        // The switch holds for this run only, as run begins in simple mode again.
        setSetupMode(false, common >= 1 ? sensorFactoryOf(common) : nullptr);
    } else if (button == elements_[kSimpleEditButton]) {
        onSimpleEdit();
    } else if (button == elements_[kUseButton]) {
        onUse();
    }
}

// The null sensor is accepted for any type; another entry needs a factory that supports the
// selected type. A refused choice does not return to the previous routing: both the display and
// the store go to 0.
void SensorSetupDialog::onRoutingChosen() {
    const s32 type = typeList_->getSelected();
    if (type < 0) return;
    const s32 entry = routingChoice_->getSelected();
    ISensorFactory* factory = entry > 0 ? sensorFactoryOf(entry) : nullptr;
    if (entry == 0 || (factory && factory->supportsType(type))) {
        ini_->setValue("", routingKey(type), intToString(entry));
        return;
    }
    routingChoice_->setSelected(0);
    ini_->setValue("", routingKey(type), "0");
    auto* box = new CMBox(device_, kNotSupported, L"Ok", nullptr, -1, -1, false, 0.5f, 0.25f);
    if (context_.screen) context_.screen->addTopElement(box);
}

void SensorSetupDialog::onAdd() {
    hideForNestedDialog();
    const s32 source = sourceList_->getSelected();
    if (ISensorFactory* factory = manager_.getSensorFactory(source)) {
        // The item count is the first free section number, because entry 0 is the null sensor:
        // with S1 and S2 present the count is 3 and the new section is S3.
        const s32 n = static_cast<s32>(sensorList_->getItemCount());
        const std::string section = sensorSection(n);
        // A false result adds no entry and writes no factory keys. SensorCount is not touched here
        // in either case; onOk writes it from the length of the list.
        if (factory->settingsDialog(*ini_, section)) {
            ini_->setValue(section, "FactoryName", factory->getName());
            ini_->setValue(section, "FactoryIndex", intToString(source));
            addSensorEntry(factory->getName());
        }
    }
    showAgain();
}

// Makes the selected source the only sensor. Its settings are edited in the next free section
// first, so that the existing sensors are given up only after the settings dialog returned true.
void SensorSetupDialog::onUse() {
    hideForNestedDialog();
    const s32 source = sourceList_->getSelected();
    ISensorFactory* factory = manager_.getSensorFactory(source);
    const s32 n = static_cast<s32>(sensorList_->getItemCount());
    const std::string section = sensorSection(n);
    if (factory && factory->settingsDialog(*ini_, section)) {
        ini_->setValue(section, "FactoryName", factory->getName());
        ini_->setValue(section, "FactoryIndex", intToString(source));
        clearSensorEntries();
        // The new sensor replaces all others as S1.
        if (n > 1) {
            for (s32 i = 0; i < n; ++i) ini_->removeSection(sensorSection(i));
            ini_->renameSection(section, sensorSection(1));
        }
        // Comes before the routing is assigned, because showRoutingOfSelectedType shows an index
        // beyond the entries as 0.
        addSensorEntry(factory->getName());
        // Routing to a sensor writes only the types its factory supports. Without this reset the
        // others would keep numbers of sensors that were just removed.
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) ini_->setValue("", routingKey(type), "0");
        assignDataTypesToSensor(*ini_, 1);
        setSetupMode(true, factory);
        // Two counts the null sensor and S1.
        ini_->setValue("", "SensorCount", "2");
        simpleSensorIndex_ = 1;
    }
    showAgain();
}

void SensorSetupDialog::onEdit() {
    hideForNestedDialog();
    const s32 index = sensorList_->getSelected();
    // Leaves out both the null sensor and the -1 of an empty selection, neither of which has
    // settings to edit.
    if (index >= 1) {
        if (ISensorFactory* factory = sensorFactoryOf(index)) factory->settingsDialog(*ini_, sensorSection(index));
    }
    showAgain();
}

void SensorSetupDialog::onSimpleEdit() {
    hideForNestedDialog();
    if (getCommonSensorIndex(*ini_) >= 1) {
        // simpleSensorIndex_ is set by run and onUse. The controls that change the routing
        // otherwise are hidden in simple mode, so it still agrees with the common index.
        if (ISensorFactory* factory = sensorFactoryOf(simpleSensorIndex_))
            factory->settingsDialog(*ini_, sensorSection(simpleSensorIndex_));
    }
    showAgain();
}

// Closes the gap so that sections, list entries and routing numbers stay aligned. Removing S2 of
// S1 to S3 renames S3 to S2; types routed to 2 go to 0, those routed to 3 go to 2, and those
// routed to 1 stay.
void SensorSetupDialog::onRemove() {
    const s32 removed = sensorList_->getSelected();
    if (removed < 1) return;
    const s32 n = static_cast<s32>(sensorList_->getItemCount());
    ini_->removeSection(sensorSection(removed));
    // Ascending order matters: each target name was freed by the removal or by the rename before
    // it.
    for (s32 j = removed + 1; j < n; ++j) ini_->renameSection(sensorSection(j), sensorSection(j - 1));
    ini_->setValue("", "SensorCount", intToString(n - 1));
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        const std::int32_t index = readInt(*ini_, "", routingKey(type));
        if (index == removed) {
            ini_->setValue("", routingKey(type), "0");
        } else if (index > removed) {
            ini_->setValue("", routingKey(type), intToString(index - 1));
        }
    }
    routingChoice_->removeItem(static_cast<irr::u32>(removed));
    sensorList_->removeItem(static_cast<irr::u32>(removed));
    // Runs after both lists have shrunk, so that the stored number is checked against the new
    // entry count.
    showRoutingOfSelectedType(*ini_);
}

void SensorSetupDialog::onHelp() {
    IScreen* screen = context_.screen;
    if (!screen) return;
    // The help window was made before this dialog's window and would lie behind it.
    hideForNestedDialog();
    screen->showHelp(kHelpPage);
    showAgain();
}

void SensorSetupDialog::onOk() {
    context_.showMessageScreen(kPleaseWait);
    // Counts the null sensor entry too, as fillLists expects when it reads the value back. This
    // also covers sensors added by onAdd.
    ini_->setValue("", "SensorCount", intToString(static_cast<std::int32_t>(sensorList_->getItemCount())));
    const std::int32_t panelCount = ini_->readCount("", "PanelCount", ini_->getNumberedSectionLimit("P"));
    for (std::int32_t j = 0; j < panelCount; ++j) {
        const std::string section = panelSection(j);
        if (!ini_->hasSection(section)) continue;
        // Held to the section's keys: a huge count never writes more keys than the panel has.
        const std::int32_t sensors = ini_->readCount(section, "SensorCount", ini_->getKeyCount(section));
        // The value -1 selects the default sensor for a panel, as the log line below reports.
        for (std::int32_t k = 0; k < sensors; ++k) ini_->setValue(section, "Sensor" + intToString(k), "-1");
    }
    logPrintf("Info: All panels have been set to the default sensors.\n");
    const std::string path = context_.getFullPath(kSensorConfigFile);
    // A setup that could not be saved is not applied: the sensors and the panels both stay with the file.
    result_ = ini_->save(path);
    if (!result_) {
        logMessage("Error: could not save " + path + "\n");
        if (context_.screen)
            context_.screen->setMessage(this, "Error: the sensor setup could not be saved.", kSaveErrorLevel,
                                        kSaveErrorMs);
    }
    // The dialog closes after a failed save too; result_ then keeps run from rebuilding and is
    // what run returns.
    done_ = true;
}

void SensorSetupDialog::rebuild() {
    // The old sensors are cleared before the new ones are loaded, so the manager does not end up
    // with both sets.
    manager_.clearSensors();
    manager_.loadConfiguration(*ini_);
    // The panels and the menu go at the main loop's next safe point: the menu's handler that opened this
    // dialog is still running.
    if (context_.screen) context_.screen->requestRebuild();
}

}  // namespace altivue
