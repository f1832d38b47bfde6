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
const irr::video::SColor kBlack(0xff000000);
const wchar_t* const kPleaseWait = L"Please wait...";
const char* const kMetricUnits = "m|km|km/h";
const char* const kHelpIndex = "index.hti";
const char* const kDocFolder = "media/doc";

// The box of the timed messages: shown for a second after the last change, centred across the screen, as low
// as it can sit above the menu's bar without covering a control of a window or panel.
constexpr irr::s32 kMessageBoxDurationMs = 1000;
constexpr irr::f32 kMessageBoxCentreX = 0.5f;
constexpr double kMenuBarTop = 0.94;
constexpr irr::s32 kMessageBoxMargin = 4;

bool isControl(irr::gui::EGUI_ELEMENT_TYPE type) {
    using namespace irr::gui;
    switch (type) {
        case EGUIET_BUTTON:
        case EGUIET_CHECK_BOX:
        case EGUIET_COMBO_BOX:
        case EGUIET_EDIT_BOX:
        case EGUIET_LIST_BOX:
        case EGUIET_SCROLL_BAR:
        case EGUIET_SPIN_BOX:
        case EGUIET_TABLE:
            return true;
        default:
            return false;
    }
}

// Elements whose text is read: static texts, lists and the hypertext views.
bool isReading(irr::gui::IGUIElement* element) {
    using namespace irr::gui;
    switch (element->getType()) {
        case EGUIET_STATIC_TEXT:
            return element->getText() && element->getText()[0] != 0;
        case EGUIET_LIST_BOX:
        case EGUIET_TABLE:
            return true;
        default:
            return dynamic_cast<CHyperTextElement*>(element) != nullptr;
    }
}

// The visible controls and texts under element, in drawing order; a window hides the ones drawn before it
// inside its area, so those do not count.
void collectControls(irr::gui::IGUIElement* element, std::vector<irr::core::recti>& controls,
                     std::vector<irr::core::recti>& texts) {
    for (irr::gui::IGUIElement* child : element->getChildren()) {
        if (!child->isVisible()) continue;
        if (child->getType() == irr::gui::EGUIET_WINDOW) {
            const irr::core::recti area = child->getAbsoluteClippingRect();
            const auto inside = [&area](const irr::core::recti& r) {
                return area.isPointInside(r.UpperLeftCorner) && area.isPointInside(r.LowerRightCorner);
            };
            controls.erase(std::remove_if(controls.begin(), controls.end(), inside), controls.end());
            texts.erase(std::remove_if(texts.begin(), texts.end(), inside), texts.end());
        }
        if (isControl(child->getType())) controls.push_back(child->getAbsoluteClippingRect());
        if (isReading(child)) texts.push_back(child->getAbsoluteClippingRect());
        collectControls(child, controls, texts);
    }
}

bool isButtonClick(const irr::SEvent& event, const irr::gui::IGUIElement* caller) {
    return event.EventType == irr::EET_GUI_EVENT && event.GUIEvent.EventType == irr::gui::EGET_BUTTON_CLICKED &&
           event.GUIEvent.Caller == caller;
}

irr::core::position2di mousePoint(const irr::SEvent& event) {
    return irr::core::position2di(event.MouseInput.X, event.MouseInput.Y);
}

irr::gui::IGUIFont* skinFont(irr::gui::IGUIEnvironment* gui) {
    irr::gui::IGUISkin* skin = gui->getSkin();
    return skin ? skin->getFont() : nullptr;
}

}  // namespace

void StdProgressCallback::step() {
    showMessageScreen(context_->device, kPleaseWait);
}

// What the user agreement needs of the screen around it.
class ScreenManager::EulaHost : public IUserAgreementHost {
public:
    explicit EulaHost(ScreenManager& screen) : screen_(screen) {}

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
    ScreenManager& screen_;
};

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

ScreenManager::~ScreenManager() {
    clearPanels();
    // Textures that panels did not give back go with the pool.
    for (const auto& entry : renderTargets_) driver_->removeTexture(entry.first);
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
    helpView_ = new CHyperTextElement(device_, irr::core::recti(10, 10, w - 10, h - 20 - h / 16), kHelpIndex,
                                      static_cast<irr::s32>(0.3 * w), h / 16, context_->getFullPath(kDocFolder),
                                      helpWindow_, nullptr, -1);
    helpView_->drop();  // the window holds it
    helpOk_ = addButton(gui_,
                        irr::core::recti(w / 2 - static_cast<irr::s32>(0.15 * w), h - 10 - h / 16,
                                         w / 2 + static_cast<irr::s32>(0.15 * w), h - 10),
                        helpWindow_, -1, L"Ok");
    helpWindow_->setVisible(false);
}

void ScreenManager::registerPanelFactory(IPanelFactory* factory) {
    factories_.emplace_back(factory);
}

IPanelFactory* ScreenManager::getPanelFactory(int index) const {
    if (index < 0 || index >= getPanelFactoryCount()) return nullptr;
    return factories_[static_cast<std::size_t>(index)].get();
}

IPanel* ScreenManager::getPanel(int index) const {
    return index >= 0 && index < getPanelCount() ? panels_[static_cast<std::size_t>(index)].panel.get() : nullptr;
}

irr::s32 ScreenManager::getPanelPage(int index) const {
    return index >= 0 && index < getPanelCount() ? panels_[static_cast<std::size_t>(index)].page : -1;
}

irr::core::recti ScreenManager::getPanelViewport(int index) const {
    return index >= 0 && index < getPanelCount() ? panels_[static_cast<std::size_t>(index)].viewport
                                                 : irr::core::recti();
}

void ScreenManager::loadConfiguration(IniFile& ini, IProgressCallback* progress, bool startUp) {
    if (!progress) progress = progress_.get();

    metricUnits = ini.getValue("", "units") == kMetricUnits;

    airspaceBlacklist_.clear();
    for (const std::string& piece : split(ini.getValue("", "blacklist"), ',')) {
        airspaceBlacklist_.push_back(trim(piece));
        logMessage("irrelevantAirspaces: " + airspaceBlacklist_.back() + "\n");
    }

    drawFPS_ = toInt(ini.getValue("", "drawFPS")) != 0;
    const std::string detail = ini.getValue("", "terrainDetailLevel");
    terrainDetailLevel_ = detail == "MEDIUM" ? 1 : detail == "HIGH" ? 2 : 0;
    const int panelCount = readPanelCount(ini);

    loadFonts(ini.getValue("", "font"), readFontOffset(ini));
    progress->step();
    device_->run();

    chart = std::make_unique<ExtendedChart>(context_, startUp, progress, kChartElementCacheCapacity,
                                            kChartTextureCacheCapacity);
    progress->step();

    if (!detailsPanel_) detailsPanel_ = std::make_unique<DetailsPanel>(context_, true);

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
        placed.drawn = placement.viewport;
        placed.page = placement.page;
        panels_.push_back(std::move(placed));
    }

    progress->step();
    currentPage_ = 0;
    pageBefore_ = -1;
    pageCount_ = 1;
    for (const PlacedPanel& placed : panels_) pageCount_ = std::max(pageCount_, placed.page + 1);

    menu = std::make_unique<Menu>(context_, toInt(ini.getValue("", "useColoredButtons")) != 0);
    eula_->setFontSet(fontSet_.get());

    attitudeOverlay_ = std::make_unique<AttitudeIndicator>(context_);
    compassOverlay_ = std::make_unique<Compass>(context_);
    setOverlayFrameColors();
    device_->run();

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
    rebuildRequested_ = false;
    showMessageScreen(device_, kPleaseWait);
    // A changed setting applies in place: the pilot stays on the page (while it still exists).
    const irr::s32 page = currentPage_;
    clearPanels();
    IniFile ini(context_->getFullPath("data/config.ini"));
    loadConfiguration(ini, nullptr, false);
    if (page > 0 && page < pageCount_) {
        currentPage_ = page;
        for (PlacedPanel& placed : panels_) placed.panel->onPageChanged();
    }
    ++rebuildCount_;
    return true;
}

void ScreenManager::nextPage() {
    showMessageScreen(device_, kPleaseWait);
    pageBefore_ = currentPage_;
    currentPage_ = (currentPage_ + 1) % pageCount_;
    for (PlacedPanel& placed : panels_) placed.panel->onPageChanged();
}

void ScreenManager::previousPage() {
    showMessageScreen(device_, kPleaseWait);
    pageBefore_ = currentPage_;
    currentPage_ = currentPage_ < 1 ? pageCount_ - 1 : currentPage_ - 1;
    for (PlacedPanel& placed : panels_) placed.panel->onPageChanged();
}

bool ScreenManager::stepBack() {
    if (pageBefore_ < 0 || pageBefore_ >= pageCount_ || pageBefore_ == currentPage_) return false;
    const bool returns = std::any_of(panels_.begin(), panels_.end(), [this](const PlacedPanel& placed) {
        return placed.page == currentPage_ && placed.panel->returnsOnBack();
    });
    if (!returns) return false;
    showMessageScreen(device_, kPleaseWait);
    currentPage_ = pageBefore_;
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
    for (PlacedPanel& placed : panels_)
        if (placed.page == currentPage_) {
            irr::core::recti viewport = placed.viewport;
            placed.panel->render(viewport);
            placed.drawn = viewport;
        }
}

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

void ScreenManager::applyPreset(int preset) {
    if (preset >= 0 && preset < kPresetCount) sessionPreset_ = preset;
    broadcast([preset](IPanel& panel) { panel.applyPreset(preset); });
}

void ScreenManager::savePreset(int preset) {
    const std::string path = context_->getFullPath("data/config.ini");
    IniFile ini(path);
    ini.setValue("", "optimized", preset == kPresetCount ? std::string() : intToString(preset));
    ini.save(path);
    if (preset == kPresetCount) sessionPreset_ = -1;
}

bool ScreenManager::writeDefaultConfig() {
    if (!context_->dataLocation || !context_->dataLocation->writeDefaultConfig()) return false;
    // The standard configuration asks for the preset again.
    sessionPreset_ = -1;
    return true;
}

// ---- Event dispatch ----

namespace {

// The innermost visible hypertext view under the point, else null.
CHyperTextElement* hyperTextAt(irr::gui::IGUIElement* element, const irr::core::position2di& point) {
    if (!element->isVisible()) return nullptr;
    const auto& children = element->getChildren();
    // Later children are drawn over earlier ones.
    for (auto it = children.getLast(); it != children.end(); --it)
        if (CHyperTextElement* found = hyperTextAt(*it, point)) return found;
    auto* view = dynamic_cast<CHyperTextElement*>(element);
    return view && view->getAbsoluteClippingRect().isPointInside(point) ? view : nullptr;
}

}  // namespace

void ScreenManager::handleEvent(const irr::SEvent& event) {
    if (event.EventType == irr::EET_MOUSE_INPUT_EVENT && event.MouseInput.Event == irr::EMIE_MOUSE_WHEEL) {
        if (CHyperTextElement* view = hyperTextAt(gui_->getRootGUIElement(), mousePoint(event))) {
            view->scrollByWheel(event.MouseInput.Wheel);
            return;
        }
    }
    if (dispatchToMessageBox(event)) return;
    if (dispatchToOverlay(event)) return;
    if (isButtonClick(event, helpOk_)) {
        helpWindow_->setVisible(false);
        if (EventReceiver* receiver = context_->eventReceiver.get()) receiver->setBackTarget(savedBackTarget_);
    }
    if (isHelpWindowVisible())
        helpWindow_->setRelativePosition(irr::core::recti(0, 0, screenWidth_ - 1, screenHeight_ - 1));
    if (menu && !menu->onEvent(event)) return;
    const bool pointer = event.EventType == irr::EET_MOUSE_INPUT_EVENT;
    if (setupActive_) {
        // The engine here has no touch events: touches arrive as mouse events.
        if (pointer) return;
    } else if (pointer && hitsGui(event)) {
        return;
    }
    if (detailsPanel_ && !detailsPanel_->isClosed()) return;
    for (auto it = panels_.rbegin(); it != panels_.rend(); ++it)
        if (it->page == currentPage_ && !it->panel->onEvent(event)) return;
}

bool ScreenManager::dispatchToMessageBox(const irr::SEvent& event) {
    if (!box_.shown || event.EventType != irr::EET_MOUSE_INPUT_EVENT) return false;
    switch (event.MouseInput.Event) {
        case irr::EMIE_LMOUSE_PRESSED_DOWN:
            box_.pressInside = box_.boxRect.isPointInside(mousePoint(event));
            return false;
        case irr::EMIE_LMOUSE_LEFT_UP:
            if (!box_.pressInside) return false;
            // A tap on the box dismisses it with every message.
            hideMessageBox();
            dismissed_ = std::move(messages_);
            messages_.clear();
            for (auto& entry : dismissed_) entry.second.start = static_cast<irr::u32>(getMilliseconds());
            return true;
        default:
            return box_.pressInside;
    }
}

bool ScreenManager::dispatchToOverlay(const irr::SEvent& event) {
    if (event.EventType != irr::EET_MOUSE_INPUT_EVENT) return false;
    const irr::core::position2di point = mousePoint(event);
    const bool inside = (counts(attitudeOverlay_.get(), attitude_) && currentRect(attitude_).isPointInside(point)) ||
                        (counts(compassOverlay_.get(), compass_) && currentRect(compass_).isPointInside(point));
    if (!inside) {
        overlayPressed_ = false;
        return false;
    }
    if (event.MouseInput.Event == irr::EMIE_LMOUSE_PRESSED_DOWN) {
        overlayPressed_ = true;
        return false;
    }
    if (event.MouseInput.Event == irr::EMIE_LMOUSE_LEFT_UP && overlayPressed_) {
        overlayMinimised_ = !overlayMinimised_;
        overlayPressed_ = false;
        return true;
    }
    return false;
}

bool ScreenManager::hitsGui(const irr::SEvent& event) {
    const irr::core::position2di point = mousePoint(event);
    if (point != lastHitPoint_) {
        lastHitPoint_ = point;
        lastHitResult_ = false;
        for (irr::gui::IGUIElement* child : gui_->getRootGUIElement()->getChildren())
            if (isGuiHit(child, point)) {
                lastHitResult_ = true;
                break;
            }
    }
    return lastHitResult_;
}

bool ScreenManager::isGuiHit(irr::gui::IGUIElement* element, const irr::core::position2di& point) const {
    if (!element->isVisible()) return false;
    if (element->getAbsolutePosition().isPointInside(point)) return true;
    for (irr::gui::IGUIElement* child : element->getChildren())
        if (isGuiHit(child, point)) return true;
    return false;
}

// ---- Help window and modal views ----

void ScreenManager::showHelpWindow() {
    helpWindow_->setVisible(true);
    // In front of every window opened since the help window was made (the menu's popups, dialogs).
    gui_->getRootGUIElement()->bringToFront(helpWindow_);
    if (EventReceiver* receiver = context_->eventReceiver.get()) {
        savedBackTarget_ = receiver->getBackTarget();
        receiver->setBackTarget(helpOk_);
    }
    gui_->setFocus(helpWindow_);
}

bool ScreenManager::isHelpWindowVisible() const {
    return helpWindow_->isVisible();
}

void ScreenManager::runHelpWindow() {
    ModalLoopStyle style;
    style.clearColor = kBlack;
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
    ModalLoop loop(*context_, style);
    // The back key closes the view like its Ok, never the program behind it.
    if (irr::gui::IGUIButton* ok = detailsPanel_->getOkButton()) loop.setBackTarget(ok);
    loop.beforeEvents = [this] {
        if (context_->procedureManager) context_->procedureManager->update(false);
    };
    loop.onEvent = [this](const irr::SEvent& event) {
        detailsPanel_->onEvent(event);
        handleEvent(event);
    };
    loop.drawUnder = [this, w, h] {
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

// ---- Overlay and timed messages ----

void ScreenManager::setMessage(const void* key, const std::string& text, irr::s32 level, irr::s32 durationMs) {
    const irr::u32 now = static_cast<irr::u32>(getMilliseconds());
    const auto dismissed = dismissed_.find(key);
    if (dismissed != dismissed_.end()) {
        // A message of limited time tapped away stays away while its poster repeats it unchanged before it would
        // have expired.
        TimedMessage& old = dismissed->second;
        if (old.text == text && old.duration >= 0 &&
            getTimeDiff(now, old.start) <= static_cast<irr::u32>(old.duration)) {
            old.start = now;
            old.duration = durationMs;
            return;
        }
        dismissed_.erase(dismissed);
    }
    TimedMessage& message = messages_[key];
    message.text = text;
    message.level = level;
    message.start = now;
    message.duration = durationMs;
}

void ScreenManager::clearMessage(const void* key) {
    messages_.erase(key);
    dismissed_.erase(key);
}

const TimedMessage* ScreenManager::getMessage(const void* key) const {
    const auto found = messages_.find(key);
    return found == messages_.end() ? nullptr : &found->second;
}

void ScreenManager::drawOverlay() {
    keepTopElementsInside();
    if (menu) menu->drawChartElementPreview();
    drawTimedMessages();
    drawMessageBox();
    drawOverlayInstrument(compassOverlay_.get(), compass_);
    drawOverlayInstrument(attitudeOverlay_.get(), attitude_);
}

void ScreenManager::drawMenuPagePreviews() {
    if (menu) menu->drawPagePreviews();
}

void ScreenManager::keepTopElementsInside() {
    irr::gui::IGUIElement* root = gui_->getRootGUIElement();
    const irr::core::recti bounds = root->getRelativePosition();
    auto kept = topElements_.begin();
    for (irr::gui::IGUIElement* element : topElements_) {
        // containsElement only compares the pointer, so an element deleted meanwhile is safe to test.
        if (!containsElement(root, element)) continue;
        irr::core::recti rect = element->getRelativePosition();
        element->setRelativePosition(fitRectInside(rect, bounds));
        *kept++ = element;
    }
    topElements_.erase(kept, topElements_.end());
}

void ScreenManager::drawTimedMessages() {
    if (messages_.empty()) return;
    const irr::u32 now = static_cast<irr::u32>(getMilliseconds());
    for (auto it = messages_.begin(); it != messages_.end();) {
        const TimedMessage& message = it->second;
        if (message.duration >= 0 && getTimeDiff(now, message.start) > static_cast<irr::u32>(message.duration))
            it = messages_.erase(it);
        else
            ++it;
    }
    std::string text;
    irr::s32 highest = 0;
    for (const auto& entry : messages_) {
        if (&entry != &*messages_.begin()) text += "\n";
        text += entry.second.text;
        highest = std::max(highest, entry.second.level);
    }
    showMessageBox(text, getMessageLevelColor(highest), kBlack, kMessageBoxDurationMs, kMessageBoxCentreX, -1);
}

void ScreenManager::showMessageBox(const std::string& text, irr::video::SColor boxColor, irr::video::SColor textColor,
                                   irr::s32 duration, irr::f32 cx, irr::f32 cy) {
    if (text.empty()) return;
    box_.text = toWide(text);
    irr::gui::IGUIFont* font = skinFont(gui_);
    box_.textSize = font ? font->getDimension(box_.text.c_str()) : irr::core::dimension2du(0, 0);
    const irr::s32 hw = static_cast<irr::s32>(box_.textSize.Width) / 2;
    const irr::s32 hh = static_cast<irr::s32>(box_.textSize.Height) / 2;
    double x = cx * screenWidth_;
    double y = cy * screenHeight_;
    if (cy < 0) std::tie(x, y) = messageBoxCentre(x, hw, hh);
    box_.boxRect = irr::core::recti(static_cast<irr::s32>(x - 1.1 * hw), static_cast<irr::s32>(y - 1.1 * hh),
                                    static_cast<irr::s32>(x + 1.1 * hw), static_cast<irr::s32>(y + 1.1 * hh));
    box_.textRect = irr::core::recti(static_cast<irr::s32>(x - hw), static_cast<irr::s32>(y - hh),
                                     static_cast<irr::s32>(x + hw), static_cast<irr::s32>(y + hh));
    box_.start = static_cast<irr::u32>(getMilliseconds());
    box_.duration = duration;
    box_.boxColor = boxColor;
    box_.textColor = textColor;
    box_.shown = true;
    // The engine's GUI elements under the box must not see the touches meant for it.
    if (EventReceiver* receiver = context_->eventReceiver.get()) receiver->setSwallowRect(&box_.boxRect);
}

std::pair<double, double> ScreenManager::messageBoxCentre(double x, irr::s32 hw, irr::s32 hh) const {
    std::vector<irr::core::recti> controls;
    std::vector<irr::core::recti> readings = visibleReadings();
    // The texts of windows and views are readings too (captions, totals, details).
    collectControls(gui_->getRootGUIElement(), controls, readings);
    // A panel's small readouts (a map's distance) are kept clear like controls.
    if (!isHelpWindowVisible())
        for (const PlacedPanel& placed : panels_)
            if (placed.page == currentPage_) placed.panel->getReadouts(controls);
    const double lowest = kMenuBarTop * screenHeight_ - 1.1 * hh - kMessageBoxMargin;
    const auto boxAt = [&](double cx, double cy) {
        return irr::core::recti(static_cast<irr::s32>(cx - 1.1 * hw), static_cast<irr::s32>(cy - 1.1 * hh),
                                static_cast<irr::s32>(cx + 1.1 * hw), static_cast<irr::s32>(cy + 1.1 * hh));
    };
    // The lowest place also at the screen's edges: beside a dialog at one side (the main menu) the box keeps
    // it at the other.
    std::vector<double> lowestXs = {x};
    const double left = kMessageBoxMargin + 1.1 * hw, right = screenWidth_ - kMessageBoxMargin - 1.1 * hw;
    if (left <= right) lowestXs.insert(lowestXs.end(), {left, right});
    const std::vector<double> centred = {x};
    // Upwards from the lowest place in steps of a quarter box: among the places that cover no control, the
    // first that covers no reading, else the one covering the least reading area.
    const double step = std::max(1.0, 0.55 * hh);
    std::pair<double, double> best{x, lowest};
    irr::s64 bestCovered = -1;
    for (double y = lowest; y - 1.1 * hh >= 0; y -= step) {
        for (const double cx : y == lowest ? lowestXs : centred) {
            const irr::core::recti box = boxAt(cx, y);
            if (std::any_of(controls.begin(), controls.end(),
                            [&box](const irr::core::recti& control) { return control.isRectCollided(box); }))
                continue;
            irr::s64 covered = 0;
            for (const irr::core::recti& reading : readings) {
                irr::core::recti overlap = reading;
                overlap.clipAgainst(box);
                if (overlap.isValid()) covered += static_cast<irr::s64>(overlap.getArea());
            }
            // Less by more than a row and a column: boxes rounded a pixel apart count as equal.
            if (bestCovered < 0 || covered + box.getWidth() + box.getHeight() < bestCovered) {
                best = {cx, y};
                bestCovered = covered;
            }
            if (covered == 0) return best;
        }
    }
    return best;
}

std::vector<irr::core::recti> ScreenManager::visibleReadings() const {
    std::vector<irr::core::recti> readings;
    if (isHelpWindowVisible()) return readings;
    for (const PlacedPanel& placed : panels_)
        if (placed.page == currentPage_) readings.push_back(placed.drawn);
    return readings;
}

void ScreenManager::hideMessageBox() {
    box_.shown = false;
    box_.pressInside = false;
    if (EventReceiver* receiver = context_->eventReceiver.get()) receiver->setSwallowRect(nullptr);
}

void ScreenManager::drawMessageBox() {
    if (!box_.shown) return;
    const irr::u32 age = getTimeDiff(static_cast<irr::u32>(getMilliseconds()), box_.start);
    if (static_cast<irr::s64>(age) > box_.duration) {
        hideMessageBox();
        return;
    }
    // The last second fades the box out; each frame's alpha is taken from the previous frame's.
    const irr::u32 alpha = box_.boxColor.getAlpha();
    const double remaining = (box_.duration - static_cast<irr::s32>(age)) / 1000.0;
    if (remaining <= 1.0) box_.boxColor.setAlpha(static_cast<irr::u32>(remaining * alpha + 0.5));

    irr::video::SColor fill = box_.boxColor;
    fill.setAlpha(alpha);
    driver_->draw2DRectangle(fill, box_.boxRect);
    const irr::core::recti& r = box_.boxRect;
    driver_->draw2DRectangleOutline(irr::core::recti(r.UpperLeftCorner.X + 1, r.UpperLeftCorner.Y + 1,
                                                     r.LowerRightCorner.X - 2, r.LowerRightCorner.Y - 2),
                                    irr::video::SColor(alpha, 0, 0, 0));
    if (irr::gui::IGUIFont* font = skinFont(gui_)) {
        irr::video::SColor textColor = box_.textColor;
        textColor.setAlpha(alpha);
        font->draw(box_.text.c_str(), box_.textRect, textColor, true, true);
    }
}

bool ScreenManager::counts(const IPanel* instrument, const OverlayInstrument& state) const {
    return instrument && (state.shown || isHelpWindowVisible());
}

irr::core::recti ScreenManager::currentRect(const OverlayInstrument& state) const {
    if (overlayMinimised_) return state.minimisedRect;
    return isHelpWindowVisible() ? state.helpRect : state.normalRect;
}

void ScreenManager::drawOverlayInstrument(IPanel* instrument, const OverlayInstrument& state) {
    if (!counts(instrument, state)) return;
    irr::core::recti rect = currentRect(state);
    instrument->render(rect);
}

void ScreenManager::setOverlayFrameColors() {
    irr::gui::IGUISkin* skin = gui_->getSkin();
    const irr::video::SColor background = skin->getColor(irr::gui::EGDC_3D_HIGH_LIGHT);
    const irr::video::SColor outline = skin->getColor(irr::gui::EGDC_BUTTON_TEXT);
    if (attitudeOverlay_) attitudeOverlay_->setFrameColors(background, &outline);
    if (compassOverlay_) compassOverlay_->setFrameColors(background, &outline);
}

void ScreenManager::showAttitudeOverlay(bool show, const irr::core::recti* rect) {
    attitude_.shown = show;
    setOverlayFrameColors();
    if (rect) attitude_.normalRect = *rect;
}

void ScreenManager::showCompassOverlay(bool show, const irr::core::recti* rect) {
    compass_.shown = show;
    setOverlayFrameColors();
    if (rect) compass_.normalRect = *rect;
}

void ScreenManager::drawPagePreview(const irr::core::recti& r, irr::s32 offset) {
    irr::s32 page = (currentPage_ + offset) % pageCount_;
    if (page < 0) page += pageCount_;
    const double width = r.getWidth();
    const double height = r.getHeight();
    for (const PlacedPanel& placed : panels_) {
        if (placed.page != page || !placed.panel->factory) continue;
        const irr::core::recti& v = placed.viewport;
        const irr::core::recti scaled(
            static_cast<irr::s32>(r.UpperLeftCorner.X + width * v.UpperLeftCorner.X / screenWidth_),
            static_cast<irr::s32>(r.UpperLeftCorner.Y + height * v.UpperLeftCorner.Y / screenHeight_),
            static_cast<irr::s32>(r.UpperLeftCorner.X + width * v.LowerRightCorner.X / screenWidth_),
            static_cast<irr::s32>(r.UpperLeftCorner.Y + height * v.LowerRightCorner.Y / screenHeight_));
        placed.panel->factory->drawPreview(scaled);
    }
}

// ---- Services ----

irr::video::ITexture* ScreenManager::acquireRenderTarget(const void* owner, irr::s32 page, irr::s32 side) {
    for (auto& entry : renderTargets_) {
        RenderTarget& target = entry.second;
        if (target.side != side) continue;
        const bool taken = std::any_of(target.users.begin(), target.users.end(),
                                       [&](const auto& user) { return user.first == page || user.second == owner; });
        if (taken) continue;
        target.users.emplace_back(page, owner);
        logPrintf("rtt mehrfach verwendet\n");
        return entry.first;
    }
    const std::string name = "rtt" + intToString(static_cast<std::int32_t>(renderTargets_.size()));
    irr::video::ITexture* texture = driver_->addRenderTargetTexture(
        irr::core::dimension2du(static_cast<irr::u32>(side), static_cast<irr::u32>(side)), name.c_str(),
        irr::video::ECF_A8R8G8B8);
    if (!texture) {
        // A pooled null would be handed out as a shared texture to every later caller.
        logMessage("No render target of " + intToString(side) + " pixels available\n", 3, 0);
        return nullptr;
    }
    RenderTarget& target = renderTargets_[texture];
    target.side = side;
    target.users.emplace_back(page, owner);
    logPrintf("new count (rtts): %i\n", static_cast<int>(renderTargets_.size()));
    return texture;
}

void ScreenManager::releaseRenderTarget(irr::video::ITexture* texture, const void* owner, irr::s32 page) {
    const auto found = renderTargets_.find(texture);
    if (found == renderTargets_.end()) return;
    found->second.users.remove(std::make_pair(page, owner));
    if (!found->second.users.empty()) return;
    driver_->removeTexture(texture);
    renderTargets_.erase(found);
}

irr::scene::IMesh* ScreenManager::loadStaticMesh(const std::string& path) {
    irr::scene::ISceneManager* scene = device_->getSceneManager();
    if (irr::scene::IAnimatedMesh* cached = scene->getMeshCache()->getMeshByName(path.c_str()))
        return cached->getMesh(0, 255, -1, -1);
    irr::scene::IAnimatedMesh* loaded = scene->getMesh(path.c_str());
    if (!loaded) return nullptr;
    irr::scene::IMesh* mesh = loaded->getMesh(0, 255, -1, -1);
    if (!mesh) return nullptr;
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
        buffer->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
        buffer->setDirty(irr::scene::EBT_VERTEX_AND_INDEX);
    }
    mesh->setHardwareMappingHint(irr::scene::EHM_STATIC, irr::scene::EBT_VERTEX_AND_INDEX);
    mesh->setDirty(irr::scene::EBT_VERTEX_AND_INDEX);
    return mesh;
}

bool ScreenManager::runPanelSetup() {
    PanelSetup editor(context_);
    return editor.run();
}

void ScreenManager::onMemoryWarning() {
    if (chart) chart->onLowMemory();
    helpView_->loadFile(kHelpIndex);
}

TerrainManager* ScreenManager::getTerrainManager() const {
    return chart ? chart->getTerrainManager() : nullptr;
}

void ScreenManager::loadFonts(const std::string& typeface, irr::s32 offset) {
    fontSet_.reset();
    boldFontSet_.reset();
    fontSet_ = loadFontSet(device_, typeface, getPhysicalMemory());
    device_->run();
    boldFontSet_ = loadBoldFontSet(device_, typeface, getPhysicalMemory());
    const irr::s32 base =
        fontSet_->pickSize(8, static_cast<irr::s32>(screenWidth_ * 0.1), static_cast<irr::s32>(screenHeight_ * 0.0625));
    fontOffset_ = offset;
    // An empty set has no sizes: the index becomes -1 and the skin keeps its font.
    fontSizeIndex_ = base + fontOffset_ < 0 ? 0 : std::min(base + fontOffset_, fontSet_->getSizeCount() - 1);
    fontSet_->setSkinFont(fontSizeIndex_);
    helpView_->setFontSet(fontSet_.get());
}

FontSet* ScreenManager::getFontSet(bool bold) const {
    return bold && boldFontSet_ ? boldFontSet_.get() : fontSet_.get();
}

const std::string& ScreenManager::getAirspaceBlacklistEntry(irr::s32 index) const {
    return airspaceBlacklist_[static_cast<std::size_t>(index)];
}

std::vector<std::int32_t> ScreenManager::findChartElements(const std::string& name, int limit) const {
    return chart ? chart->findByName(name, limit) : std::vector<std::int32_t>{};
}

bool ScreenManager::describeChartElement(std::int32_t index, bool withType, std::string& displayName, double& longitude,
                                         double& latitude) const {
    IChartElement* element = chart ? chart->getElement(index) : nullptr;
    if (!element) return false;
    displayName = element->getDisplayName(withType, metricUnits);
    longitude = element->getPosition().X;
    latitude = element->getPosition().Y;
    return true;
}

}  // namespace altivue
