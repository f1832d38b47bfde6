#pragma once
// The panel setup editor: composes the pages of the display on a copy of data/config.ini in memory. The user
// adds panels of any registered kind, edits their settings, removes them, moves them between pages, brings
// them to the top and places and sizes their viewports by touch on a live preview of the page. Ok saves the
// file and asks the screen manager for a rebuild of the display; Cancel leaves both untouched.
//
// Panel sections are P0 ... P(PanelCount - 1) with the keys FactoryIndex, FactoryName, Page and the viewport
// fractions ViewPortSX, ViewPortSY (upper left) and ViewPortTX, ViewPortTY (lower right).

#include <irrlicht.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace altivue {

class AppContext;
class IniFile;

// A panel's viewport as fractions of the screen: upper left (sx, sy), lower right (tx, ty).
struct PanelViewport {
    double sx = 0.0;
    double sy = 0.0;
    double tx = 0.0;
    double ty = 0.0;
};

// Bounds of the panel values read from the file; anything beyond them (a damaged or hostile file) is clamped
// with a log line, and a fraction that is not a number reads as 0.
constexpr double kMaxViewportFraction = 10.0;
constexpr std::int32_t kMaxPanelPage = 99;
constexpr std::int32_t kMaxFontOffset = 1000;

// Where the display shows a panel: its page and its viewport in pixels of a width x height screen (each
// fraction times the screen size, truncated).
struct PanelPlacement {
    irr::core::recti viewport;
    std::int32_t page = 0;
};
PanelPlacement readPanelPlacement(const IniFile& ini, std::int32_t index, irr::s32 width, irr::s32 height);
// The root key fontOffset, clamped to +-kMaxFontOffset.
std::int32_t readFontOffset(const IniFile& ini);

// ---- The store operations behind the editor's buttons ----
// "P" and the index.
std::string panelSection(std::int32_t index);
// PanelCount, held to the panel sections the store has (1 + the largest n of a section Pn).
std::int32_t readPanelCount(const IniFile& ini);
// The sections of the panels on the page, in section order.
std::vector<std::int32_t> findPagePanels(const IniFile& ini, std::int32_t page);
// The viewport fractions, clamped to +-kMaxViewportFraction.
std::vector<PanelViewport> readViewports(const IniFile& ini, const std::vector<std::int32_t>& sections);
// 1 + the largest Page of any panel, at least 1.
std::int32_t countPages(const IniFile& ini);
// When no panel is on the page, every panel of a later page moves one page down and the result is true;
// otherwise nothing changes and the result is false. With no panels: true, nothing changes.
bool removePageIfEmpty(IniFile& ini, std::int32_t page);
// A new panel section at the end, on page 0 in the upper left quarter of the screen; its index.
std::int32_t appendPanel(IniFile& ini, std::int32_t factoryIndex, const std::string& factoryName);
// Removes the panel, renumbers the following ones and removes its page when it was the page's last panel.
void removePanel(IniFile& ini, std::int32_t index, std::int32_t page);
// The panel moves one page up (a new last page when it was on the last); the page to show next.
std::int32_t movePanelPageUp(IniFile& ini, std::int32_t index, std::int32_t page);
// The panel moves one page down; from page 0 it gets a new first page of its own. The page to show next.
std::int32_t movePanelPageDown(IniFile& ini, std::int32_t index, std::int32_t page);
// The panel becomes the last section (drawn over the others, first to get events); its new index.
std::int32_t movePanelToTop(IniFile& ini, std::int32_t index);
void writeViewport(IniFile& ini, std::int32_t index, const PanelViewport& viewport);

// ---- Placing a viewport by touch, on a screen of width x height pixels ----
// The viewport's rectangle on the screen.
irr::core::recti viewportRect(const PanelViewport& viewport, irr::s32 width, irr::s32 height);
// The centre rectangle of the viewport, where a drag does not move it and taps resize it.
irr::core::recti viewportCentre(const PanelViewport& viewport, irr::s32 width, irr::s32 height);
// Applies a drag of (dx, dy) pixels by the zone of the viewport's rectangle that (x, y) lies in: a corner
// moves that corner, an edge zone that edge, the middle (outside the centre rectangle) the whole viewport.
// An edge never crosses its opposite. True when the viewport moved.
bool dragViewport(PanelViewport& viewport, irr::s32 x, irr::s32 y, irr::s32 dx, irr::s32 dy, irr::s32 width,
                  irr::s32 height);
// A double tap makes the viewport the whole screen; a tap makes it the largest centred square inside it.
void setFullScreen(PanelViewport& viewport);
void setCenteredSquare(PanelViewport& viewport, irr::s32 width, irr::s32 height);

class PanelSetup {
public:
    enum ButtonId {
        kAdd,
        kPreviousPage,
        kNextPage,
        kPageDown,
        kPageUp,
        kMoveToTop,
        kRemove,
        kEdit,
        kCancel,
        kHelp,
        kOk,
        kButtonCount
    };

    // Builds the hidden window and its controls.
    explicit PanelSetup(AppContext* context);
    ~PanelSetup();
    PanelSetup(const PanelSetup&) = delete;
    PanelSetup& operator=(const PanelSetup&) = delete;

    // Runs the editor as a modal loop. True after Ok: data/config.ini was saved and a rebuild of the display
    // requested (ScreenManager::requestRebuild; the main loop carries it out). False after Cancel or when the
    // device stopped; nothing is written then.
    bool run();

    irr::gui::IGUIWindow* getWindow() const { return window_; }
    irr::gui::IGUIListBox* getFactoryList() const { return factoryList_; }
    irr::gui::IGUIListBox* getPanelList() const { return panelList_; }
    irr::gui::IGUIStaticText* getPageLabel() const { return pageLabel_; }
    irr::gui::IGUIButton* getButton(ButtonId id) const { return buttons_[id]; }
    std::int32_t getEditPage() const { return editPage_; }
    std::int32_t getEditPageCount() const { return editPageCount_; }
    // The store being edited while the editor runs.
    const IniFile* getConfig() const { return config_.get(); }

private:
    void open();
    void close();
    void onMouseEvent(const irr::SEvent::SMouseInput& mouse, bool downAtStart);
    void onButton(const irr::gui::IGUIElement* caller);
    void addPanel();
    void editPanel();
    void accept();
    void refill(std::int32_t selectSection = -1);
    void showPage(std::int32_t page);
    void drawPreview();
    void placeSelected();
    void reopenWindow();
    std::int32_t selectedSection() const;

    AppContext* context_;  // not owned
    irr::IrrlichtDevice* device_;
    irr::video::IVideoDriver* driver_;
    irr::gui::IGUIEnvironment* gui_;
    irr::s32 width_;
    irr::s32 height_;
    irr::core::recti windowRect_;
    irr::gui::IGUIWindow* window_ = nullptr;  // grabbed: stays valid until the destructor
    irr::gui::IGUIListBox* factoryList_ = nullptr;
    irr::gui::IGUIListBox* panelList_ = nullptr;
    irr::gui::IGUIStaticText* pageLabel_ = nullptr;
    irr::gui::IGUIButton* buttons_[kButtonCount] = {};

    std::unique_ptr<IniFile> config_;
    std::int32_t editPage_ = 0;
    std::int32_t editPageCount_ = 1;
    std::vector<std::int32_t> sections_;
    std::vector<PanelViewport> viewports_;
    irr::video::SColor background_;
    bool buttonDown_ = false;
    bool released_ = false;
    bool doubleTap_ = false;
    irr::s32 lastX_ = 0;
    irr::s32 lastY_ = 0;
    irr::s32 dx_ = 0;
    irr::s32 dy_ = 0;
    std::int64_t lastMoveTime_ = 0;
    bool running_ = false;
    bool changed_ = false;
};

}  // namespace altivue
