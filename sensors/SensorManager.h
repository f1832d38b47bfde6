#pragma once
// Owns the sensor, record and forwarder factories, the configured sensors and forwarders; routes each of the
// eighteen data types to one sensor; runs them once per frame on the main thread; tracks the device battery;
// computes the sensor warning level with its pop-up; and can override all data with a simulated position.
// Consumers read the aircraft's state through getOwnShip, published once per frame by update.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "platform/Battery.h"
#include "sensors/ISensor.h"
#include "sensors/OwnShip.h"
#include "sensors/Plausibility.h"
#include "sensors/PositionMotionCheck.h"

namespace irr {
class IrrlichtDevice;
namespace gui {
class IGUIEnvironment;
}
namespace video {
class ITexture;
class IVideoDriver;
}  // namespace video
}  // namespace irr

namespace altivue {

// Where the sensor set-up is stored: its file, a sensor's section ("S<index>") and the key routing a data
// type to a sensor ("D<type>").
inline const char* const kSensorConfigFile = "data/config.ini";
std::string sensorSection(std::int32_t index);
std::string routingKey(std::int32_t type);

class SensorContext;
class DerivativeFilter;
class IniFile;
class RadioClient;
class SensorSetupDialog;
class SimulatorSensor;

class SensorManager {
public:
    // Replay controls read by the log replay sensor.
    enum PlayState : std::uint32_t { kPlaying = 0, kPaused = 1, kRewind = 2 };

    // Without a context (tests) nothing is shown, posted or saved.
    explicit SensorManager(SensorContext* context);
    ~SensorManager();
    SensorManager(const SensorManager&) = delete;
    SensorManager& operator=(const SensorManager&) = delete;

    // Registration; the manager takes ownership. The position in each list is the index the configuration
    // stores.
    void addSensorFactory(ISensorFactory* factory);
    void addForwarderFactory(ISensorForwarderFactory* factory);
    void setSensorDataFactory(std::int32_t type, ISensorDataFactory* factory);
    // A new default record of the type, owned by the caller; null when no factory is registered for it.
    ISensorData* createSensorData(std::int32_t type) const;
    std::int32_t getSensorFactoryCount() const { return static_cast<std::int32_t>(sensorFactories_.size()); }
    ISensorFactory* getSensorFactory(std::int32_t index) const;
    ISensorDataFactory* getSensorDataFactory(std::int32_t type) const;

    // Builds the null sensor, the configured sensors, the routing, the stored forwarders and the simulator
    // sensor; appends, so reloading callers clear first.
    void loadConfiguration(IniFile& ini);
    // Deletes the forwarders (finishing their outputs), every active sensor and the simulator sensor, and
    // empties the routing.
    void clearSensors();

    // The per-frame step: battery, sensors and forwarding, the own-ship state, the warning level and its
    // pop-up, and the simulation's message while one runs.
    void update();
    // The sensor routed to the type, or the simulator sensor while a simulation is active; null before the
    // configuration is loaded. No side effect.
    ISensor* getSensor(std::int32_t type) const;
    // The aircraft's state as decided by the last update, configuration load or simulation change.
    const OwnShip& getOwnShip() const { return ownShip_; }
    // A routed record counts as stale when its sensor has reported nothing new of the type for this long
    // (a fresh configuration counts as new data, so the bound also runs from the load).
    static constexpr auto kStaleDataMs = static_cast<std::int64_t>(silence::kReadingStaleS * 1000.0);
    ISensor* getSensorAt(std::int32_t index) const;
    std::int32_t getSensorCount() const { return static_cast<std::int32_t>(sensors_.size()); }
    std::int32_t getWarningLevel() const { return lastWarningLevel_; }
    // True when the attitude sensor needs no calibration; otherwise runs its calibration and returns false.
    bool calibrateAttitudeSensor();
    irr::IrrlichtDevice* getDevice() const { return device_; }
    // Null without a context (tests).
    SensorContext* getContext() const { return context_; }
    void setRadioClient(RadioClient* client) { radioClient_ = client; }
    RadioClient* getRadioClient() const { return radioClient_; }

    std::int32_t getForwarderFactoryCount() const { return static_cast<std::int32_t>(forwarderFactories_.size()); }
    ISensorForwarderFactory* getForwarderFactory(std::int32_t index) const;
    std::int32_t getForwarderCount() const { return static_cast<std::int32_t>(forwarders_.size()); }
    ISensorForwarder* getForwarder(std::int32_t index) const;
    // Appends a forwarder (owned) with its configuration index, -1 when it is not stored.
    void addForwarderEntry(ISensorForwarder* forwarder, std::int32_t configIndex);
    // Takes a forwarder just made with that factory and stores it in data/config.ini when the factory wants.
    void addForwarder(std::int32_t factoryIndex, ISensorForwarder* forwarder);
    // Deletes the forwarder at that list index and removes its section from data/config.ini.
    void removeForwarder(std::int32_t index);

    // 0 unknown, 1 running on battery, 2 charging or full.
    std::int32_t getBatteryState() const { return batteryState_; }
    double getBatteryLevel() const { return batteryLevel_; }
    // False while fewer than two level changes were seen; else the drain rate in level units per second
    // (negative while discharging).
    bool getBatteryDrainRate(double& rate) const;
    // Seconds since program start of the newest sample in the battery history (0 for the initial one).
    double getLastBatterySampleTime() const;
    // Where the battery is read; tests point it at a fake tree.
    Battery& getBattery() { return battery_; }

    // position: longitude X, latitude Y in degrees; heading in degrees; altitude in metres.
    void setSimulationData(const Vector2d& position, std::int32_t heading, std::int32_t altitude);
    void stopSimulation();
    bool isSimulationActive() const { return simulationActive_; }

    std::uint32_t getPlayState() const { return playState_; }
    void setPlayState(std::uint32_t state) { playState_ = state; }
    float getPlaySpeed() const { return playSpeed_; }
    void setPlaySpeed(float speed) { playSpeed_ = speed; }
    bool getPlayLoop() const { return playLoop_; }
    void setPlayLoop(bool loop) { playLoop_ = loop; }
    // The replay sensor that the menu's replay controls act on: the one serving the most types among those
    // that announced themselves since the last configuration load.
    void updatePrimarySensor(ISensor* sensor);
    ISensor* getPrimarySensor() const { return primarySensor_; }

    // The sensor setup dialog (sensors/SensorSetupDialog.h), built hidden with the manager when there is a
    // context. runSetupDialog runs it modally: true when closed with Ok, after data/config.ini was saved, the
    // sensors rebuilt and the display's rebuild requested; false without a context.
    bool runSetupDialog();
    // Routes every type that sensor `sensorIndex`'s factory serves to it in the store (0 or less: every
    // type to the null sensor), and shows the selected type's routing in the open dialog.
    void assignDataTypesToSensor(IniFile& ini, std::int32_t sensorIndex);
    // The one sensor index shared by every type not on the null sensor; 0 when there is none.
    static std::int32_t getCommonSensorIndex(IniFile& ini);
    // Shows the dialog's simple or advanced elements; the simple mode names the factory.
    void setSetupMode(bool simple, ISensorFactory* factory);
    SensorSetupDialog* getSetupDialog() const { return setupDialog_.get(); }

private:
    struct ForwarderEntry {
        std::unique_ptr<ISensorForwarder> forwarder;
        std::int32_t configIndex;  // the j of section F<j>, -1 when not stored
    };

    void updateBattery();
    void updateWarningLevel();
    // Feeds each fix-serving sensor's new fixes to its motion check.
    void checkPositionMotion();
    // The sensor's level for the type, capped below GOOD for a position that does not move as its fix's speed
    // and track say.
    SensorWarningLevel levelOf(ISensor* sensor, std::int32_t type) const;
    void publishOwnShip();
    std::string configPath() const;
    void saveConfig(const IniFile& ini) const;

    RadioClient* radioClient_ = nullptr;
    std::vector<std::unique_ptr<ISensorFactory>> sensorFactories_;
    std::vector<std::unique_ptr<ISensor>> sensors_;
    std::vector<std::unique_ptr<ISensorForwarderFactory>> forwarderFactories_;
    std::map<std::int32_t, ISensor*> routing_;
    // Per type: the clock (ms) of the last update in which the routed sensor had new data of it.
    std::map<std::int32_t, std::int64_t> lastNewData_;
    struct MotionWatch {
        PositionMotionCheck check;
        std::int32_t stamp = 0;  // the fix last fed
    };
    std::map<const ISensor*, MotionWatch> motionWatches_;
    std::unique_ptr<SimulatorSensor> simulator_;
    bool simulationActive_ = false;
    OwnShip ownShip_;
    std::vector<ForwarderEntry> forwarders_;
    std::map<std::int32_t, std::unique_ptr<ISensorDataFactory>> dataFactories_;

    SensorContext* context_;
    irr::IrrlichtDevice* device_;
    irr::gui::IGUIEnvironment* gui_ = nullptr;
    irr::video::IVideoDriver* driver_ = nullptr;

    std::uint32_t playState_ = kPlaying;
    float playSpeed_ = 1.0f;
    bool playLoop_ = true;

    std::unique_ptr<SensorSetupDialog> setupDialog_;

    std::int32_t lastWarningLevel_ = GOOD;
    irr::video::ITexture* warningImage_ = nullptr;
    bool showPopups_ = true;

    Battery battery_;
    BatteryStatus batteryStatus_;
    bool batteryReadOnce_ = false;
    std::int64_t lastBatteryReadMs_ = 0;
    std::int32_t batteryState_ = kBatteryUnknown;
    double batteryLevel_ = 0.0;
    std::uint32_t batteryChangeCount_ = 0;
    std::unique_ptr<DerivativeFilter> batteryHistory_;  // its derivative child gives the drain rate

    ISensor* primarySensor_ = nullptr;
    std::int32_t primarySensorCount_ = -1;

    // Distinct addresses that key the manager's timed messages.
    const char powerMessageKey_ = 0;
    const char lowBatteryMessageKey_ = 0;
    const char simulationMessageKey_ = 0;
};

// The manager's own-ship state; an empty one (nothing routed) without a manager.
const OwnShip& ownShipOf(const SensorManager* sensors);

}  // namespace altivue
