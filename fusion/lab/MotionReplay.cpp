/*
 * Turns a recorded CSV into motion rows and drives the fusion engine with them, one worker pass
 * per row. The replayer's step() converts a row's readings to platform axes and puts them in the
 * queues of a shared Backend. The raw source then drains those queues through the two small
 * adapters, the engine's inline worker runs on what the source received, and the published
 * attitude, heading, turn rate and levels are read back. Time comes from a manual clock set from
 * each row, so the rows' own times, not the speed of the replay, decide what the filters see.
 */
#include "fusion/lab/MotionReplay.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <map>

#include "core/Geo.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "sensors/InternalRawDataSource.h"
#include "sensors/SensorData.h"

namespace altivue {
namespace {

// Accuracies reported with every replayed fix (metres): a good three-dimensional fix.
constexpr double kFixHorizontalAccuracy = 5.0;
constexpr double kFixVerticalAccuracy = 8.0;
// The recording's field is already in microtesla, so the factor leaves it unchanged.
constexpr double kMicroteslaScale = 1.0;
// The receiver's time of a replayed fix: its time in the recording after 10:00 UTC on 1 January 2026.
constexpr double kReplayEpoch = 1767261600.0;

// Reads the whole file; gzread passes plain files through unchanged.
bool readAll(const std::string& path, std::string& text) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    int n = 0;
    while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // gzread returns 0 at the end of the data and a negative number on an error, so a read that
    // breaks off part way counts as a failure.
    const bool ok = n == 0;
    gzclose(file);
    return ok;
}

// Each comma separates, quotes have no special meaning, and an empty line gives one empty field:
// "1, 2," becomes "1", "2" and "".
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Without removing the carriage return, the last column name of a file with CRLF line ends
    // would not be found.
    for (std::string& f : fields) {
        while (!f.empty() && (f.back() == '\r' || f.back() == ' ')) f.pop_back();
        while (!f.empty() && f.front() == ' ') f.erase(f.begin());
    }
    return fields;
}

// A finite number filling the whole field.
bool parseNumber(const std::string& field, double& value) {
    // strtod stops at the start of an empty string, which is also its end, so without this test an
    // empty field would pass as 0.
    if (field.empty()) return false;
    char* end = nullptr;
    value = std::strtod(field.c_str(), &end);
    // The end test refuses "1.5x"; isfinite refuses "nan", "inf" and a number too large for a
    // double. value is written even when the result is false.
    return end == field.c_str() + field.size() && std::isfinite(value);
}

double clockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

// Rows are appended to those the caller already holds, and skipped is written only on success.
bool readMotionRecording(const std::string& path, std::vector<MotionRow>& rows, std::string& error,
                         std::size_t* skipped) {
    std::string text;
    if (!readAll(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    std::size_t lineEnd = text.find('\n');
    const std::vector<std::string> header = splitFields(text.substr(0, lineEnd));
    std::map<std::string, std::size_t> column;
    // Of two columns with the same name the later one counts.
    for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
    for (const char* name : {"t", "p", "q", "r", "fx", "fy", "fz"}) {
        if (!column.count(name)) {
            error = std::string("missing column ") + name;
            return false;
        }
    }
    // An optional group counts only as a whole: mx and my without mz are ignored.
    const auto has = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!column.count(n)) return false;
        }
        return true;
    };
    const bool fieldColumns = has({"mx", "my", "mz"});
    const bool fixColumns = has({"gps_t", "lat", "lon", "alt", "gs", "track"});
    const bool truthColumns = has({"roll", "pitch", "heading"});
    std::size_t bad = 0;
    // lineEnd is the newline before the line to be read. A last line without a newline is still
    // read, because find then gives npos only after begin is set; a file with just a header gives
    // no rows and succeeds.
    while (lineEnd != std::string::npos) {
        const std::size_t begin = lineEnd + 1;
        lineEnd = text.find('\n', begin);
        const std::string line = text.substr(begin, lineEnd == std::string::npos ? std::string::npos : lineEnd - begin);
        if (line.empty() || line == "\r") continue;
        const std::vector<std::string> fields = splitFields(line);
        const auto get = [&](const char* name, double& value) {
            // Asked only for names known to be in the header, since operator[] would add an absent
            // one as column 0. A row that is too short fails here like an unreadable number.
            const std::size_t i = column[name];
            return i < fields.size() && parseNumber(fields[i], value);
        };
        MotionRow row;
        double v[7];
        const char* required[] = {"t", "p", "q", "r", "fx", "fy", "fz"};
        bool ok = true;
        for (int k = 0; k < 7 && ok; ++k) ok = get(required[k], v[k]);
        if (!ok) {
            ++bad;
            continue;
        }
        row.t = v[0];
        row.rate.set(v[1], v[2], v[3]);
        row.specificForce.set(v[4], v[5], v[6]);
        double a = 0, b = 0, c = 0;
        if (fieldColumns && get("mx", a) && get("my", b) && get("mz", c)) {
            row.hasField = true;
            row.field.set(a, b, c);
        }
        // The values go straight into the row, so a fix that fails half way leaves some of them
        // set; they count only with hasFix.
        if (fixColumns && get("gps_t", row.fixTime) && get("lat", row.latitude) && get("lon", row.longitude) &&
            get("alt", row.altitude) && get("gs", row.groundSpeed) && get("track", row.track)) {
            row.hasFix = true;
        }
        if (truthColumns && get("roll", a) && get("pitch", b) && get("heading", c)) {
            row.hasTruth = true;
            row.roll = a;
            row.pitch = b;
            row.heading = c;
        }
        rows.push_back(row);
    }
    if (skipped) *skipped = bad;
    return true;
}

// Forward (1, 0, 0) becomes (0, 0, -1), into the screen, and down (0, 0, 1) becomes (0, -1, 0).
Vector3d bodyToPlatform(const Vector3d& body) {
    return Vector3d(body.Y, -body.Z, -body.X);
}

void attitudeAngles(const Matrix3x3& r, double& roll, double& pitch, double& heading) {
    // Device x right, y up, z forward: the columns of r are those axes in the world (x east, y up, z north).
    const double forwardUp = std::max(-1.0, std::min(1.0, r(1, 2)));
    // The clamp above keeps a rounding excess such as 1.0000001 from making asin return NaN.
    pitch = toDegrees(std::asin(forwardUp));
    // With the right wing 30 degrees down, r(1, 0) is -0.5 and r(1, 1) 0.866, which gives +30.
    // With the nose straight up or down both arguments vanish, here and for the heading, and
    // neither angle means anything.
    roll = toDegrees(std::atan2(-r(1, 0), r(1, 1)));
    heading = wrap360(toDegrees(std::atan2(r(0, 2), r(2, 2))));
}

// The replayed platform: samples queued by the replayer, delivered when the source polls.
struct MotionReplayer::Backend {
    std::vector<DeviceLocation> locations;
    std::vector<MotionSample> rates;
    std::vector<MotionSample> accelerations;
    std::vector<MotionSample> fields;
};

namespace {

class ReplayMotion : public IMotionBackend {
public:
    ReplayMotion(MotionReplayer::Backend* b, bool measured) : b_(b), measured_(measured) {}
    // The first three flags are set whatever columns the recording has; only the last follows
    // measured.
    MotionAvailability start() override { return {true, true, true, measured_}; }
    void poll(IDeviceSampleSink& sink) override {
        for (const MotionSample& s : b_->rates) sink.onRotationRate(s);
        for (const MotionSample& s : b_->accelerations) sink.onAcceleration(s);
        for (const MotionSample& s : b_->fields) sink.onMagneticField(s);
        // Emptied after delivery, so that a later poll does not hand over the same row again.
        b_->rates.clear();
        b_->accelerations.clear();
        b_->fields.clear();
    }
    void stop() override {}

private:
    MotionReplayer::Backend* b_;
    bool measured_;
};

class ReplayLocation : public ILocationBackend {
public:
    explicit ReplayLocation(MotionReplayer::Backend* b) : b_(b) {}
    bool start() override { return true; }
    void poll(IDeviceSampleSink& sink) override {
        // The fixes go over as one batch, and an empty queue makes no call.
        if (!b_->locations.empty()) sink.onLocations(b_->locations.data(), static_cast<int>(b_->locations.size()));
        b_->locations.clear();
    }
    void stop() override {}
    bool isAvailable() const override { return true; }

private:
    MotionReplayer::Backend* b_;
};

}  // namespace

MotionReplayer::MotionReplayer(const FusionSettings& settings, double startTime, bool measured)
    : clock_(static_cast<std::int64_t>(std::llround(startTime * 1000.0))),
      scopedClock_(clock_),
      backend_(std::make_unique<Backend>()) {
    FusionEnvironment environment;
    environment.inlineWorker = true;
    // Called by the worker's set-up, which takes ownership of the source. The backends hold plain
    // pointers to backend_, which must therefore outlive it.
    environment.createSource = [this, measured]() -> std::unique_ptr<IRawSource> {
        DeviceBackends backends;
        backends.motion = std::make_unique<ReplayMotion>(backend_.get(), measured);
        backends.location = std::make_unique<ReplayLocation>(backend_.get());
        auto source = std::make_unique<InternalRawDataSource>(nullptr, std::move(backends), false);
        source->startUpdates();
        // A borrowed pointer to the newest worker's source. step() uses it unchecked, so the
        // engine must have called this before the first row.
        source_ = source.get();
        return source;
    };
    const auto factories = createRotationEstimationFactories();
    engine_ = std::make_unique<InternalSensorFusion>(
        environment, createRotationEstimations(factories), std::string(), settings,
        FusionSettings::fusionModeFor(settings.lmodeSelected),
        factories[FusionSettings::estimatorPositionFor(settings.lmodeSelected)]->getIndex(), true);
    std::string text;
    std::int32_t ms = 0;
    bool urgent = false;
    engine_->update(text, ms, urgent);
    // attitudeAngles() takes the columns as right, up and forward, which depends on this offset.
    engine_->setInstallation(1, {0.0, 0.0, kUprightRoll});
}

// Defined here, where Backend and the engine are complete types. Members go in reverse order, so
// the engine is destroyed before the queues.
MotionReplayer::~MotionReplayer() = default;

ReplayOutput MotionReplayer::step(const MotionRow& row, PassTimes* pass) {
    // The clock counts whole milliseconds: a row at 12.3456 s gives 12346 and the clock is set to
    // 12345. The samples keep the unrounded time.
    const std::int64_t ms = static_cast<std::int64_t>(std::llround(row.t * 1000.0));
    // The pass sleeps 1 ms first, which brings the clock to the row's time.
    clock_.set(ms - 1);
    const auto sample = [&](const Vector3d& v) {
        MotionSample s;
        s.time = row.t;
        s.x = v.X;
        s.y = v.Y;
        s.z = v.Z;
        return s;
    };
    if (row.hasRate) backend_->rates.push_back(sample(bodyToPlatform(row.rate)));
    if (row.hasSpecificForce) {
        // In level flight (0, 0, -g) turns into (0, g, 0) and then (0, -1, 0): one g towards the
        // bottom of the screen.
        backend_->accelerations.push_back(sample(bodyToPlatform(row.specificForce) * (-1.0 / kGravity)));
    }
    if (row.hasField) backend_->fields.push_back(sample(bodyToPlatform(row.field) * kMicroteslaScale));
    if (row.hasFix) {
        DeviceLocation l;
        l.time = row.fixTime;
        // The offset moves only the receiver's time, not l.time: a fix at 12 s with an offset of
        // 3600 s is stamped kReplayEpoch + 3612.
        l.fixTime = kReplayEpoch + row.fixTime + row.receiverClockOffset;
        l.latitude = row.latitude;
        l.longitude = row.longitude;
        l.altitude = row.altitude;
        l.horizontalAccuracy = kFixHorizontalAccuracy;
        l.verticalAccuracy = kFixVerticalAccuracy;
        l.speed = row.groundSpeed;
        l.course = row.track;
        backend_->locations.push_back(l);
    }
    // Must come before the pass, which would otherwise work without this row's samples.
    source_->runOnce();
    const double cpu = pass ? clockSeconds(CLOCK_THREAD_CPUTIME_ID) : 0.0;
    const double wall = pass ? clockSeconds(CLOCK_MONOTONIC) : 0.0;
    engine_->runWorkerPass();
    if (pass) {
        pass->wall = clockSeconds(CLOCK_MONOTONIC) - wall;
        pass->cpu = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
    }
    std::string text;
    std::int32_t displayMs = 0;
    bool urgent = false;
    // Brings the pass's results into the published set read below; the text and display time are
    // not used.
    engine_->update(text, displayMs, urgent);

    ReplayOutput out;
    out.t = row.t;
    const SensorDataSet& records = engine_->getPublished();
    attitudeAngles(records.attitude.rotation, out.roll, out.pitch, out.attitudeHeading);
    out.heading = records.heading.heading;
    out.headingIsTrack = records.heading.isTrack;
    out.turnRate = records.turnRate.turnRate;
    out.attitudeLevel = engine_->getWarningLevel(SensorDataType::Attitude);
    out.headingLevel = engine_->getWarningLevel(SensorDataType::Heading);
    out.turnRateLevel = engine_->getWarningLevel(SensorDataType::TurnRate);
    out.why = engine_->getLevelReasons();
    return out;
}

}  // namespace altivue
