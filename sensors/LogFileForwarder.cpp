#include "sensors/LogFileForwarder.h"

#include "core/AppContext.h"
#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/ScreenManager.h"
#include "sensors/SensorManager.h"

namespace altivue {

namespace {

constexpr std::int32_t kAlarmLevel = 3;
constexpr std::int32_t kErrorMessageMs = 10000;
// One slot among the timed messages for every recorder's errors.
const char kMessageKey = 0;

std::uint32_t clockNow() { return static_cast<std::uint32_t>(getMilliseconds()); }

}  // namespace

LogFileForwarder::LogFileForwarder(const std::string& fileName, const SensorRouting& routing, ScreenManager* screen)
    : fileName_(fileName), screen_(screen) {
    for (const auto& route : routing) {
        if (route.second) typesPerSensor_[route.second].push_back(route.first);
    }

    output_.reset(std::fopen(fileName_.c_str(), "wb"));
    if (!output_) {
        stopWriting("Error: Unable to create LogFile: " + fileName_);
        return;
    }
    ByteWriter header;
    header.s32(logfile::kVersion);
    header.s32(0);  // index offset: written when the recording is finished
    header.s32(kSensorDataTypeCount);
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) header.s32(type);
    if (std::fwrite(header.data().data(), 1, header.size(), output_.get()) != header.size()) {
        stopWriting("Error: Unable to write LogFile: " + fileName_);
        return;
    }
    bytesWritten_ = static_cast<std::int64_t>(header.size());

    for (const auto& entry : typesPerSensor_) forward(entry.first);
}

LogFileForwarder::~LogFileForwarder() {
    if (!output_) return;
    if (std::fclose(output_.release()) != 0) logMessage("Error: Unable to finish LogFile: " + fileName_ + "\n");
    std::printf("Writing Logfile index...");
    std::fflush(stdout);
    buildLogFileIndex(fileName_);
    std::printf("Complete\n");
}

void LogFileForwarder::forward(ISensor* sensor) {
    if (!output_ || paused_) return;
    const auto types = typesPerSensor_.find(sensor);
    if (types == typesPerSensor_.end()) return;
    const std::uint32_t clock = clockNow();
    // A sensor not written yet is written at once.
    const auto last = lastWritePerSensor_.find(sensor);
    if (last != lastWritePerSensor_.end() &&
        static_cast<std::int64_t>(getTimeDiff(clock, last->second)) <= static_cast<std::int64_t>(interval_)) {
        return;
    }
    lastWritePerSensor_[sensor] = clock;
    for (std::int32_t type : types->second) {
        if (!sensor->hasNewData(type)) continue;
        ISensorData* record = sensor->getData(type);
        if (record) writeRecord(clock, type, *record);
        if (!output_) return;
    }
}

void LogFileForwarder::writeRecord(std::uint32_t clock, std::int32_t type, ISensorData& record) {
    std::int32_t length = 0;
    const std::uint8_t* payload = record.serialize(length);
    if (!payload || length < 0) return;
    const std::int64_t size = logfile::kRecordHeaderSize + length;
    if (bytesWritten_ + size > logfile::kMaxRecordsEnd) {
        stopWriting("LogFile full, recording stopped: " + fileName_);
        return;
    }
    recordHeader_.clear();
    recordHeader_.u32(clock);
    recordHeader_.s32(type);
    recordHeader_.s32(length);
    const auto payloadSize = static_cast<std::size_t>(length);
    if (std::fwrite(recordHeader_.data().data(), 1, recordHeader_.size(), output_.get()) != recordHeader_.size() ||
        std::fwrite(payload, 1, payloadSize, output_.get()) != payloadSize) {
        // What reached the file stays a valid recording up to the last whole record.
        stopWriting("Error: Unable to write LogFile: " + fileName_);
        return;
    }
    bytesWritten_ += size;
}

// Keeps the file (it is indexed on deletion) but writes no more, and tells the user why.
void LogFileForwarder::stopWriting(const std::string& reason) {
    logMessage(reason + "\n");
    if (screen_) screen_->setMessage(&kMessageKey, reason, kAlarmLevel, kErrorMessageMs);
    if (output_) std::fclose(output_.release());
    if (!fileName_.empty() && bytesWritten_ > 0) buildLogFileIndex(fileName_);
}

LogFileForwarderFactory::LogFileForwarderFactory(SensorManager* manager, ScreenManager* screen, std::string logsFolder)
    : manager_(manager), screen_(screen), logsFolder_(std::move(logsFolder)) {}

LogFileForwarderFactory::LogFileForwarderFactory(AppContext* context)
    : LogFileForwarderFactory(context->sensorManager.get(), context->screenManager.get(),
                              context->getFullPath("Logs/")) {}

void LogFileForwarderFactory::snapshotRouting() {
    routing_.clear();
    if (!manager_) return;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) routing_[type] = manager_->getSensor(type);
}

void LogFileForwarderFactory::setRecordingName(const std::string& typedName) {
    fileName_ = getLogFilePath(logsFolder_, toLogFileName(typedName));
}

bool LogFileForwarderFactory::settingsDialog() {
    snapshotRouting();
    if (!namePrompt_) {
        logMessage("Error: no way to ask for a LogFile name\n");
        return false;
    }
    std::string name = kDefaultName;
    if (!namePrompt_(name)) return false;
    setRecordingName(name);
    return true;
}

ISensorForwarder* LogFileForwarderFactory::createForwarder() {
    return new LogFileForwarder(fileName_, routing_, screen_);
}

}  // namespace altivue
