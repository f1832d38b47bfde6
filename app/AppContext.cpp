/*
 * Builds the program's long-lived objects around one engine device, hands them the context they
 * share, and takes them apart again at the end. Construction follows dependency: the renderer
 * comes before the folders and the skin, and these before the log, whose path they resolve. Many
 * of the small methods pass a request on to the screen manager and do nothing or return a neutral
 * value while it does not exist, so that they can be called during start-up and shutdown. Two
 * loops, one for an inactive window and one for a missing file, hold the caller while they keep
 * the device running.
 */
#include "app/AppContext.h"

#include "app/Application.h"
#include "app/DataLocation.h"
#include "app/DataReload.h"
#include "app/ScreenManager.h"
#include "app/ShownState.h"
#include "charts/ChartElementKinds.h"
#include "charts/IChart.h"
#include "charts/IChartElementFactory.h"
#include "core/Clock.h"
#include "core/FileTree.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "instruments/AircraftData.h"
#include "instruments/AircraftManager.h"
#include "maps/ChartElementRendererKinds.h"
#include "maps/IChartElementRenderer.h"
#include "maps/MaterialManager.h"
#include "platform/Platform.h"
#include "procedures/ProcedureManager.h"
#include "sensors/SensorManager.h"
#include "sensors/WifiHotspot.h"
#include "ui/EventReceiver.h"
#include "ui/InputSystem.h"
#include "ui/Renderer2D.h"
#include "update/UpdateManager.h"

#include <irrlicht.h>

#include <atomic>

namespace altivue {

namespace {

constexpr irr::s32 kEventQueueLimit = 200;
// How long a program stopped by a missing file sleeps between two looks at its window.
constexpr std::int32_t kFatalPauseMs = 1000;

std::atomic<AppContext::MemberObserver> memberObserver{nullptr};

// Loads the observer once, so that the pointer tested is also the pointer called, even if
// setMemberObserver stores another one in between.
void notify(const AppContext& context, const char* member, bool created) {
    if (const AppContext::MemberObserver observer = memberObserver.load()) observer(context, member, created);
}

// The member is assigned only after T's constructor has returned: code that runs inside that
// constructor still finds the context's pointer null, while the observer already finds it set.
template <typename T, typename... Args>
void create(AppContext& context, std::unique_ptr<T>& member, const char* name, Args&&... args) {
    member = std::make_unique<T>(std::forward<Args>(args)...);
    notify(context, name, true);
}

// Deletes the object first and clears the pointer afterwards: code that runs inside the destructor (a panel
// giving back its render target to the screen manager) still reaches the object through the context.
template <typename T>
void destroy(AppContext& context, std::unique_ptr<T>& member, const char* name) {
    if (!member) return;
    delete member.get();
    (void)member.release();
    notify(context, name, false);
}

// The raw-pointer counterpart of destroy for the two chart element tables, whose entries the
// constructor took out of their unique_ptr with release(). An empty entry is skipped without
// telling the observer.
template <typename T>
void destroyTableEntry(AppContext& context, T*& entry, const char* name) {
    if (!entry) return;
    delete entry;
    entry = nullptr;
    notify(context, name, false);
}

}  // namespace

NearestList* AppContext::getNearestList() {
    return screenManager ? screenManager->getNearestList() : nullptr;
}

void AppContext::notifyProcedureChanged() {
    if (screenManager) screenManager->notifyProcedureChanged();
}

void AppContext::notifyProcedurePathReleased() {
    if (screenManager) screenManager->notifyProcedurePathReleased();
}

void AppContext::notifyProcedurePathReady() {
    if (screenManager) screenManager->notifyProcedurePathReady();
}

void AppContext::showDialogOverlays(const irr::core::recti& attitude, const irr::core::recti& compass) {
    if (!screenManager) return;
    screenManager->showAttitudeOverlay(true, &attitude);
    screenManager->showCompassOverlay(true, &compass);
}

void AppContext::hideDialogOverlays() {
    if (!screenManager) return;
    screenManager->showAttitudeOverlay(false, nullptr);
    screenManager->showCompassOverlay(false, nullptr);
}

bool AppContext::isHelpWindowVisible() const {
    return screenManager && screenManager->isHelpWindowVisible();
}

// Returns -1.0 both while there is no aircraft manager and when it has no aircraft at its current
// index, so a caller must test for a negative value before computing with it.
double AppContext::getAircraftVno() {
    AircraftData* aircraft =
        aircraftManager ? aircraftManager->getAircraft(aircraftManager->getCurrentIndex()) : nullptr;
    return aircraft ? aircraft->Vno : -1.0;
}

// Compares the whole string with each entry in turn, so upper and lower case count as different.
// Without a screen manager no class is blacklisted.
bool AppContext::isAirspaceClassBlacklisted(const std::string& airspaceClass) {
    if (!screenManager) return false;
    for (irr::s32 i = 0; i < screenManager->getAirspaceBlacklistCount(); ++i)
        if (screenManager->getAirspaceBlacklistEntry(i) == airspaceClass) return true;
    return false;
}

// One observer serves the whole process. It must be set before a context is constructed to see
// that context's first members, and nullptr switches the notices off.
void AppContext::setMemberObserver(MemberObserver observer) {
    memberObserver.store(observer);
}

AppContext::AppContext(irr::IrrlichtDevice* engineDevice) {
    create(*this, pointerHolder, "PointerHolder");
    quit = false;
    // Must be set before DataLocation is made, whose constructor takes the device from the
    // context.
    device = engineDevice;
    eventReceiver.reset();

    create(*this, renderer2D, "Renderer2D", device);
    create(*this, dataLocation, "DataLocation", this, renderer2D.get());
    skin = dataLocation->getSkin();
    // getFullPath uses dataLocation without a null check, so nothing created before DataLocation
    // may ask the context for a path.
    create(*this, logger, "Logger", getFullPath("Logs/"));
    create(*this, screenManager, "ScreenManager", this);
    screen = screenManager.get();
    create(*this, sensorManager, "SensorManager", this);
    create(*this, procedureManager, "ProcedureManager", this);
    create(*this, eventReceiver, "EventReceiver", device, kEventQueueLimit);
    create(*this, inputSystem, "InputSystem", this);
    create(*this, aircraftManager, "AircraftManager", this);
    create(*this, materialManager, "MaterialManager", this);
    create(*this, updateManager, "UpdateManager", this);
    dataReload = std::make_unique<DataReload>(this);
    // The update manager gets a plain pointer; the context keeps the ownership and has to outlast
    // its use there.
    updateManager->setDataReload(dataReload.get());
    // The renderer is made long before the material manager, so its material type can only be
    // supplied here.
    renderer2D->setMaterialType(materialManager->getMaterialType("Alpha"));
    create(*this, wifiHotspot, "WifiHotspot", this);
    // Input is connected only now that the receiver and the managers exist.
    device->setEventReceiver(eventReceiver.get());

    // The kind's type number is the index into the table. It must be below kChartElementTypeCount,
    // because the destructor frees the entries up to that count and no others.
    for (const ChartElementKind& kind : chartElementKinds()) {
        chartElementFactories[kind.type] = kind.makeFactory(this, kind).release();
        notify(*this, kind.factoryName, true);
    }
    for (const ChartElementRendererKind& kind : chartElementRendererKinds()) {
        chartElementRenderers[kind.type] = kind.make(this).release();
        notify(*this, kind.name, true);
    }
    packSymbolTextures();
}

AppContext::~AppContext() {
    // The engine was given a plain pointer to the receiver, so it is disconnected before the
    // receiver is deleted below.
    device->setEventReceiver(nullptr);

    // Goes first, so that every other member still exists while the screens and panels are taken
    // down.
    destroy(*this, screenManager, "ScreenManager");
    screen = nullptr;
    destroy(*this, sensorManager, "SensorManager");
    destroy(*this, renderer2D, "Renderer2D");
    destroy(*this, procedureManager, "ProcedureManager");
    destroy(*this, inputSystem, "InputSystem");
    destroy(*this, aircraftManager, "AircraftManager");
    destroy(*this, eventReceiver, "EventReceiver");
    destroy(*this, wifiHotspot, "WifiHotspot");
    destroy(*this, materialManager, "MaterialManager");
    destroy(*this, updateManager, "UpdateManager");
    // Follows the update manager, which was given a plain pointer to it.
    dataReload.reset();
    destroy(*this, logger, "Logger");
    destroy(*this, pointerHolder, "PointerHolder");

    // Both find functions are dereferenced even for empty entries, so each type number below the
    // count needs a kind in both lists.
    for (int type = 0; type < kChartElementTypeCount; ++type) {
        destroyTableEntry(*this, chartElementFactories[type], findChartElementKind(type)->factoryName);
        destroyTableEntry(*this, chartElementRenderers[type], findChartElementRendererKind(type)->name);
    }

    // Stays until the end because getFullPath depends on it; it also owns the skin, so the
    // context's pointer to that is cleared with it.
    destroy(*this, dataLocation, "DataLocation");
    skin = nullptr;
}

std::string AppContext::getFullPath(const std::string& relativePath) const {
    return dataLocation->resolvePath(relativePath);
}

void AppContext::showMessageScreen(const wchar_t* text) {
    altivue::showMessageScreen(device, text);
}

IChart* AppContext::getChart() const {
    return screenManager ? screenManager->chart.get() : nullptr;
}

void AppContext::onMemoryWarning() {
    if (screenManager) screenManager->onMemoryWarning();
}

std::uint64_t AppContext::digestShownState() {
    if (!sensorManager || !screenManager) return 0;
    return altivue::digestShownState(*sensorManager, *screenManager);
}

// Blocks until the window is active again, the device stops or the quit flag is set. The return
// does not say which, so callers check the device themselves.
void AppContext::waitWhileInactive() {
    while (!isApplicationActive(device)) {
        // Input queued in the background is thrown away instead of being acted on later. The
        // receiver can be null here, since DataLocation's constructor may wait before it is
        // created.
        if (eventReceiver)
            while (eventReceiver->hasEvents()) eventReceiver->popEvent();
        // A window in the background is polled at the pace of a frame, not as fast as the processor goes.
        sleepMs(InputSystem::kMinFrameMs);
        if (!device->run() || quit) return;
    }
}

// Returns at once when the file exists; otherwise the call ends the process with status 1 after
// the window was closed.
void AppContext::fatalFileMissing(const std::string& path) {
    if (fileExists(path)) return;
    for (const std::string& text : {std::string("File does not exist: "), path, std::string("\n")})
        logMessage(text, 3, 0);
    const std::wstring message = toWide("File does not exist: " + path);
    // The program goes no further, but keeps running the device so that the window can still be closed; the
    // message is drawn again each time so that it survives the window being covered.
    do {
        waitWhileInactive();
        drawMessageFrame(device, message);
        sleepMs(kFatalPauseMs);
    } while (device->run());
    endProcess(1);
}

void AppContext::showInMaps(double longitude, double latitude) {
    launchURL(makeGeoURI(longitude, latitude));
}

}  // namespace altivue
