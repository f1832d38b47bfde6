/*
 * Owns the sensors, forwarders and factories, and decides which sensor serves each data type.
 * loadConfiguration builds the lists and the routing table from the ini file. After that, update
 * polls the sensors, hands fresh ones to the forwarders, notes when routed types last had new data
 * and publishes the OwnShip snapshot for readers. An active simulation takes the place of the
 * routing in getSensor, while the real sensors go on being updated. Routing and snapshot hold
 * plain pointers to sensors and their data, so whatever destroys sensors must renew both.
 */
#include "sensors/SensorManager.h"

#include <irrlicht.h>

#include <cmath>

#include "core/Clock.h"
#include "core/DerivativeFilter.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/NullSensor.h"
#include "sensors/SensorContext.h"
#include "sensors/SensorSetupDialog.h"
#include "ui/IScreen.h"

namespace altivue {

namespace {

const char* const kWarningImage = "media/warning.png";

// Battery history: the level, sampled at most once a second and smoothed over three seconds; its
// derivative child gives the drain rate.
constexpr double kBatteryMinInterval = 1.0;
constexpr double kBatteryTimeConstant = 3.0;
constexpr double kBatteryChangeThreshold = 0.0001;
// The single-precision value of 0.15, as the level arrives in single precision.
constexpr double kLowBatteryLevel = 0.15000000596046448;
constexpr float kLowBatteryStep = 0.005f;
// The platform's battery files are read at most this often; the level moves far slower, and reading them
// every frame would cost more than the rest of the frame.
constexpr std::int64_t kBatteryReadIntervalMs = 1000;

constexpr std::int32_t kAlarmLevel = 3;
constexpr std::int32_t kUntilCleared = -1;
constexpr std::int32_t kSimulationMessageMs = 1000;

std::string forwarderSection(std::int32_t index) {
    return "F" + intToString(index);
}

}  // namespace

std::string sensorSection(std::int32_t index) {
    return "S" + intToString(index);
}

// The value under this key is an index into the sensor list, where 0 is the null sensor.
std::string routingKey(std::int32_t type) {
    return "D" + intToString(type);
}

// The context may be null, and so may the device. Without a device there is no GUI or driver, and
// the manager runs without dialog, popups and warning image.
SensorManager::SensorManager(SensorContext* context) : context_(context), device_(context ? context->device : nullptr) {
    auto* drain = new DerivativeFilter(nullptr, nullptr, false, 0.0, 0.0, kBatteryMinInterval, kBatteryTimeConstant);
    batteryHistory_ =
        std::make_unique<DerivativeFilter>(nullptr, drain, false, 1.0, 0.0, kBatteryMinInterval, kBatteryTimeConstant);
    if (device_) {
        gui_ = device_->getGUIEnvironment();
        driver_ = device_->getVideoDriver();
    }
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        dataFactories_[type] = nullptr;
        routing_[type] = nullptr;
    }
    // The dialog needs both GUI and driver; the methods that use it test for null and fall back or
    // do nothing.
    if (context_ && gui_ && driver_) setupDialog_ = std::make_unique<SensorSetupDialog>(*this, *context_);
    if (driver_) {
        warningImage_ = driver_->getTexture(context_->getFullPath(kWarningImage).c_str());
    }
}

// Sensors and forwarders go first, while the factories that made them and the battery history
// still exist.
SensorManager::~SensorManager() {
    clearSensors();
    sensorFactories_.clear();
    forwarderFactories_.clear();
    dataFactories_.clear();
    setupDialog_.reset();
    batteryHistory_.reset();
}

void SensorManager::addSensorFactory(ISensorFactory* factory) {
    sensorFactories_.emplace_back(factory);
}

void SensorManager::addForwarderFactory(ISensorForwarderFactory* factory) {
    forwarderFactories_.emplace_back(factory);
}

// Takes ownership at once, so a factory with an invalid id is deleted on return. A second factory
// for the same id replaces the first.
void SensorManager::setSensorDataFactory(std::int32_t type, ISensorDataFactory* factory) {
    std::unique_ptr<ISensorDataFactory> owned(factory);
    // The table has exactly the eighteen type ids; a factory for any other id is dropped.
    if (isSensorDataType(type)) dataFactories_[type] = std::move(owned);
}

ISensorData* SensorManager::createSensorData(std::int32_t type) const {
    const ISensorDataFactory* factory = getSensorDataFactory(type);
    return factory ? factory->create() : nullptr;
}

ISensorFactory* SensorManager::getSensorFactory(std::int32_t index) const {
    if (index < 0 || index >= getSensorFactoryCount()) return nullptr;
    return sensorFactories_[static_cast<std::size_t>(index)].get();
}

ISensorDataFactory* SensorManager::getSensorDataFactory(std::int32_t type) const {
    const auto it = dataFactories_.find(type);
    return it == dataFactories_.end() ? nullptr : it->second.get();
}

// Expects empty lists: the null sensor must land at index 0, since routing falls back to the front
// and update skips that index. Call clearSensors before loading again.
void SensorManager::loadConfiguration(IniFile& ini) {
    primarySensor_ = nullptr;
    // Below any real count, so that the first sensor passed to updatePrimarySensor is accepted
    // even if no type is routed to it.
    primarySensorCount_ = -1;
    showPopups_ = toInt(ini.getValue("", "showPopups")) != 0;

    sensors_.emplace_back(new NullSensor(this));
    // Counts are held to the sections that exist, and a missing section is not created.
    const std::int32_t sensorCount = ini.readCount("", "SensorCount", ini.getNumberedSectionLimit("S"));
    // Starts at 1 because SensorCount includes the null sensor, which has no section of its own to
    // load here. A count of 3 reads S1 and S2.
    for (std::int32_t i = 1; i < sensorCount; ++i) {
        const std::string section = sensorSection(i);
        ISensorFactory* factory =
            ini.hasSection(section) ? getSensorFactory(toInt(ini.peekValue(section, "FactoryIndex"))) : nullptr;
        // A section naming no registered factory is skipped: later sensors land one index lower.
        if (!factory) continue;
        // The factory carries the settings from this call into createSensor, so the two must stay
        // together for each section.
        factory->loadSettings(ini, section);
        sensors_.emplace_back(factory->createSensor());
        if (device_) device_->run();  // keeps the start-up screen responsive
    }

    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        const std::int32_t index = toInt(ini.getValue("", routingKey(type)));
        ISensor* sensor = getSensorAt(index);
        // An index outside the list falls back to the null sensor, so every type has a non-null
        // route after loading.
        routing_[type] = sensor ? sensor : sensors_.front().get();
        // Starts the age at load time, so a sensor gets the full stale limit to deliver its first
        // data.
        lastNewData_[type] = getMilliseconds();
    }

    const std::int32_t forwarderCount = ini.readCount("", "ForwarderCount", ini.getNumberedSectionLimit("F"));
    for (std::int32_t j = 0; j < forwarderCount; ++j) {
        const std::string section = forwarderSection(j);
        if (!ini.hasSection(section)) continue;
        ISensorForwarderFactory* factory = getForwarderFactory(toInt(ini.peekValue(section, "ForwarderFactory")));
        if (!factory || !factory->loadSettings(ini, section)) continue;
        // Keeps the section number and not the list position: if F0 is skipped, the forwarder from
        // F1 is first in the list but still has configIndex 1. removeForwarder depends on this.
        addForwarderEntry(factory->createForwarder(), j);
        if (device_) device_->run();
    }

    // Made last, but published right away, so that readers have a valid snapshot before the first
    // update.
    simulator_ = std::make_unique<SimulatorSensor>(this);
    publishOwnShip();
}

void SensorManager::clearSensors() {
    forwarders_.clear();
    sensors_.clear();
    simulator_.reset();
    routing_.clear();
    lastNewData_.clear();
    motionWatches_.clear();
    // The old snapshot points into sensors that are now gone. With routing and simulator empty,
    // this resets every reading.
    publishOwnShip();
}

// The order matters: sensors first, then the new-data times, the motion check and the snapshot,
// which uses both. The warning level comes last and judges the same data.
void SensorManager::update() {
    updateBattery();

    for (std::size_t i = 0; i < sensors_.size(); ++i) {
        ISensor* sensor = sensors_[i].get();
        if (!sensor->update() || i == 0) continue;  // the null sensor is never forwarded
        for (ForwarderEntry& entry : forwarders_) entry.forwarder->forward(sensor);
    }
    const std::int64_t now = getMilliseconds();
    for (const auto& route : routing_) {
        // The time is kept per type and not per sensor, as one sensor may deliver some of its
        // types and fall silent on others.
        if (route.second && route.second->hasNewData(route.first)) lastNewData_[route.first] = now;
    }
    checkPositionMotion();
    publishOwnShip();

    updateWarningLevel();
    if (simulationActive_ && simulator_ && context_ && context_->screen) {
        // Posted each frame, so it shows for as long as the simulation runs.
        context_->screen->setMessage(&simulationMessageKey_, "Warning: Simulation active", kAlarmLevel,
                                     kSimulationMessageMs);
    }
}

// Rebuilds all readings from scratch. The data pointers still belong to the sensors and are
// borrowed only until the next rebuild.
void SensorManager::publishOwnShip() {
    const std::int64_t now = getMilliseconds();
    const bool simulating = simulationActive_ && simulator_;
    ownShip_.simulated_ = simulating;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
        ReadingState& reading = ownShip_.readings_[static_cast<std::size_t>(type)];
        // Cleared before the sensor lookup, so that a type without a sensor cannot keep the
        // pointers of an earlier one.
        reading = ReadingState{};
        ISensor* sensor = getSensor(type);
        if (!sensor) continue;
        reading.routed = true;
        reading.data = sensor->getData(type);
        reading.served = sensor->supportsType(type);
        reading.level = levelOf(sensor, type);
        // The GPS record of the sensor that serves this type, which need not be the sensor routed
        // for the GPS type.
        if (sensor->supportsType(SensorDataType::GPS)) {
            reading.gps = static_cast<const GPS_Data*>(sensor->getData(SensorDataType::GPS));
            reading.gpsLevel = levelOf(sensor, SensorDataType::GPS);
        }
        // Simulated data has no age: it is usable whenever the simulator serves the type, whatever
        // its warning level.
        if (simulating) {
            reading.usable = reading.served;
            continue;
        }
        const auto it = lastNewData_.find(type);
        // A type with no recorded time gets an age just past the limit, so that a reader looking
        // only at the age also sees it as stale.
        reading.ageMs = it == lastNewData_.end() ? kStaleDataMs + 1 : now - it->second;
        reading.usable =
            reading.served && reading.level == GOOD && it != lastNewData_.end() && reading.ageMs <= kStaleDataMs;
    }
}

// Compares the new level and state with those of the previous call, so messages are posted on a
// change and not on every frame. Between two reads of the battery the values stay equal and
// nothing is posted.
void SensorManager::updateBattery() {
    const std::int32_t previousState = batteryState_;
    const double previousLevel = batteryLevel_;
    const std::int64_t now = getMilliseconds();
    // The last test forces a read if the clock has gone backwards; otherwise the battery would not
    // be read until the clock caught up.
    if (!batteryReadOnce_ || now - lastBatteryReadMs_ >= kBatteryReadIntervalMs || now < lastBatteryReadMs_) {
        batteryStatus_ = battery_.read();
        batteryReadOnce_ = true;
        lastBatteryReadMs_ = now;
    }
    batteryLevel_ = static_cast<double>(batteryStatus_.level);
    batteryState_ = batteryStatus_.state;

    // Only real changes enter the history. A level that stays at 0.80 adds no samples, and
    // getBatteryDrainRate relies on the count of changes.
    if (std::fabs(batteryLevel_ - batteryHistory_->getNewestValue()) > kBatteryChangeThreshold) {
        ++batteryChangeCount_;
        batteryHistory_->addSample(batteryLevel_, static_cast<double>(now) / 1000.0);
    }

    IScreen* screen = context_ ? context_->screen : nullptr;
    // The history above is kept even without a screen; only the messages need one.
    if (!screen) return;
    const bool onExternalPower = batteryState_ == kBatteryCharging;
    if (previousState == kBatteryCharging && !onExternalPower) {
        screen->setMessage(&powerMessageKey_, "\nExternal power lost.\n", kAlarmLevel, kUntilCleared);
    } else if (previousState != kBatteryCharging && onExternalPower) {
        // Uses the same key as the message for lost power, so plugging in again removes it.
        screen->clearMessage(&powerMessageKey_);
    }

    const float step = std::fabs(static_cast<float>(previousLevel) - static_cast<float>(batteryLevel_));
    // Repeats the warning at each clear step while the level is low: from 0.15 to 0.14 the step is
    // 0.01 and "14%" is shown, while a step of 0.003 posts nothing.
    if (batteryState_ != kBatteryUnknown && batteryLevel_ <= kLowBatteryLevel && step > kLowBatteryStep) {
        // Adding 0.5 before the cut rounds to the nearest percent: 0.137 gives 14.2 and so 14.
        const std::int32_t percent = static_cast<std::int32_t>(batteryLevel_ * 100.0 + 0.5);
        screen->setMessage(&lowBatteryMessageKey_, "\nLow Battery: " + intToString(percent) + "%\n", kAlarmLevel,
                           kUntilCleared);
    }
}

// Feeds each new GPS fix to a check of position against reported speed and track, kept per sensor.
// levelOf reads the verdict, so this has to run before the snapshot and the warning level.
void SensorManager::checkPositionMotion() {
    for (std::int32_t type : {SensorDataType::Position, SensorDataType::GPS}) {
        const auto route = routing_.find(type);
        ISensor* sensor = route == routing_.end() ? nullptr : route->second;
        if (!sensor || !sensor->supportsType(SensorDataType::GPS)) continue;
        const auto* fix = static_cast<const GPS_Data*>(sensor->getData(SensorDataType::GPS));
        MotionWatch& watch = motionWatches_[sensor];
        // A fix is counted once. The stamp test also covers the case that Position and GPS are
        // routed to the same sensor, which the loop then visits twice.
        if (!fix || !fix->hasPosition || fix->timeStamp == watch.stamp) continue;
        watch.stamp = fix->timeStamp;
        // Milliseconds become seconds, and -1 stands for a speed or track that the fix does not
        // have.
        watch.check.add(static_cast<double>(fix->timeStamp) / 1000.0, fix->latitude, fix->longitude,
                        fix->hasSpeed ? fix->groundSpeed : -1.0, fix->hasGroundTrack ? fix->groundTrack : -1.0);
    }
}

// The sensor's own level, raised to at least MAYBE_WRONG for position types when the motion check
// disagrees. It never lowers a level: WRONG stays WRONG. This relies on the enum values growing
// with severity.
SensorWarningLevel SensorManager::levelOf(ISensor* sensor, std::int32_t type) const {
    const SensorWarningLevel level = sensor->getWarningLevel(type);
    if (type != SensorDataType::Position && type != SensorDataType::GPS) return level;
    const auto watch = motionWatches_.find(sensor);
    if (watch == motionWatches_.end() || !watch->second.check.disagrees()) return level;
    return std::max(level, MAYBE_WRONG);
}

// Takes the worst level over all routed types. A simulation counts as WRONG, whatever the real
// sensors report.
void SensorManager::updateWarningLevel() {
    std::int32_t level = GOOD;
    if (simulationActive_) {
        level = WRONG;
    } else {
        const ISensor* nullSensor = sensors_.empty() ? nullptr : sensors_.front().get();
        for (const auto& route : routing_) {
            ISensor* sensor = route.second;
            // Types left to the null sensor never raise the level.
            if (sensor && sensor != nullSensor) level = std::max<std::int32_t>(level, levelOf(sensor, route.first));
        }
    }

    // Only a rise opens a box, so a lasting fault shows one popup, and going from MAYBE_WRONG to
    // WRONG shows a second.
    if (showPopups_ && level > lastWarningLevel_ && gui_) {
        const wchar_t* text = level == MAYBE_WRONG ? L"Sensor Warning: Default SensorData possibly wrong."
                                                   : L"Sensor Warning: Default SensorData wrong.";
        irr::gui::IGUIWindow* box =
            gui_->addMessageBox(L"", text, false, irr::gui::EMBF_OK, nullptr, -1, warningImage_);
        if (box && context_->screen) context_->screen->addTopElement(box);
    }
    // Stored even when popups are off or the level falls, so that a later rise is noticed again.
    lastWarningLevel_ = level;
}

// While a simulation runs, the simulator answers for every type, even those it does not serve;
// callers check supportsType.
ISensor* SensorManager::getSensor(std::int32_t type) const {
    if (simulationActive_ && simulator_) return simulator_.get();
    const auto it = routing_.find(type);
    return it == routing_.end() ? nullptr : it->second;
}

ISensor* SensorManager::getSensorAt(std::int32_t index) const {
    if (index < 0 || index >= getSensorCount()) return nullptr;
    return sensors_[static_cast<std::size_t>(index)].get();
}

// True means that nothing is left to do, also when no sensor is routed. False means that this call
// has run a calibration, so the caller should ask again later.
bool SensorManager::calibrateAttitudeSensor() {
    ISensor* sensor = getSensor(SensorDataType::Attitude);
    if (!sensor || sensor->isCalibrated()) return true;
    sensor->runCalibration();
    return false;
}

ISensorForwarderFactory* SensorManager::getForwarderFactory(std::int32_t index) const {
    if (index < 0 || index >= getForwarderFactoryCount()) return nullptr;
    return forwarderFactories_[static_cast<std::size_t>(index)].get();
}

ISensorForwarder* SensorManager::getForwarder(std::int32_t index) const {
    if (index < 0 || index >= getForwarderCount()) return nullptr;
    return forwarders_[static_cast<std::size_t>(index)].forwarder.get();
}

// Takes ownership of the forwarder. A configIndex of -1 marks one that has no section in the file.
void SensorManager::addForwarderEntry(ISensorForwarder* forwarder, std::int32_t configIndex) {
    forwarders_.push_back(ForwarderEntry{std::unique_ptr<ISensorForwarder>(forwarder), configIndex});
}

std::string SensorManager::configPath() const {
    return context_->getFullPath(kSensorConfigFile);
}

void SensorManager::saveConfig(const IniFile& ini) const {
    if (!ini.save(configPath())) logMessage("Error: could not save " + configPath() + "\n");
}

// The forwarder is taken over in any case; without a context, a known factory or saved settings it
// lasts only for this session.
void SensorManager::addForwarder(std::int32_t factoryIndex, ISensorForwarder* forwarder) {
    ISensorForwarderFactory* factory = getForwarderFactory(factoryIndex);
    std::int32_t configIndex = -1;
    if (factory && context_) {
        IniFile ini(configPath());
        const std::int32_t n = toInt(ini.getValue("", "ForwarderCount"));
        // Sections are numbered from 0 without gaps, so the count is also the next free number:
        // with a count of 2 the new section is F2 and the count becomes 3.
        const std::string section = forwarderSection(n);
        if (factory->saveSettings(ini, section)) {
            ini.setValue("", "ForwarderCount", intToString(n + 1));
            ini.setValue(section, "ForwarderFactory", intToString(factoryIndex));
            ini.setValue(section, "ForwarderFactoryName", factory->getName());
            saveConfig(ini);
            configIndex = n;
        }
    }
    addForwarderEntry(forwarder, configIndex);
}

// Takes a list position, while the file is addressed by the entry's configIndex; the two can
// differ.
void SensorManager::removeForwarder(std::int32_t index) {
    if (index < 0 || index >= getForwarderCount()) return;
    const std::int32_t removed = forwarders_[static_cast<std::size_t>(index)].configIndex;
    if (removed >= 0 && context_) {
        IniFile ini(configPath());
        const std::int32_t count = toInt(ini.getValue("", "ForwarderCount"));
        ini.removeSection(forwarderSection(removed));
        // Closes the gap in rising order, so that each target name is already free. Removing F1 of
        // four turns F2 into F1 and F3 into F2, and the count becomes 3.
        for (std::int32_t m = removed + 1; m < count; ++m)
            ini.renameSection(forwarderSection(m), forwarderSection(m - 1));
        ini.setValue("", "ForwarderCount", intToString(count - 1));
        saveConfig(ini);
        // Follows the renaming in memory; otherwise the next removal would delete the wrong
        // section.
        for (ForwarderEntry& entry : forwarders_) {
            if (entry.configIndex > removed) --entry.configIndex;
        }
    }
    forwarders_.erase(forwarders_.begin() + index);
}

bool SensorManager::getBatteryDrainRate(double& rate) const {
    // A rate needs two changes of level. Until then rate is left untouched and the caller must not
    // use it.
    if (batteryChangeCount_ < 2) return false;
    rate = batteryHistory_->getDerivative()->getValue();
    return true;
}

double SensorManager::getLastBatterySampleTime() const {
    return batteryHistory_->getNewestTime();
}

// Publishes at once, so readers see the simulated position without waiting for the next update.
void SensorManager::setSimulationData(const Vector2d& position, std::int32_t heading, std::int32_t altitude) {
    simulationActive_ = true;
    if (simulator_) simulator_->setSimulationData(position, heading, altitude);
    publishOwnShip();
}

void SensorManager::stopSimulation() {
    simulationActive_ = false;
    publishOwnShip();
}

void SensorManager::updatePrimarySensor(ISensor* sensor) {
    std::int32_t count = 0;
    for (const auto& route : routing_) {
        if (route.second == sensor) ++count;
    }
    // Strictly greater, so on a tie the sensor passed first stays: with 5 types each, the second
    // does not replace it. The best count is kept between calls until loadConfiguration resets it.
    if (count > primarySensorCount_) {
        primarySensor_ = sensor;
        primarySensorCount_ = count;
    }
}

bool SensorManager::runSetupDialog() {
    return setupDialog_ ? setupDialog_->run() : false;
}

void SensorManager::assignDataTypesToSensor(IniFile& ini, std::int32_t sensorIndex) {
    if (setupDialog_) {
        setupDialog_->assignDataTypesToSensor(ini, sensorIndex);
    } else {
        // Without a dialog the static helper does the routing, so this also works when there is no
        // GUI.
        SensorSetupDialog::routeTypesToSensor(ini, *this, sensorIndex);
    }
}

std::int32_t SensorManager::getCommonSensorIndex(IniFile& ini) {
    return SensorSetupDialog::getCommonSensorIndex(ini);
}

// Lets readers use a reference without a null test: without a manager they get one shared, default
// OwnShip that lives until the program ends.
const OwnShip& ownShipOf(const SensorManager* sensors) {
    static const OwnShip kNothingRouted;
    return sensors ? sensors->getOwnShip() : kNothingRouted;
}

void SensorManager::setSetupMode(bool simple, ISensorFactory* factory) {
    if (setupDialog_) setupDialog_->setSetupMode(simple, factory);
}

}  // namespace altivue
