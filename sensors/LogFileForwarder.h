#pragma once
// The log recorder: a forwarder that appends the new records of the routed data types to a sensor log file
// (sensors/LogFile.h) and indexes the file when it is deleted. Recorders are made from the menu through their
// factory and are never stored in the configuration. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "sensors/ISensor.h"
#include "sensors/LogFile.h"

namespace altivue {

class SensorContext;
class IScreen;
class SensorManager;

// Which sensor served each data type when a recording started.
using SensorRouting = std::map<std::int32_t, ISensor*>;

class LogFileForwarder : public ISensorForwarder {
public:
    static constexpr std::int32_t kDefaultInterval = 20;

    // Creates the file (replacing a regular file of that name, never through a link: see createLogFile), writes
    // the header and the current new records of every routed sensor. A file that cannot be created is reported
    // at once in the log and, when a screen manager is given, as a timed message; the recorder then writes
    // nothing.
    LogFileForwarder(const std::string& fileName, const SensorRouting& routing, IScreen* screen = nullptr);
    // Closes the file and appends the index.
    ~LogFileForwarder() override;
    LogFileForwarder(const LogFileForwarder&) = delete;
    LogFileForwarder& operator=(const LogFileForwarder&) = delete;

    // Writes the sensor's new records of the types routed to it, at most once per interval per sensor.
    void forward(ISensor* sensor) override;
    void setInterval(std::int32_t milliseconds) override { interval_ = milliseconds; }
    std::string getName() const override { return "LogFileForwarder: " + fileName_; }
    void setPaused(bool paused) override { paused_ = paused; }

    bool isRecording() const { return output_ != nullptr; }

private:
    void writeRecord(std::uint32_t clock, std::int32_t type, ISensorData& record);
    void stopWriting(const std::string& reason);

    std::string fileName_;
    FilePtr output_;
    std::int32_t interval_ = kDefaultInterval;
    bool paused_ = false;
    // One entry per routed sensor, in the order of the lowest type id routed to it, so that a recording does
    // not depend on where the sensors lie in memory.
    struct RoutedSensor {
        ISensor* sensor = nullptr;
        std::vector<std::int32_t> types;
        bool written = false;
        std::uint32_t lastWrite = 0;
    };
    RoutedSensor* findRoute(ISensor* sensor);

    std::vector<RoutedSensor> routes_;
    std::int64_t bytesWritten_ = 0;
    ByteWriter recordHeader_;
    IScreen* screen_;
};

class LogFileForwarderFactory : public ISensorForwarderFactory {
public:
    // Asks the user for a recording name, starting from the text it is given; true on Ok with the typed
    // name in it.
    using NamePrompt = std::function<bool(std::string& name)>;

    static constexpr const char* kDefaultName = "Logfile";

    // logsFolder: where recordings go (the full path of "Logs/").
    LogFileForwarderFactory(SensorManager* manager, IScreen* screen, std::string logsFolder);
    // With promptLogFileName as its name prompt.
    explicit LogFileForwarderFactory(SensorContext* context);

    // Takes the routing snapshot, then asks for the name; true when a recorder can be made.
    bool settingsDialog() override;
    // Recorders are never stored in the configuration.
    bool loadSettings(IniFile&, const std::string&) override { return false; }
    bool saveSettings(IniFile&, const std::string&) override { return false; }
    // A recorder for the chosen name and the routing snapshot; the caller owns it.
    ISensorForwarder* createForwarder() override;
    std::string getName() const override { return "LogFile"; }

    void setNamePrompt(NamePrompt prompt) { namePrompt_ = std::move(prompt); }
    // For every type, the sensor that serves it now (during a simulation the simulator sensor, whose data
    // never reaches forwarders).
    void snapshotRouting();
    // The recording for a typed name: the logs folder, the name made safe, ".dat".
    void setRecordingName(const std::string& typedName);
    const std::string& getFileName() const { return fileName_; }
    const SensorRouting& getRouting() const { return routing_; }

private:
    SensorManager* manager_;
    IScreen* screen_;
    std::string logsFolder_;
    std::string fileName_;
    SensorRouting routing_;
    NamePrompt namePrompt_;
};

// Asks for a recording name in a message window over the running display (a modal loop that keeps the
// sensors updated), starting from the given text; true on Ok or Enter with the typed text in name, false on
// Cancel or when the device stopped.
bool promptLogFileName(SensorContext* context, std::string& name);

}  // namespace altivue
