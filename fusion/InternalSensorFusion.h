#pragma once
// The fusion engine behind the fusion sensor. It owns the fusion worker (FusionWorker, one pass per
// millisecond on a thread of its own), the nine attitude estimators, the worker's and the published record
// sets with their warning levels, the status text, one pending user message and the calibration state that it
// reads from and writes back to data/calibration.ini.
//
// Five mutexes guard what crosses between the worker and the main thread, never two at a time: data (worker
// set, worker levels, fallback speed, published flag), stop (the stop request), thread state (worker up, the
// message slot), status (the status text) and calibration (installation matrix, biases, calibration times and
// flags, magnetometer points). They are members, so they outlive every thread that locks them.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fusion/FusionSettings.h"
#include "fusion/ISensorFusion.h"
#include "fusion/SensorDataSet.h"
#include "fusion/estimators/IRotationEstimation.h"
#include "fusion/worker/LevelReasons.h"
#include "fusion/worker/ReferenceRotations.h"

namespace altivue {

class FusionWorker;
class IRawSource;
struct PointerHolder;

using OwnedRotationEstimations = std::array<std::unique_ptr<IRotationEstimation>, kRotationEstimationCount>;

// What the engine needs of the program around it; every member may be left empty.
struct FusionEnvironment {
    // Handed to the raw sources as their context.
    PointerHolder* pointerHolder = nullptr;
    // Creates the raw source, on the worker's thread; empty: the device's own sensors (InternalRawDataSource).
    std::function<std::unique_ptr<IRawSource>()> createSource;
    // Shows a modal error box with one "Ok" button; empty: the text is logged.
    std::function<void(const std::string&)> showError;
    // The worker's set-up runs inside the first update and its passes only through runWorkerPass, on the
    // caller's thread (tools and tests).
    bool inlineWorker = false;
    // Draws one full-screen frame of the gyro-rate calibration's text; empty: the text goes to the console.
    std::function<void(const std::string&)> showProgress;
    // Lets the window live between those frames (runs the device once); may be empty.
    std::function<void()> keepAlive;
};

// How a gyro-rate calibration ended.
enum class GyroCalibrationResult {
    Done,
    SaveFailed,  // applied, but data/calibration.ini could not be written
    Moving,      // refused: ground speed, or the samples moved; nothing stored
    NoSamples,   // no active source or no sample: nothing stored
};

class InternalSensorFusion : public ISensorFusion {
public:
    static constexpr const char* kStartFailedText = "Error: External device not working or incompatible.";
    static constexpr double kStartTimeoutS = 10.0;

    // Starts nothing: the first update starts the worker. An empty calibration path reads and writes no file.
    InternalSensorFusion(FusionEnvironment environment, OwnedRotationEstimations estimators,
                         std::string calibrationPath, const FusionSettings& settings, std::int32_t fusionMode,
                         std::int32_t estimatorIndex, bool attitudeEnabled);
    // Stops the worker and, when the engine was started, saves the biases and magnetometer points.
    ~InternalSensorFusion() override;
    InternalSensorFusion(const InternalSensorFusion&) = delete;
    InternalSensorFusion& operator=(const InternalSensorFusion&) = delete;

    void setFallbackSpeed(double knots) override;
    ISensorData* getData(std::int32_t type) override;
    // The records as the last update published them, typed.
    const SensorDataSet& getPublished() const { return published_; }
    bool supportsType(std::int32_t type) override;
    std::vector<std::int32_t> getTypes() const override;
    SensorWarningLevel getWarningLevel(std::int32_t type) const override;
    // Why attitude, heading and turn rate were below GOOD as the last update published them.
    const LevelReasons& getLevelReasons() const { return publishedReasons_; }
    std::string getStatusText() override;
    std::array<double, 3> getInstallationOffsets() const override;
    bool setInstallation(std::int32_t operation, const std::array<double, 3>& values) override;
    bool update(std::string& text, std::int32_t& displayMs, bool& urgent) override;
    bool isCalibrated() const override { return gyroRateCalibrated_; }

    // The gyro-rate calibration with the offsets (degrees): a five-second countdown, then ten seconds of
    // samples of the uncorrected source; the gyro bias becomes the negated mean rate and the length bias 9.81
    // minus the mean acceleration magnitude. Main thread; blocks for about 15 s (sleeps go through the clock).
    // Refused before the countdown when the published ground speed says the aircraft moves, and afterwards
    // when the samples spread like a moved device.
    GyroCalibrationResult runGyroRateCalibration(double yaw, double pitch, double roll);
    // The user's text of a result.
    static const char* describe(GyroCalibrationResult result);
    // On the ground at rest as far as the published data tell: no ground speed above a walk and no rotation.
    bool isAtRestOnGround() const;

    static constexpr double kMaxRestGroundSpeed = 3.0;         // knots
    static constexpr double kMaxRestRate = 0.05;               // rad/s, any axis, from the mean
    static constexpr double kMaxRestAccelerationSpread = 0.8;  // m/s^2, magnitude from the mean
    static constexpr double kMaxGravityError = 2.0;            // m/s^2, mean magnitude from 9.81

    // Requests the stop and joins the worker (or, inline, ends it).
    void stop();
    // Inline worker only: one pass of the worker; false when there is no worker or it has seen the stop.
    bool runWorkerPass();
    bool isStarted() const { return started_; }

    // The start in two halves, for callers that keep drawing frames while the worker comes up: beginStart
    // reads the calibration and starts the worker; pollStart answers without waiting. After kStartTimeoutS
    // without the worker it reports the failure as update does and answers Failed.
    enum class StartState { Waiting, Up, Failed };
    void beginStart();
    StartState pollStart();

    // Availability of gyroscope, accelerometer, magnetometer and fix in the active source; all false when the
    // engine is not started or its worker is not up.
    std::array<bool, 4> querySensorAvailability();

    // Worker side.
    void postMessage(const std::string& text, bool urgent, std::int32_t displayMs);
    void updateStatusText(bool gpsGood, bool accelerometer, bool gyroscope, bool magnetometer);

    // Ry(yaw) Rx(pitch) Rz(roll) of the offsets in degrees.
    static Matrix3x3 installationMatrix(double pitch, double yaw, double roll);

private:
    friend class FusionWorker;

    void threadMain();
    bool start();
    void failStart();
    void loadCalibration();
    // Writes the biases (and the magnetometer points) into data/calibration.ini; false when it cannot be saved.
    bool saveCalibration(bool withMagnetometer);
    void showCalibrationProgress(const std::string& text);
    void showCalibrationCountdown(const std::string& prefix);

    FusionEnvironment environment_;
    OwnedRotationEstimations estimators_;
    std::string calibrationPath_;
    FusionSettings settings_;
    std::int32_t fusionMode_;
    std::int32_t estimatorIndex_;
    bool attitudeEnabled_;

    SensorDataSet published_;
    std::array<SensorWarningLevel, kSensorDataTypeCount> publishedLevels_;
    LevelReasons publishedReasons_;

    // Main thread only.
    bool started_ = false;
    bool startPending_ = false;
    double startBegan_ = 0.0;
    bool gyroRateCalibrated_ = false;
    std::array<double, 3> offsets_{0.0, 0.0, 0.0};  // pitch, yaw, roll
    std::array<double, 3> savedOffsets_{0.0, 0.0, 0.0};

    std::mutex dataMutex_;
    SensorDataSet workerSet_;
    std::array<SensorWarningLevel, kSensorDataTypeCount> workerLevels_;
    LevelReasons workerReasons_;
    double fallbackSpeed_;
    bool fallbackChanged_ = true;
    bool publishedFlag_ = false;

    std::mutex stopMutex_;
    bool stopRequested_ = false;

    std::mutex threadMutex_;
    bool workerUp_ = false;
    bool messagePending_ = false;
    std::string messageText_;
    bool messageUrgent_ = false;
    std::int32_t messageMs_ = 0;

    mutable std::mutex statusMutex_;
    std::string statusText_ = "-";

    std::mutex calibrationMutex_;
    FusionCalibration calibration_;
    bool calibrationInProgress_ = false;
    std::vector<Vector3d> magnetometerPoints_;

    std::atomic<IRawSource*> activeSource_{nullptr};
    std::unique_ptr<FusionWorker> inlineWorker_;
    std::thread thread_;
};

}  // namespace altivue
