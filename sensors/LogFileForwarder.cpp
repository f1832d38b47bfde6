/*
 * Records live sensor data to a log file and lets the user name the recording. The factory takes a
 * snapshot of which sensor serves each type, asks for a name in a modal window, and passes both to
 * a new recorder. The recorder turns the snapshot into one entry per sensor, writes the file
 * header, and appends records each time forward is called. An open output file is the state that
 * matters: once it is closed, by an error, a full file or deletion, nothing more is written and
 * the file can be indexed.
 */
#include "sensors/LogFileForwarder.h"

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/Logger.h"
#include "core/Text.h"
#include "sensors/SensorContext.h"
#include "sensors/SensorManager.h"
#include "ui/EditKind.h"
#include "ui/EventReceiver.h"
#include "ui/IScreen.h"
#include "ui/InputSystem.h"
#include "ui/MessageWindow.h"
#include "ui/ModalLoop.h"

namespace altivue {

namespace {

constexpr std::int32_t kAlarmLevel = 3;
constexpr std::int32_t kErrorMessageMs = 10000;
// One slot among the timed messages for every recorder's errors.
const char kMessageKey = 0;

const wchar_t* const kNamePromptText = L"Please enter the new Logfilename (Characters: 0-9,A-Z,a-z,-,_):";
constexpr irr::s32 kNameEditId = 1000;
constexpr irr::s32 kNameOkId = 1001;
constexpr irr::s32 kNameCancelId = 1002;
const irr::video::SColor kPromptBackground(0xff7f7f7f);

}  // namespace

LogFileForwarder::LogFileForwarder(const std::string& fileName, const SensorRouting& routing, IScreen* screen)
    : fileName_(fileName), screen_(screen) {
    // The routing maps type to sensor; this inverts it, so a sensor serving types 2 and 5 gets one
    // entry with both. Types without a sensor are left out.
    for (const auto& route : routing) {
        if (!route.second) continue;
        RoutedSensor* entry = findRoute(route.second);
        if (!entry) {
            routes_.push_back(RoutedSensor{});
            entry = &routes_.back();
            entry->sensor = route.second;
        }
        entry->types.push_back(route.first);
    }

    output_ = createLogFile(fileName_);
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

    // No entry is marked written yet, so the interval cannot hold any of these calls back. If one
    // of them stops the recording, the remaining calls return at once.
    for (std::size_t i = 0; i < routes_.size(); ++i) forward(routes_[i].sensor);
}

LogFileForwarder::RoutedSensor* LogFileForwarder::findRoute(ISensor* sensor) {
    for (RoutedSensor& route : routes_) {
        if (route.sensor == sensor) return &route;
    }
    return nullptr;
}

LogFileForwarder::~LogFileForwarder() {
    // When stopWriting has already closed the file, it has also done any indexing.
    if (!output_) return;
    // release() gives up ownership first, so the file is not closed a second time. Closing flushes
    // buffered records, which must happen before buildLogFileIndex opens the file by name.
    if (std::fclose(output_.release()) != 0) logMessage("Error: Unable to finish LogFile: " + fileName_ + "\n");
    buildLogFileIndex(fileName_);
    logMessage("Log file index written: " + fileName_ + "\n");
}

void LogFileForwarder::forward(ISensor* sensor) {
    if (!output_ || paused_) return;
    RoutedSensor* route = findRoute(sensor);
    if (!route) return;
    const std::uint32_t clock = getMilliseconds32();
    // A sensor not written yet is written at once.
    if (route->written &&
        static_cast<std::int64_t>(getTimeDiff(clock, route->lastWrite)) <= static_cast<std::int64_t>(interval_)) {
        // With the default interval of 20, a difference of 20 ms is still skipped and 21 ms
        // writes. Nothing is queued for a skipped call.
        return;
    }
    route->written = true;
    // The interval restarts even if no type turns out to have new data. All records of this call
    // share one clock value, which lets the replay deliver them as a group.
    route->lastWrite = clock;
    for (std::int32_t type : route->types) {
        if (!sensor->hasNewData(type)) continue;
        ISensorData* record = sensor->getData(type);
        if (record) writeRecord(clock, type, *record);
        // writeRecord may have closed the file through stopWriting, so the remaining types must
        // not be written.
        if (!output_) return;
    }
}

void LogFileForwarder::writeRecord(std::uint32_t clock, std::int32_t type, ISensorData& record) {
    std::int32_t length = 0;
    const std::uint8_t* payload = record.serialize(length);
    if (!payload || length < 0) return;
    const std::int64_t size = logfile::kRecordHeaderSize + length;
    // Checked before any byte goes out, so the limit never tears a record. At 2147483600 bytes a
    // 35-byte payload still fits, ending exactly at 2147483647; a 36-byte one stops the recording.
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
    // Counts whole records only; a failed write leaves the total at the end of the last good one.
    bytesWritten_ += size;
}

// Keeps the file (it is indexed on deletion) but writes no more, and tells the user why.
void LogFileForwarder::stopWriting(const std::string& reason) {
    logMessage(reason + "\n");
    if (screen_) screen_->setMessage(&kMessageKey, reason, kAlarmLevel, kErrorMessageMs);
    if (output_) std::fclose(output_.release());
    // A count of 0 means no complete header was written, perhaps because the name could not be
    // opened at all; whatever lies under that name is then left alone.
    if (!fileName_.empty() && bytesWritten_ > 0) buildLogFileIndex(fileName_);
}

LogFileForwarderFactory::LogFileForwarderFactory(SensorManager* manager, IScreen* screen, std::string logsFolder)
    : manager_(manager), screen_(screen), logsFolder_(std::move(logsFolder)) {}

LogFileForwarderFactory::LogFileForwarderFactory(SensorContext* context)
    : LogFileForwarderFactory(context->sensorManager.get(), context->screen, context->getFullPath("Logs/")) {
    // The prompt keeps the context pointer, so the context must outlive this factory.
    namePrompt_ = [context](std::string& name) { return promptLogFileName(context, name); };
}

// Stores plain pointers. The recorder's constructor reads from these sensors, so they must still
// exist when createForwarder is called; after that the recorder only compares the stored pointers.
void LogFileForwarderFactory::snapshotRouting() {
    routing_.clear();
    if (!manager_) return;
    for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) routing_[type] = manager_->getSensor(type);
}

void LogFileForwarderFactory::setRecordingName(const std::string& typedName) {
    fileName_ = getLogFilePath(logsFolder_, toLogFileName(typedName));
}

bool LogFileForwarderFactory::settingsDialog() {
    // Done before the prompt, so a routing change while the window is open does not reach the
    // recording. Cancelling keeps the previous file name but not the previous routing.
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

bool promptLogFileName(SensorContext* context, std::string& name) {
    using namespace irr;
    IrrlichtDevice* device = context->device;
    gui::IGUIEnvironment* gui = device->getGUIEnvironment();
    gui::IGUIWindow* window = addMessageWindow(gui, L"", kNamePromptText, toWide(name).c_str(), true, true, kNameEditId,
                                               kNameOkId, kNameCancelId);
    // Holds a reference of our own, so the window stays valid until the drop() below even if it is
    // removed during the loop.
    window->grab();
    gui::IGUIElement* edit = window->getElementFromId(kNameEditId, true);
    const gui::IGUIElement* ok = window->getElementFromId(kNameOkId, true);
    gui::IGUIElement* cancel = window->getElementFromId(kNameCancelId, true);
    // Typing replaces the offered name: destination boxes select their whole text once focused.
    edit->setID(DESTINATION_EDIT);

    bool accepted = false;
    bool done = false;
    ModalLoopStyle style;
    style.clearColor = kPromptBackground;
    style.updateSensors = true;
    style.screenEvents = false;
    ModalLoop loop(*context, style);
    loop.setBackTarget(cancel);
    loop.onEvent = [&](const SEvent& event) {
        // The first decision counts; later events cannot change the name or the result.
        if (done || event.EventType != EET_GUI_EVENT) return;
        const gui::IGUIElement* caller = event.GUIEvent.Caller;
        const gui::EGUI_EVENT_TYPE kind = event.GUIEvent.EventType;
        if ((kind == gui::EGET_EDITBOX_ENTER && caller == edit) || (kind == gui::EGET_BUTTON_CLICKED && caller == ok)) {
            name = toNarrow(edit->getText());
            accepted = done = true;
        } else if (kind == gui::EGET_BUTTON_CLICKED && caller == cancel) {
            done = true;
        }
    };
    loop.drawUnder = [context] { context->screen->drawPanels(); };
    // If the loop ends without a decision, accepted is still false and name is untouched.
    loop.run([&done] { return done; });
    window->remove();
    window->drop();
    return accepted;
}

}  // namespace altivue
