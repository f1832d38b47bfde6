#pragma once
// The fusion sensor "Official SensorFusion" and its factory (registered first: factory index 0). The sensor
// owns the fusion engine, which it creates on its first update and which publishes attitude, heading, turn
// rate, acceleration, position, altitude and speeds from the device's own sensors; it forwards the engine's
// records, warning levels, status text and messages. It also owns the client of the external sensor and radio
// box and offers the box's records for the types the engine does not serve.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fusion/FusionSettings.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/estimators/IRotationEstimation.h"
#include "sensors/IRadioManager.h"
#include "sensors/ISensor.h"

namespace altivue {

class SensorContext;
class RadioClient;
class FusionSettingsDialog;
class IPanel;
class InstallationCalibrationDialog;

// The pilot's answers that hold for the whole run, kept by the factory: a sensor made again (after a setup)
// neither asks for the attitude source nor offers the gyro-rate calibration a second time.
struct FusionSessionChoices {
    std::optional<bool> attitudeEnabled;
    bool calibrationOffered = false;
};

// What the sensor needs of the program around it; every function may be left empty.
struct FlightStateIMUServices {
    // Posts a timed message (key, text, level, display time in ms).
    std::function<void(const void*, const std::string&, std::int32_t, std::int32_t)> setMessage;
    // Registers the radio client with the sensor manager (null unregisters).
    std::function<void(RadioClient*)> setRadioClient;
    // The engine's environment (raw source, error box, pointer holder).
    FusionEnvironment environment;
    // Full path of data/calibration.ini.
    std::string calibrationPath;
    // Creates the radio client of the box address; empty: no client.
    std::function<std::unique_ptr<IRadioManager>(const std::string& address)> createRadio;
    // The program around the sensor, for its dialogs; null: no dialogs, the first update makes an engine
    // with the attitude enabled.
    SensorContext* context = nullptr;
    // The preview instruments of the installation calibration dialog; may be empty.
    std::function<std::unique_ptr<IPanel>(bool compass)> makePreview;
    // The sensor that supplies the position now (null: none); the fusion's fix warning is shown only while
    // no other sensor does.
    std::function<const ISensor*()> positionSource;
    // The current aircraft profile's Vno in knots (-1 when the profile has none); nothing without a profile.
    std::function<std::optional<double>()> aircraftVno;
    // Answers shared with the sensors made before and after this one; null: this sensor asks for itself.
    std::shared_ptr<FusionSessionChoices> session;
};

class FlightStateIMU : public ISensor {
public:
    static constexpr const char* kName = "Official SensorFusion";

    // Creates and registers the radio client; the engine follows on the first update.
    FlightStateIMU(FlightStateIMUServices services, const FusionSettings& settings);
    // Deletes the engine (which stops its worker and saves the calibration), then unregisters and deletes the
    // radio client.
    ~FlightStateIMU() override;
    FlightStateIMU(const FlightStateIMU&) = delete;
    FlightStateIMU& operator=(const FlightStateIMU&) = delete;

    std::string getName() const override { return kName; }
    bool update() override;
    bool hasNewData(std::int32_t) const override { return true; }
    ISensorData* getData(std::int32_t type) override;
    bool supportsType(std::int32_t type) const override;
    std::vector<std::int32_t> getTypes() const override;
    SensorWarningLevel getWarningLevel(std::int32_t type) const override;
    void beginSetup() override { messagesPaused_ = true; }
    void endSetup() override { messagesPaused_ = false; }
    bool isCalibrated() const override { return false; }
    // The installation calibration dialog; returns at once without an engine or a device.
    void runCalibration() override;
    std::string getStatusText() const override;

    // The engine, null before the first update.
    InternalSensorFusion* getEngine() const { return engine_.get(); }
    // The settings the engine is made with (the aircraft's Vno in place of FallbackSpeed).
    const FusionSettings& getSettings() const { return settings_; }
    // The pilot's choice: the device's sensors give the attitude (else the GPS course only).
    bool isAttitudeEnabled() const { return attitudeEnabled_; }

private:
    std::unique_ptr<InternalSensorFusion> makeEngine(bool attitudeEnabled) const;
    // Offers the gyro-rate calibration once, on the ground at rest only.
    void askForCalibration();

    FlightStateIMUServices services_;
    FusionSettings settings_;
    std::unique_ptr<IRadioManager> radio_;
    std::array<ISensorData*, kSensorDataTypeCount> radioSlots_{};
    bool messagesPaused_ = false;
    std::unique_ptr<InternalSensorFusion> engine_;
    bool attitudeEnabled_ = true;
    bool calibrationAsked_ = false;
    std::unique_ptr<InstallationCalibrationDialog> calibrationDialog_;
};

class FlightStateIMUFactory : public ISensorFactory {
public:
    // With a context that has a device, builds the hidden settings window.
    explicit FlightStateIMUFactory(SensorContext* context);
    ~FlightStateIMUFactory() override;

    void loadSettings(IniFile& ini, const std::string& section) override;
    // The settings window; true on Ok after writing the fifteen keys into the section. False without a device.
    bool settingsDialog(IniFile& ini, const std::string& section) override;
    ISensor* createSensor() override;
    std::string getName() const override { return FlightStateIMU::kName; }
    std::vector<std::int32_t> getTypes() const override;
    bool supportsType(std::int32_t type) const override;

    const FusionSettings& getSettings() const { return settings_; }
    std::size_t getRotationEstimationFactoryCount() const { return estimationFactories_.size(); }
    IRotationEstimationFactory* getRotationEstimationFactory(std::size_t position) const {
        return estimationFactories_[position].get();
    }
    // The entries of the mode choice, lmodeSelected 0 to 20.
    std::vector<std::wstring> getModeNames() const;
    // Null without a device.
    FusionSettingsDialog* getSettingsDialog() const { return dialog_.get(); }
    // How the sensors it creates make the calibration dialog's preview instruments (set by the program,
    // whose instruments lie above this layer).
    void setAircraftVno(std::function<std::optional<double>()> aircraftVno) { aircraftVno_ = std::move(aircraftVno); }
    void setPreviewMaker(std::function<std::unique_ptr<IPanel>(bool compass)> makePreview) {
        makePreview_ = std::move(makePreview);
    }

private:
    SensorContext* context_;
    FusionSettings settings_;
    std::vector<std::unique_ptr<IRotationEstimationFactory>> estimationFactories_;
    std::unique_ptr<FusionSettingsDialog> dialog_;
    std::function<std::unique_ptr<IPanel>(bool compass)> makePreview_;
    std::function<std::optional<double>()> aircraftVno_;
    std::shared_ptr<FusionSessionChoices> session_ = std::make_shared<FusionSessionChoices>();
};

}  // namespace altivue
