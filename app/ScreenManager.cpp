/*
 * Keeps the panels that make up the display, builds them from an ini store and shows one page of
 * them at a time. loadConfiguration creates the fonts, the chart, the panels and the menu,
 * clearPanels takes them down, and rebuildIfRequested runs the two in turn on the file on disk.
 * Panels come from factories, which have to be registered before a load because the store names
 * them by index. drawPanels renders the current page only, while notifications go through
 * broadcast to the panels of all pages. The help window and the user agreement outlive a rebuild;
 * help and the element details run in modal loops of their own.
 */
#include "app/ScreenManager.h"

#include "platform/Platform.h"

#include "app/AppContext.h"
#include "app/Application.h"
#include "app/DataLocation.h"
#include "app/PanelSetup.h"
#include "app/UserAgreement.h"
#include "charts/ExtendedChart.h"
#include "charts/IChartElement.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/Compass.h"
#include "instruments/DetailsPanel.h"
#include "instruments/Menu.h"
#include "maps/TerrainManager.h"
#include "procedures/NearestList.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorManager.h"
#include "ui/Button.h"
#include "ui/CHyperTextElement.h"
#include "ui/EventReceiver.h"
#include "ui/FontSet.h"
#include "ui/IPanel.h"
#include "ui/IPanelFactory.h"
#include "ui/InputSystem.h"
#include "ui/MessageWindow.h"
#include "ui/ModalLoop.h"
#include "ui/Skin.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace altivue {

namespace {

constexpr int kChartElementCacheCapacity = 200000;
constexpr int kChartTextureCacheCapacity = 80;
const irr::video::SColor kDialogGrey(0xff808080);
const irr::video::SColor kScreenBlack(0xff000000);
const wchar_t* const kPleaseWait = L"Please wait...";
// The units key has to equal this text exactly; any other value leaves metricUnits false.
const char* const kMetricUnits = "m|km|km/h";
const char* const kHelpIndex = "index.hti";
const char* const kDocFolder = "media/doc";

}  // namespace

void StdProgressCallback::step() {
    showMessageScreen(context_->device, kPleaseWait);
}

// What the user agreement needs of the screen around it.
class ScreenManager::EulaHost : public IUserAgreementHost {
public:
    explicit EulaHost(ScreenManager& screen) : screen_(screen) {}

    // Takes one event off the queue. On false, with no receiver or an empty queue, the caller's
    // event is left as it was.
    bool popEvent(irr::SEvent& event) override {
        EventReceiver* receiver = screen_.context_->eventReceiver.get();
        if (!receiver || !receiver->hasEvents()) return false;
        event = receiver->popEvent();
        return true;
    }
    void setBackTarget(irr::gui::IGUIElement* target) override {
        if (EventReceiver* receiver = screen_.context_->eventReceiver.get()) receiver->setBackTarget(target);
    }
    void handleEvent(const irr::SEvent& event) override { screen_.handleEvent(event); }
    CHyperTextElement* getHelpView() override { return screen_.helpView_; }
    void showHelpWindow() override { screen_.showHelpWindow(); }
    bool isHelpWindowVisible() override { return screen_.isHelpWindowVisible(); }
    void updateInput() override {
        if (InputSystem* input = screen_.context_->inputSystem.get()) input->update();
    }

private:
    // Only a reference: the host must not outlive the screen. runEulaDialog keeps it on the stack
    // for the length of one run.
    ScreenManager& screen_;
};

// Opaque text colours: 1 grey, 2 yellow, 3 red. Any other level, 0 and negative ones included, is
// green.
irr::video::SColor ScreenManager::getMessageLevelColor(irr::s32 level) {
    switch (level) {
        case 1:
            return irr::video::SColor(0xffc8c8c8);
        case 2:
            return irr::video::SColor(0xffffff00);
        case 3:
            return irr::video::SColor(0xffff0000);
        default:
            return irr::video::SColor(0xff00ff00);
    }
}

// The screen size is read before buildHelpWindow, which lays out its controls from screenWidth_
// and screenHeight_. Panels, fonts and the chart do not exist until loadConfiguration has run.
ScreenManager::ScreenManager(AppContext* context)
    : context_(context),
      device_(context->device),
      gui_(context->device->getGUIEnvironment()),
      driver_(context->device->getVideoDriver()) {
    progress_ = std::make_unique<StdProgressCallback>(context);
    nearestList_ = std::make_unique<NearestList>(context);
    const irr::core::dimension2du size = driver_->getScreenSize();
    screenWidth_ = static_cast<irr::s32>(size.Width);
    screenHeight_ = static_cast<irr::s32>(size.Height);

    buildHelpWindow();
    const irr::s32 agreeStyle = context_->skin ? context_->skin->getStyleIndex("greenNormal") : -1;
    eula_ = std::make_unique<UserAgreement>(device_, context_->getFullPath(kDocFolder), agreeStyle);

    const irr::s32 w = screenWidth_;
    const irr::s32 h = screenHeight_;
    // On a 1200 x 800 screen helpTop is 50 + 15 = 65, helpBottom 200 + 50 + 15 = 265 and a is 5600
    // / 64 = 87. The attitude help rectangle then spans x 985 to 1185 and the compass one 785 to
    // 985, side by side; minimised they fill the lower right corner from x 1113 and x 1026.
    const irr::s32 helpTop = static_cast<irr::s32>(h * 0.0625 + 15);
    const irr::s32 helpBottom = static_cast<irr::s32>(w / 6 + h * 0.0625 + 15);
    const irr::s32 a = h * 7 / 64;
    attitude_.normalRect = irr::core::recti(0, 0, 100, 100);
    attitude_.helpRect = irr::core::recti(w - w / 6 - 15, helpTop, w - 15, helpBottom);
    attitude_.minimisedRect = irr::core::recti(w - a, h - a, w, h);
    compass_.normalRect = irr::core::recti(0, 0, 0, 0);
    compass_.helpRect = irr::core::recti(w - w / 3 - 15, helpTop, w - w / 6 - 15, helpBottom);
    compass_.minimisedRect = irr::core::recti(w - 2 * a, h - a, w - a, h);
}

// clearPanels uses helpView_ and eula_ to detach their fonts, so it has to run before the help
// window is removed and eula_ is reset.
ScreenManager::~ScreenManager() {
    setMessageBoxFont(nullptr, -1);
    clearPanels();
    // Textures that panels did not give back go with the pool.
    for (const auto& entry : renderTargets_) driver_->removeTexture(entry.first);
    // The keys point to textures that the driver has just removed, so no entry may be used after
    // the loop above.
    renderTargets_.clear();
    if (helpWindow_) helpWindow_->remove();
    eula_.reset();
    factories_.clear();
    nearestList_.reset();
    progress_.reset();
}

void ScreenManager::buildHelpWindow() {
    const irr::s32 w = screenWidth_;
    const irr::s32 h = screenHeight_;
    helpWindow_ = gui_->addWindow(irr::core::recti(0, 0, w - 1, h - 1), false, L"", nullptr, -1);
    helpWindow_->getCloseButton()->setVisible(false);
    helpWindow_->setDrawTitlebar(false);
    // The view ends 10 pixels above the button: with h = 800 its bottom is 800 - 20 - 50 = 730 and
    // the button runs from 740 to 790.
    helpView_ = new CHyperTextElement(device_, irr::core::recti(10, 10, w - 10, h - 20 - h / 16), kHelpIndex,
                                      static_cast<irr::s32>(0.3 * w), h / 16, context_->getFullPath(kDocFolder),
                                      helpWindow_, nullptr, -1);
    // After the drop helpView_ is a plain pointer, valid only as long as the window keeps its
    // child.
    helpView_->drop();  // the window holds it
    helpOk_ = addButton(gui_,
                        irr::core::recti(w / 2 - static_cast<irr::s32>(0.15 * w), h - 10 - h / 16,
                                         w / 2 + static_cast<irr::s32>(0.15 * w), h - 10),
                        helpWindow_, -1, L"Ok");
    helpWindow_->setVisible(false);
}

// Takes ownership. The order of registration fixes the index that FactoryIndex in the
// configuration refers to, so inserting a factory before others makes stored sections create other
// kinds of panels.
void ScreenManager::registerPanelFactory(IPanelFactory* factory) {
    factories_.emplace_back(factory);
}

// Null for an index out of range; loadConfiguration relies on this to skip sections with a bad
// FactoryIndex.
IPanelFactory* ScreenManager::getPanelFactory(int index) const {
    if (index < 0 || index >= getPanelFactoryCount()) return nullptr;
    return factories_[static_cast<std::size_t>(index)].get();
}

// The panel stays owned by panels_, so the pointer is dead after clearPanels.
IPanel* ScreenManager::getPanel(int index) const {
    return index >= 0 && index < getPanelCount() ? panels_[static_cast<std::size_t>(index)].panel.get() : nullptr;
}

irr::s32 ScreenManager::getPanelPage(int index) const {
    return index >= 0 && index < getPanelCount() ? panels_[static_cast<std::size_t>(index)].page : -1;
}

// The configured rectangle, not the one that drawPanels records in drawn; empty for an index out
// of range.
irr::core::recti ScreenManager::getPanelViewport(int index) const {
    return index >= 0 && index < getPanelCount() ? panels_[static_cast<std::size_t>(index)].viewport
                                                 : irr::core::recti();
}

// Appends to panels_ without emptying it, so a second load needs clearPanels first, as in
// rebuildIfRequested. Without a progress callback the manager's own is used.
void ScreenManager::loadConfiguration(IniFile& ini, IProgressCallback* progress, bool startUp) {
    if (!progress) progress = progress_.get();

    metricUnits = ini.getValue("", "units") == kMetricUnits;

    // The list outlives clearPanels; without this a rebuild would add the entries a second time.
    airspaceBlacklist_.clear();
    for (const std::string& piece : split(ini.getValue("", "blacklist"), ',')) {
        airspaceBlacklist_.push_back(trim(piece));
        logMessage("irrelevantAirspaces: " + airspaceBlacklist_.back() + "\n");
    }

    drawFPS_ = toInt(ini.getValue("", "drawFPS")) != 0;
    const std::string detail = ini.getValue("", "terrainDetailLevel");
    // The comparison is exact: "HIGH" gives 2, while "high", an empty value or any other text
    // gives 0.
    terrainDetailLevel_ = detail == "MEDIUM" ? 1 : detail == "HIGH" ? 2 : 0;
    const int panelCount = readPanelCount(ini);

    loadFonts(ini.getValue("", "font"), readFontOffset(ini));
    progress->step();
    device_->run();

    chart = std::make_unique<ExtendedChart>(context_, startUp, progress, kChartElementCacheCapacity,
                                            kChartTextureCacheCapacity);
    progress->step();

    if (!detailsPanel_) detailsPanel_ = std::make_unique<DetailsPanel>(context_, true);

    // A gap in the numbering costs only the missing panel. With P0 and P2 stored and PanelCount 3,
    // P1 is logged and skipped, and P2 becomes panels_[1]: the index in panels_ is not the section
    // number.
    for (int i = 0; i < panelCount; ++i) {
        const std::string section = "P" + intToString(i);
        if (!ini.hasSection(section)) {
            logMessage("Panel " + section + " is missing\n", 3, 0);
            continue;
        }
        const int factoryIndex = toInt(ini.peekValue(section, "FactoryIndex"));
        IPanelFactory* factory = getPanelFactory(factoryIndex);
        if (!factory) {
            logMessage("Panel " + section + " names no panel factory: " + intToString(factoryIndex) + "\n", 3, 0);
            continue;
        }
        // createPanel takes no arguments, so the section has to be loaded into the factory right
        // before it. Several sections can name the same factory; keep the two calls together for
        // each panel.
        factory->load(ini, section);
        IPanel* panel = factory->createPanel();
        if (!panel) {
            logMessage("Panel " + section + ": " + factory->getName() + " panels are not available\n", 3, 0);
            continue;
        }
        const PanelPlacement placement = readPanelPlacement(ini, i, screenWidth_, screenHeight_);
        PlacedPanel placed;
        placed.panel.reset(panel);
        placed.viewport = placement.viewport;
        // Holds the configured rectangle until the first render replaces it.
        placed.drawn = placement.viewport;
        placed.page = placement.page;
        panels_.push_back(std::move(placed));
    }

    progress->step();
    currentPage_ = 0;
    pageBefore_ = -1;
    pageCount_ = 1;
    // The largest page plus one, and at least 1 even without panels, so the modulo in nextPage has
    // a valid divisor. Panels on pages 0 and 3 give four pages; 1 and 2 are empty but can still be
    // reached.
    for (const PlacedPanel& placed : panels_) pageCount_ = std::max(pageCount_, placed.page + 1);

    menu = std::make_unique<Menu>(context_, toInt(ini.getValue("", "useColoredButtons")) != 0);
    eula_->setFontSet(fontSet_.get());

    attitudeOverlay_ = std::make_unique<AttitudeIndicator>(context_);
    compassOverlay_ = std::make_unique<Compass>(context_);
    setOverlayFrameColors();
    device_->run();

    // The stored preset comes first, then the one kept for this run, and else the user is asked.
    // The text is tested for being empty besides its number, so an empty value does not pass as a
    // preset; a number outside 0 to kPresetCount - 1 counts as no choice. This has to follow the
    // panel loop, since applyPreset reaches only panels that exist.
    const std::string preset = ini.getValue("", "optimized");
    const int presetNumber = toInt(preset);
    if (!preset.empty() && presetNumber >= 0 && presetNumber < kPresetCount)
        applyPreset(presetNumber);
    else if (!startUp && sessionPreset_ >= 0)
        // Chosen earlier in this run without remembering it: a rebuild keeps it instead of asking again.
        applyPreset(sessionPreset_);
    else
        menu->showOptimizedSettings(0);
}

// Leaves the help window, the factories, sessionPreset_ and pageCount_ in place. Until the next
// load chart, menu and detailsPanel_ are null, which is why other methods test them.
void ScreenManager::clearPanels() {
    detailsPanel_.reset();
    // The views must not draw with a font set that is gone.
    helpView_->setFontSet(nullptr);
    eula_->setFontSet(nullptr);
    fontSet_.reset();
    boldFontSet_.reset();
    device_->run();
    panels_.clear();
    menu.reset();
    currentPage_ = 0;
    pageBefore_ = -1;
    device_->run();
    chart.reset();
    attitudeOverlay_.reset();
    compassOverlay_.reset();
    device_->run();
}

bool ScreenManager::rebuildIfRequested() {
    if (!rebuildRequested_) return false;
    // Reset before the load, so that a request made while loading is kept for the next call.
    rebuildRequested_ = false;
    showMessageScreen(device_, kPleaseWait);
    // A changed setting applies in place: the pilot stays on the page (while it still exists).
    const irr::s32 page = currentPage_;
    clearPanels();
    IniFile ini(context_->getFullPath("data/config.ini"));
    loadConfiguration(ini, nullptr, false);
    // Page 2 is restored when the new configuration still has three pages; with two, the display
    // stays on page 0 set by the load. For page 0 there is nothing to restore and the panels get
    // no onPageChanged.
    if (page > 0 && page < pageCount_) {
        currentPage_ = page;
        for (PlacedPanel& placed : panels_) placed.panel->onPageChanged();
    }
    ++rebuildCount_;
    return true;
}

void ScreenManager::nextPage() {
    showMessageScreen(device_, kPleaseWait);
    // Remembered for stepBack. With a single page the modulo leads back to page 0, pageBefore_
    // equals currentPage_ and stepBack refuses.
    pageBefore_ = currentPage_;
    currentPage_ = (currentPage_ + 1) % pageCount_;
    for (PlacedPanel& placed : panels_) placed.panel->onPageChanged();
}

void ScreenManager::previousPage() {
    showMessageScreen(device_, kPleaseWait);
    pageBefore_ = currentPage_;
    // Wraps to the end: from page 0 of four to page 3.
    currentPage_ = currentPage_ < 1 ? pageCount_ - 1 : currentPage_ - 1;
    for (PlacedPanel& placed : panels_) placed.panel->onPageChanged();
}

// Returns to the page left last, provided a panel on the current page asks for it through
// returnsOnBack. False means nothing changed and the caller still has the back key to handle.
bool ScreenManager::stepBack() {
    if (pageBefore_ < 0 || pageBefore_ >= pageCount_ || pageBefore_ == currentPage_) return false;
    const bool returns = std::any_of(panels_.begin(), panels_.end(), [this](const PlacedPanel& placed) {
        return placed.page == currentPage_ && placed.panel->returnsOnBack();
    });
    if (!returns) return false;
    showMessageScreen(device_, kPleaseWait);
    currentPage_ = pageBefore_;
    // One step only: after going from page 0 to 1 and back, the next call finds -1 and returns
    // false.
    pageBefore_ = -1;
    for (PlacedPanel& placed : panels_) placed.panel->onPageChanged();
    return true;
}

void ScreenManager::drawPanels() {
    // The terrain worker gets its work also while the help window covers the screen.
    if (TerrainManager* terrain = getTerrainManager()) terrain->update();
    if (isHelpWindowVisible()) return;
    if (menu) {
        irr::core::recti screen(0, 0, screenWidth_, screenHeight_);
        menu->render(screen);
    }
    // The order of the sections is the drawing order, so a later panel covers an earlier one where
    // they overlap.
    for (PlacedPanel& placed : panels_)
        if (placed.page == currentPage_) {
            // render works on a copy: what it leaves there goes to drawn, and the configured
            // viewport is the same for the next frame.
            irr::core::recti viewport = placed.viewport;
            placed.panel->render(viewport);
            placed.drawn = viewport;
        }
}

// Asks only the panels that drawPanels would render: none under the help window, and none of other
// pages.
bool ScreenManager::isPageDrawingUnfinished() const {
    if (isHelpWindowVisible()) return false;
    return std::any_of(panels_.begin(), panels_.end(), [this](const PlacedPanel& placed) {
        return placed.page == currentPage_ && placed.panel->isDrawingUnfinished();
    });
}

// Calls every panel on every page, in section order. The call must not add or remove panels, since
// that would invalidate the loop over panels_.
template <typename Call>
void ScreenManager::broadcast(Call call) {
    for (PlacedPanel& placed : panels_) call(*placed.panel);
}

void ScreenManager::notifyChartElementsChanged() {
    broadcast([](IPanel& panel) { panel.onChartElementsChanged(); });
}

void ScreenManager::notifyProcedureChanged() {
    broadcast([](IPanel& panel) { panel.onProcedureChanged(); });
}

void ScreenManager::hidePanelControls() {
    broadcast([](IPanel& panel) { panel.hideControls(); });
}

void ScreenManager::setMenuBarVisible(bool visible) {
    if (menu) menu->setButtonsVisible(visible);
}

void ScreenManager::notifyTerrainMeshReleased() {
    broadcast([](IPanel& panel) { panel.onTerrainMeshReleased(); });
}

void ScreenManager::notifyTerrainMeshReady() {
    broadcast([](IPanel& panel) { panel.onTerrainMeshReady(); });
}

void ScreenManager::notifyProcedurePathReleased() {
    broadcast([](IPanel& panel) { panel.onProcedurePathReleased(); });
}

void ScreenManager::notifyProcedurePathReady() {
    broadcast([](IPanel& panel) { panel.onProcedurePathReady(); });
}

// A preset out of range is still passed to the panels but not kept for later rebuilds.
void ScreenManager::applyPreset(int preset) {
    if (preset >= 0 && preset < kPresetCount) sessionPreset_ = preset;
    broadcast([preset](IPanel& panel) { panel.applyPreset(preset); });
}

void ScreenManager::savePreset(int preset) {
    const std::string path = context_->getFullPath("data/config.ini");
    IniFile ini(path);
    // The file is read again, so the change is made on what is stored now. kPresetCount stands for
    // no stored choice: the key becomes empty and, with sessionPreset_ reset below, the next load
    // shows the selection again.
    ini.setValue("", "optimized", preset == kPresetCount ? std::string() : intToString(preset));
    ini.save(path);
    if (preset == kPresetCount) sessionPreset_ = -1;
}

bool ScreenManager::writeDefaultConfig() {
    // On failure sessionPreset_ is kept, so a rebuild goes on with the present choice.
    if (!context_->dataLocation || !context_->dataLocation->writeDefaultConfig()) return false;
    // The standard configuration asks for the preset again.
    sessionPreset_ = -1;
    return true;
}

// ---- Help window and modal views ----

void ScreenManager::showHelpWindow() {
    // Shows the window and returns at once. showHelp adds the modal loop, while the agreement's
    // host calls this alone.
    helpWindow_->setVisible(true);
    // In front of every window opened since the help window was made (the menu's popups, dialogs).
    gui_->getRootGUIElement()->bringToFront(helpWindow_);
    if (EventReceiver* receiver = context_->eventReceiver.get()) {
        // Has to be read before the next line replaces it, or the earlier target would be lost.
        savedBackTarget_ = receiver->getBackTarget();
        receiver->setBackTarget(helpOk_);
    }
    gui_->setFocus(helpWindow_);
}

bool ScreenManager::isHelpWindowVisible() const {
    return helpWindow_->isVisible();
}

// Blocks until the window is hidden. Nothing here hides it, so the loop's events have to reach
// handleEvent for it to end.
void ScreenManager::runHelpWindow() {
    ModalLoopStyle style;
    style.clearColor = kScreenBlack;
    style.waitWhileInactive = false;
    style.drawOverlay = false;
    ModalLoop loop(*context_, style);
    loop.screenEvent = [this](const irr::SEvent& event) { handleEvent(event); };
    loop.run([this] { return !isHelpWindowVisible(); });
}

void ScreenManager::showHelp(const std::string& page) {
    helpView_->loadFile(page);
    showHelpWindow();
    runHelpWindow();
}

void ScreenManager::showElementDetails(irr::s32 elementIndex) {
    hidePanelControls();
    const irr::s32 w = screenWidth_;
    const irr::s32 h = screenHeight_;
    const DetailsOverlays overlays = detailsOverlayRects(w, h);
    showAttitudeOverlay(true, &overlays.attitude);
    showCompassOverlay(true, &overlays.compass);
    if (menu) menu->setButtonsVisible(false);
    if (!detailsPanel_) return;

    // An index without an element shows the panel's "No destination selected" page.
    detailsPanel_->setElement(false, chart ? chart->getElement(elementIndex) : nullptr, elementIndex);
    ModalLoopStyle style;
    style.clearColor = kDialogGrey;
    style.updateSensors = true;
    // The panel sees each event before the screen does.
    style.screenEvents = false;
    style.waitWhileInactive = false;
    // The lambdas below use detailsPanel_ without a test, so nothing called from this loop may run
    // clearPanels.
    ModalLoop loop(*context_, style);
    // The back key closes the view like its Ok, never the program behind it.
    if (irr::gui::IGUIButton* ok = detailsPanel_->getOkButton()) loop.setBackTarget(ok);
    loop.beforeEvents = [this] {
        if (context_->procedureManager) context_->procedureManager->update(false);
    };
    // The result of the panel's onEvent is not looked at: handleEvent also gets the events that
    // the panel has used.
    loop.onEvent = [this](const irr::SEvent& event) {
        detailsPanel_->onEvent(event);
        handleEvent(event);
    };
    loop.drawUnder = [this, w, h] {
        // Made anew for each drawing, so a change that render makes to it does not carry over to
        // the next.
        irr::core::recti screen(0, 0, w, h);
        detailsPanel_->render(screen);
    };
    loop.drawOverlay = [this] { drawOverlay(); };
    loop.run([this] { return detailsPanel_->isClosed(); });
    detailsPanel_->hideControls();
    if (menu) menu->setButtonsVisible(true);
    showAttitudeOverlay(false, nullptr);
    showCompassOverlay(false, nullptr);
}

bool ScreenManager::runEulaDialog() {
    EulaHost host(*this);
    return eula_->run(host);
}

// ---- Services ----

bool ScreenManager::runPanelSetup() {
    // A new editor for each call, gone on return. True means only that the file was saved and a
    // rebuild requested; the present panels live on until rebuildIfRequested replaces them.
    PanelSetup editor(context_);
    return editor.run();
}

void ScreenManager::onMemoryWarning() {
    // There is no chart between clearPanels and the next load, hence the test. The help view goes
    // back to its index page, whichever page it held.
    if (chart) chart->onLowMemory();
    helpView_->loadFile(kHelpIndex);
}

}  // namespace altivue
