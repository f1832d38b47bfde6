#include "sensors/LogFileSensor.h"

#include <sys/types.h>

#include <algorithm>
#include <cmath>

#include "core/ByteStream.h"
#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "sensors/SensorContext.h"
#include "sensors/SensorData.h"
#include "sensors/SensorManager.h"
#include "ui/IScreen.h"
#include "ui/SettingsDialog.h"

namespace altivue {

namespace {

constexpr std::int32_t kReplayAlarmLevel = 3;
constexpr std::int32_t kUntilTapped = -1;

// A product of a factor and milliseconds as an unsigned replay time: truncated, 0 for what is not a positive
// number, held at the largest 32-bit value.
std::uint64_t toMilliseconds(double value) {
    if (!(value > 0.0)) return 0;
    return static_cast<std::uint64_t>(std::min(value, 4294967295.0));
}

SensorWarningLevel parseLevel(const std::string& text) {
    if (text == "GOOD") return GOOD;
    if (text == "MAYBE_WRONG") return MAYBE_WRONG;
    return WRONG;
}

}  // namespace

LogFileSensor::LogFileSensor(const std::string& fileName, SensorManager* manager, SensorWarningLevel level)
    : fileName_(fileName), manager_(manager), level_(level) {
    // A recording that was never finished gets its index now; where it cannot be written safely it is kept
    // here.
    LogFileIndex built;
    if (!fileName_.empty()) {
        buildLogFileIndex(fileName_, &built);
        input_ = openLogFile(fileName_);
    }
    LogFileIndex index;
    if (input_) readLogFileIndex(input_.get(), index);
    if (input_ && !index.hasIndex && built.hasIndex) index = std::move(built);
    noIndex_ = !index.hasIndex;
    if (noIndex_) {
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) types_.push_back(type);
    } else {
        types_ = index.types;
        times_ = std::move(index.times);
        offsets_ = std::move(index.offsets);
        resets_ = std::move(index.resets);
        recordsEnd_ = index.indexOffset;
    }
    for (std::int32_t type : types_) {
        served_[static_cast<std::size_t>(type)] = true;
        if (manager_) records_[static_cast<std::size_t>(type)].reset(manager_->createSensorData(type));
    }

    lastClock_ = getMilliseconds32();
    now_ = getSeconds();
    readRecord();
    newData_.fill(false);
    if (manager_) manager_->updatePrimarySensor(this);
}

LogFileSensor::~LogFileSensor() = default;

bool LogFileSensor::hasNewData(std::int32_t type) const {
    return isSensorDataType(type) && newData_[static_cast<std::size_t>(type)];
}

ISensorData* LogFileSensor::getData(std::int32_t type) {
    return supportsType(type) ? records_[static_cast<std::size_t>(type)].get() : nullptr;
}

bool LogFileSensor::supportsType(std::int32_t type) const {
    if (!isSensorDataType(type)) return false;
    const auto slot = static_cast<std::size_t>(type);
    return now_ - lastReadTime_[slot] <= kStaleSeconds && served_[slot];
}

SensorWarningLevel LogFileSensor::getWarningLevel(std::int32_t type) const {
    if (!isSensorDataType(type)) return WRONG;
    const auto slot = static_cast<std::size_t>(type);
    if (refused_[slot] || !read_[slot]) return WRONG;
    if (replayTime_ < recordTime_[slot] || replayTime_ - recordTime_[slot] > kMaxAgeMs) return WRONG;
    return level_;
}

float LogFileSensor::getPosition() const {
    if (span() == 0) return 0.0f;
    return static_cast<float>(replayTime_) / static_cast<float>(span());
}

void LogFileSensor::setPosition(float fraction) {
    if (times_.empty()) return;
    setReplayTime(toMilliseconds(static_cast<double>(span()) * static_cast<double>(fraction)));
}

void LogFileSensor::setReplayTime(std::uint64_t time) {
    const std::uint64_t end = span();
    if (time > end) {
        const bool loop = manager_ ? manager_->getPlayLoop() : true;
        // Looping subtracts the span until the time lies in (0, span]; an empty span holds at 0.
        if (!loop) {
            time = end;
        } else {
            time = end == 0 ? 0 : (time - 1) % end + 1;
        }
    }
    replayTime_ = static_cast<std::uint32_t>(time);
}

bool LogFileSensor::update() {
    now_ = getSeconds();
    if (times_.empty()) return false;
    newData_.fill(false);
    if (!input_) return false;

    const std::uint32_t clock = getMilliseconds32();
    const std::uint32_t state = manager_ ? manager_->getPlayState() : SensorManager::kPlaying;
    if (state == SensorManager::kPlaying) {
        const double speed = manager_ ? manager_->getPlaySpeed() : 1.0;
        const std::uint32_t elapsed = clock - lastClock_;  // modulo 2^32, so a wrapped clock counts on
        setReplayTime(replayTime_ + toMilliseconds(speed * static_cast<double>(elapsed)));
    } else if (state == SensorManager::kRewind) {
        replayTime_ = 0;
    }
    if (state != SensorManager::kPlaying) {
        // Paused data stays served; what was already stale stays so.
        for (double& lastRead : lastReadTime_) {
            if (now_ - lastRead < kStaleSeconds) lastRead = now_;
        }
    }
    lastClock_ = clock;

    // Records are due when the replay time reaches them: stay while it lies within the current group.
    const std::uint32_t currentTime = times_[static_cast<std::size_t>(current_)];
    const bool last = current_ + 1 >= count();
    if (replayTime_ >= currentTime && (last || replayTime_ < times_[static_cast<std::size_t>(current_ + 1)])) {
        return false;
    }
    current_ = findTarget();
    return readRecord();
}

// The first record of the group that is due at the replay time: the last one whose time is not after it,
// moved back to the start of its group.
std::int32_t LogFileSensor::findTarget() const {
    const auto due = std::upper_bound(times_.begin(), times_.end(), replayTime_);
    if (due == times_.begin()) return 0;
    const auto groupStart = std::lower_bound(times_.begin(), due, *(due - 1));
    return static_cast<std::int32_t>(groupStart - times_.begin());
}

bool LogFileSensor::readRecord() {
    if (times_.empty() || !input_ || current_ == lastRead_) return false;
    if (lastRead_ >= 0 && current_ > lastRead_) stopAtReset();
    const std::int32_t previous = lastRead_;
    bool delivered = false;
    // Records written together share a time stamp and are delivered together.
    for (;;) {
        delivered = readAt(current_) || delivered;
        lastRead_ = current_;
        const bool groupGoesOn = current_ + 1 < count() && times_[static_cast<std::size_t>(current_ + 1)] ==
                                                               times_[static_cast<std::size_t>(current_)];
        if (!groupGoesOn) break;
        ++current_;
    }
    if (current_ < previous) {
        // The replay went backwards (loop, rewind, an earlier position): attitude consumers start over.
        auto* attitude = static_cast<Attitude_Data*>(records_[SensorDataType::Attitude].get());
        if (attitude) attitude->resetKind = kResetToUnitMatrices;
    }
    return delivered;
}

void LogFileSensor::stopAtReset() {
    const auto next = std::upper_bound(resets_.begin(), resets_.end(), lastRead_);
    if (next == resets_.end() || *next >= current_) return;
    std::int32_t stop = *next;
    const std::uint32_t time = times_[static_cast<std::size_t>(stop)];
    while (stop - 1 > lastRead_ && times_[static_cast<std::size_t>(stop - 1)] == time) --stop;
    current_ = stop;
    replayTime_ = time;
}

// Reads one record into the record of its type. A record that does not fit the records part of the file, or
// whose type the file does not list, or whose payload its record refuses, is skipped.
bool LogFileSensor::readAt(std::int32_t record) {
    const std::int64_t offset = offsets_[static_cast<std::size_t>(record)];
    if (offset < logfile::kTypeListPosition || offset + logfile::kRecordHeaderSize > recordsEnd_) return false;
    if (filePosition_ != offset && ::fseeko(input_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        filePosition_ = -1;
        return false;
    }
    std::uint8_t header[logfile::kRecordHeaderSize];
    if (std::fread(header, 1, sizeof header, input_.get()) != sizeof header) {
        filePosition_ = -1;
        return false;
    }
    filePosition_ = offset + logfile::kRecordHeaderSize;
    ByteReader reader(header, sizeof header);
    reader.s32();  // the time stamp: the index holds the relative time
    const std::int32_t type = reader.s32();
    const std::int64_t length = reader.s32();
    if (!isSensorDataType(type) || !records_[static_cast<std::size_t>(type)]) return false;
    if (length < 0 || filePosition_ + length > recordsEnd_) return false;
    payload_.resize(static_cast<std::size_t>(length));
    if (std::fread(payload_.data(), 1, payload_.size(), input_.get()) != payload_.size()) {
        filePosition_ = -1;
        return false;
    }
    filePosition_ += length;
    const auto slot = static_cast<std::size_t>(type);
    if (!records_[slot]->deserialize(payload_.data(), static_cast<std::uint32_t>(length))) {
        // The last good record stays, flagged until a good one of the type is read.
        ++badRecords_;
        refused_[slot] = true;
        return false;
    }
    refused_[slot] = false;
    read_[slot] = true;
    recordTime_[slot] = times_[static_cast<std::size_t>(record)];
    lastReadTime_[slot] = now_;
    newData_[slot] = true;
    return true;
}

LogFileSensorFactory::LogFileSensorFactory(SensorManager* manager, std::string logsFolder)
    : manager_(manager), logsFolder_(std::move(logsFolder)), recordings_(listLogFiles(logsFolder_)) {}

LogFileSensorFactory::LogFileSensorFactory(SensorContext* context)
    : LogFileSensorFactory(context->sensorManager.get(), context->getFullPath("Logs/")) {
    context_ = context;
    settingsEditor_ = [context](IniFile& ini, const std::string& section, const std::vector<ChoiceRow>& rows,
                                const std::string& helpPage) {
        std::vector<SettingRow> dialogRows;
        for (const ChoiceRow& row : rows) dialogRows.push_back({row.key, row.label, row.choices, kChoiceRow});
        const SettingsLoopStyle style{irr::video::SColor(0xff808080), false};
        return runSettingsDialog(context, ini, section, std::move(dialogRows), helpPage, style);
    };
}

void LogFileSensorFactory::loadSettings(IniFile& ini, const std::string& section) {
    const std::string configured = ini.getValue(section, "fileName");
    fileName_ = resolveLogFilePath(logsFolder_, configured);
    level_ = parseLevel(ini.getValue(section, "level"));
    if (fileName_.empty()) {
        tellUnusable("ERROR: File " + configured + " is not a recording in the logs folder.");
        return;
    }
    if (!openLogFile(fileName_)) {
        tellUnusable("ERROR: File " + fileName_ + " does not exist.");
        return;
    }
    if (IScreen* screen = getScreen()) screen->clearMessage(this);
}

IScreen* LogFileSensorFactory::getScreen() const {
    return screen_ ? screen_ : (context_ ? context_->screen : nullptr);
}

void LogFileSensorFactory::tellUnusable(const std::string& text) {
    logMessage(text + "\n");
    // Without the reason on screen every instrument would be crossed out with nothing said.
    if (IScreen* screen = getScreen())
        screen->setMessage(this, "Log replay: " + text + "\nNo sensor data is replayed.", kReplayAlarmLevel,
                           kUntilTapped);
}

std::vector<LogFileSensorFactory::ChoiceRow> LogFileSensorFactory::getSettingsRows() const {
    return {{"fileName", "Choose LogFile: ", recordings_}, {"level", "Warning level indication: ", kLevelChoices}};
}

bool LogFileSensorFactory::settingsDialog(IniFile& ini, const std::string& section) {
    if (!settingsEditor_) return false;
    return settingsEditor_(ini, section, getSettingsRows(), kHelpPage);
}

ISensor* LogFileSensorFactory::createSensor() {
    return new LogFileSensor(fileName_, manager_, level_);
}

std::vector<std::int32_t> LogFileSensorFactory::getTypes() const {
    std::vector<std::int32_t> types;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) types.push_back(type);
    return types;
}

}  // namespace altivue
