#pragma once
// The log replay sensor: plays a sensor log file (sensors/LogFile.h) back in time in place of live sensors,
// driven by the sensor manager's replay controls (play, pause, rewind, speed, loop) and positioned through
// getPosition and setPosition. It never scans the file: the index gives every record's time and offset.
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sensors/FactorySettings.h"
#include "sensors/ISensor.h"
#include "sensors/LogFile.h"
#include "sensors/Plausibility.h"

namespace altivue {
class IScreen;
class SensorContext;
}  // namespace altivue

namespace altivue {

class SensorContext;
class SensorManager;

class LogFileSensor : public ISeekableSensor {
public:
    // A type read longer ago than this is no longer served.
    static constexpr double kStaleSeconds = 5.0;
    // How old, in recording time, a type's last record may be and still carry the chosen level: a 1 Hz fix
    // may miss one.
    static constexpr auto kMaxAgeMs = static_cast<std::uint32_t>(silence::kReplayTypeSilentS * 1000.0);

    // Indexes the file first when it has no index yet, then reads the index and the first records (which
    // are not marked new). A file that cannot be read or has no usable index gives a sensor that never has
    // data. Announces itself to the manager as a replay sensor.
    LogFileSensor(const std::string& fileName, SensorManager* manager, SensorWarningLevel level);
    ~LogFileSensor() override;

    std::string getName() const override { return "LogFile: " + fileName_; }
    // Advances the replay time by the manager's play state and speed and delivers the record(s) at it.
    bool update() override;
    bool hasNewData(std::int32_t type) const override;
    ISensorData* getData(std::int32_t type) override;
    // True for a type of the file that was read within the last five seconds.
    bool supportsType(std::int32_t type) const override;
    std::vector<std::int32_t> getTypes() const override { return types_; }
    // The level chosen for the replay while the type's last record is at most kMaxAgeMs of recording time
    // older than the replay time; WRONG before the type's first record, after a longer gap in the recording,
    // at a position before the record, and for a type whose last record was refused.
    SensorWarningLevel getWarningLevel(std::int32_t type) const override;
    // Records whose payload was refused (damaged, not finite or out of range).
    std::uint64_t getBadRecordCount() const { return badRecords_; }

    // The replay time as a fraction of the recorded span; 0 for an empty log or one whose records all carry
    // one time stamp.
    float getPosition() const override;
    // Moves the replay time to the fraction of the span; the next update reads the record there.
    void setPosition(float fraction) override;

    bool hasIndex() const { return !noIndex_; }
    std::int32_t getRecordCount() const { return static_cast<std::int32_t>(times_.size()); }
    // Milliseconds after the first record.
    std::uint32_t getReplayTime() const { return replayTime_; }

private:
    std::int32_t count() const { return static_cast<std::int32_t>(times_.size()); }
    std::uint32_t span() const { return times_.empty() ? 0 : times_.back(); }
    // Sets the replay time, wrapped into the span when looping, else held at its end.
    void setReplayTime(std::uint64_t time);
    std::int32_t findTarget() const;
    // Reads the current record and every following one with the same time; false when nothing was
    // delivered.
    bool readRecord();
    // Moving forward never passes an attitude reset: the replay stops on the first one after the last read
    // record.
    void stopAtReset();
    bool readAt(std::int32_t record);

    std::string fileName_;
    FilePtr input_;
    std::int64_t filePosition_ = -1;  // where the stream stands; -1 unknown
    std::int64_t recordsEnd_ = 0;
    std::vector<std::uint32_t> times_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::int32_t> resets_;
    std::uint32_t replayTime_ = 0;
    std::uint32_t lastClock_ = 0;
    std::int32_t current_ = 0;
    std::int32_t lastRead_ = -1;
    std::vector<std::uint8_t> payload_;
    std::array<bool, kSensorDataTypeCount> newData_{};
    std::array<double, kSensorDataTypeCount> lastReadTime_{};
    double now_ = 0.0;
    std::array<std::unique_ptr<ISensorData>, kSensorDataTypeCount> records_;
    std::vector<std::int32_t> types_;
    std::array<bool, kSensorDataTypeCount> served_{};
    std::array<bool, kSensorDataTypeCount> refused_{};
    std::array<bool, kSensorDataTypeCount> read_{};                 // a record of the type was read
    std::array<std::uint32_t, kSensorDataTypeCount> recordTime_{};  // the recording time of that record
    std::uint64_t badRecords_ = 0;
    SensorManager* manager_;
    bool noIndex_ = true;
    SensorWarningLevel level_;
};

class LogFileSensorFactory : public ISensorFactory {
public:
    // One choice-list row of the settings dialog: the key it edits, its label and its choices separated by
    // ';'.
    struct ChoiceRow {
        std::string key;
        std::string label;
        std::string choices;
    };
    // Runs the settings dialog with these rows over the section and writes the chosen values into it; true
    // on Ok.
    using SettingsEditor = std::function<bool(IniFile& ini, const std::string& section,
                                              const std::vector<ChoiceRow>& rows, const std::string& helpPage)>;

    static constexpr const char* kHelpPage = kForwardingHelpPage;
    static constexpr const char* kLevelChoices = "WRONG;MAYBE_WRONG;GOOD";

    // Lists the recordings in the logs folder (the full path of "Logs/") once; later recordings appear
    // after a restart.
    LogFileSensorFactory(SensorManager* manager, std::string logsFolder);
    // With the settings dialog as its settings editor.
    explicit LogFileSensorFactory(SensorContext* context);

    // Keys fileName ("Logs/" and a file name) and level ("GOOD", "MAYBE_WRONG", anything else WRONG). A
    // file name that is not a recording in the logs folder is refused: the sensor then has no data.
    void loadSettings(IniFile& ini, const std::string& section) override;
    bool settingsDialog(IniFile& ini, const std::string& section) override;
    ISensor* createSensor() override;
    std::string getName() const override { return "LogFile"; }
    std::vector<std::int32_t> getTypes() const override;
    bool supportsType(std::int32_t) const override { return true; }

    void setSettingsEditor(SettingsEditor editor) { settingsEditor_ = std::move(editor); }
    // Where a recording that cannot be replayed is told (besides the log), as an alarm until tapped away.
    void setScreen(IScreen* screen) { screen_ = screen; }
    std::vector<ChoiceRow> getSettingsRows() const;
    const std::string& getRecordingList() const { return recordings_; }
    const std::string& getFileName() const { return fileName_; }
    SensorWarningLevel getLevel() const { return level_; }

private:
    IScreen* getScreen() const;
    void tellUnusable(const std::string& text);

    std::string fileName_;
    SensorManager* manager_;
    std::string logsFolder_;
    std::string recordings_;
    SensorWarningLevel level_ = WRONG;
    SettingsEditor settingsEditor_;
    IScreen* screen_ = nullptr;  // not owned
    SensorContext* context_ = nullptr;
};

}  // namespace altivue
