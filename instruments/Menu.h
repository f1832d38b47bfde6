#pragma once
// The full-screen menu panel: the bar of ten buttons along the bottom edge, the previews of the neighbouring
// pages in the page buttons, and the popups that the bar opens (main, setup, display presets and the popups
// of the radio, flight plan, position simulator, custom chart elements and forwarding). The screen manager
// makes one at every configuration load, draws it before the panels and hands it every event first.
// Everything that rebuilds the display goes through the screen's deferred rebuild, so the menu is never
// deleted while its own handler runs. Menu.cpp holds the bar, the main popup and the event dispatch; each other
// popup is built and handled in its own Menu*Popup.cpp.

#include "ui/IPanel.h"

#include <irrlicht.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class CMBox;
class DialogLayout;
class IChartElement;
class InstrumentContext;
class ISeekableSensor;
class NearestList;

// One command for a channel of the radio box: mode 0 off, 1 ADS-B, 2 localizer, 3 glide slope; value in Hz.
struct RadioCommand {
    std::uint8_t channel;
    std::uint8_t mode;
    std::uint64_t value;
    bool operator==(const RadioCommand& other) const {
        return channel == other.channel && mode == other.mode && value == other.value;
    }
};

class Menu : public IPanel {
public:
    // Bar buttons, left to right.
    enum BarButton {
        kProceduresButton,
        kPreviousProcedureButton,
        kRefreshButton,
        kNextProcedureButton,
        kFlightPlanButton,
        kRadioButton,
        kPreviousPageButton,
        kNextPageButton,
        kCalibrateButton,
        kMainButton,
        kBarButtonCount
    };
    // Popups in the order closePopups walks them.
    enum Popup {
        kMainPopup,
        kRadioPopup,
        kPresetsPopup,
        kSimulatorPopup,
        kSetupPopup,
        kForwardingPopup,
        kFlightPlanPopup,
        kCustomElementPopup,
        kPopupCount
    };
    // Buttons of the main and setup popups.
    enum PopupButton {
        kSetupEntry,
        kStopReplay,
        kPauseReplay,
        kSlowerReplay,
        kFasterReplay,
        kDownloadEntry,
        kHomepageEntry,
        kSimulatorEntry,
        kCustomElementsEntry,
        kForwardingEntry,
        kManualEntry,
        kSensorSetupEntry,
        kPanelSetupEntry,
        kAircraftSetupEntry,
        kGeneralSetupEntry,
        kPresetsEntry,
        kRestoreEntry,
        kPopupButtonCount
    };
    static constexpr int kPresetCount = 5;
    // Uses of the radio channels, as the radio popup lists them.
    enum RadioUsage { kRadioOff, kRadioAdsb, kRadioIls, kRadioAdsbLoc, kRadioLoc, kRadioUsageCount };
    static constexpr std::uint64_t kAdsbFrequency = 1090000000;
    // ">>" doubles the replay speed up to this factor.
    static constexpr float kMaxReplaySpeed = 64.0f;
    // The maker's homepage that "Homepage" opens.
    static constexpr const char* kHomepage = "https://altivue.example/";
    // Shown instead of "Browser starting..." when the desktop has no program that opens web pages.
    static constexpr const char* kNoBrowserText = "No web browser found: xdg-open is not installed.";

    Menu(InstrumentContext* context, bool coloredButtons);
    // Removes every element the menu made from the GUI.
    ~Menu() override;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    void onPageChanged() override {}
    void render(irr::core::recti& viewport) override;
    bool onEvent(const irr::SEvent& event) override;
    std::string getName() override { return "Menu"; }

    // Hides every popup; closing the radio popup applies its settings.
    void closePopups();
    void setButtonsEnabled(bool enabled);
    void setButtonsVisible(bool visible);
    // The miniatures of the next and previous page in the page buttons, unless a window covers them.
    void drawPagePreviews();
    // The symbol of the custom element chosen in its popup.
    void drawChartElementPreview();
    // Opens the display presets at the next render, with "Remember decision" in the given state.
    void showOptimizedSettings(bool remember);
    // The general setup dialog; true when it was accepted, data/config.ini saved and a rebuild requested.
    bool runGeneralSetup();

    // Sends the channel commands for the entered frequency and usage, when the user changed either since the
    // radio popup opened.
    void applyRadioSettings();
    // The commands for a usage (-1: none), a NAV frequency in Hz and the box's channel count; empty with the
    // message to show when the usage cannot be set up.
    static std::vector<RadioCommand> makeRadioCommands(int usage, std::uint64_t frequency, std::uint32_t channels,
                                                       const wchar_t** error);
    // Buttons of the forwarding popup.
    enum ForwardingButton { kAddForwarder, kRemoveForwarder, kForwardingHelpButton, kForwardingButtonCount };
    // Refills the list of the forwarders in use.
    void fillForwarderList();

    // Buttons of the flight-plan popup.
    enum FlightPlanButton { kPlanUp, kPlanHelp, kPlanDown, kPlanDelete, kPlanButtonCount };
    // Texts of the flight-plan popup: total distance, time and fuel.
    enum FlightPlanText { kPlanDistance, kPlanTime, kPlanFuel, kPlanTextCount };
    // Refills the flight-plan list from the procedure chain and enables its controls when the chain has a
    // current procedure.
    void fillFlightPlanList();
    // The remaining distance of the chain, and the time and fuel it takes at the entered speed and consumption.
    void updateFlightPlanTotals();
    // Whether the screen shows metric units.
    bool isMetric() const;
    // The simulated altitude in whole metres at an element: 5000 ft above a known airport elevation, otherwise
    // 5000 ft.
    static std::int32_t simulationAltitude(IChartElement* element);
    // The entered heading brought into [0, 360).
    static std::int32_t simulationHeading(irr::s32 heading);

    // Buttons of the custom-element popup.
    enum CustomElementButton { kCreateElement, kCustomHelp, kEditElement, kRemoveElement, kCustomButtonCount };
    // The label names the custom element at the scroll bar's position.
    void updateCustomElementLabel();

    // For the screen and for tests.
    irr::gui::IGUIEditBox* getRadioFrequencyBox() const { return radioFrequency_; }
    irr::gui::IGUIListBox* getRadioUsageList() const { return radioUsage_; }
    irr::gui::IGUIListBox* getForwarderKindList() const { return forwarderKinds_; }
    irr::gui::IGUIListBox* getForwarderList() const { return forwarders_; }
    irr::gui::IGUIButton* getForwarderButton(int which) const { return forwarderButtons_[which]; }
    CMBox* getForwarderQuestion() const { return forwarderBox_; }
    irr::gui::IGUIListBox* getFlightPlanList() const { return planList_; }
    irr::gui::IGUIStaticText* getFlightPlanText(FlightPlanText which) const { return planTexts_[which]; }
    irr::gui::IGUIEditBox* getSpeedBox() const { return speedBox_; }
    irr::gui::IGUIEditBox* getConsumptionBox() const { return consumptionBox_; }
    irr::gui::IGUIButton* getFlightPlanButton(FlightPlanButton which) const { return planButtons_[which]; }
    CMBox* getProcedureQuestion() const { return procedureBox_; }
    // The simulator popup's elements by their layout ids.
    irr::gui::IGUIElement* getSimulatorElement(const char* id) const;
    NearestList* getNearestList() const { return nearestList_.get(); }
    irr::gui::IGUIComboBox* getElementTypeBox() const { return elementTypes_; }
    irr::gui::IGUIButton* getCustomButton(CustomElementButton which) const { return customButtons_[which]; }
    irr::gui::IGUIStaticText* getCustomLabel() const { return customLabel_; }
    irr::gui::IGUIScrollBar* getCustomScrollBar() const { return customBar_; }
    // Relative to the custom-element popup.
    irr::core::recti getCustomPreviewRect() const { return customPreview_; }
    CMBox* getElementQuestion() const { return elementBox_; }
    CMBox* getInfoBox() const { return infoBox_; }
    irr::gui::IGUIButton* getBarButton(BarButton id) const { return bar_[id]; }
    irr::gui::IGUIWindow* getPopup(Popup id) const { return popups_[id]; }
    irr::gui::IGUIButton* getPopupButton(PopupButton id) const { return buttons_[id]; }
    irr::gui::IGUIButton* getPresetButton(int preset) const;
    irr::gui::IGUICheckBox* getRememberBox() const;
    irr::gui::IGUICheckBox* getLoopBox() const { return loopBox_; }
    irr::gui::IGUIStaticText* getSpeedText() const { return speedText_; }
    irr::gui::IGUIEditBox* getPositionBox() const { return positionBox_; }
    irr::gui::IGUIScrollBar* getPositionBar() const { return positionBar_; }
    bool isPresetChoicePending() const { return presetsPending_; }
    bool isAnyPopupVisible() const;
    irr::core::recti getNextPagePreviewRect() const { return nextPreview_; }
    irr::core::recti getPreviousPagePreviewRect() const { return previousPreview_; }
    // The open question boxes (null when none is open).
    CMBox* getExitQuestion() const { return exitBox_; }
    CMBox* getRestoreQuestion() const { return restoreBox_; }
    CMBox* getHomepageQuestion() const { return homepageBox_; }

private:
    // Edit box ids of the input system: whole and decimal numbers.
    static constexpr irr::s32 kIntegerEditId = -1;
    static constexpr irr::s32 kDecimalEditId = -2;

    void buildBar(bool coloredButtons);
    void buildMainPopup();
    void buildSetupPopup();
    void buildPresetsPopup();
    void buildRadioPopup();
    void buildForwardingPopup();
    void buildFlightPlanPopup();
    void buildSimulatorPopup();
    void buildCustomElementPopup();
    void openRadioPopup();
    void openForwardingPopup();
    void openFlightPlanPopup();
    void openCustomElementPopup();
    bool onForwardingButton(int which);
    void onFlightPlanButton(int which);
    void onCustomElementButton(int which);
    void startSimulation();
    // The custom element at the scroll bar's position; null when there is none.
    IChartElement* getSelectedCustomElement() const;
    irr::s32 styleIndex(const char* name) const;
    irr::gui::IGUIWindow* addPopup(const irr::core::recti& home);
    void showPopup(Popup id, bool focus);
    void hidePopup(Popup id);
    bool isVisible(Popup id) const;
    irr::core::recti row(int k, double x1, double x2) const;
    irr::core::recti lowerEntry(int j) const;

    bool onKey(const irr::SEvent::SKeyInput& key);
    bool onMouse(const irr::SEvent::SMouseInput& mouse);
    // false: the event was consumed and handling ends.
    bool onGui(const irr::SEvent::SGUIEvent& event);
    bool onBarButton(int id);
    bool onPopupButton(int id);
    bool onAnswer(const irr::SEvent::SGUIEvent& event);
    void onReplayButton(int id);
    void setReplayPosition(irr::s32 position);
    ISeekableSensor* getReplaySensor() const;
    void choosePreset(int preset);
    void restoreStandardConfig();
    CMBox* ask(const wchar_t* text);
    void inform(const wchar_t* text, float width, float height);

    InstrumentContext* context_;
    irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
    irr::gui::IGUIEnvironment* gui_;
    irr::s32 width_;
    irr::s32 height_;
    irr::video::SColor background_;

    // Grabbed: they stay valid until the destructor removes them.
    std::array<irr::gui::IGUIButton*, kBarButtonCount> bar_{};
    std::array<irr::gui::IGUIWindow*, kPopupCount> popups_{};
    std::array<irr::core::recti, kPopupCount> homes_{};
    std::array<irr::gui::IGUIButton*, kPopupButtonCount> buttons_{};
    irr::gui::IGUIStaticText* playbackText_ = nullptr;
    irr::gui::IGUICheckBox* loopBox_ = nullptr;
    irr::gui::IGUIStaticText* speedText_ = nullptr;
    irr::gui::IGUIEditBox* positionBox_ = nullptr;
    irr::gui::IGUIScrollBar* positionBar_ = nullptr;
    std::unique_ptr<DialogLayout> presetsLayout_;
    std::unique_ptr<DialogLayout> radioLayout_;
    irr::gui::IGUIEditBox* radioFrequency_ = nullptr;
    irr::gui::IGUIListBox* radioUsage_ = nullptr;
    irr::gui::IGUIButton* radioHelp_ = nullptr;
    // What the radio popup showed when it opened.
    std::wstring openedFrequency_;
    irr::s32 openedUsage_ = -1;
    irr::gui::IGUIListBox* forwarderKinds_ = nullptr;
    irr::gui::IGUIListBox* forwarders_ = nullptr;
    std::array<irr::gui::IGUIButton*, kForwardingButtonCount> forwarderButtons_{};
    irr::gui::IGUIListBox* planList_ = nullptr;
    std::array<irr::gui::IGUIStaticText*, kPlanTextCount> planTexts_{};
    irr::gui::IGUIEditBox* speedBox_ = nullptr;
    irr::gui::IGUIEditBox* consumptionBox_ = nullptr;
    std::array<irr::gui::IGUIButton*, kPlanButtonCount> planButtons_{};
    std::unique_ptr<DialogLayout> simulatorLayout_;
    std::unique_ptr<NearestList> nearestList_;
    irr::gui::IGUIComboBox* elementTypes_ = nullptr;
    std::array<irr::gui::IGUIButton*, kCustomButtonCount> customButtons_{};
    irr::gui::IGUIStaticText* customLabel_ = nullptr;
    irr::gui::IGUIScrollBar* customBar_ = nullptr;
    irr::core::recti customPreview_;
    irr::core::recti nextPreview_;
    irr::core::recti previousPreview_;

    bool presetsPending_ = false;
    CMBox* exitBox_ = nullptr;
    CMBox* restoreBox_ = nullptr;
    CMBox* homepageBox_ = nullptr;
    CMBox* infoBox_ = nullptr;
    CMBox* forwarderBox_ = nullptr;
    CMBox* procedureBox_ = nullptr;
    CMBox* elementBox_ = nullptr;
};

}  // namespace altivue
