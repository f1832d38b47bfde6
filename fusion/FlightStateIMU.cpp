#include "fusion/FlightStateIMU.h"

#include <utility>

#include "core/IniFile.h"
#include "core/Text.h"
#include "fusion/AttitudeSourceDialog.h"
#include "fusion/FusionSettingsDialog.h"
#include "fusion/RotationEstimationFactories.h"
#include "sensors/RadioClient.h"
#include "sensors/SensorContext.h"
#include "sensors/SensorManager.h"
#include "ui/CMBox.h"
#include "ui/IScreen.h"

namespace altivue {
namespace {

constexpr std::int32_t kUrgentLevel = 3;
const char* const kCalibrationFile = "data/calibration.ini";
const std::vector<std::int32_t> kFactoryTypes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 12, 10, 15, 16, 17};
// Types 0 to 8, 10, 12, 14 and 15.
constexpr std::uint32_t kFactoryTypeMask = 0xD5FF;

}  // namespace

FlightStateIMU::FlightStateIMU(FlightStateIMUServices services, const FusionSettings& settings)
    : services_(std::move(services)), settings_(settings) {
    settings_.clampToWorkingRanges();
    if (services_.createRadio) {
        radio_ = services_.createRadio(settings_.radioBoxAddress);
    }
    if (services_.setRadioClient) {
        services_.setRadioClient(dynamic_cast<RadioClient*>(radio_.get()));
    }
}

FlightStateIMU::~FlightStateIMU() {
    engine_.reset();
    if (services_.setRadioClient) {
        services_.setRadioClient(nullptr);
    }
    radio_.reset();
}

bool FlightStateIMU::update() {
    radioSlots_.fill(nullptr);
    if (radio_) {
        radio_->update();
        for (std::uint32_t i = 0; i < radio_->getChannelCount(); ++i) {
            ISensorData* record = radio_->getChannelData(i);
            if (record && isSensorDataType(record->getType())) {
                radioSlots_[record->getType()] = record;
            }
        }
    }
    if (!engine_) {
        if (services_.context && services_.context->device) {
            AttitudeSourceDialog dialog(services_.context, [this](bool enabled) { return makeEngine(enabled); });
            engine_ = dialog.run(attitudeEnabled_);
        } else {
            engine_ = makeEngine(true);
        }
        return false;
    }
    std::string text;
    std::int32_t displayMs = 0;
    bool urgent = false;
    const bool published = engine_->update(text, displayMs, urgent);
    if (!messagesPaused_ && !text.empty() && services_.setMessage) {
        services_.setMessage(this, text, urgent ? kUrgentLevel : 0, displayMs);
    }
    return published;
}

std::unique_ptr<InternalSensorFusion> FlightStateIMU::makeEngine(bool attitudeEnabled) const {
    const std::vector<std::unique_ptr<IRotationEstimationFactory>> factories = createRotationEstimationFactories();
    return std::make_unique<InternalSensorFusion>(
        services_.environment, createRotationEstimations(factories), services_.calibrationPath, settings_,
        FusionSettings::fusionModeFor(settings_.lmodeSelected),
        factories[FusionSettings::estimatorPositionFor(settings_.lmodeSelected)]->getIndex(), attitudeEnabled);
}

ISensorData* FlightStateIMU::getData(std::int32_t type) {
    if (engine_) {
        if (ISensorData* record = engine_->getData(type)) return record;
    }
    return isSensorDataType(type) ? radioSlots_[type] : nullptr;
}

bool FlightStateIMU::supportsType(std::int32_t type) const {
    return engine_ && engine_->supportsType(type);
}

std::vector<std::int32_t> FlightStateIMU::getTypes() const {
    return engine_ ? engine_->getTypes() : std::vector<std::int32_t>();
}

SensorWarningLevel FlightStateIMU::getWarningLevel(std::int32_t type) const {
    return engine_ ? engine_->getWarningLevel(type) : WRONG;
}

std::string FlightStateIMU::getStatusText() const {
    return engine_ ? engine_->getStatusText() : "n/A";
}

FlightStateIMUFactory::FlightStateIMUFactory(SensorContext* context)
    : context_(context), estimationFactories_(createRotationEstimationFactories()) {
    if (context_ && context_->device) dialog_ = std::make_unique<FusionSettingsDialog>(context_, getModeNames());
}

FlightStateIMUFactory::~FlightStateIMUFactory() = default;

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
        services.calibrationPath = context->getFullPath(kCalibrationFile);
        services.context = context;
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
    return type >= 0 && type < 16 && ((kFactoryTypeMask >> type) & 1u) != 0;
}

}  // namespace altivue
