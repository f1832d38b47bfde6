#pragma once
// The central object of the display: the registered panel factories, the panels on their numbered pages,
// the menu, the details panel, the chart data set, the font sets, the timed messages and the user agreement.
// It builds the display from data/config.ini, draws the current page every frame and dispatches input
// events to the panels.

#include "core/IProgressCallback.h"

#include <irrlicht.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class AppContext;
class AttitudeIndicator;
class Compass;
class DetailsPanel;
class FontSet;
class IChart;
class IniFile;
class IPanel;
class IPanelFactory;
class Menu;
class NearestList;
class TerrainManager;

// The screen manager's own progress display: "Please wait..." on a black screen at every step.
class StdProgressCallback : public IProgressCallback {
public:
    explicit StdProgressCallback(AppContext* context) : context_(context) {}
    void step() override;

private:
    AppContext* context_;
};

// A message posted under its poster's key and shown by the overlay for its duration.
struct TimedMessage {
    std::string text;
    irr::s32 level = 0;        // 1 information, 2 warning, 3 alarm
    irr::u32 start = 0;        // getMilliseconds when it was set
    irr::s32 duration = 0;     // milliseconds; negative: until cleared
};

class ScreenManager {
public:
    static constexpr int kPresetCount = 5;

    explicit ScreenManager(AppContext* context);
    ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Appends a factory; its position is the FactoryIndex of panel sections. The manager owns it.
    void registerPanelFactory(IPanelFactory* factory);
    int getPanelFactoryCount() const { return static_cast<int>(factories_.size()); }
    IPanelFactory* getPanelFactory(int index) const;

    // Builds the display from the store (read, never written). progress null: the manager's own.
    // startUp is handed to the chart data set.
    void loadConfiguration(IniFile& ini, IProgressCallback* progress, bool startUp);
    // Deletes what loadConfiguration made.
    void clearPanels();

    // Pages.
    void nextPage();
    void previousPage();
    irr::u32 getCurrentPage() const { return static_cast<irr::u32>(currentPage_); }
    irr::s32 getPageCount() const { return pageCount_; }
    // Once per frame: the terrain exchange, the menu and the panels of the current page.
    void drawPanels();

    // Panels in configuration order, with their page and viewport.
    int getPanelCount() const { return static_cast<int>(panels_.size()); }
    IPanel* getPanel(int index) const;
    irr::s32 getPanelPage(int index) const;
    irr::core::recti getPanelViewport(int index) const;

    // Broadcasts to every panel on every page (not the menu, details panel or overlay instruments).
    void notifyChartElementsChanged();
    void notifyProcedureChanged();
    void hidePanelControls();
    void notifyTerrainMeshReleased();
    void notifyTerrainMeshReady();
    void notifyProcedurePathReleased();
    void notifyProcedurePathReady();
    void applyPreset(int preset);
    // Remembers the preset (0 to 4) as the root key "optimized" of data/config.ini; 5 forgets it.
    void savePreset(int preset);

    // Input: dispatches one event to the menu, the GUI, the open details panel and the panels of the
    // current page from last to first.
    void handleEvent(const irr::SEvent& event);
    // Keeps a GUI element (a dialog, a pop-up) inside the screen above the panels; not owned.
    void addTopElement(irr::gui::IGUIElement* element) { topElements_.push_back(element); }
    const std::vector<irr::gui::IGUIElement*>& getTopElements() const { return topElements_; }
    // After the GUI has drawn: the overlay; then the menu's page previews.
    void drawOverlay();
    void drawMenuPagePreviews();

    // Timed messages, keyed by their poster.
    void setMessage(const void* key, const std::string& text, irr::s32 level, irr::s32 durationMs);
    void clearMessage(const void* key);
    const TimedMessage* getMessage(const void* key) const;
    const std::map<const void*, TimedMessage>& getMessages() const { return messages_; }

    // The user agreement, shown modally at every start. true when accepted, false when the device stopped.
    bool runEulaDialog();
    // The panel setup editor (core/PanelSetup.h). true when Ok saved data/config.ini and the display was
    // rebuilt; false after Cancel or when the device stopped.
    bool runPanelSetup();

    void onMemoryWarning();
    TerrainManager* getTerrainManager() const;
    NearestList* getNearestList() const { return nearestList_.get(); }
    Menu* getMenu() const { return menu.get(); }
    DetailsPanel* getDetailsPanel() const { return detailsPanel_.get(); }
    FontSet* getFontSet(bool bold) const;
    irr::s32 getFontIndex() const { return fontSizeIndex_; }
    irr::s32 getFontOffset() const { return fontOffset_; }
    irr::s32 getTerrainDetailLevel() const { return terrainDetailLevel_; }
    irr::s32 getAirspaceBlacklistCount() const { return static_cast<irr::s32>(airspaceBlacklist_.size()); }
    const std::string& getAirspaceBlacklistEntry(irr::s32 index) const;
    bool getDrawFPS() const { return drawFPS_; }

    // Read directly by panels, maps and procedures.
    std::unique_ptr<Menu> menu;
    std::unique_ptr<IChart> chart;
    bool metricUnits = false;

private:
    struct PlacedPanel {
        std::unique_ptr<IPanel> panel;
        irr::s32 page = 0;
        irr::core::recti viewport;
    };

    template <typename Call>
    void broadcast(Call call);
    void buildEulaWindow();
    bool isGuiHit(irr::gui::IGUIElement* element, const irr::core::position2di& point) const;

    AppContext* context_;
    irr::IrrlichtDevice* device_;
    irr::gui::IGUIEnvironment* gui_;
    irr::video::IVideoDriver* driver_;
    irr::s32 screenWidth_ = 0;
    irr::s32 screenHeight_ = 0;

    std::unique_ptr<StdProgressCallback> progress_;
    std::unique_ptr<NearestList> nearestList_;
    std::vector<std::unique_ptr<IPanelFactory>> factories_;
    std::vector<PlacedPanel> panels_;
    irr::s32 currentPage_ = 0;
    irr::s32 pageCount_ = 1;

    std::unique_ptr<DetailsPanel> detailsPanel_;
    std::unique_ptr<FontSet> fontSet_;
    std::unique_ptr<FontSet> boldFontSet_;  // null: the regular set serves as the bold one
    irr::s32 fontSizeIndex_ = 0;
    irr::s32 fontOffset_ = 0;
    std::unique_ptr<AttitudeIndicator> attitudeOverlay_;
    std::unique_ptr<Compass> compassOverlay_;
    std::vector<std::string> airspaceBlacklist_;
    irr::s32 terrainDetailLevel_ = 0;
    bool drawFPS_ = false;

    irr::core::position2di lastHitPoint_{-1, -1};
    bool lastHitResult_ = false;

    std::map<const void*, TimedMessage> messages_;
    std::vector<irr::gui::IGUIElement*> topElements_;

    irr::gui::IGUIWindow* eulaWindow_ = nullptr;
    irr::gui::IGUIButton* agreeButton_ = nullptr;
};

}  // namespace altivue
