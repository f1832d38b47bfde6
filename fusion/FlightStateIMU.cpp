/*
 * Runs a fusion engine as one sensor of the program and fills the gaps in its data with records
 * from an external radio box. The factory bundles callbacks into services and hands them to each
 * sensor it creates. The sensor's constructor connects the box; its first update makes the engine,
 * and later updates drive it, post its message and may offer a gyro calibration. Getters answer
 * with fixed defaults until the engine exists. The session object, shared by successive sensors,
 * carries the pilot's answers from one to the next.
 */
#include "fusion/FlightStateIMU.h"

#include <utility>

#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "fusion/dialogs/AttitudeSourceDialog.h"
#include "fusion/dialogs/FusionSettingsDialog.h"
#include "fusion/dialogs/InstallationCalibrationDialog.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "sensors/RadioClient.h"
#include "sensors/SensorContext.h"
#include "sensors/SensorManager.h"
#include "ui/CMBox.h"
#include "ui/IPanel.h"
#include "ui/IScreen.h"
#include "ui/ModalLoop.h"
#include "ui/Skin.h"

namespace altivue {
namespace {

constexpr std::int32_t kUrgentLevel = 3;
constexpr std::int32_t kDoneMessageMs = 3000;
// A failure stays on screen ten times as long as a success, 30 s against 3 s, and is posted at the
// urgent level.
constexpr std::int32_t kErrorMessageMs = 30000;
const wchar_t* const kCalibrationQuestion =
    L"Calibration:\nDO NOT TOUCH/MOVE YOUR DEVICE DURING CALIBRATION.\n\nFor enhanced precision it is recommended to "
    L"perform a gyro rate calibration before each flight. This will take ~15 seconds. During that time the tablet "
    L"must not be touched, moved or rotated. The gyro rate calibration must not be performed in flight or while "
    L"moving.\n";
const char* const kCalibrationFile = "data/calibration.ini";
const std::vector<std::int32_t> kFactoryTypes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 12, 10, 15, 16, 17};
// Types 0 to 8, 10, 12, 14 and 15.
constexpr std::uint32_t kFactoryTypeMask = 0xD5FF;

// One frame of white text centred on black, for the screens of the gyro-rate calibration.
void showFullScreenText(SensorContext& context, const std::string& text) {
    irr::IrrlichtDevice* device = context.device;
    if (!device) return;
    // Lets the device process its pending window events. The calibration blocks inside an event
    // handler, so the normal loop is not there to do it.
    device->run();
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    const irr::core::dimension2du size = driver->getScreenSize();
    driver->beginScene(true, true, irr::video::SColor(0xff000000));
    if (irr::gui::IGUIFont* font = device->getGUIEnvironment()->getSkin()->getFont()) {
        font->draw(toWide(text).c_str(),
                   irr::core::recti(0, 0, static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height)),
                   irr::video::SColor(0xffffffff), true, true);
    }
    driver->endScene();
}

}  // namespace

FlightStateIMU::FlightStateIMU(FlightStateIMUServices services, const FusionSettings& settings)
    : services_(std::move(services)), settings_(settings) {
    // The clamp must come before the Vno is taken over: it would move a Vno of -1 to 0, and the
    // "keep your speed" meaning would be lost.
    settings_.clampToWorkingRanges();
    // The aircraft's Vno replaces the setting: -1 (no Vno) makes the estimators keep their speed; 0 (a profile
    // without the key) is no speed at all and leaves the setting.
    if (services_.aircraftVno) {
        const std::optional<double> vno = services_.aircraftVno();
        if (vno && *vno != 0.0) settings_.fallbackSpeed = *vno;
    }
    if (services_.createRadio) {
        radio_ = services_.createRadio(settings_.radioBoxAddress);
    }
    // The cast yields null when there is no radio or it is another kind of IRadioManager; null
    // then means that no client is registered.
    if (services_.setRadioClient) {
        services_.setRadioClient(dynamic_cast<RadioClient*>(radio_.get()));
    }
    if (services_.context && services_.context->device) {
        calibrationDialog_ = std::make_unique<InstallationCalibrationDialog>(services_.context, services_.makePreview);
    }
}

FlightStateIMU::~FlightStateIMU() {
    // The engine goes first, while the services and the radio still exist. The client is
    // unregistered before radio_ is deleted, so the manager is not left with a pointer to a dead
    // object.
    engine_.reset();
    calibrationDialog_.reset();
    if (services_.setRadioClient) {
        services_.setRadioClient(nullptr);
    }
    radio_.reset();
}

bool FlightStateIMU::update() {
    // The slots only borrow the radio's records, so they are emptied and refilled on each pass: a
    // type that the box no longer delivers falls back to null.
    radioSlots_.fill(nullptr);
    if (radio_) {
        radio_->update();
        for (std::uint32_t i = 0; i < radio_->getChannelCount(); ++i) {
            ISensorData* record = radio_->getChannelData(i);
            // The type is used as an array index below, hence the range check. If two channels
            // carry the same type, the later one wins.
            if (record && isSensorDataType(record->getType())) {
                radioSlots_[record->getType()] = record;
            }
        }
    }
    if (!engine_) {
        // The question waits until the sensor setup has closed: no modal dialog inside it.
        if (messagesPaused_) return false;
        FusionSessionChoices* session = services_.session.get();
        // An answer from an earlier sensor of this run is reused without a dialog.
        if (session && session->attitudeEnabled) {
            attitudeEnabled_ = *session->attitudeEnabled;
            engine_ = makeEngine(attitudeEnabled_);
        } else if (services_.context && services_.context->device) {
            AttitudeSourceDialog dialog(services_.context, [this](bool enabled) { return makeEngine(enabled); });
            engine_ = dialog.run(attitudeEnabled_);
            // The answer is stored only once an engine exists. If the dialog returns none, engine_
            // stays null and the next update asks again.
            if (engine_ && session) session->attitudeEnabled = attitudeEnabled_;
        } else {
            engine_ = makeEngine(true);
        }
        // The pass that makes the engine publishes nothing; the engine's own update is first
        // called on the next pass.
        return false;
    }
    std::string text;
    std::int32_t displayMs = 0;
    bool urgent = false;
    const bool published = engine_->update(text, displayMs, urgent);
    const ISensor* source = services_.positionSource ? services_.positionSource() : nullptr;
    const bool positionElsewhere = source && source != this;
    // Messages that arrive during a setup or while another sensor supplies the position are
    // dropped, not queued.
    if (!messagesPaused_ && !positionElsewhere && !text.empty() && services_.setMessage) {
        services_.setMessage(this, text, urgent ? kUrgentLevel : 0, displayMs);
    }
    // A reference, so that setting it below reaches the shared session flag, or this sensor's own
    // flag when there is no session.
    bool& offered = services_.session ? services_.session->calibrationOffered : calibrationAsked_;
    if (attitudeEnabled_ && published && !engine_->isCalibrated() && !offered) {
        // Set before asking: an offer withheld because the device moves also counts as made and is
        // not repeated.
        offered = true;
        askForCalibration();
    }
    return published;
}

// Blocks in a modal loop until the pilot answers. With yes, the calibration itself runs inside the
// event handler, so this returns only after it has finished.
void FlightStateIMU::askForCalibration() {
    SensorContext* context = services_.context;
    if (!context || !context->device) return;
    // A restart in flight or on the move must not offer it: the result would be the aircraft's motion.
    if (!engine_->isAtRestOnGround()) {
        logMessage("Gyro rate calibration not offered: the device is moving.\n");
        return;
    }
    irr::gui::IGUIEnvironment* gui = context->device->getGUIEnvironment();
    const irr::core::dimension2du size = context->device->getVideoDriver()->getScreenSize();
    irr::gui::IGUIWindow* parent =
        gui->addWindow(irr::core::recti(0, 0, static_cast<irr::s32>(size.Width), static_cast<irr::s32>(size.Height)),
                       false, L"", nullptr, -1);
    parent->getCloseButton()->setVisible(false);
    parent->setDrawTitlebar(false);
    const auto styleOf = [context](const char* name) {
        return context->skin ? context->skin->getStyleIndex(name) : -1;
    };
    auto* box = new CMBox(context->device, kCalibrationQuestion, L"Calibrate now", L"Cancel", styleOf("greenNormal"),
                          styleOf("redNormal"), true, 0.75f, 0.75f);
    if (context->screen) context->screen->addTopElement(box);
    bool answered = false;
    ModalLoopStyle style;
    style.drawOverlay = false;
    ModalLoop loop(*context, style);
    loop.onEvent = [&](const irr::SEvent& event) {
        if (answered || event.EventType != irr::EET_GUI_EVENT || event.GUIEvent.Caller != box) return;
        if (event.GUIEvent.EventType == irr::gui::EGET_MESSAGEBOX_YES) {
            // Set before the long calibration, so that further events from the box are ignored
            // while it runs.
            answered = true;
            // The first two offsets change places between the getter's array and the call:
            // elements 1, 0, 2 are passed.
            const std::array<double, 3> o = engine_->getInstallationOffsets();
            const GyroCalibrationResult result = engine_->runGyroRateCalibration(o[1], o[0], o[2]);
            const bool done = result == GyroCalibrationResult::Done;
            if (services_.setMessage)
                services_.setMessage(this, InternalSensorFusion::describe(result), done ? 0 : kUrgentLevel,
                                     done ? kDoneMessageMs : kErrorMessageMs);
        } else if (event.GUIEvent.EventType == irr::gui::EGET_MESSAGEBOX_NO) {
            answered = true;
        }
    };
    loop.run([&] { return answered; });
    parent->remove();
}

void FlightStateIMU::runCalibration() {
    if (engine_ && calibrationDialog_) calibrationDialog_->run(*engine_);
}

// Translates lmodeSelected into a mode and an estimator. For example, 3 gives mode 1 and 12 gives
// mode 2, both with position 2, since (3 - 1) % 9 = (12 - 1) % 9 = 2. Positions run from 0 to 8,
// so the factory list must hold at least nine entries. It is destroyed on return; the engine gets
// the estimator's index, not its factory.
std::unique_ptr<InternalSensorFusion> FlightStateIMU::makeEngine(bool attitudeEnabled) const {
    const std::vector<std::unique_ptr<IRotationEstimationFactory>> factories = createRotationEstimationFactories();
    return std::make_unique<InternalSensorFusion>(
        services_.environment, createRotationEstimations(factories), services_.calibrationPath, settings_,
        FusionSettings::fusionModeFor(settings_.lmodeSelected),
        factories[FusionSettings::estimatorPositionFor(settings_.lmodeSelected)]->getIndex(), attitudeEnabled);
}

// The engine has precedence; the box's record is used only where the engine returns null. A box
// record is borrowed and its slot is replaced on the next update.
ISensorData* FlightStateIMU::getData(std::int32_t type) {
    if (engine_) {
        if (ISensorData* record = engine_->getData(type)) return record;
    }
    return isSensorDataType(type) ? radioSlots_[type] : nullptr;
}

// Asks the engine alone, so it is false for any type before the engine exists; the box's slots are
// not consulted.
bool FlightStateIMU::supportsType(std::int32_t type) const {
    return engine_ && engine_->supportsType(type);
}

std::vector<std::int32_t> FlightStateIMU::getTypes() const {
    return engine_ ? engine_->getTypes() : std::vector<std::int32_t>();
}

// Without an engine every type is rated WRONG, so nothing is shown as reliable before the first
// results.
SensorWarningLevel FlightStateIMU::getWarningLevel(std::int32_t type) const {
    return engine_ ? engine_->getWarningLevel(type) : WRONG;
}

std::string FlightStateIMU::getStatusText() const {
    return engine_ ? engine_->getStatusText() : "n/A";
}

FlightStateIMUFactory::FlightStateIMUFactory(SensorContext* context)
    : context_(context), estimationFactories_(createRotationEstimationFactories()) {
    // getModeNames reads estimationFactories_, which therefore has to be filled before the dialog
    // is built.
    if (context_ && context_->device) dialog_ = std::make_unique<FusionSettingsDialog>(context_, getModeNames());
}

// Defined here, where FusionSettingsDialog is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
FlightStateIMUFactory::~FlightStateIMUFactory() = default;

// The order is a contract with FusionSettings: an entry's position is its lmodeSelected. With nine
// factories, 0 is automatic, 1 to 9 use the gyro, 10 to 18 are the estimators alone, 19 and 20 the
// last two.
std::vector<std::wstring> FlightStateIMUFactory::getModeNames() const {
    std::vector<std::wstring> names = {L"automatic"};
    for (const auto& factory : estimationFactories_) names.push_back(L"gyro+(" + toWide(factory->getName()) + L")");
    for (const auto& factory : estimationFactories_) names.push_back(toWide(factory->getName()));
    names.push_back(L"Particle-like filter");
    names.push_back(L"GPS, Gyro DeltaRotations combi.");
    return names;
}

void FlightStateIMUFactory::loadSettings(IniFile& ini, const std::string& section) {
    settings_.load(ini, section);
}

bool FlightStateIMUFactory::settingsDialog(IniFile& ini, const std::string& section) {
    return dialog_ && dialog_->run(ini, section, settings_);
}

// The factory keeps no pointer to the new sensor. The callbacks hold the raw context pointer, so
// the context must outlive the sensor, whose destructor still calls setRadioClient. They look up
// screen and manager at call time, so either may appear or vanish later. Without a context the
// services stay empty.
ISensor* FlightStateIMUFactory::createSensor() {
    FlightStateIMUServices services;
    SensorContext* context = context_;
    if (context) {
        services.setMessage = [context](const void* key, const std::string& text, std::int32_t level, std::int32_t ms) {
            if (context->screen) context->screen->setMessage(key, text, level, ms);
        };
        services.setRadioClient = [context](RadioClient* client) {
            if (context->sensorManager) context->sensorManager->setRadioClient(client);
        };
        services.environment.showError = [context](const std::string& text) {
            if (!context->device) return;
            auto* box = new CMBox(context->device, toWide(text).c_str(), L"Ok", nullptr, -1, -1, true, 0.5f, 0.25f);
            if (context->screen) context->screen->addTopElement(box);
        };
        services.positionSource = [context]() -> const ISensor* {
            return context->sensorManager ? context->sensorManager->getSensor(SensorDataType::Position) : nullptr;
        };
        services.calibrationPath = context->getFullPath(kCalibrationFile);
        services.context = context;
        services.makePreview = makePreview_;
        // Copied now: a function set on the factory later reaches only sensors created after that.
        services.aircraftVno = aircraftVno_;
        services.session = session_;
        services.environment.showProgress = [context](const std::string& text) { showFullScreenText(*context, text); };
        services.environment.keepAlive = [context] { context->device->run(); };
        services.createRadio = [context](const std::string& address) -> std::unique_ptr<IRadioManager> {
            return std::make_unique<RadioClient>(context, address, kRadioBoxTcpPort, kRadioBoxUdpPort);
        };
    }
    return new FlightStateIMU(std::move(services), settings_);
}

std::vector<std::int32_t> FlightStateIMUFactory::getTypes() const {
    return kFactoryTypes;
}

bool FlightStateIMUFactory::supportsType(std::int32_t type) const {
    // The range check keeps the shift valid for negative or large types. For type 10, 0xD5FF >> 10
    // is 53, which is odd, so it is supported; for type 9 it is 106, which is even, so it is not.
    return type >= 0 && type < 16 && ((kFactoryTypeMask >> type) & 1u) != 0;
}

}  // namespace altivue
