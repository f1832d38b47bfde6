// The gyro-rate calibration on the manual clock: what it stores from a device at rest, and what it refuses
// (moving device, no samples) or reports (failed saves).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Clock.h"
#include "core/IniFile.h"
#include "core/Text.h"
#include "fusion/InternalSensorFusion.h"
#include "fusion/estimators/RotationEstimationFactories.h"
#include "tests/fusion/ScriptedRawSource.h"
#include "tests/support/TestFiles.h"

namespace altivue {
namespace {

using test::ScriptedRawSource;

// Holds one engine together with everything it reports while a test runs: the source's calls,
// progress texts, keep-alive count and the last message. The callbacks capture `this`, so an
// instance must stay where it is once started. The records are declared after the engine and would
// be destroyed before it, which is why tests that start one reset the engine explicitly at their
// end.
struct Calibration {
    explicit Calibration(std::string calibrationPath) : path(std::move(calibrationPath)) {}

    // Starts an inline engine over a source made by `setUp`, runs a few passes and publishes them.
    void start(const std::function<void(ScriptedRawSource&)>& setUp) {
        FusionEnvironment e;
        e.inlineWorker = true;
        // `setUp` is copied into the callback, because the engine keeps the callback and the
        // caller's lambda is a temporary that ends with the call to start().
        e.createSource = [this, setUp]() -> std::unique_ptr<IRawSource> {
            auto source = std::make_unique<ScriptedRawSource>();
            source->calls = &calls;
            setUp(*source);
            return source;
        };
        e.showProgress = [this](const std::string& text) { progress.push_back(text); };
        e.keepAlive = [this] { ++keepAlives; };
        const auto factories = createRotationEstimationFactories();
        engine = std::make_unique<InternalSensorFusion>(e, createRotationEstimations(factories), path, FusionSettings(),
                                                        0, 6, true);
        update();
        for (int i = 0; i < 50; ++i) {
            engine->runWorkerPass();
            sleepMs(2);
        }
        update();
    }
    // Clears the old text first, so a message seen afterwards comes from this call and not from an
    // earlier one. The display time is dropped; text and urgency are kept for the test.
    bool update() {
        std::int32_t ms = 0;
        bool urgent = false;
        message.clear();
        const bool published = engine->update(message, ms, urgent);
        messageUrgent = urgent;
        return published;
    }

    std::string path;
    std::unique_ptr<InternalSensorFusion> engine;
    std::vector<std::string> calls;
    std::vector<std::string> progress;
    int keepAlives = 0;
    std::string message;
    bool messageUrgent = false;
};

// The biases differ clearly from what a calibration of the scripted devices would give, so an
// unwanted write shows. Pitch is an installation offset and must survive a successful calibration.
constexpr const char* kExisting =
    "GyroBias.X = 0.5\nGyroBias.Y = 0.5\nGyroBias.Z = 0.5\nAccLenBias = 0.25\nPitch = 2\n";

TEST(GyroRateCalibration, DeviceAtRestStoresNegatedMeanRateAndLengthBiasAfterFifteenSeconds) {
    testing_files::TempFolder folder;
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    Calibration c(folder.file("calibration.ini"));
    testing_files::writeFile(c.path, kExisting);
    c.start([](ScriptedRawSource& s) {
        // A bias with a little noise, a slightly short accelerometer.
        s.gyro = [](double t) { return Vector3d(0.01 + 0.002 * std::sin(40 * t), -0.02, 0.003); };
        // The mean length is 9.7 against gravity's 9.81, so the stored length bias is 0.11. The
        // ripple shifts that mean by at most 2 * 0.05 / (30 * 10), about 0.0003.
        s.acceleration = [](double t) { return Vector3d(0.0, -9.7 + 0.05 * std::cos(30 * t), 0.0); };
    });
    ASSERT_TRUE(c.engine->isStarted());
    // Drops the calls made while starting, so that indices 0 and 1 below are the first two made by
    // the calibration.
    c.calls.clear();
    const std::int64_t before = clock.now();

    // Index 0 runs the whole calibration before returning, and the result is true only if it was
    // stored.
    EXPECT_TRUE(c.engine->setInstallation(0, {0, 0, 0}));
    c.update();
    EXPECT_EQ(c.message, "Gyro rate calibration done.");
    EXPECT_FALSE(c.messageUrgent);
    // Five seconds of countdown and ten of sampling make 15000 ms; less than a second on top is
    // accepted.
    EXPECT_GE(clock.now() - before, 15000);
    EXPECT_LT(clock.now() - before, 16000);

    IniFile saved(c.path);
    EXPECT_NEAR(toDouble(saved.getValue("", "GyroBias.X")), -0.01, 1e-4);
    EXPECT_NEAR(toDouble(saved.getValue("", "GyroBias.Y")), 0.02, 1e-9);
    EXPECT_NEAR(toDouble(saved.getValue("", "GyroBias.Z")), -0.003, 1e-9);
    EXPECT_NEAR(toDouble(saved.getValue("", "AccLenBias")), 0.11, 1e-3);
    EXPECT_EQ(saved.getValue("", "Pitch"), "2") << "the offsets are not the calibration's";

    // Countdown 5..1, then the remaining seconds from 10 down to 0.
    ASSERT_GE(c.progress.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.progress[i], "The gyro rate calibration is starting in " + std::to_string(5 - i) + " seconds...");
    // Over about 15 s, 125 calls come to one every 120 ms on average, so the host keeps being
    // served while the call blocks.
    EXPECT_EQ(c.keepAlives, 125);
    EXPECT_NE(c.progress[5].find("10 seconds remaining..."), std::string::npos);
    // The line break in front matters: without it "10 seconds remaining..." would match as well,
    // since it ends in the same text.
    EXPECT_NE(c.progress.back().find("\n0 seconds remaining..."), std::string::npos);
    // The source sampled uncorrected values; the next pass hands it the new calibration.
    ASSERT_GE(c.calls.size(), 2u);
    // Had the old biases of 0.5 still been applied during sampling, they would have ended up in
    // the measured mean.
    EXPECT_EQ(c.calls[0], "installation identity");
    EXPECT_EQ(c.calls[1], "offsets 0 0 0 0");
    c.calls.clear();
    c.engine->runWorkerPass();
    ASSERT_FALSE(c.calls.empty());
    // Only the start of the text is compared, because the later digits depend on the noise and the
    // sampling times.
    EXPECT_NE(std::find_if(c.calls.begin(), c.calls.end(),
                           [](const std::string& call) { return call.rfind("offsets -0.01", 0) == 0; }),
              c.calls.end());
    c.engine.reset();
}

TEST(GyroRateCalibration, RefusedWhileMovingAndNothingIsStored) {
    const struct {
        const char* name;
        // An empty function leaves the source's own default in place. Motion that begins only at t
        // > 8.0 lets the check before the countdown pass, so the refusal has to come from the
        // samples themselves.
        std::function<Vector3d(double)> gyro;
        std::function<Vector3d(double)> acceleration;
        bool countdown;  // refused only after sampling
    } cases[] = {
        {"turning before the start", [](double) { return Vector3d(0.0, 0.3, 0.0); }, nullptr, false},
        {"rocked during the samples", [](double t) { return Vector3d(t > 8.0 ? 0.2 * std::sin(5 * t) : 0.0, 0, 0); },
         nullptr, true},
        {"shaken during the samples", nullptr,
         [](double t) { return Vector3d(0.0, t > 8.0 ? -9.81 + 2.0 * std::sin(7 * t) : -9.81, 0.0); }, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        testing_files::TempFolder folder;
        ManualClock clock(1000);
        ScopedManualClock scoped(clock);
        Calibration c(folder.file("calibration.ini"));
        testing_files::writeFile(c.path, kExisting);
        c.start([&k](ScriptedRawSource& s) {
            if (k.gyro) s.gyro = k.gyro;
            if (k.acceleration) s.acceleration = k.acceleration;
        });
        c.calls.clear();
        EXPECT_FALSE(c.engine->setInstallation(0, {0, 0, 0}));
        EXPECT_EQ(!c.progress.empty(), k.countdown);
        // Compares the whole text, so even a rewrite that kept the values but changed the layout
        // would fail.
        EXPECT_EQ(testing_files::readFile(c.path), kExisting);
        c.update();
        EXPECT_EQ(c.message, InternalSensorFusion::describe(GyroCalibrationResult::Moving));
        EXPECT_TRUE(c.messageUrgent);
        if (k.countdown) {
            // The source gets its former calibration back.
            c.calls.clear();
            c.engine->runWorkerPass();
            // These are the values of kExisting. Sampling had replaced them with zeros in the
            // source, so a refusal has to hand them back or the sensors would go on uncorrected.
            EXPECT_NE(std::find(c.calls.begin(), c.calls.end(), "offsets 0.5 0.5 0.5 0.25"), c.calls.end());
        }
        c.engine.reset();
        // Read again once the engine is gone, so a write during its teardown would be noticed too.
        EXPECT_EQ(IniFile(c.path).getValue("", "AccLenBias"), "0.25");
    }
}

TEST(GyroRateCalibration, WithoutSamplesNothingIsStored) {
    testing_files::TempFolder folder;
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    const std::string path = folder.file("calibration.ini");
    testing_files::writeFile(path, kExisting);
    const auto factories = createRotationEstimationFactories();
    FusionEnvironment e;
    e.showProgress = [](const std::string&) {};
    // Never started: no active source.
    InternalSensorFusion engine(e, createRotationEstimations(factories), path, FusionSettings(), 0, 6, true);
    // Called directly because setInstallation() returns only a bool, which could not tell missing
    // samples from a moving device.
    EXPECT_EQ(engine.runGyroRateCalibration(0, 0, 0), GyroCalibrationResult::NoSamples);
    EXPECT_EQ(testing_files::readFile(path), kExisting);
}

TEST(GyroRateCalibration, FailedSavesAreReportedNotDone) {
    ManualClock clock(1000);
    ScopedManualClock scoped(clock);
    // The folder does not exist, so the file cannot be written. The device keeps the source's
    // defaults, which leaves saving as the step that fails.
    Calibration c("/nonexistent-folder/calibration.ini");
    c.start([](ScriptedRawSource&) {});
    EXPECT_FALSE(c.engine->setInstallation(0, {0, 0, 0}));
    c.update();
    EXPECT_EQ(c.message, InternalSensorFusion::describe(GyroCalibrationResult::SaveFailed));
    EXPECT_TRUE(c.messageUrgent);

    // Index 1 only applies the offsets to the running engine; index 3 is the one that writes them,
    // and so the one whose failure is reported.
    c.engine->setInstallation(1, {1, 2, 3});
    EXPECT_FALSE(c.engine->setInstallation(3, {0, 0, 0}));
    c.update();
    EXPECT_EQ(c.message, "Error: The installation offsets could not be saved.");
    c.engine.reset();
}

}  // namespace
}  // namespace altivue
