/*
 * Runs the program from an open device to its exit status: loading screen, context, factories,
 * configuration, user agreement, main loop and shutdown. The factories have to be registered
 * before the configuration is read, and the context must be destroyed while the device still
 * lives. In the main loop each pass first brings the data up to date and handles input, then
 * compares a digest of what is shown to decide between drawing a frame and waiting briefly. The
 * same device is run in the loading and message screens, so the window keeps responding there too.
 */
#include "app/Application.h"

#include "app/AppContext.h"
#include "app/ScreenManager.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "fusion/FlightStateIMU.h"
#include "instruments/AircraftManager.h"
#include "instruments/AttitudeIndicator.h"
#include "instruments/Compass.h"
#include "instruments/PanelKinds.h"
#include "platform/Platform.h"
#include "platform/PlatformDevice.h"
#include "procedures/ProcedureKinds.h"
#include "procedures/ProcedureManager.h"
#include "sensors/FlightGearSensor.h"
#include "sensors/LogFileForwarder.h"
#include "sensors/LogFileSensor.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"
#include "sensors/UDPForwarder.h"
#include "sensors/UDPSensor.h"
#include "ui/ComboBox.h"
#include "ui/EventReceiver.h"
#include "ui/InputSystem.h"
#include "ui/Renderer2D.h"
#include "ui/Skin.h"
#include "update/UpdateManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace altivue {

namespace {

const irr::video::SColor kClearBlack(255, 0, 0, 0);
const irr::video::SColor kWhite(255, 255, 255, 255);
const irr::video::SColor kLoadingBackground(0xff2e465b);
const irr::video::SColor kLoadingGradientTop(0xff476c8c);
const irr::video::SColor kLoadingGradientBottom(0xff233445);
// The packed colours hold alpha, red, green and blue from the highest byte down: an alpha of 0x80
// is 128 of 255, so the background shows about half through the bar.
const irr::video::SColor kLoadingBar(0x80ffffff);
// Memory warnings free memory only above this fraction of the physical memory in use.
constexpr float kMemoryWarningFraction = 0.45f;
// Start-up notices stay until tapped away: a timed message posted before the user agreement ran out while the
// agreement and the first-start windows were read.
const char kStartNoticeKey = 0;
constexpr irr::s32 kStartNoticeLevel = 2;
constexpr irr::s32 kUntilTapped = -1;

// Converts the unsigned screen size to signed coordinates, so that the layout arithmetic on it may
// go below zero.
irr::core::recti screenRect(irr::video::IVideoDriver* driver) {
    const irr::core::dimension2du size = driver->getScreenSize();
    return irr::core::recti(0, 0, static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height));
}

// The last two arguments of draw centre the text horizontally and vertically. Without a skin or a
// font nothing is drawn, which leaves the message frames plain black.
void drawCentredText(irr::IrrlichtDevice* device, const std::wstring& text, const irr::core::recti& rect,
                     irr::video::SColor colour) {
    irr::gui::IGUISkin* skin = device->getGUIEnvironment()->getSkin();
    irr::gui::IGUIFont* font = skin ? skin->getFont() : nullptr;
    if (font) font->draw(text.c_str(), rect, colour, true, true);
}

}  // namespace

// Keeps plain pointers to the logo and the device, so both must outlive this object. With the
// default arguments the first draw already shows one twelfth.
LoadingProgressCallback::LoadingProgressCallback(irr::IrrlichtDevice* device, irr::video::ITexture* logo,
                                                 float stepSize, float progress)
    : stepSize_(stepSize), progress_(progress), logo_(logo), device_(device) {}

// The progress is not limited here: with the default values, eleven steps fill the bar and a
// twelfth would go beyond 1.
void LoadingProgressCallback::step() {
    progress_ += stepSize_;
    draw();
}

// Runs the device first, so that running_ is up to date even when there is no logo or the window
// is inactive and nothing is drawn.
void LoadingProgressCallback::draw() {
    running_ = device_->run();
    if (!logo_ || !isApplicationActive(device_)) return;
    irr::video::IVideoDriver* driver = device_->getVideoDriver();
    const irr::core::recti screen = screenRect(driver);
    const irr::s32 w = screen.getWidth();
    const irr::s32 h = screen.getHeight();
    // The logo is drawn m wide and m / 2 high around the centre, the largest 2:1 box that fits the
    // screen. On 1024 x 768, m is 1024 and the box spans 0,128 to 1024,640; on 1000 x 400, m is
    // 800 and the full height is used.
    const irr::s32 m = std::min(w, 2 * h);
    driver->beginScene(true, true, kLoadingBackground);
    driver->draw2DRectangle(screen, kLoadingGradientTop, kLoadingGradientTop, kLoadingGradientBottom,
                            kLoadingGradientBottom);
    // These settings take effect for 2D drawing only between the two enableMaterial2D calls. They
    // smooth the scaled logo, and switching them off afterwards keeps them from affecting other 2D
    // drawing.
    irr::video::SMaterial& material2D = driver->getMaterial2D();
    material2D.TextureLayer[0].BilinearFilter = true;
    material2D.TextureLayer[0].TrilinearFilter = true;
    material2D.TextureLayer[0].AnisotropicFilter = 0;
    driver->enableMaterial2D(true);
    const irr::core::dimension2du logoSize = logo_->getOriginalSize();
    driver->draw2DImage(
        logo_, irr::core::recti(w / 2 - m / 2, h / 2 - m / 4, w / 2 + m / 2, h / 2 + m / 4),
        irr::core::recti(0, 0, static_cast<irr::s32>(logoSize.Width), static_cast<irr::s32>(logoSize.Height)), nullptr,
        nullptr, true);
    driver->enableMaterial2D(false);
    // The bar covers the middle half of the width and a thirty-second of the height: on a screen
    // 800 high it runs from 700 to 725.
    drawProgressBar(device_, kLoadingBar,
                    irr::core::recti(w / 2 - w / 4, 7 * h / 8, w / 2 + w / 4, static_cast<irr::s32>(h * 7.25 * 0.125)),
                    progress_);
    driver->endScene();
}

// Needs the sensor, screen and procedure managers of a fully built context and must run before
// loadConfiguration. The functions stored here capture the context's address, so they must not be
// called after the context is gone.
void registerFactories(AppContext& context) {
    AppContext* c = &context;
    SensorManager& sensors = *context.sensorManager;
    auto* fusion = new FlightStateIMUFactory(c);
    // The calibration dialog's previews: an attitude indicator and a compass framed in the skin's colours.
    fusion->setPreviewMaker([c](bool compass) -> std::unique_ptr<IPanel> {
        std::unique_ptr<FramedInstrument> preview;
        if (compass) {
            preview = std::make_unique<Compass>(c);
        } else {
            preview = std::make_unique<AttitudeIndicator>(c);
        }
        irr::gui::IGUISkin* skin = c->device->getGUIEnvironment()->getSkin();
        const irr::video::SColor outline = skin->getColor(irr::gui::EGDC_BUTTON_TEXT);
        preview->setFrameColors(skin->getColor(irr::gui::EGDC_3D_HIGH_LIGHT), &outline);
        return preview;
    });
    // Looks the aircraft up at every call, so a change of the current aircraft takes effect
    // without registering again. A missing profile gives an empty optional, not the -1 of
    // AppContext::getAircraftVno.
    fusion->setAircraftVno([c]() -> std::optional<double> {
        const AircraftManager* aircraft = c->aircraftManager.get();
        const AircraftData* profile = aircraft ? aircraft->getAircraft(aircraft->getCurrentIndex()) : nullptr;
        if (!profile) return std::nullopt;
        return static_cast<double>(profile->Vno);
    });
    sensors.addSensorFactory(fusion);
    sensors.addSensorFactory(new LogFileSensorFactory(c));
    sensors.addSensorFactory(new UDPSensorFactory(sensors));
    sensors.addSensorFactory(new FlightGearSensorFactory(timedMessageSink(c)));

    // By type id; Altitude comes before Position, as configurations have always been made.
    for (const std::int32_t type : {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17})
        sensors.setSensorDataFactory(type, createSensorDataFactory(type));

    sensors.addForwarderFactory(new LogFileForwarderFactory(c));
    sensors.addForwarderFactory(new UDPForwarderFactory(sensors));

    for (const PanelKind& kind : panelKinds()) context.screenManager->registerPanelFactory(kind.make(c).release());

    addProcedureFactories(*context.procedureManager, c);
}

// The caller receives the store and keeps it; runApplication holds it until shutDown deletes it
// just before the context. The local step function lets every stage report progress without
// testing for a null callback itself.
std::unique_ptr<IniFile> loadConfiguration(AppContext& context, IProgressCallback* progress) {
    const auto step = [progress] {
        if (progress) progress->step();
    };
    auto configuration = std::make_unique<IniFile>(context.getFullPath("data/config.ini"));
    step();
    context.inputSystem->applyInputColor(*configuration);
    step();
    context.sensorManager->loadConfiguration(*configuration);
    step();
    context.screenManager->loadConfiguration(*configuration, progress, true);
    step();
    return configuration;
}

bool handleMemoryWarning(AppContext* context, float usedFraction) {
    if (!context) return false;
    // The comparison is strict: a use of 0.5 frees memory, while a use equal to the threshold does
    // not.
    if (usedFraction > kMemoryWarningFraction) {
        context->onMemoryWarning();
        logMessage("freed memory in didReceiveMemoryWarning.\n");
        return true;
    }
    logMessage("didReceiveMemoryWarning called but nothing freed.\n");
    return false;
}

// A rate of 60 reads "60 FPS"; the starting value of -1 is shown as it is.
std::wstring makeFrameRateText(irr::s32 framesPerSecond) {
    return intToWideString(framesPerSecond) + L" FPS";
}

// The context must already have its skin. The background colour is read once, so a later change of
// "bg" in the skin does not reach a running loop.
MainLoop::MainLoop(AppContext& context) : context_(context), background_(context.skin->getNamedColor("bg")) {}

// The quit flag is tested only at the start, so a pass in which it gets set still runs to its end
// and the next one returns false.
bool MainLoop::pass() {
    drewFrame_ = false;
    if (context_.getQuitFlag()) return false;
    irr::IrrlichtDevice* device = context_.device;
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    irr::gui::IGUIEnvironment* gui = device->getGUIEnvironment();
    ScreenManager& screen = *context_.screenManager;
    context_.sensorManager->update();
    context_.procedureManager->update(false);
    context_.updateManager->update();
    bool changed = false;
    while (context_.eventReceiver->hasEvents()) {
        // Taken off the queue before it is handled, so that a handler that adds events or empties
        // the queue does not disturb this one.
        const irr::SEvent event = context_.eventReceiver->popEvent();
        changed = true;
        screen.handleEvent(event);
        context_.aircraftManager->onEvent(event);
        context_.updateManager->onMessageBoxClosed(event);
        // Between events no handler runs: a rebuild asked for by one is safe here.
        screen.rebuildIfRequested();
    }
    // Catches a rebuild asked for outside event handling, such as by the updates above, and counts
    // it as a change so that the result gets drawn.
    if (screen.rebuildIfRequested()) changed = true;
    // Computed after the updates and the events, so that their effects on the shown data and on
    // the GUI count in this very pass.
    const std::uint64_t shown = mixDigestValue(context_.digestShownState(), digestGui(gui));
    context_.waitWhileInactive();
    // A panel that completes its picture a slice per frame, and a fading message box, get every pass until they
    // are done: their work is not a change, so that a page goes idle as soon as it is.
    const bool paced = pacer_.shouldDraw(changed, shown, gui);
    // The pacer has already been asked above, so it sees each pass that gets this far, including
    // those drawn only for an unfinished page or a fading message box.
    if (!paced && !screen.isPageDrawingUnfinished() && !screen.isMessageBoxFading()) {
        waitForInput(device, FramePacer::kIdlePassMs);
        return device->run();
    }
    driver->beginScene(true, true, background_);
    screen.drawPanels();
    gui->drawAll();
    screen.drawOverlay();
    // Over the screen's messages, which would hide the download's progress.
    context_.updateManager->drawProgress();
    screen.drawMenuPagePreviews();
    context_.inputSystem->update();
    if (screen.getDrawFPS()) {
        // Shows the rate read after the previous frame, since this frame's end is still to come.
        const std::wstring text = makeFrameRateText(framesPerSecond_);
        irr::gui::IGUIFont* font = gui->getSkin()->getFont();
        if (font) {
            const irr::core::dimension2du size = font->getDimension(text.c_str());
            const irr::core::recti box(0, 0, static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height));
            driver->draw2DRectangle(kClearBlack, box);
            font->draw(text.c_str(), box, kWhite, true, true);
        }
    }
    // The window may have become inactive during drawing; the finished frame is then held back
    // until it is active again.
    context_.waitWhileInactive();
    driver->endScene();
    drewFrame_ = true;
    framesPerSecond_ = driver->getFPS();
    return device->run();
}

std::vector<std::string> collectStartNotices(const AppContext& context, const std::string& notice) {
    std::vector<std::string> notices;
    if (!notice.empty()) notices.push_back(notice);
    if (context.logger && !context.logger->opened()) {
        std::string folder = context.logger->getFilePath();
        // Cuts the file name off and keeps the slash: "/a/Logs/x.txt" becomes "/a/Logs/". A path
        // without a slash becomes empty, because npos + 1 wraps to 0.
        folder.erase(folder.rfind('/') + 1);
        notices.push_back("The logs folder " + folder +
                          " cannot be used: no log and no sensor recording is kept. --logs chooses another.");
    }
    return notices;
}

void showStartNotices(ScreenManager& screen, const std::vector<std::string>& notices) {
    if (notices.empty()) return;
    std::string text;
    for (const std::string& notice : notices) text += (text.empty() ? "" : "\n") + notice;
    // The message is identified by the address of kStartNoticeKey; its value plays no part.
    screen.setMessage(&kStartNoticeKey, text, kStartNoticeLevel, kUntilTapped);
}

void runMainLoop(AppContext& context) {
    MainLoop loop(context);
    while (loop.pass()) {}
}

// Takes over both objects; either may be null, as when the device stopped before anything was
// loaded.
void shutDown(irr::IrrlichtDevice* device, std::unique_ptr<IniFile> configuration,
              std::unique_ptr<AppContext> context) {
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    drawMessageFrame(device, L"Cleaning up, please wait...");
    device->run();
    // Both go while the device is alive, because the context's destructor still calls it. The
    // textures follow afterwards, when the context's objects can no longer be using them; index 0
    // is removed repeatedly since the list closes up after each removal.
    configuration.reset();
    context.reset();
    device->run();
    while (driver->getTextureCount() > 0) driver->removeTexture(driver->getTextureByIndex(0));
    device->run();
    device->run();
    device->closeDevice();
    while (device->run()) sleepMs(1);
    // Gives up the last use of the device made here; neither it nor its driver may be touched by
    // the caller afterwards.
    device->drop();
}

int runApplication(irr::IrrlichtDevice* device, const std::string& notice) {
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    irr::video::ITexture* logo = driver->getTexture("media/loading.png");
    auto loading = std::make_unique<LoadingProgressCallback>(device, logo);
    loading->draw();
    // The engine's desktop device has no motion sensors of its own to switch off: the program reads motion
    // through its own device source.
    device->setWindowCaption(L"Altivue");
    // Warnings and errors only: the engine's informational lines (a "Loaded texture" for every texture) would
    // bury the program's log, which the engine's lines join (EventReceiver).
    device->getLogger()->setLogLevel(irr::ELL_WARNING);
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // A device that stops at once (--frames 1, a signal) ends the run without loading anything.
    if (!loading->isRunning()) {
        loading.reset();
        if (logo) driver->removeTexture(logo);
        shutDown(device, nullptr, nullptr);
        return 0;
    }

    auto context = std::make_unique<AppContext>(device);
    loading->step();
    registerFactories(*context);
    std::unique_ptr<IniFile> configuration = loadConfiguration(*context, loading.get());
    // The callback holds a plain pointer to the logo, so it is deleted before the texture is
    // removed.
    loading.reset();
    if (logo) driver->removeTexture(logo);
    logMessage("ram: " + ulongToString(getPhysicalMemory()) + "\n");
    // Collected after the context is built, since the logger must have tried to open its file, and
    // logged now in case the user never gets past the agreement.
    const std::vector<std::string> notices = collectStartNotices(*context, notice);
    for (const std::string& text : notices) logMessage(text + "\n");

    // A false result skips the main loop and goes straight to the shutdown; the exit status is 0
    // either way.
    if (context->screenManager->runEulaDialog()) {
        context->updateManager->showIfNoData();
        context->updateManager->askToDownload(true);
        showStartNotices(*context->screenManager, notices);
        if (device->run()) runMainLoop(*context);
    }
    shutDown(device, std::move(configuration), std::move(context));
    return 0;
}

void drawMessageFrame(irr::IrrlichtDevice* device, const std::wstring& text) {
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    const irr::core::recti screen = screenRect(driver);
    // Resets the viewport to the whole window, so that a smaller one left by earlier drawing does
    // not clip the message.
    driver->setViewPort(screen);
    driver->beginScene(true, true, kClearBlack);
    drawCentredText(device, text, screen, kWhite);
    driver->endScene();
}

void showMessageScreen(irr::IrrlichtDevice* device, const wchar_t* text) {
    // Running the device first processes waiting window events, so the test for an active window
    // uses its present state.
    device->run();
    if (!isApplicationActive(device)) return;
    drawMessageFrame(device, text);
}

void openURL(const std::string& url) {
    launchURL(url);
}

}  // namespace altivue
