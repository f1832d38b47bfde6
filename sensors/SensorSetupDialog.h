#pragma once
// The sensor setup: which sensors exist, their settings, and which sensor serves each of the eighteen data
// types. The simple mode puts one source in charge of everything; the advanced mode edits the sensor list
// and the routing of each type. A run edits a private copy of data/config.ini; only Ok saves it, and the
// sensors and the display are then rebuilt from it.
//
// The sensor manager owns the dialog: it builds the elements, hidden, with the manager and runs the dialog
// modally from the menu's sensor-setup entry.

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <string>

namespace altivue {

class SensorContext;
class ComboBox;
class IniFile;
class ISensorFactory;
class SensorManager;

class SensorSetupDialog {
public:
    // Builds every element for the screen size of the context's video driver, hidden.
    SensorSetupDialog(SensorManager& manager, SensorContext& context);
    // Removes the elements from the GUI.
    ~SensorSetupDialog();
    SensorSetupDialog(const SensorSetupDialog&) = delete;
    SensorSetupDialog& operator=(const SensorSetupDialog&) = delete;

    // Runs the dialog until Cancel, Ok or the device stops. true after Ok: data/config.ini was saved (a failed
    // save is logged and shown as a timed message), the sensors were rebuilt from the new configuration and
    // the display's rebuild was requested from the screen manager (it follows at the main loop's next safe
    // point).
    bool run();

    // Routes types to sensor `sensorIndex` in the store: 0 or less sends every type to the null sensor; a
    // sensor takes every type its factory can serve, the others keep theirs. Shows the routing of the
    // selected type afterwards.
    void assignDataTypesToSensor(IniFile& ini, std::int32_t sensorIndex);
    // Shows the elements of one mode; the simple mode names the factory, or points to the advanced setup
    // when there is none.
    void setSetupMode(bool simple, ISensorFactory* factory);

    // The sensor that serves every routed type: ignoring types on the null sensor, the one index that all
    // others share; 0 when every type is on the null sensor or two sensors share the types.
    static std::int32_t getCommonSensorIndex(IniFile& ini);
    // The store part of assignDataTypesToSensor, for callers without the dialog's elements.
    static void routeTypesToSensor(IniFile& ini, const SensorManager& manager, std::int32_t sensorIndex);

    // The elements, for the tests and for the help page's description of them.
    enum Element {
        kSourceHeading,
        kSourceList,
        kAddButton,
        kSensorHeading,
        kSensorList,
        kRemoveButton,
        kEditButton,
        kDefaultsButton,
        kTypeHeading,
        kTypeList,
        kRoutingHeading,
        kRoutingChoice,
        kCancelButton,
        kHelpButton,
        kOkButton,
        kUseButton,
        kSimpleText,
        kSimpleEditButton,
        kAdvancedButton,
        kElementCount
    };
    irr::gui::IGUIWindow* getWindow() const { return window_; }
    irr::gui::IGUIElement* getElement(Element element) const { return elements_[element]; }
    bool isSimpleMode() const { return simpleMode_; }

    // Help page of the dialog, in the help folder.
    static constexpr const char* kHelpPage = "SensorSetup.hti";

private:
    void build();
    void fillLists();
    // The sensor list and the routing choice: "NullSensor" and the FactoryName of every configured sensor.
    void clearSensorEntries();
    void addSensorEntry(const std::string& name);
    // The factory that the FactoryIndex of section S<index> names; null when it names none.
    ISensorFactory* sensorFactoryOf(std::int32_t index) const;
    // Shows the routing-choice entry that the store gives the selected type, when one is selected.
    void showRoutingOfSelectedType(IniFile& ini);
    // Hides the window for a nested dialog; shows it again in front of every other element, with Cancel as
    // the back-key target.
    void hideForNestedDialog();
    void showAgain();

    void onGuiEvent(const irr::SEvent::SGUIEvent& event);
    void onButton(irr::gui::IGUIElement* button);
    void onRoutingChosen();
    void onAdd();
    void onUse();
    void onEdit();
    void onSimpleEdit();
    void onRemove();
    void onHelp();
    void onOk();
    void rebuild();

    SensorManager& manager_;
    SensorContext& context_;
    irr::IrrlichtDevice* device_;
    irr::gui::IGUIEnvironment* gui_;
    irr::video::IVideoDriver* driver_;
    irr::s32 width_;
    irr::s32 height_;

    irr::gui::IGUIWindow* window_ = nullptr;  // owned by the GUI; removed by the destructor
    irr::gui::IGUIElement* elements_[kElementCount] = {};
    irr::gui::IGUIListBox* sourceList_ = nullptr;
    irr::gui::IGUIListBox* sensorList_ = nullptr;
    irr::gui::IGUIListBox* typeList_ = nullptr;
    ComboBox* routingChoice_ = nullptr;
    irr::gui::IGUIStaticText* simpleText_ = nullptr;

    // State of one run.
    std::unique_ptr<IniFile> ini_;
    bool simpleMode_ = true;
    std::int32_t simpleSensorIndex_ = 0;
    bool done_ = false;
    bool result_ = false;
};

}  // namespace altivue
