#pragma once
// The screen manager's services that the layers below the application use: timed messages, fonts, help,
// the overlay, top elements, the units setting, rebuild requests and the chart element look-up of settings
// dialogs. The application's screen manager implements it.

#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

namespace altivue {

class FontSet;
class IChart;

class IScreen {
public:
    virtual ~IScreen() = default;

    // Timed messages under a key of the caller's own; a negative duration lasts until cleared.
    virtual void setMessage(const void* key, const std::string& text, irr::s32 level, irr::s32 durationMs) = 0;
    virtual void clearMessage(const void* key) = 0;

    // Dispatch of one input event to the screen (message box, overlay, help, menu, panels).
    virtual void handleEvent(const irr::SEvent& event) = 0;
    virtual void drawPanels() = 0;
    virtual void drawOverlay() = 0;
    // Whether the overlay's message box is fading out: it changes every frame though nothing shown changes, so
    // a frame loop draws every pass until it is gone.
    virtual bool isMessageBoxFading() const { return false; }
    // Elements kept in front of every dialog.
    virtual void addTopElement(irr::gui::IGUIElement* element) = 0;

    virtual FontSet* getFontSet(bool bold) const = 0;
    virtual void showHelp(const std::string& page) = 0;
    // Asks for a rebuild of the display from data/config.ini between two events of the main loop.
    virtual void requestRebuild() = 0;
    // Whether a rebuild has been asked for and not yet run.
    virtual bool isRebuildRequested() const { return false; }
    virtual bool isMetric() const = 0;
    // Tells every panel that chart elements were created, changed or deleted.
    virtual void notifyChartElementsChanged() {}

    // Chart elements whose names begin with the text (at most limit), and one element's display name (with
    // its type when withType is set, in the configured units) and position; false when the element does not
    // exist.
    virtual std::vector<std::int32_t> findChartElements(const std::string& name, int limit) const = 0;
    virtual bool describeChartElement(std::int32_t index, bool withType, std::string& displayName, double& longitude,
                                      double& latitude) const = 0;

    // Terrain services (a screen without panels needs none of them): the configured terrain detail level
    // (0 LOW, 1 MEDIUM, 2 HIGH) and the broadcasts to the panels around the exchange of the terrain mesh.
    virtual irr::s32 getTerrainDetailLevel() const { return 0; }
    virtual void notifyTerrainMeshReleased() {}
    virtual void notifyTerrainMeshReady() {}
    // Hides the panels' own controls, and shows or hides the menu bar (closing its popups), while long work
    // such as building terrain levels holds the screen.
    virtual void hidePanelControls() {}
    virtual void setMenuBarVisible(bool visible) { (void)visible; }

    // Services of the maps: the chart database (null when none is loaded), the font size index and the
    // user's offset to it, the airspace classes the user hid, the shared pool of render-target textures
    // (square, of the given side; a texture goes when its last user gave it back), the current page and the
    // details view of one chart element.
    virtual IChart* getChart() const { return nullptr; }
    virtual irr::s32 getFontIndex() const { return 0; }
    virtual irr::s32 getFontOffset() const { return 0; }
    virtual irr::s32 getAirspaceBlacklistCount() const { return 0; }
    virtual const std::string& getAirspaceBlacklistEntry(irr::s32 index) const {
        (void)index;
        static const std::string none;
        return none;
    }
    virtual irr::video::ITexture* acquireRenderTarget(const void* owner, irr::s32 page, irr::s32 side) {
        (void)owner, (void)page, (void)side;
        return nullptr;
    }
    virtual void releaseRenderTarget(irr::video::ITexture* texture, const void* owner, irr::s32 page) {
        (void)texture, (void)owner, (void)page;
    }
    // The last user that drew into a pooled render target: the pool shares textures between pages, so a user
    // notes its drawing and asks before it shows what it drew earlier. Null when none noted any.
    virtual void noteRenderTargetDrawn(irr::video::ITexture* texture, const void* owner) { (void)texture, (void)owner; }
    virtual const void* getRenderTargetDrawer(irr::video::ITexture* texture) const {
        (void)texture;
        return nullptr;
    }
    virtual irr::u32 getCurrentPage() const { return 0; }
    virtual void showElementDetails(irr::s32 elementIndex) { (void)elementIndex; }
    // A mesh through the engine's mesh cache, its buffers marked for static hardware mapping; null when the
    // file cannot be read.
    virtual irr::scene::IMesh* loadStaticMesh(const std::string& path) {
        (void)path;
        return nullptr;
    }

    // The menu's services. Pages: the next and previous page, and a miniature of page current + offset in r.
    // From a page that returns on the back key, back to the page shown before it; false when there is none.
    virtual bool stepBack() { return false; }
    virtual void nextPage() {}
    virtual void previousPage() {}
    virtual void drawPagePreview(const irr::core::recti& r, irr::s32 offset) {
        (void)r;
        (void)offset;
    }
    // The panel setup editor; true when it was accepted and a rebuild requested.
    virtual bool runPanelSetup() { return false; }
    // Display presets 0 to 4: applied to every panel; remembered in data/config.ini (5 forgets it).
    virtual void applyPreset(int preset) { (void)preset; }
    virtual void savePreset(int preset) { (void)preset; }
    // Replaces data/config.ini by the built-in default configuration; true when it was written.
    virtual bool writeDefaultConfig() { return false; }
};

}  // namespace altivue
