#pragma once
// The central object of the display: the registered panel factories, the panels on their numbered pages,
// the menu, the details panel, the chart data set, the font sets, the timed messages with the overlay, the
// help window, the user agreement and a pool of render-target textures. It builds the display from
// data/config.ini, draws the current page every frame, dispatches input events and tells every panel of
// changes (broadcasts).

#include "core/IProgressCallback.h"

#include "ui/IScreen.h"

#include <irrlicht.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace altivue {

class AppContext;
class AttitudeIndicator;
class CHyperTextElement;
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
class UserAgreement;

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
    irr::s32 level = 0;     // 1 information, 2 warning, 3 alarm; anything else counts as no level
    irr::u32 start = 0;     // getMilliseconds when it was set
    irr::s32 duration = 0;  // milliseconds; negative: until cleared
};

class ScreenManager : public IScreen {
public:
    static constexpr int kPresetCount = 5;
    // Fill colours of the timed-message box by the highest level among the messages.
    static irr::video::SColor getMessageLevelColor(irr::s32 level);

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
    // Deletes what loadConfiguration made. At run time ask for a rebuild with requestRebuild instead.
    void clearPanels();
    // Rebuilding the display: writers of display settings save data/config.ini and call this. The rebuild
    // (clearPanels, then loadConfiguration from the file read afresh) waits for rebuildIfRequested at the
    // next safe point of the main loop, so no panel, menu or dialog is deleted while its own code runs.
    void requestRebuild() override { rebuildRequested_ = true; }
    bool isRebuildRequested() const override { return rebuildRequested_; }
    // Rebuilds completed so far: a new count means a new display and menu, ready to use.
    irr::u32 getRebuildCount() const { return rebuildCount_; }
    // Executes a requested rebuild; true when it did. The current page stays when the new display has it, and
    // a preset chosen in this run is applied again rather than asked for. Called by the main loop between
    // events, outside every panel's and dialog's code (modal loops may run inside a panel's handler, so they
    // never call it).
    bool rebuildIfRequested();

    // Pages.
    void nextPage() override;
    void previousPage() override;
    bool stepBack() override;
    irr::u32 getCurrentPage() const override { return static_cast<irr::u32>(currentPage_); }
    irr::s32 getPageCount() const { return pageCount_; }
    // Once per frame: the terrain exchange, then (unless the help window covers the screen) the menu and
    // the panels of the current page.
    void drawPanels() override;
    // Whether a panel of the current page has its picture still to complete (IPanel::isDrawingUnfinished).
    bool isPageDrawingUnfinished() const;

    // Panels in configuration order, with their page and viewport.
    int getPanelCount() const { return static_cast<int>(panels_.size()); }
    IPanel* getPanel(int index) const;
    irr::s32 getPanelPage(int index) const;
    irr::core::recti getPanelViewport(int index) const;

    // Broadcasts to every panel on every page (not the menu, details panel or overlay instruments).
    void notifyChartElementsChanged() override;
    void notifyProcedureChanged();
    void hidePanelControls() override;
    void setMenuBarVisible(bool visible) override;
    void notifyTerrainMeshReleased() override;
    void notifyTerrainMeshReady() override;
    void notifyProcedurePathReleased();
    void notifyProcedurePathReady();
    void applyPreset(int preset) override;
    // Remembers the preset (0 to 4) as the root key "optimized" of data/config.ini; 5 forgets it.
    void savePreset(int preset) override;
    bool writeDefaultConfig() override;

    // Input: dispatches one event in turn to the timed-message box, the overlay instruments, the help
    // window's Ok, the menu, the GUI, the open details panel and the panels of the current page from last
    // to first, until one of them consumes it.
    void handleEvent(const irr::SEvent& event) override;

    // The help window over the whole screen. Opening help from anywhere: showHelp (page), or load the page
    // into getHelpView, showHelpWindow and runHelpWindow.
    CHyperTextElement* getHelpView() const { return helpView_; }
    void showHelpWindow();
    bool isHelpWindowVisible() const;
    // The help window's own loop; returns when it is hidden (its Ok or the back key) or the device stops.
    void runHelpWindow();
    void showHelp(const std::string& page) override;
    irr::gui::IGUIButton* getHelpOkButton() const { return helpOk_; }

    // The details of one chart element, shown modally by the details panel until its Ok.
    void showElementDetails(irr::s32 elementIndex) override;

    // The panel setup editor (true when the user pressed Ok and the display is to be rebuilt). While it
    // runs, touches stop before the GUI hit test and the panels.
    bool runPanelSetup() override;
    void setSetupActive(bool active) { setupActive_ = active; }
    bool isSetupActive() const { return setupActive_; }

    // Keeps a GUI element (a dialog, a pop-up) inside the screen; not owned. Elements that left the GUI are
    // dropped from the list by the overlay.
    void addTopElement(irr::gui::IGUIElement* element) override { topElements_.push_back(element); }
    const std::vector<irr::gui::IGUIElement*>& getTopElements() const { return topElements_; }
    // After the GUI has drawn: top elements, the menu's element preview, timed messages and the overlay
    // instruments.
    void drawOverlay() override;
    // After the overlay: the menu's previews of the neighbouring pages.
    void drawMenuPagePreviews();
    // A miniature of page currentPage + offset (wrapped) in r: the factories' previews in the scaled viewports.
    void drawPagePreview(const irr::core::recti& r, irr::s32 offset) override;

    // Overlay instruments: rect, when given, becomes the instrument's normal rectangle.
    void showAttitudeOverlay(bool show, const irr::core::recti* rect);
    void showCompassOverlay(bool show, const irr::core::recti* rect);
    bool isAttitudeOverlayShown() const { return attitude_.shown; }
    bool isCompassOverlayShown() const { return compass_.shown; }
    bool isOverlayMinimised() const { return overlayMinimised_; }
    // The rectangle an overlay instrument is drawn into and answers touches in right now.
    irr::core::recti getAttitudeOverlayRect() const { return currentRect(attitude_); }
    irr::core::recti getCompassOverlayRect() const { return currentRect(compass_); }

    // Timed messages, keyed by their poster.
    void setMessage(const void* key, const std::string& text, irr::s32 level, irr::s32 durationMs) override;
    void clearMessage(const void* key) override;
    const TimedMessage* getMessage(const void* key) const;
    const std::map<const void*, TimedMessage>& getMessages() const { return messages_; }
    // The box that shows them.
    bool isMessageBoxShown() const { return box_.shown; }
    // The box outlives its last message only by its fade.
    bool isMessageBoxFading() const override { return box_.shown && messages_.empty(); }
    const std::wstring& getMessageBoxText() const { return box_.text; }
    irr::core::recti getMessageBoxRect() const { return box_.boxRect; }
    irr::core::recti getMessageTextRect() const { return box_.textRect; }
    irr::video::SColor getMessageBoxColor() const { return box_.boxColor; }

    // The user agreement, shown modally at every start. true when accepted, false when the device stopped.
    bool runEulaDialog();
    UserAgreement* getUserAgreement() const { return eula_.get(); }

    // Render-target pool shared by map panels: a square texture of the side, not shared with another user
    // on the same page nor with the same owner. Null when the driver gives no render-target textures.
    irr::video::ITexture* acquireRenderTarget(const void* owner, irr::s32 page, irr::s32 side) override;
    // Gives back what acquireRenderTarget handed out; the texture goes when its last user gave it back.
    void releaseRenderTarget(irr::video::ITexture* texture, const void* owner, irr::s32 page) override;
    void noteRenderTargetDrawn(irr::video::ITexture* texture, const void* owner) override;
    const void* getRenderTargetDrawer(irr::video::ITexture* texture) const override;
    int getRenderTargetCount() const { return static_cast<int>(renderTargets_.size()); }

    // First frame of a mesh file, with static hardware mapping; the engine's mesh cache keeps it. Null when
    // the file cannot be loaded.
    irr::scene::IMesh* loadStaticMesh(const std::string& path) override;

    void onMemoryWarning();
    TerrainManager* getTerrainManager() const;
    NearestList* getNearestList() const { return nearestList_.get(); }
    Menu* getMenu() const { return menu.get(); }
    DetailsPanel* getDetailsPanel() const { return detailsPanel_.get(); }
    FontSet* getFontSet(bool bold) const override;
    // Loads the regular and bold sets of a typeface and picks the size that fits the screen, moved by
    // `offset` sizes (loadConfiguration does this with the configured font).
    void loadFonts(const std::string& typeface, irr::s32 offset);
    bool isMetric() const override { return metricUnits; }
    std::vector<std::int32_t> findChartElements(const std::string& name, int limit) const override;
    bool describeChartElement(std::int32_t index, bool withType, std::string& displayName, double& longitude,
                              double& latitude) const override;
    // -1 with an empty font set.
    irr::s32 getFontIndex() const override { return fontSizeIndex_; }
    irr::s32 getFontOffset() const override { return fontOffset_; }
    irr::s32 getTerrainDetailLevel() const override { return terrainDetailLevel_; }
    irr::s32 getAirspaceBlacklistCount() const override { return static_cast<irr::s32>(airspaceBlacklist_.size()); }
    const std::string& getAirspaceBlacklistEntry(irr::s32 index) const override;
    bool getDrawFPS() const { return drawFPS_; }
    IChart* getChart() const override { return chart.get(); }

    // Read directly by panels, maps and procedures.
    std::unique_ptr<Menu> menu;
    std::unique_ptr<IChart> chart;
    bool metricUnits = false;

private:
    struct PlacedPanel {
        std::unique_ptr<IPanel> panel;
        irr::s32 page = 0;
        irr::core::recti viewport;
        // Where the panel last drew its readings (the viewport as its render left it).
        irr::core::recti drawn;
    };

    struct OverlayInstrument {
        bool shown = false;
        irr::core::recti normalRect;
        irr::core::recti helpRect;
        irr::core::recti minimisedRect;
    };

    struct MessageBox {
        std::wstring text;
        irr::core::dimension2du textSize;
        irr::core::recti boxRect;
        irr::core::recti textRect;
        irr::u32 start = 0;
        irr::s32 duration = 0;
        irr::video::SColor boxColor;
        irr::video::SColor textColor;
        bool shown = false;
        bool pressInside = false;
        // Placed clear of controls and readings about this x, again in every frame it is drawn (a window may
        // open under a fading box); negative for a box at a fixed place.
        double clearOfControlsX = -1.0;
        // A smaller size of the font set, loaded once and held (our own reference) while it is the one chosen;
        // useFont: the text is drawn in it rather than in the skin's font. Chosen for the text and the skin
        // font's place below, which it is taken again for.
        irr::gui::IGUIFont* font = nullptr;
        irr::s32 fontIndex = -1;
        bool useFont = false;
        std::wstring fontFor;
        double fontX = 0, fontY = 0;
        irr::s64 fontCovered = 0;
        irr::core::dimension2du fontTextSize;
        double fontPlaceX = 0, fontPlaceY = 0;
    };
    // A place for the message box: its centre and the reading area it covers there.
    struct BoxPlace {
        double x = 0, y = 0;
        irr::s64 covered = 0;
    };

    struct RenderTarget {
        irr::s32 side = 0;
        std::list<std::pair<irr::s32, const void*>> users;  // (page, owner)
        const void* drawer = nullptr;                       // the user that drew into it last
    };

    class EulaHost;

    template <typename Call>
    void broadcast(Call call);
    void buildHelpWindow();
    // The steps of handleEvent; each returns true when it consumed the event.
    bool dispatchToMessageBox(const irr::SEvent& event);
    bool dispatchToOverlay(const irr::SEvent& event);
    bool hitsGui(const irr::SEvent& event);
    bool isGuiHit(irr::gui::IGUIElement* element, const irr::core::position2di& point) const;
    void hideMessageBox();
    void showMessageBox(const std::string& text, irr::video::SColor boxColor, irr::video::SColor textColor,
                        irr::s32 duration, irr::f32 cx, irr::f32 cy);
    // The centre, above the menu's bar, of a box of the half sizes: centred at x, or in the lowest place also at
    // the screen's left or right edge, the lowest place that covers no visible control and no reading (of the
    // current page's panels, or a text, list or hypertext view of the GUI not hidden under a later window); where
    // every place without a control covers readings, the one that covers the least
    // of them (the lower, then the one at x, of equals); the lowest at x when every place covers a control.
    // Used for cy < 0.
    void placeMessageBox(double x, double y);
    BoxPlace messageBoxCentre(double x, irr::s32 hw, irr::s32 hh) const;
    // Places the box clear of controls about x: in the skin's font where a place covers no reading, else in the
    // largest smaller readable size for which one does, else where the skin's font covers the least.
    void placeClearOfControls(double x);
    irr::gui::IGUIFont* messageBoxFont() const;
    void setMessageBoxFont(irr::gui::IGUIFont* font, irr::s32 index);
    // The size of the box's text in a smaller size of the font set; the font is loaded only once chosen.
    void chooseSmallerMessageFont(double x, const irr::core::dimension2du& skinSize);
    // The areas the current page's panels last drew; none while the help window covers them.
    std::vector<irr::core::recti> visibleReadings() const;
    void keepTopElementsInside();
    void drawTimedMessages();
    void drawMessageBox();
    void drawOverlayInstrument(IPanel* instrument, const OverlayInstrument& state);
    irr::core::recti currentRect(const OverlayInstrument& state) const;
    bool counts(const IPanel* instrument, const OverlayInstrument& state) const;
    void setOverlayFrameColors();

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
    irr::s32 pageBefore_ = -1;  // the page shown before the current one; -1: none
    irr::s32 pageCount_ = 1;
    bool setupActive_ = false;
    bool rebuildRequested_ = false;
    // The preset applied last in this run (-1: none yet, or forgotten by a restored configuration).
    int sessionPreset_ = -1;
    irr::u32 rebuildCount_ = 0;

    std::unique_ptr<DetailsPanel> detailsPanel_;
    std::unique_ptr<FontSet> fontSet_;
    std::unique_ptr<FontSet> boldFontSet_;  // null: the regular set serves as the bold one
    irr::s32 fontSizeIndex_ = 0;
    irr::s32 fontOffset_ = 0;
    std::vector<std::string> airspaceBlacklist_;
    irr::s32 terrainDetailLevel_ = 0;
    bool drawFPS_ = false;

    // Help window and its hypertext view, owned by the GUI.
    irr::gui::IGUIWindow* helpWindow_ = nullptr;
    CHyperTextElement* helpView_ = nullptr;
    irr::gui::IGUIButton* helpOk_ = nullptr;
    irr::gui::IGUIElement* savedBackTarget_ = nullptr;
    std::unique_ptr<UserAgreement> eula_;

    irr::core::position2di lastHitPoint_{-1, -1};
    bool lastHitResult_ = false;

    std::map<const void*, TimedMessage> messages_;
    // Messages tapped away, with the time their poster last repeated them.
    std::map<const void*, TimedMessage> dismissed_;
    MessageBox box_;
    std::vector<irr::gui::IGUIElement*> topElements_;

    std::unique_ptr<AttitudeIndicator> attitudeOverlay_;
    std::unique_ptr<Compass> compassOverlay_;
    OverlayInstrument attitude_;
    OverlayInstrument compass_;
    bool overlayMinimised_ = false;
    bool overlayPressed_ = false;

    std::map<irr::video::ITexture*, RenderTarget> renderTargets_;
};

}  // namespace altivue
