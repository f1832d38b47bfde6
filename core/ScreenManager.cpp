/*
 * Holds the panels of all pages in one vector and routes drawing, input and notifications to them.
 * Factories must be registered before loadConfiguration, because each panel section picks its
 * factory by position. loadConfiguration appends to the panels and clearPanels empties them, so a
 * rebuild needs clearPanels first. Between the two there is no menu, chart or font set, which is
 * why the drawing and input methods test those pointers. Drawing runs through the panels forwards
 * and input runs through them backwards, so that both agree on which panel lies on top.
 */
#include "core/ScreenManager.h"

#include "platform/Platform.h"

#include "charts/ExtendedChart.h"
#include "core/AppContext.h"
#include "core/Application.h"
#include "core/Clock.h"
#include "core/IPanel.h"
#include "core/IPanelFactory.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/PanelSetup.h"
#include "core/Text.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/Compass.h"
#include "instruments/DetailsPanel.h"
#include "instruments/Menu.h"
#include "maps/TerrainManager.h"
#include "procedures/NearestList.h"
#include "ui/EventReceiver.h"
#include "ui/FontSet.h"
#include "ui/InputSystem.h"
#include "ui/Skin.h"

#include <algorithm>
#include <cstdio>

namespace altivue {

namespace {

constexpr int kChartElementCacheCapacity = 200000;
constexpr int kChartTextureCacheCapacity = 80;
const irr::video::SColor kDialogGrey(0xff808080);
const wchar_t* const kPleaseWait = L"Please wait...";
const char* const kMetricUnits = "m|km|km/h";

}  // namespace

void StdProgressCallback::step()
{
    showMessageScreen(context_->device, kPleaseWait);
}

// The screen size is read once here, and viewports, font size and the agreement window are all
// derived from it. buildEulaWindow comes last because it needs both the size and the GUI
// environment.
ScreenManager::ScreenManager(AppContext* context)
    : context_(context),
      device_(context->device),
      gui_(context->device->getGUIEnvironment()),
      driver_(context->device->getVideoDriver())
{
    progress_ = std::make_unique<StdProgressCallback>(context);
    nearestList_ = std::make_unique<NearestList>(context);
    const irr::core::dimension2du size = driver_->getScreenSize();
    screenWidth_ = static_cast<irr::s32>(size.Width);
    screenHeight_ = static_cast<irr::s32>(size.Height);
    buildEulaWindow();
}

// Panels go before the factories that made them. The agreement window belongs to the GUI
// environment, so it is detached with remove() rather than deleted.
ScreenManager::~ScreenManager()
{
    clearPanels();
    if (eulaWindow_)
        eulaWindow_->remove();
    factories_.clear();
    nearestList_.reset();
    progress_.reset();
}

void ScreenManager::registerPanelFactory(IPanelFactory* factory)
{
    factories_.emplace_back(factory);
}

IPanelFactory* ScreenManager::getPanelFactory(int index) const
{
    if (index < 0 || index >= getPanelFactoryCount())
        return nullptr;
    return factories_[static_cast<std::size_t>(index)].get();
}

IPanel* ScreenManager::getPanel(int index) const
{
    return index >= 0 && index < getPanelCount() ? panels_[static_cast<std::size_t>(index)].panel.get() : nullptr;
}

// An index out of range gives -1, where getPanel gives null and getPanelViewport an empty
// rectangle.
irr::s32 ScreenManager::getPanelPage(int index) const
{
    return index >= 0 && index < getPanelCount() ? panels_[static_cast<std::size_t>(index)].page : -1;
}

irr::core::recti ScreenManager::getPanelViewport(int index) const
{
    return index >= 0 && index < getPanelCount() ? panels_[static_cast<std::size_t>(index)].viewport
                                                 : irr::core::recti();
}

void ScreenManager::loadConfiguration(IniFile& ini, IProgressCallback* progress, bool startUp)
{
    if (!progress)
        progress = progress_.get();

    // Only this exact text selects metric units; the same units in another order or with a space
    // between them leave the flag false.
    metricUnits = ini.getValue("", "units") == kMetricUnits;

    airspaceBlacklist_.clear();
    // "A, B" gives the entries "A" and "B". split drops an empty field at the end but keeps one in
    // the middle, which becomes an empty entry.
    for (const std::string& piece : split(ini.getValue("", "blacklist"), ',')) {
        airspaceBlacklist_.push_back(trim(piece));
        std::printf("irrelevantAirspaces: %s\n", airspaceBlacklist_.back().c_str());
    }

    drawFPS_ = toInt(ini.getValue("", "drawFPS")) != 0;
    const std::string detail = ini.getValue("", "terrainDetailLevel");
    // Any text other than MEDIUM or HIGH, an empty one included, selects level 0.
    terrainDetailLevel_ = detail == "MEDIUM" ? 1 : detail == "HIGH" ? 2 : 0;
    const int panelCount = toInt(ini.getValue("", "PanelCount"));

    // Both old sets are released before a new one is loaded, so the two generations are not held
    // in memory together.
    fontSet_.reset();
    boldFontSet_.reset();
    const std::string font = ini.getValue("", "font");
    fontSet_ = loadFontSet(device_, font, getPhysicalMemory());
    // Lets Irrlicht process pending system events between loading steps. The result is ignored, so
    // a request to stop does not break off the load halfway.
    device_->run();
    boldFontSet_ = loadBoldFontSet(device_, font, getPhysicalMemory());
    progress->step();

    // The limits are a tenth of the width and a sixteenth of the height: 128 and 50 pixels on a
    // 1280 by 800 screen.
    const irr::s32 base = fontSet_->pickSize(8, static_cast<irr::s32>(screenWidth_ * 0.1),
                                            static_cast<irr::s32>(screenHeight_ * 0.0625));
    fontOffset_ = toInt(ini.getValue("", "fontOffset"));
    // The configured offset shifts the picked size, and the sum is held within the set. With 12
    // sizes, base 10 and offset 3 give 11, while base 1 and offset -3 give 0.
    fontSizeIndex_ = base + fontOffset_ < 0 ? 0 : std::min(base + fontOffset_, fontSet_->getSizeCount() - 1);
    fontSet_->setSkinFont(fontSizeIndex_);
    device_->run();

    // The member is assigned only after the constructor has returned, so a call to
    // getTerrainManager from inside that constructor does not yet see this chart.
    chart = std::make_unique<ExtendedChart>(context_, startUp, progress, kChartElementCacheCapacity,
                                            kChartTextureCacheCapacity);
    progress->step();

    // Created only when there is none, that is on the first load or after clearPanels.
    if (!detailsPanel_)
        detailsPanel_ = std::make_unique<DetailsPanel>(context_, true);

    // Sections are named P0, P1 and so on. One that cannot be built is skipped without leaving a
    // gap, so a panel's index may be lower than its section number: if P1 fails, the panel of P2
    // gets index 1.
    for (int i = 0; i < panelCount; ++i) {
        const std::string section = "P" + intToString(i);
        const int factoryIndex = toInt(ini.getValue(section, "FactoryIndex"));
        IPanelFactory* factory = getPanelFactory(factoryIndex);
        if (!factory) {
            logMessage("Panel " + section + " names no panel factory: " + intToString(factoryIndex) + "\n", 3, 0);
            continue;
        }
        // createPanel takes no arguments, so load must run first to give the factory this
        // section's settings. Sections naming the same index share one factory object, so the two
        // calls must stay paired.
        factory->load(ini, section);
        IPanel* panel = factory->createPanel();
        if (!panel) {
            logMessage("Panel " + section + ": " + factory->getName() + " panels are not available\n", 3, 0);
            continue;
        }
        // Viewport values are fractions of the screen, cut to whole pixels: 0.5 of a width of 1280
        // is 640. SX and SY give the upper left corner, TX and TY the lower right corner rather
        // than a size.
        const auto scaled = [&ini, &section](const char* key, irr::s32 size) {
            return static_cast<irr::s32>(toDouble(ini.getValue(section, key)) * size);
        };
        PlacedPanel placed;
        placed.panel.reset(panel);
        placed.viewport = irr::core::recti(scaled("ViewPortSX", screenWidth_), scaled("ViewPortSY", screenHeight_),
                                           scaled("ViewPortTX", screenWidth_), scaled("ViewPortTY", screenHeight_));
        placed.page = toInt(ini.getValue(section, "Page"));
        panels_.push_back(std::move(placed));
    }

    progress->step();
    currentPage_ = 0;
    // The count follows the highest page number, not the number of pages in use: panels on pages 0
    // and 3 give 4 pages, two of them empty. It starts at 1 so that the modulo in nextPage never
    // divides by zero.
    pageCount_ = 1;
    for (const PlacedPanel& placed : panels_)
        pageCount_ = std::max(pageCount_, placed.page + 1);

    menu = std::make_unique<Menu>(context_, toInt(ini.getValue("", "useColoredButtons")) != 0);

    attitudeOverlay_ = std::make_unique<AttitudeIndicator>(context_);
    compassOverlay_ = std::make_unique<Compass>(context_);
    irr::gui::IGUISkin* skin = gui_->getSkin();
    const irr::video::SColor background = skin->getColor(irr::gui::EGDC_3D_HIGH_LIGHT);
    const irr::video::SColor outline = skin->getColor(irr::gui::EGDC_BUTTON_TEXT);
    attitudeOverlay_->setFrameColors(background, &outline);
    compassOverlay_->setFrameColors(background, &outline);
    device_->run();

    // toInt reads an empty text as 0, which is a valid preset, so the separate test for emptiness
    // tells "none chosen" from preset 0. This has to follow the panel loop, because applyPreset
    // reaches only panels that already exist.
    const std::string preset = ini.getValue("", "optimized");
    const int presetNumber = toInt(preset);
    if (!preset.empty() && presetNumber >= 0 && presetNumber < kPresetCount)
        applyPreset(presetNumber);
    else
        menu->showOptimizedSettings(0);
}

// Panels and menu are destroyed while the chart still exists, since panels read it directly. The
// page count, the messages, the blacklist and the top elements are left as they are.
void ScreenManager::clearPanels()
{
    detailsPanel_.reset();
    fontSet_.reset();
    boldFontSet_.reset();
    device_->run();
    panels_.clear();
    menu.reset();
    currentPage_ = 0;
    device_->run();
    chart.reset();
    attitudeOverlay_.reset();
    compassOverlay_.reset();
    device_->run();
}

// Wraps from the last page to the first: with 3 pages, page 2 is followed by page 0. The panels of
// every page are told, including those that stay hidden, and currentPage_ already holds the new
// page by then.
void ScreenManager::nextPage()
{
    showMessageScreen(device_, kPleaseWait);
    currentPage_ = (currentPage_ + 1) % pageCount_;
    for (PlacedPanel& placed : panels_)
        placed.panel->onPageChanged();
}

void ScreenManager::previousPage()
{
    showMessageScreen(device_, kPleaseWait);
    // The wrap is tested explicitly because -1 % n is negative in C++; with 3 pages, page 0 goes
    // to page 2.
    currentPage_ = currentPage_ < 1 ? pageCount_ - 1 : currentPage_ - 1;
    for (PlacedPanel& placed : panels_)
        placed.panel->onPageChanged();
}

void ScreenManager::drawPanels()
{
    // Runs before any rendering, so that whatever the update changes is in place when the panels
    // draw.
    if (TerrainManager* terrain = getTerrainManager())
        terrain->update();
    if (menu) {
        irr::core::recti screen(0, 0, screenWidth_, screenHeight_);
        menu->render(screen);
    }
    // Where viewports overlap, a later panel draws over an earlier one; handleEvent relies on this
    // order.
    for (PlacedPanel& placed : panels_)
        if (placed.page == currentPage_)
            placed.panel->render(placed.viewport);
}

// Calls every panel in configuration order, whatever its page. The call must not add or remove
// panels, as that would invalidate the running loop. Being private and used only in this source
// file, the template can be defined here.
template <typename Call>
void ScreenManager::broadcast(Call call)
{
    for (PlacedPanel& placed : panels_)
        call(*placed.panel);
}

void ScreenManager::notifyChartElementsChanged()
{
    broadcast([](IPanel& panel) { panel.onChartElementsChanged(); });
}

void ScreenManager::notifyProcedureChanged()
{
    broadcast([](IPanel& panel) { panel.onProcedureChanged(); });
}

void ScreenManager::hidePanelControls()
{
    broadcast([](IPanel& panel) { panel.hideControls(); });
}

void ScreenManager::notifyTerrainMeshReleased()
{
    broadcast([](IPanel& panel) { panel.onTerrainMeshReleased(); });
}

void ScreenManager::notifyTerrainMeshReady()
{
    broadcast([](IPanel& panel) { panel.onTerrainMeshReady(); });
}

void ScreenManager::notifyProcedurePathReleased()
{
    broadcast([](IPanel& panel) { panel.onProcedurePathReleased(); });
}

void ScreenManager::notifyProcedurePathReady()
{
    broadcast([](IPanel& panel) { panel.onProcedurePathReady(); });
}

void ScreenManager::applyPreset(int preset)
{
    broadcast([preset](IPanel& panel) { panel.applyPreset(preset); });
}

// Reads the file afresh, changes the one key and writes it back. Nothing is applied to the running
// panels; that is left to applyPreset, and the stored value is picked up by the next
// loadConfiguration.
void ScreenManager::savePreset(int preset)
{
    const std::string path = context_->getFullPath("data/config.ini");
    IniFile ini(path);
    // The value one past the last preset is stored as an empty text, which loadConfiguration takes
    // as no choice.
    ini.setValue("", "optimized", preset == kPresetCount ? std::string() : intToString(preset));
    ini.save(path);
}

bool ScreenManager::isGuiHit(irr::gui::IGUIElement* element, const irr::core::position2di& point) const
{
    // A hidden element rules out its whole subtree, even children that are themselves marked
    // visible.
    if (!element->isVisible())
        return false;
    if (element->getAbsolutePosition().isPointInside(point))
        return true;
    // Children are searched even though the point misses the parent, because a child's rectangle
    // may reach beyond its parent's.
    for (irr::gui::IGUIElement* child : element->getChildren())
        if (isGuiHit(child, point))
            return true;
    return false;
}

// A menu or panel returns false to consume an event, the reverse of Irrlicht's own receivers,
// where true means handled. The first stage that consumes the event ends the dispatch.
void ScreenManager::handleEvent(const irr::SEvent& event)
{
    if (menu && !menu->onEvent(event))
        return;
    if (event.EventType == irr::EET_MOUSE_INPUT_EVENT) {
        const irr::core::position2di point(event.MouseInput.X, event.MouseInput.Y);
        // The walk through the GUI tree is done once per position; further mouse events at the
        // same point, such as a press and its release, reuse the stored answer.
        if (point != lastHitPoint_) {
            lastHitPoint_ = point;
            lastHitResult_ = false;
            for (irr::gui::IGUIElement* child : gui_->getRootGUIElement()->getChildren())
                if (isGuiHit(child, point)) {
                    lastHitResult_ = true;
                    break;
                }
        }
        // The pointer is over a visible GUI element, so the panels beneath must not react as well.
        // Other event types, such as keys, skip this test.
        if (lastHitResult_)
            return;
    }
    // While the details panel is open, no event of any type goes on to the panels.
    if (detailsPanel_ && !detailsPanel_->isClosed())
        return;
    // Last to first, so that the panel drawn on top gets the event before those it covers.
    for (auto it = panels_.rbegin(); it != panels_.rend(); ++it)
        if (it->page == currentPage_ && !it->panel->onEvent(event))
            return;
}

void ScreenManager::drawOverlay()
{
    if (menu)
        menu->drawChartElementPreview();
}

void ScreenManager::drawMenuPagePreviews()
{
    if (menu)
        menu->drawPagePreviews();
}

// A key holds at most one message: posting again under it replaces the text and restarts the time.
// Expired messages are not removed here, so a reader must compare start and duration itself, and
// the entry stays until clearMessage.
void ScreenManager::setMessage(const void* key, const std::string& text, irr::s32 level, irr::s32 durationMs)
{
    TimedMessage& message = messages_[key];
    message.text = text;
    message.level = level;
    // A 32-bit millisecond count wraps after about 49.7 days. Unsigned subtraction still gives the
    // right elapsed time across the wrap: from 4294967290 to 10 is 16 ms.
    message.start = static_cast<irr::u32>(getMilliseconds());
    message.duration = durationMs;
}

void ScreenManager::clearMessage(const void* key)
{
    messages_.erase(key);
}

// The pointer stays valid until this key is cleared, since a std::map does not move its elements;
// a later setMessage under the key changes the message in place.
const TimedMessage* ScreenManager::getMessage(const void* key) const
{
    const auto found = messages_.find(key);
    return found == messages_.end() ? nullptr : &found->second;
}

// Called once by the constructor and left hidden until runEulaDialog shows it. The GUI environment
// owns the elements, and the members only refer to them.
void ScreenManager::buildEulaWindow()
{
    const irr::s32 w = screenWidth_;
    const irr::s32 h = screenHeight_;
    eulaWindow_ = gui_->addWindow(irr::core::recti(0, 0, w, h), false, L"", nullptr, -1);
    eulaWindow_->getCloseButton()->setVisible(false);
    eulaWindow_->setDrawTitlebar(false);
    irr::gui::IGUIStaticText* title = gui_->addStaticText(L"Altivue 2.4 End User License Agreement (EULA):",
                                                         irr::core::recti(5, 5, w - 10, h / 16 + 5), false,
                                                         false, eulaWindow_);
    title->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    irr::gui::IGUIStaticText* note =
        gui_->addStaticText(L"Please accept the EULA or exit Altivue.",
                            irr::core::recti(10, h - h / 16 - 5, 3 * w / 7, h - 5), false, true, eulaWindow_);
    note->setTextAlignment(irr::gui::EGUIA_CENTER, irr::gui::EGUIA_CENTER);
    // The style index is passed in the place of the button's Irrlicht id; without a skin it is -1,
    // the default id.
    const irr::s32 agreeStyle = context_->skin ? context_->skin->getStyleIndex("greenNormal") : -1;
    // On a 1400 by 800 screen the button spans x 1000 to 1200 and y 745 to 795, level with the
    // note, which ends at x 600.
    agreeButton_ = gui_->addButton(irr::core::recti(5 * w / 7, h - h / 16 - 5, 6 * w / 7, h - 5), eulaWindow_,
                                   agreeStyle, L"Agree");
    eulaWindow_->setVisible(false);
}

// Runs its own frame loop, taking events from the receiver's queue, until the button is clicked or
// the device stops.
bool ScreenManager::runEulaDialog()
{
    EventReceiver& receiver = *context_->eventReceiver;
    eulaWindow_->setVisible(true);
    gui_->setFocus(eulaWindow_);
    receiver.setBackTarget(nullptr);
    if (device_->run()) {
        while (true) {
            // Restored every frame, so that the window keeps filling the screen even if it has
            // been dragged or hidden.
            eulaWindow_->setRelativePosition(irr::core::recti(0, 0, screenWidth_, screenHeight_));
            eulaWindow_->setVisible(true);
            while (receiver.hasEvents()) {
                const irr::SEvent event = receiver.popEvent();
                handleEvent(event);
                if (event.EventType == irr::EET_GUI_EVENT &&
                    event.GUIEvent.EventType == irr::gui::EGET_BUTTON_CLICKED &&
                    event.GUIEvent.Caller == agreeButton_) {
                    // Events queued behind the click are left in the receiver for whoever reads it
                    // next.
                    eulaWindow_->setVisible(false);
                    drawMessageFrame(device_, kPleaseWait);
                    return true;
                }
            }
            driver_->beginScene(true, true, kDialogGrey);
            gui_->drawAll();
            context_->inputSystem->update();
            driver_->endScene();
            if (!device_->run())
                break;
        }
    }
    eulaWindow_->setVisible(false);
    return false;
}

bool ScreenManager::runPanelSetup()
{
    PanelSetup editor(context_);
    return editor.run();
}

void ScreenManager::onMemoryWarning()
{
    if (chart)
        chart->onLowMemory();
}

TerrainManager* ScreenManager::getTerrainManager() const
{
    return chart ? chart->getTerrainManager() : nullptr;
}

FontSet* ScreenManager::getFontSet(bool bold) const
{
    return bold && boldFontSet_ ? boldFontSet_.get() : fontSet_.get();
}

// Unlike the panel lookups this checks nothing: the index must lie between 0 and the count minus
// 1. The reference holds until the next loadConfiguration.
const std::string& ScreenManager::getAirspaceBlacklistEntry(irr::s32 index) const
{
    return airspaceBlacklist_[static_cast<std::size_t>(index)];
}

}  // namespace altivue
