// Sensor log files over an hour's flight, generated here: a fusion-like sensor recorded every 36 ms frame
// (attitude, heading, acceleration, turn rate, altitude, vertical speed, ground speed, position and the raw
// record), a satellite fix every second and an attitude reset every ten minutes; about 900000 records.
// Measured: building the index of the unfinished recording, opening it for replay, replaying the whole hour
// frame by frame (records delivered per second), and seeking to random positions.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/Clock.h"
#include "sensors/LogFile.h"
#include "sensors/LogFileForwarder.h"
#include "sensors/LogFileSensor.h"
#include "sensors/SensorData.h"
#include "sensors/SensorDataFactory.h"
#include "sensors/SensorManager.h"

using namespace altivue;

namespace {

constexpr std::int64_t kFrameMs = 36;
constexpr std::int64_t kFlightMs = 3600 * 1000;

const std::vector<std::int32_t> kFrameTypes = {
    SensorDataType::Attitude,    SensorDataType::Heading,  SensorDataType::Acceleration,
    SensorDataType::TurnRate,    SensorDataType::Altitude, SensorDataType::VerticalSpeed,
    SensorDataType::GroundSpeed, SensorDataType::Position, SensorDataType::Raw,
};

// Serves the frame types every frame and the fix when one arrived.
class FlightSensor : public ISensor {
public:
    explicit FlightSensor(SensorManager& manager) {
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type)
            records_[type].reset(manager.createSensorData(type));
    }
    std::string getName() const override { return "Flight"; }
    bool update() override { return true; }
    bool hasNewData(std::int32_t type) const override {
        if (type == SensorDataType::GPS) return fixArrived;
        return std::find(kFrameTypes.begin(), kFrameTypes.end(), type) != kFrameTypes.end();
    }
    ISensorData* getData(std::int32_t type) override { return isSensorDataType(type) ? records_[type].get() : nullptr; }
    bool supportsType(std::int32_t type) const override { return isSensorDataType(type); }
    std::vector<std::int32_t> getTypes() const override { return kFrameTypes; }
    SensorWarningLevel getWarningLevel(std::int32_t) const override { return GOOD; }

    void step(std::int64_t ms) {
        const double t = static_cast<double>(ms) / 1000.0;
        auto& attitude = static_cast<Attitude_Data&>(*records_[SensorDataType::Attitude]);
        attitude.rotation.m[0] = std::cos(t * 0.01);
        attitude.resetKind = ms % 600000 < kFrameMs ? kResetToUnitMatrices : kNoReset;
        static_cast<Heading_Data&>(*records_[SensorDataType::Heading]).heading = std::fmod(t, 360.0);
        static_cast<Altitude_Data&>(*records_[SensorDataType::Altitude]).altitude =
            1000.0 + std::sin(t * 0.001) * 500.0;
        auto& position = static_cast<Position_Data&>(*records_[SensorDataType::Position]);
        position.longitude = 8.0 + t * 1e-5;
        position.latitude = 49.0 + t * 1e-5;
        fixArrived = ms % 1000 < kFrameMs;
    }

    bool fixArrived = false;

private:
    std::unique_ptr<ISensorData> records_[kSensorDataTypeCount];
};

// The recording, made once for all benchmarks and removed at exit; kept without its index so the index
// building can be measured on it.
struct Recording {
    Recording() {
        char pattern[] = "/tmp/altivue-bench-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        folder = made ? made : "/tmp";
        path = folder + "/flight.dat";

        SensorManager manager(nullptr);
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            manager.setSensorDataFactory(type, createSensorDataFactory(type));
        }
        ManualClock clock(10000);
        ScopedManualClock useClock(clock);
        FlightSensor sensor(manager);
        SensorRouting routing;
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) routing[type] = &sensor;
        {
            LogFileForwarder recorder(path, routing);
            for (std::int64_t ms = 0; ms < kFlightMs; ms += kFrameMs) {
                clock.advance(kFrameMs);
                sensor.step(ms);
                recorder.forward(&sensor);
            }
        }
        LogFileIndex index;
        FilePtr file(std::fopen(path.c_str(), "rb"));
        readLogFileIndex(file.get(), index);
        records = static_cast<std::int64_t>(index.times.size());
        recordsEnd = index.indexOffset;
        unindex();
    }
    ~Recording() {
        std::remove(path.c_str());
        ::rmdir(folder.c_str());
    }

    // Back to a recording that was never finished: no index offset, nothing after the records.
    void unindex() const {
        if (::truncate(path.c_str(), recordsEnd) != 0) return;
        FilePtr file(std::fopen(path.c_str(), "r+b"));
        ByteWriter zero;
        zero.s32(0);
        if (file && std::fseek(file.get(), logfile::kIndexOffsetPosition, SEEK_SET) == 0) {
            std::fwrite(zero.data().data(), 1, zero.size(), file.get());
        }
    }

    std::string folder;
    std::string path;
    std::int64_t records = 0;
    off_t recordsEnd = 0;
};

Recording& recording() {
    static Recording made;
    return made;
}

// Standard output would carry the replay's diagnostics in every iteration.
struct QuietStdout {
    QuietStdout() : saved(::dup(1)) {
        std::fflush(stdout);
        FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            ::dup2(::fileno(null), 1);
            std::fclose(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    }
    int saved;
};

void BM_BuildIndex(benchmark::State& state) {
    Recording& log = recording();
    QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        log.unindex();
        state.ResumeTiming();
        benchmark::DoNotOptimize(buildLogFileIndex(log.path));
    }
    state.SetItemsProcessed(state.iterations() * log.records);
    state.SetBytesProcessed(state.iterations() * log.recordsEnd);
    log.unindex();
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

struct ReplayFixture {
    ReplayFixture() {
        for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) {
            manager.setSensorDataFactory(type, createSensorDataFactory(type));
        }
        buildLogFileIndex(recording().path);
    }
    SensorManager manager{nullptr};
    ManualClock clock{20000};
    ScopedManualClock useClock{clock};
};

void BM_OpenReplay(benchmark::State& state) {
    QuietStdout quiet;
    ReplayFixture fixture;
    for (auto _ : state) {
        LogFileSensor sensor(recording().path, &fixture.manager, GOOD);
        benchmark::DoNotOptimize(sensor.getRecordCount());
    }
    recording().unindex();
}
BENCHMARK(BM_OpenReplay)->Unit(benchmark::kMillisecond);

// The whole hour, one update per 36 ms frame, at the given speed; items are the records delivered.
void BM_ReplayHour(benchmark::State& state) {
    QuietStdout quiet;
    ReplayFixture fixture;
    fixture.manager.setPlayLoop(false);
    fixture.manager.setPlaySpeed(static_cast<float>(state.range(0)));
    std::int64_t delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LogFileSensor sensor(recording().path, &fixture.manager, GOOD);
        state.ResumeTiming();
        const std::int64_t frames = kFlightMs / kFrameMs / state.range(0);
        for (std::int64_t frame = 0; frame < frames; ++frame) {
            fixture.clock.advance(kFrameMs);
            if (!sensor.update()) continue;
            for (std::int32_t type = 0; type < kSensorDataTypeCount; ++type) delivered += sensor.hasNewData(type);
        }
    }
    state.SetItemsProcessed(delivered);
    recording().unindex();
}
BENCHMARK(BM_ReplayHour)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SeekRandomly(benchmark::State& state) {
    QuietStdout quiet;
    ReplayFixture fixture;
    fixture.manager.setPlayState(SensorManager::kPaused);
    LogFileSensor sensor(recording().path, &fixture.manager, GOOD);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    for (auto _ : state) {
        sensor.setPosition(fraction(random));
        benchmark::DoNotOptimize(sensor.update());
    }
    recording().unindex();
}
BENCHMARK(BM_SeekRandomly);

}  // namespace
