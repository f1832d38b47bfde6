// The fusion engine on synthetic and scripted motion: frame conventions, published flight data, refused
// fixes, start and stop, the calibration file and the mends (non-finite samples, missing motion sensors).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/Geo.h"
#include "core/IniFile.h"
#include "core/Logger.h"
#include "core/Quaternion.h"
#include "core/Text.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/estimators/MagnetometerCalibration.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "fusion/lab/MotionReplay.h"
#include "fusion/lab/SyntheticFlight.h"
#include "fusion/worker/FusionWorker.h"
#include "sensors/InternalRawDataSource.h"
#include "sensors/SensorData.h"
#include "sensors/backends/FakeDeviceBackends.h"
#include "tests/fusion/FieldReadings.h"
#include "tests/support/TestFiles.h"

using namespace altivue;

namespace {

constexpr double kSpeed = 50.0;  // m/s

double angleBetween(const Matrix3x3& a, const Matrix3x3& b) {
    Quaternion qa;
    Quaternion qb;
    qa.fromMatrix(a);
    qb.fromMatrix(b);
    return toDegrees(Quaternion::angleTo(qa, qb));
}

// Replays rows and returns the outputs, one per row.
std::vector<ReplayOutput> replay(MotionReplayer& replayer, const std::vector<MotionRow>& rows) {
    std::vector<ReplayOutput> out;
    for (const MotionRow& row : rows) out.push_back(replayer.step(row));
    return out;
}

template <class Record>
Record& record(InternalSensorFusion& engine, std::int32_t type) {
    return *static_cast<Record*>(engine.getData(type));
}

std::string tempPath(const std::string& name) {
    return std::string(ALTIVUE_BINARY_DIR) + "/fusion-test-" + name;
}

// A raw source with no motion sensors and no fixes, as on a machine without them.
FusionEnvironment environmentWithoutSensors() {
    FusionEnvironment e;
    e.inlineWorker = true;
    e.createSource = []() -> std::unique_ptr<IRawSource> {
        auto source = std::make_unique<InternalRawDataSource>(nullptr, DeviceBackends(), false);
        source->startUpdates();
        return source;
    };
    return e;
}

// A raw source on a fake motion backend with the given sensors, fed by the test (motion and source are set
// when the engine creates the source).
FusionEnvironment environmentWithFakeMotion(MotionAvailability sensors, FakeMotionBackend*& motion,
                                            InternalRawDataSource*& source) {
    FusionEnvironment e;
    e.inlineWorker = true;
    e.createSource = [sensors, &motion, &source]() -> std::unique_ptr<IRawSource> {
        DeviceBackends backends;
        auto fake = std::make_unique<FakeMotionBackend>(sensors);
        motion = fake.get();
        backends.motion = std::move(fake);
        auto raw = std::make_unique<InternalRawDataSource>(nullptr, std::move(backends), false);
        raw->startUpdates();
        source = raw.get();
        return raw;
    };
    return e;
}

std::unique_ptr<InternalSensorFusion> makeEngine(FusionEnvironment environment, const std::string& calibration,
                                                 const FusionSettings& settings = FusionSettings()) {
    const auto factories = createRotationEstimationFactories();
    return std::make_unique<InternalSensorFusion>(std::move(environment), createRotationEstimations(factories),
                                                  calibration, settings, 0, 6, true);
}

bool update(InternalSensorFusion& engine) {
    std::string text;
    std::int32_t ms = 0;
    bool urgent = false;
    return engine.update(text, ms, urgent);
}

}  // namespace

TEST(SyntheticFlight, GyroIntegratedByTheDeviceSourceReproducesTheTruthForTenMinutes) {
    // The device source integrates the replayed gyro of a flight full of turns, climbs and rolls at 100 Hz;
    // its orientation stays within 0.01 degrees of the generator's truth.
    SyntheticFlight flight(100.0, kSpeed, 37.0, false);
    std::vector<MotionRow> rows;
    for (int i = 0; i < 11; ++i) {
        flight.fly({10.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        flight.coordinatedTurn(i % 2 ? 30.0 : -45.0, 20.0, rows);
        flight.fly({4.0, Vector3d(0.0, 0.05, 0.0)}, rows);
        flight.fly({4.0, Vector3d(0.0, -0.05, 0.0)}, rows);
        flight.fly({6.0, Vector3d(0.3, 0.02, -0.01)}, rows);
        flight.fly({6.0, Vector3d(-0.3, -0.02, 0.01)}, rows);
    }
    ASSERT_GE(flight.getTime(), 600.0);

    ManualClock clock(0);
    ScopedManualClock scoped(clock);
    struct Queue : IMotionBackend {
        MotionAvailability start() override { return {true, true, true}; }
        void poll(IDeviceSampleSink& sink) override {
            for (const MotionSample& s : rates) sink.onRotationRate(s);
            rates.clear();
        }
        void stop() override {}
        std::vector<MotionSample> rates;
    };
    auto queue = std::make_unique<Queue>();
    Queue* q = queue.get();
    DeviceBackends backends;
    backends.motion = std::move(queue);
    InternalRawDataSource source(nullptr, std::move(backends), false);
    source.startUpdates();
    source.setInstallationMatrix(nullptr,
                                 InternalSensorFusion::installationMatrix(0.0, 0.0, MotionReplayer::kUprightRoll));
    // The first sample only starts the integration: begin at the truth of time 0.
    SyntheticFlight start(100.0, kSpeed, 37.0, false);
    source.setRotation(nullptr, start.getDeviceAttitude());
    q->rates.push_back({0.0, 0.0, 0.0, 0.0});
    source.runOnce();

    // The truth of each row: the same rows flown again one sample at a time.
    SyntheticFlight truth(100.0, kSpeed, 37.0, false);
    std::vector<MotionRow> again;
    double worst = 0.0;
    std::size_t k = 0;
    for (const MotionRow& row : rows) {
        const Vector3d p = bodyToPlatform(row.rate);
        q->rates.push_back({row.t, p.X, p.Y, p.Z});
        source.runOnce();
        truth.fly({0.01, row.rate}, again);
        if (++k % 1000 == 0 || k == rows.size()) {
            source.lockAndRead(nullptr, 0);
            Matrix3x3 r;
            source.getRotation(r);
            source.unlock();
            worst = std::max(worst, angleBetween(r, truth.getDeviceAttitude()));
        }
    }
    EXPECT_LT(worst, 0.01);
}

TEST(FusionConventions, UprightDeviceHeadingTurnRateAndRollFollowTheInstrumentSigns) {
    // An upright tablet, screen to the pilot: heading 0 flying north, 90 flying east; a right turn gives a
    // positive turn rate and a positive roll.
    struct Case {
        double heading;
    };
    for (const Case c : {Case{0.0}, Case{90.0}}) {
        SyntheticFlight flight(50.0, kSpeed, c.heading);
        std::vector<MotionRow> rows;
        flight.fly({40.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        MotionReplayer replayer(FusionSettings(), 0.0);
        const std::vector<ReplayOutput> out = replay(replayer, rows);
        EXPECT_NEAR(getAngleDiff(out.back().heading, c.heading), 0.0, 3.0) << c.heading;
        EXPECT_NEAR(out.back().roll, 0.0, 2.0);
        EXPECT_NEAR(out.back().pitch, 0.0, 2.0);
        if (c.heading != 0.0) continue;
        rows.clear();
        flight.coordinatedTurn(30.0, 20.0, rows);
        const std::vector<ReplayOutput> turn = replay(replayer, rows);
        const ReplayOutput& mid = turn[turn.size() / 2];
        EXPECT_GT(mid.turnRate, 5.0);  // g tan 30 / 50 m/s is 6.5 deg/s
        EXPECT_NEAR(mid.roll, 30.0, 5.0);
        EXPECT_NEAR(getAngleDiff(mid.heading, rows[rows.size() / 2].heading), 0.0, 5.0);
    }
}

TEST(FusionEngine, PublishesPositionAltitudeSpeedsAndDeadReckonsBetweenFixes) {
    SyntheticFlight flight(50.0, kSpeed, 60.0);
    std::vector<MotionRow> rows;
    flight.fly({20.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    flight.fly({2.0, Vector3d(0.0, toRadians(5.0), 0.0)}, rows);  // pitch up to 10 degrees
    flight.fly({20.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    MotionReplayer replayer(FusionSettings(), 0.0);
    InternalSensorFusion& engine = replayer.getEngine();
    const double climb = kSpeed * std::sin(toRadians(10.0));
    double worstDeadReckoning = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        replayer.step(rows[i]);
        // Half a second after each fix in the steady climb, the published position has moved on from it.
        const double t = rows[i].t;
        if (t > 30.0 && std::fabs(t - std::floor(t) - 0.5) < 1e-6) {
            const auto& p = record<Position_Data>(engine, SensorDataType::Position);
            const MotionRow& lastFix = rows[i - 25];
            ASSERT_TRUE(lastFix.hasFix);
            const Vector3d offset =
                getLocalProjection(lastFix.longitude, lastFix.latitude, p.longitude, p.latitude, 0.0);
            // 0.5 s at 49 m/s horizontally.
            worstDeadReckoning =
                std::max(worstDeadReckoning, std::fabs(offset.getLength() - 0.5 * kSpeed * std::cos(toRadians(10.0))));
        }
    }
    EXPECT_LT(worstDeadReckoning, 2.0);
    const MotionRow& last = rows.back();
    const auto& position = record<Position_Data>(engine, SensorDataType::Position);
    EXPECT_LT(getDistance(position.longitude, position.latitude, last.longitude, last.latitude), 5.0);
    EXPECT_LT(position.longitude, 0.0);  // west of Greenwich stays negative
    EXPECT_NEAR(record<Altitude_Data>(engine, SensorDataType::Altitude).altitude, last.altitude, 2.0);
    EXPECT_NEAR(record<VerticalSpeed_Data>(engine, SensorDataType::VerticalSpeed).verticalSpeed, climb, 0.3);
    EXPECT_NEAR(record<GroundSpeed_Data>(engine, SensorDataType::GroundSpeed).groundSpeed,
                kSpeed * std::cos(toRadians(10.0)) * 1.9438444924406046, 1.0);
    EXPECT_EQ(engine.getWarningLevel(SensorDataType::Position), GOOD);
    EXPECT_NE(engine.getWarningLevel(SensorDataType::Attitude), WRONG);
}

TEST(FusionEngine, AJumpingFixIsRefusedAndDoesNotMoveThePublishedPosition) {
    SyntheticFlight flight(50.0, kSpeed, 0.0);
    std::vector<MotionRow> rows;
    flight.fly({30.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    // One fix two kilometres east of the track.
    std::size_t jump = 0;
    for (std::size_t i = 1200; i < rows.size(); ++i) {
        if (rows[i].hasFix) {
            rows[i].longitude += 2000.0 / (kMetresPerDegree * std::cos(toRadians(SyntheticFlight::kLatitude)));
            jump = i;
            break;
        }
    }
    ASSERT_GT(jump, 0u);
    MotionReplayer replayer(FusionSettings(), 0.0);
    InternalSensorFusion& engine = replayer.getEngine();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        replayer.step(rows[i]);
        if (i >= jump && i < jump + 50) {
            const auto& p = record<Position_Data>(engine, SensorDataType::Position);
            const MotionRow& truthFix = rows[jump - 50];
            // Within the second after the jump the position stays on the track, about 50 m a second north.
            ASSERT_LT(getDistance(p.longitude, p.latitude, truthFix.longitude, truthFix.latitude), 150.0) << i;
        }
    }
}

TEST(FusionEngine, WithoutMotionSensorsTheAttitudeIsWrong) {
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    auto engine = makeEngine(environmentWithoutSensors(), "");
    update(*engine);
    for (int i = 0; i < 200; ++i) engine->runWorkerPass();
    EXPECT_TRUE(update(*engine));
    EXPECT_EQ(engine->getWarningLevel(SensorDataType::Attitude), WRONG);
    EXPECT_EQ(engine->getWarningLevel(SensorDataType::Heading), WRONG);
    EXPECT_EQ(engine->getWarningLevel(SensorDataType::TurnRate), WRONG);
    EXPECT_NE(engine->getStatusText().find("Accelerometer: not available\n"), std::string::npos);
    // The GPS line says where fixes come from on this system.
    EXPECT_NE(engine->getStatusText().find("GPS (fixes from gpsd): not reliable or not available\n"), std::string::npos)
        << engine->getStatusText();
}

TEST(FusionEngine, NonFiniteSamplesNeverReachThePublishedAttitude) {
    SyntheticFlight flight(50.0, kSpeed, 0.0);
    std::vector<MotionRow> rows;
    flight.fly({40.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    rows[1000].rate.X = std::nan("");
    rows[1001].specificForce.Y = std::nan("");
    rows[1002].field.Z = INFINITY;
    MotionReplayer replayer(FusionSettings(), 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ReplayOutput o = replayer.step(rows[i]);
        ASSERT_TRUE(std::isfinite(o.roll) && std::isfinite(o.pitch) && std::isfinite(o.heading) &&
                    std::isfinite(o.turnRate))
            << i;
    }
    const auto* a = static_cast<Attitude_Data*>(replayer.getEngine().getData(SensorDataType::Attitude));
    double roll = 0, pitch = 0, heading = 0;
    attitudeAngles(a->rotation, roll, pitch, heading);
    EXPECT_NEAR(roll, 0.0, 2.0);
    EXPECT_NEAR(getAngleDiff(heading, 0.0), 0.0, 3.0);
}

TEST(FusionEngine, RecordsLevelsAndMessagesBeforeAndAfterTheFirstPublish) {
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    auto engine = makeEngine(environmentWithoutSensors(), "");
    for (std::int32_t t = 0; t < kSensorDataTypeCount; ++t) EXPECT_EQ(engine->getWarningLevel(t), WRONG) << t;
    EXPECT_EQ(record<Altitude_Data>(*engine, SensorDataType::Altitude).altitude, Altitude_Data().altitude);
    EXPECT_FALSE(update(*engine));  // the start
    engine->runWorkerPass();
    engine->postMessage("first", false, 100);
    engine->postMessage("second", true, 700);
    std::string text;
    std::int32_t ms = 0;
    bool urgent = false;
    EXPECT_TRUE(engine->update(text, ms, urgent));
    EXPECT_EQ(text, "second");
    EXPECT_EQ(ms, 700);
    EXPECT_TRUE(urgent);
    text.clear();
    EXPECT_TRUE(engine->update(text, ms, urgent));
    EXPECT_EQ(text, "");
    // No source reports pressure or temperature: their records are not served.
    for (std::int32_t t : {9, 10, 11, 12, 13, 15, 16, 17}) EXPECT_FALSE(engine->supportsType(t)) << t;
    for (std::int32_t t : {0, 1, 2, 3, 4, 5, 6, 7, 8, 14}) EXPECT_TRUE(engine->supportsType(t)) << t;
    EXPECT_EQ(engine->getTypes(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 12, 10}));
}

TEST(FusionEngine, BadFixMessageIsPostedButNotInTheLastPass) {
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    auto engine = makeEngine(environmentWithoutSensors(), "");
    update(*engine);
    engine->runWorkerPass();
    std::string text;
    std::int32_t ms = 0;
    bool urgent = false;
    engine->update(text, ms, urgent);
    EXPECT_EQ(text, "Warning: Bad gps / Low pose accuracy.");
    EXPECT_EQ(ms, 2000);
    EXPECT_TRUE(urgent);
    engine->stop();
    EXPECT_FALSE(engine->runWorkerPass());
}

TEST(FusionEngine, StartThatTimesOutReportsAndRetries) {
    std::atomic<bool> reported{false};
    std::atomic<int> attempts{0};
    FusionEnvironment e;
    e.showError = [&](const std::string& text) {
        EXPECT_EQ(text, "Error: External device not working or incompatible.");
        reported = true;
    };
    // The first source's set-up hangs until the failure has been reported.
    e.createSource = [&]() -> std::unique_ptr<IRawSource> {
        if (attempts++ == 0) {
            while (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        auto source = std::make_unique<InternalRawDataSource>(nullptr, DeviceBackends(), false);
        source->startUpdates();
        return source;
    };
    auto engine = makeEngine(e, "");
    {
        // The wait's sleeps move the manual clock on: ten seconds pass at once.
        ManualClock clock(0);
        ScopedManualClock scoped(clock);
        EXPECT_FALSE(update(*engine));
        EXPECT_TRUE(reported);
        EXPECT_FALSE(engine->isStarted());
        EXPECT_GE(clock.now(), 10000);
    }
    // The next update starts afresh; then the worker thread publishes.
    EXPECT_FALSE(update(*engine));
    EXPECT_TRUE(engine->isStarted());
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(update(*engine));
    engine.reset();  // stops and joins the worker
}

TEST(FusionEngine, CalibrationFileRoundTrip) {
    const std::string path = tempPath("calibration.ini");
    {
        std::ofstream f(path);
        f << "GyroBias.X = 0.001\nGyroBias.Y = -0.002\nGyroBias.Z = 0.003\nAccLenBias = 0.05\n"
             "Pitch = 1.5\nYaw = -2\nRoll = -90\nmagCount = 3\n"
             "mag[0].X = 40\nmag[0].Y = 0\nmag[0].Z = 0\nmag[1].X = 0\nmag[1].Y = 40\nmag[1].Z = 0\n";
    }
    {
        ManualClock clock(1000);
        ScopedManualClock scoped(clock);
        auto engine = makeEngine(environmentWithoutSensors(), path);
        update(*engine);
        EXPECT_EQ(engine->getInstallationOffsets(), (std::array<double, 3>{1.5, -2.0, -90.0}));
        for (int i = 0; i < 5; ++i) engine->runWorkerPass();
        // Set, revert to the saved offsets, set and save.
        engine->setInstallation(1, {3.0, 4.0, 5.0});
        engine->setInstallation(2, {0.0, 0.0, 0.0});
        EXPECT_EQ(engine->getInstallationOffsets(), (std::array<double, 3>{1.5, -2.0, -90.0}));
        engine->setInstallation(1, {3.0, 4.0, 5.0});
        engine->setInstallation(3, {0.0, 0.0, 0.0});
    }
    IniFile saved;
    ASSERT_TRUE(saved.load(path));
    EXPECT_EQ(saved.getValue("", "GyroBias.X"), "0.001");
    EXPECT_EQ(saved.getValue("", "GyroBias.Y"), "-0.002");
    EXPECT_EQ(saved.getValue("", "GyroBias.Z"), "0.003");
    EXPECT_EQ(saved.getValue("", "AccLenBias"), "0.05");
    EXPECT_EQ(saved.getValue("", "Pitch"), "3");
    EXPECT_EQ(saved.getValue("", "Roll"), "5");
    // magCount 3 with two points stored: the third reads as (0, 0, 0); each lies in a cell of its own.
    EXPECT_EQ(saved.getValue("", "magCount"), "3");
    std::vector<Vector3d> points;
    for (int i = 0; i < 3; ++i) {
        const std::string k = "mag[" + std::to_string(i) + "].";
        points.emplace_back(toDouble(saved.getValue("", k + "X")), toDouble(saved.getValue("", k + "Y")),
                            toDouble(saved.getValue("", k + "Z")));
    }
    for (const Vector3d& expected : {Vector3d(40, 0, 0), Vector3d(0, 40, 0), Vector3d(0, 0, 0)}) {
        EXPECT_NE(std::find(points.begin(), points.end(), expected), points.end());
    }
    std::remove(path.c_str());

    // Without a file the engine starts from zeros and creates the file with the biases at the end; an engine
    // that never started writes nothing.
    const std::string fresh = tempPath("fresh.ini");
    std::remove(fresh.c_str());
    { auto never = makeEngine(environmentWithoutSensors(), fresh); }
    EXPECT_FALSE(IniFile().load(fresh));
    {
        ManualClock clock(1000);
        ScopedManualClock scoped(clock);
        auto engine = makeEngine(environmentWithoutSensors(), fresh);
        update(*engine);
        EXPECT_EQ(engine->getInstallationOffsets(), (std::array<double, 3>{0.0, 0.0, 0.0}));
    }
    IniFile created;
    ASSERT_TRUE(created.load(fresh));
    EXPECT_EQ(created.getValue("", "GyroBias.X"), "0");
    EXPECT_EQ(created.getValue("", "AccLenBias"), "0");
    EXPECT_FALSE(created.hasKey("", "magCount"));
    std::remove(fresh.c_str());
}

TEST(FusionWorkerHelpers, AdvanceUtcTimeCarriesThroughTheDay) {
    struct Case {
        int h, m, s, ms;
        std::uint32_t add;
        int eh, em, es, ems;
    };
    const Case cases[] = {{12, 0, 0, 0, 500, 12, 0, 0, 500},
                          {12, 59, 59, 900, 200, 13, 0, 0, 100},
                          {23, 59, 59, 999, 1, 0, 0, 0, 0},
                          {10, 30, 15, 250, 3600000, 11, 30, 15, 250}};
    for (const Case& c : cases) {
        GPS_Data source;
        source.hasTime = 1;
        source.hour = c.h;
        source.minute = c.m;
        source.second = c.s;
        source.millisecond = c.ms;
        source.timeStamp = 5000;
        source.day = 3;
        GPS_Data target;
        advanceUtcTime(target, source, c.add);
        EXPECT_EQ(target.timeStamp, static_cast<std::int32_t>(5000 + c.add));
        EXPECT_EQ(target.hour, c.eh);
        EXPECT_EQ(target.minute, c.em);
        EXPECT_EQ(target.second, c.es);
        EXPECT_EQ(target.millisecond, c.ems);
        EXPECT_EQ(target.day, -1);  // the date is not touched
    }
}

TEST(FusionEngine, WorkerThreadMainThreadAndSourceThreadShareOnlyWhatTheirLocksGuard) {
    // Run under ThreadSanitizer (ALTIVUE_TSAN): the worker thread makes its passes on a source whose own thread
    // polls a motion backend, while the main thread publishes, changes the installation and asks the source.
    struct Steady : IMotionBackend {
        MotionAvailability start() override { return {true, true, true}; }
        void poll(IDeviceSampleSink& sink) override {
            const double t = getSeconds();
            sink.onRotationRate({t, 0.01, 0.0, 0.0});
            sink.onAcceleration({t, 0.0, -1.0, 0.0});
            sink.onMagneticField({t, 0.0, 20.0, -40.0});
        }
        void stop() override {}
    };
    FusionEnvironment e;
    e.createSource = []() -> std::unique_ptr<IRawSource> {
        DeviceBackends backends;
        backends.motion = std::make_unique<Steady>();
        return std::make_unique<InternalRawDataSource>(nullptr, std::move(backends), true);
    };
    auto engine = makeEngine(e, "");
    EXPECT_FALSE(update(*engine));
    int published = 0;
    for (int frame = 0; frame < 60; ++frame) {
        published += update(*engine) ? 1 : 0;
        engine->setInstallation(1, {0.0, 0.0, frame % 2 ? -90.0 : 0.0});
        engine->setFallbackSpeed(100.0 + frame);
        // A sensor counts once it has delivered: asked after the first frames.
        if (frame % 20 == 19) {
            const std::array<bool, 4> available = engine->querySensorAvailability();
            EXPECT_TRUE(available[0] && available[1] && available[2]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(published, 60);
    EXPECT_TRUE(std::isfinite(record<Attitude_Data>(*engine, SensorDataType::Attitude).rotation.m[0]));
    engine.reset();
}

// Each fix of rows moved to a later row, 0 to 300 ms late (gaps between deliveries of 0.7 to 1.3 s, as on a
// loaded machine), its own time kept. Returns the number of fixes.
int deliverLate(const std::vector<MotionRow>& rows, std::vector<MotionRow>& late) {
    late = rows;
    for (MotionRow& row : late) row.hasFix = false;
    const int delays[] = {0, 15, 3, 12, 0, 14, 7, 1, 15, 5};  // rows of 20 ms
    int fixes = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].hasFix) continue;
        const std::size_t to = std::min(rows.size() - 1, i + std::size_t(delays[fixes++ % 10]));
        const MotionRow fix = rows[i];
        MotionRow& target = late[to];
        target.hasFix = true;
        target.fixTime = fix.fixTime;
        target.receiverClockOffset = fix.receiverClockOffset;
        target.latitude = fix.latitude;
        target.longitude = fix.longitude;
        target.altitude = fix.altitude;
        target.groundSpeed = fix.groundSpeed;
        target.track = fix.track;
    }
    return fixes;
}

// Replays rows and expects that no fix was refused and the position is GOOD at the end.
void expectNoFixRefused(const std::vector<MotionRow>& rows) {
    MotionReplayer replayer(FusionSettings(), 0.0);
    const testing_files::TempFolder folder;
    const Logger logger(folder.path());  // refusals are logged to standard output as well
    testing::internal::CaptureStdout();
    for (const MotionRow& row : rows) replayer.step(row);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Acceleration difference too high"), std::string::npos) << out.substr(0, 400);
    EXPECT_EQ(out.find("Rapid angle change"), std::string::npos);
    EXPECT_EQ(replayer.getEngine().getWarningLevel(SensorDataType::Position), GOOD);
}

// A steady 1 Hz stream of fixes on a straight flight (as gpsfake replays one) passes the plausibility test
// from the first fixes on: the test reads accelerations from the receiver's own fixes, not from the
// low-passed ones, whose lag grows while the low-pass window fills.
TEST(FusionEngine, ASteadyStreamOfFixesIsNeverRefused) {
    for (const double speed : {30.0, kSpeed, 80.0}) {
        SCOPED_TRACE(speed);
        SyntheticFlight flight(50.0, speed, 60.0);
        std::vector<MotionRow> rows;
        flight.fly({20.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        expectNoFixRefused(rows);
    }
}

// The same stream delivered late by 0 to 300 ms: the fixes are timed by their own time, so none is refused.
TEST(FusionEngine, ASteadyStreamDeliveredWithJitterIsNeverRefused) {
    for (const double speed : {30.0, kSpeed, 80.0}) {
        SCOPED_TRACE(speed);
        SyntheticFlight flight(50.0, speed, 60.0);
        std::vector<MotionRow> rows;
        flight.fly({40.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        std::vector<MotionRow> late;
        EXPECT_GE(deliverLate(rows, late), 39);
        expectNoFixRefused(late);
    }
}

// The receiver's clock steps (a time set, a new receiver, midnight) in a stream delivered with jitter: its
// time is placed on the worker's clock again, and no fix is refused for an interval that never was.
TEST(FusionEngine, AStepOfTheReceiversClockRefusesNoFix) {
    // The replayed fixes' time of day is 10:00 plus the recording's; stepped by 50,370 s at 20 s it reads 23:59:50
    // and passes midnight 10 s later.
    for (const double step : {3600.0, -3600.0, 50370.0, -36000.0}) {
        SCOPED_TRACE(step);
        SyntheticFlight flight(50.0, kSpeed, 60.0);
        std::vector<MotionRow> rows;
        flight.fly({40.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        for (MotionRow& row : rows) {
            if (row.t >= 20.0) row.receiverClockOffset = step;
        }
        std::vector<MotionRow> late;
        deliverLate(rows, late);
        expectNoFixRefused(late);
    }
}

// A motion sensor that stops delivering: within half a second of its last sample the motion types turn
// WRONG, though the source still hands out its last means.
TEST(FusionEngine, MotionThatStopsTurnsTheMotionTypesWrong) {
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    FakeMotionBackend* motion = nullptr;
    InternalRawDataSource* source = nullptr;
    auto engine = makeEngine(environmentWithFakeMotion({true, true, false}, motion, source), "");
    update(*engine);
    ASSERT_NE(motion, nullptr);
    const std::int32_t motionTypes[] = {SensorDataType::Attitude, SensorDataType::Heading, SensorDataType::Acceleration,
                                        SensorDataType::TurnRate};
    const auto pass = [&](bool deliver) {
        clock.advance(2);
        if (deliver) {
            const double t = getSeconds();
            motion->pushAcceleration(MotionSample{t, 0.0, 0.0, -1.0});
            motion->pushRotationRate(MotionSample{t, 0.0, 0.0, 0.05});
            source->runOnce();
        }
        engine->runWorkerPass();
        update(*engine);
    };
    for (int i = 0; i < 1500; ++i) pass(true);
    EXPECT_EQ(engine->getWarningLevel(SensorDataType::TurnRate), GOOD);
    EXPECT_EQ(engine->getWarningLevel(SensorDataType::Acceleration), GOOD);
    // 0.2 s without samples: still within the bound.
    for (int i = 0; i < 100; ++i) pass(false);
    EXPECT_EQ(engine->getWarningLevel(SensorDataType::TurnRate), GOOD);
    // Past half a second after the last sample.
    for (int i = 0; i < 160; ++i) pass(false);
    for (std::int32_t type : motionTypes) EXPECT_EQ(engine->getWarningLevel(type), WRONG) << type;
    // Samples again: the levels come back.
    for (int i = 0; i < 10; ++i) pass(true);
    EXPECT_EQ(engine->getWarningLevel(SensorDataType::TurnRate), GOOD);
}

// One motion sensor that stops or freezes while the others go on: within its bound (0.5 s stopped, 2 s frozen
// for the gyroscope and the accelerometer; 1 s and 10 s for the magnetometer) what depends on it is no longer
// GOOD, and the status text says it is missing.
TEST(FusionEngine, ASensorThatFailsAloneDegradesWhatDependsOnIt) {
    struct Case {
        MotionSensor sensor;
        bool freeze;
        double boundS;
        std::vector<std::int32_t> wrong;    // WRONG after the bound
        std::vector<std::int32_t> notGood;  // at best MAYBE_WRONG after the bound
        const char* status;
    };
    const Case cases[] = {
        {Gyroscope,
         false,
         0.5,
         {SensorDataType::TurnRate},
         {SensorDataType::Attitude, SensorDataType::Heading},
         "Gyroscope: not available"},
        {Gyroscope,
         true,
         2.0,
         {SensorDataType::TurnRate},
         {SensorDataType::Attitude, SensorDataType::Heading},
         "Gyroscope: not available"},
        {Accelerometer,
         false,
         0.5,
         {SensorDataType::Attitude, SensorDataType::Acceleration},
         {SensorDataType::Heading},
         "Accelerometer: not available"},
        {Accelerometer,
         true,
         2.0,
         {SensorDataType::Attitude, SensorDataType::Acceleration},
         {SensorDataType::Heading},
         "Accelerometer: not available"},
        {Magnetometer, false, 1.0, {}, {SensorDataType::Heading}, "Magnetometer: not available"},
        {Magnetometer, true, 10.0, {}, {SensorDataType::Heading}, "Magnetometer: not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sensor " << c.sensor << " freeze " << c.freeze);
        ManualClock clock(1000);
        ScopedManualClock scoped(clock);
        FakeMotionBackend* motion = nullptr;
        InternalRawDataSource* source = nullptr;
        auto engine = makeEngine(environmentWithFakeMotion({true, true, true, true}, motion, source), "");
        update(*engine);
        ASSERT_NE(motion, nullptr);
        int step = 0;
        const auto run = [&](double seconds, bool fault) {
            for (int i = 0; i < static_cast<int>(seconds * 200.0 + 0.5); ++i, ++step) {
                clock.advance(5);
                const double t = getSeconds();
                const double noise = 1e-4 * (step % 7);
                for (MotionSensor k : {Gyroscope, Accelerometer, Magnetometer}) {
                    const bool faulty = fault && k == c.sensor;
                    if (faulty && !c.freeze) continue;
                    const double n = faulty ? 0.0 : noise;
                    if (k == Gyroscope) motion->pushRotationRate(MotionSample{t, n, -n, 0.05 + n});
                    if (k == Accelerometer) motion->pushAcceleration(MotionSample{t, n, n, -1.0 + n});
                    if (k == Magnetometer) motion->pushMagneticField(MotionSample{t, 20.0 + n, -5.0, -40.0 + n});
                }
                source->runOnce();
                engine->runWorkerPass();
                update(*engine);
            }
        };
        run(3.0, false);
        for (std::int32_t type : {SensorDataType::TurnRate, SensorDataType::Acceleration}) {
            EXPECT_EQ(engine->getWarningLevel(type), GOOD) << type;
        }
        const std::string before = engine->getStatusText();
        EXPECT_EQ(before.find(c.status), std::string::npos) << before;
        run(c.boundS + 0.1, true);
        for (std::int32_t type : c.wrong) EXPECT_EQ(engine->getWarningLevel(type), WRONG) << type;
        for (std::int32_t type : c.notGood) EXPECT_NE(engine->getWarningLevel(type), GOOD) << type;
        EXPECT_NE(engine->getStatusText().find(c.status), std::string::npos) << engine->getStatusText();
        run(0.2, false);
        EXPECT_EQ(engine->getWarningLevel(SensorDataType::Acceleration), GOOD);
        EXPECT_EQ(engine->getWarningLevel(SensorDataType::TurnRate), GOOD);
    }
}

// In a 25 degree banked turn with fixes, a gyroscope or an accelerometer that stops alone: the attitude was GOOD
// before; half a second after the last sample it no longer is, and what the sensor alone measures is WRONG.
TEST(FusionEngine, InATurnASensorThatStopsAloneTakesTheAttitudeOffGood) {
    struct Case {
        bool stopGyro;
        std::int32_t wrong;
    };
    for (const Case c : {Case{true, SensorDataType::TurnRate}, Case{false, SensorDataType::Acceleration}}) {
        SCOPED_TRACE(c.stopGyro ? "gyroscope" : "accelerometer");
        SyntheticFlight flight(100.0, kSpeed, 0.0);
        std::vector<MotionRow> rows;
        flight.fly({40.0, Vector3d(0.0, 0.0, 0.0)}, rows);
        flight.coordinatedTurn(-25.0, 30.0, rows);
        MotionReplayer replayer(FusionSettings(), 0.0);
        InternalSensorFusion& engine = replayer.getEngine();
        std::size_t i = 0;
        for (; rows[i].t < 50.0; ++i) replayer.step(rows[i]);
        EXPECT_EQ(engine.getWarningLevel(SensorDataType::Attitude), GOOD);
        EXPECT_EQ(engine.getWarningLevel(c.wrong), GOOD);
        const double stop = rows[i].t;
        for (; i < rows.size() && rows[i].t < stop + 0.6; ++i) {
            MotionRow row = rows[i];
            (c.stopGyro ? row.hasRate : row.hasSpecificForce) = false;
            replayer.step(row);
        }
        EXPECT_NE(engine.getWarningLevel(SensorDataType::Attitude), GOOD);
        EXPECT_EQ(engine.getWarningLevel(c.wrong), WRONG);
    }
}

// A gyroscope that stops for 20 s in a 25 degree turn (the heading swings by about 100 degrees) and comes back:
// the integrated attitude is where the gyroscope left it, so neither the attitude nor the heading is GOOD again
// before they agree with the truth: every GOOD attitude within 5 degrees of roll and pitch, every GOOD heading
// within 10 degrees. Both are GOOD again once the turn is over (the nose's heading once the field has been
// compared with it through a further turn).
TEST(FusionEngine, AGyroscopeThatComesBackIsNotGoodUntilTheAttitudeAgreesAgain) {
    SyntheticFlight flight(100.0, kSpeed, 0.0);
    std::vector<MotionRow> rows;
    flight.fly({40.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    flight.coordinatedTurn(25.0, 40.0, rows);
    flight.fly({60.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    flight.coordinatedTurn(-25.0, 30.0, rows);
    flight.fly({30.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    MotionReplayer replayer(FusionSettings(), 0.0);
    InternalSensorFusion& engine = replayer.getEngine();
    const double stop = 50.0;
    const double back = 70.0;
    double worstRoll = 0.0;
    double worstHeading = 0.0;
    ReplayOutput last;
    for (MotionRow row : rows) {
        if (row.t >= stop && row.t < back) row.hasRate = false;
        const ReplayOutput out = replayer.step(row);
        last = out;
        if (row.t < back) continue;
        if (out.attitudeLevel == GOOD) {
            worstRoll = std::max({worstRoll, std::fabs(out.roll - row.roll), std::fabs(out.pitch - row.pitch)});
        }
        if (out.headingLevel == GOOD) {
            worstHeading = std::max(worstHeading, std::fabs(getAngleDiff(out.heading, row.heading)));
        }
    }
    EXPECT_LE(worstRoll, 5.0);
    EXPECT_LE(worstHeading, 10.0);
    EXPECT_EQ(last.attitudeLevel, GOOD);
    EXPECT_EQ(last.headingLevel, GOOD);
    EXPECT_EQ(engine.getWarningLevel(SensorDataType::Attitude), GOOD);
}

// The magnetometer stops for good in a wind while fixes and the other sensors go on, through turns: every heading
// still rated GOOD stays within 10 degrees of the truth (the field's last reading must not steer the wind).
TEST(FusionEngine, AMagnetometerThatStopsAloneLeavesNoGoodHeadingOff) {
    SyntheticFlight flight(100.0, kSpeed, 0.0);
    flight.setWind(15.0, 90.0);
    std::vector<MotionRow> rows;
    flight.fly({90.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    for (int i = 0; i < 3; ++i) {
        flight.coordinatedTurn(25.0, flight.turnDuration(25.0, 240.0), rows);
        flight.fly({40.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    }
    MotionReplayer replayer(FusionSettings(), 0.0);
    const double stop = 80.0;
    double worst = 0.0;
    double worstAt = 0.0;
    for (MotionRow row : rows) {
        if (row.t >= stop) row.hasField = false;
        const ReplayOutput out = replayer.step(row);
        if (row.t < stop || out.headingLevel != GOOD || out.headingIsTrack) continue;
        const double error = std::fabs(getAngleDiff(out.heading, row.heading));
        if (error > worst) {
            worst = error;
            worstAt = row.t;
        }
    }
    EXPECT_LE(worst, 10.0) << "at " << worstAt << " s";
}

// The location stream stops while the motion sensors go on: the fix's types leave GOOD within the fix's staleness
// (2.5 s) and are WRONG within 10 s (a position held for longer is not possibly but surely off); the satellite
// count then shows dashes. Fixes again bring them back to GOOD.
TEST(FusionEngine, ALocationStreamThatStopsTurnsTheFixTypesWrongAndComesBack) {
    SyntheticFlight flight(100.0, kSpeed, 30.0);
    std::vector<MotionRow> rows;
    flight.fly({90.0, Vector3d(0.0, 0.0, 0.0)}, rows);
    MotionReplayer replayer(FusionSettings(), 0.0);
    InternalSensorFusion& engine = replayer.getEngine();
    const std::int32_t fixTypes[] = {SensorDataType::GPS, SensorDataType::Position, SensorDataType::Altitude,
                                     SensorDataType::GroundSpeed, SensorDataType::VerticalSpeed};
    const double stop = 40.5;
    const double back = 70.5;
    const auto levels = [&](std::vector<SensorWarningLevel>& out) {
        out.clear();
        for (std::int32_t type : fixTypes) out.push_back(engine.getWarningLevel(type));
    };
    std::vector<SensorWarningLevel> before, stale, lost, again;
    for (MotionRow row : rows) {
        if (row.t >= stop && row.t < back) row.hasFix = false;
        replayer.step(row);
        if (std::fabs(row.t - (stop - 0.1)) < 1e-6) levels(before);
        if (std::fabs(row.t - (stop + 2.6)) < 1e-6) levels(stale);
        if (std::fabs(row.t - (stop + 10.1)) < 1e-6) levels(lost);
    }
    levels(again);
    for (const auto* seen : {&before, &stale, &lost}) ASSERT_EQ(seen->size(), std::size(fixTypes));
    for (std::size_t i = 0; i < std::size(fixTypes); ++i) {
        SCOPED_TRACE(testing::Message() << "type " << fixTypes[i]);
        EXPECT_EQ(before[i], GOOD);
        EXPECT_NE(stale[i], GOOD);
        EXPECT_EQ(lost[i], WRONG);
        EXPECT_EQ(again[i], GOOD);
    }
}

// An engine whose source has not started its updates (its thread is still coming up) knows of no sensor and
// stores no magnetometer point that no sensor measured.
TEST(FusionEngine, ASourceThatHasNotStartedReportsNothingAndStoresNoPoint) {
    const std::string path = tempPath("unstarted.ini");
    std::remove(path.c_str());
    {
        ManualClock clock(1000);
        ScopedManualClock scoped(clock);
        FusionEnvironment e;
        e.inlineWorker = true;
        e.createSource = []() -> std::unique_ptr<IRawSource> {
            DeviceBackends backends;
            backends.motion = std::make_unique<FakeMotionBackend>(MotionAvailability{true, true, true});
            return std::make_unique<InternalRawDataSource>(nullptr, std::move(backends), false);
        };
        auto engine = makeEngine(std::move(e), path);
        update(*engine);
        for (int i = 0; i < 100; ++i) {
            clock.advance(2);
            engine->runWorkerPass();
        }
        const std::array<bool, 4> available = engine->querySensorAvailability();
        EXPECT_FALSE(available[0] || available[1] || available[2]);
    }
    IniFile saved;
    ASSERT_TRUE(saved.load(path));
    EXPECT_FALSE(saved.hasKey("", "magCount"));
    std::remove(path.c_str());
}

// The hard-iron offset is applied and stored only from a sound fit: readings of a device turned all round a
// known offset give that offset, and the calibration file holds readings that fit it; readings of a device
// turned about its vertical axis only (a band, where the offset along that axis is free) give none, and the
// file keeps no point of them.
TEST(FusionEngine, AHardIronFitIsAppliedAndStoredOnlyWhenSound) {
    struct Case {
        const char* name;
        double maxElevation;  // radians
        bool sound;
    };
    const Vector3d offset(20.0, -15.0, 30.0);                    // as the platform reports it, microtesla
    const Vector3d sourceOffset(offset.Y, -offset.X, offset.Z);  // in the raw source's axes
    for (const Case& c :
         {Case{"turned all round", 1.5707963, true}, Case{"turned about its vertical axis", 0.17, false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath("hard-iron.ini");
        std::remove(path.c_str());
        Vector3d lastReading, published;
        {
            ManualClock clock(1000);
            ScopedManualClock scoped(clock);
            FakeMotionBackend* motion = nullptr;
            InternalRawDataSource* source = nullptr;
            auto engine = makeEngine(environmentWithFakeMotion({true, true, true}, motion, source), path);
            update(*engine);
            ASSERT_NE(motion, nullptr);
            for (const Vector3d& r : turnedReadings(offset, 48.0, c.maxElevation, 2000, 0.5, 11)) {
                clock.advance(2);
                const double t = getSeconds();
                motion->pushAcceleration(MotionSample{t, 0.0, 0.0, -1.0});
                motion->pushRotationRate(MotionSample{t, 0.0, 0.0, 0.0});
                motion->pushMagneticField(MotionSample{t, r.X, r.Y, r.Z});
                source->runOnce();
                engine->runWorkerPass();
                update(*engine);
                lastReading.set(r.Y, -r.X, r.Z);
            }
            published = record<Raw_Data>(*engine, SensorDataType::Raw).magnetometer;
        }
        // The published field is the reading less the offset taken (none without a sound fit).
        const Vector3d expected = c.sound ? lastReading - sourceOffset : lastReading;
        EXPECT_LT((published - expected).getLength(), 1.0) << published.X << " " << published.Y << " " << published.Z;
        IniFile saved;
        ASSERT_TRUE(saved.load(path));
        ASSERT_EQ(saved.hasKey("", "magCount"), c.sound);
        if (c.sound) {
            std::vector<Vector3d> points;
            const std::uint32_t count = stringToUnsigned(saved.getValue("", "magCount"));
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::string k = "mag[" + std::to_string(i) + "].";
                points.emplace_back(toDouble(saved.getValue("", k + "X")), toDouble(saved.getValue("", k + "Y")),
                                    toDouble(saved.getValue("", k + "Z")));
            }
            SphereModel stored;
            ASSERT_TRUE(stored.refine(points));
            EXPECT_LT((stored.getCentre() - sourceOffset).getLength(), 1.0);
        }
        std::remove(path.c_str());
    }
}
